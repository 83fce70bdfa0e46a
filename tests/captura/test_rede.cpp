// The two conveyor controllers over real sockets on 127.0.0.1: the Aplipack controller that the
// station connects to, and the Torfresma controller that connects to the station's server and is
// answered per box.
#include "apoio_captura.h"

#include "apps/velta-linesim/simuladores.h"
#include "core/catalogo_erros.h"
#include "devices/validacao_captura.h"
#include "devices/captura_aplipack.h"
#include "devices/captura_torfresma.h"
#include "devices/rede.h"
#include "platform/erro.h"

#include <QTcpServer>
#include <gtest/gtest.h>

using namespace velta;
using namespace velta::teste;

namespace {

class Controladores : public TesteCaptura {
protected:
    /// The station on line `linha`, its controller's port set to `porta`.
    void Iniciar(qint32 linha, quint16 porta)
    {
        Executar(QStringLiteral("UPDATE velta_pcp.linha_producao SET port_automatizacao = %1 WHERE id_linha_producao = %2")
                     .arg(porta)
                     .arg(linha));
        TesteCaptura::Iniciar(linha);
    }
    TLinkServidorTcp *servidor() const { return static_cast<TCapturaTorfresma *>(captura.get())->link(); }
};

} // namespace

TEST_F(Controladores, AplipackMensagensViramRegistros)
{
    SimuladorEmThread<sim::TControladorAplipack> aplipack;
    const quint16 porta = aplipack([](sim::TControladorAplipack &a) {
        a.escutar();
        return a.porta();
    });
    Iniciar(3, porta);
    EXPECT_TRUE(caixas.caixas.isEmpty()) << caixas.textos().join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(EsperarAte([&] { return aplipack([](sim::TControladorAplipack &a) { return a.clientes(); }) == 1; }));
    auto enviar = [&](const QString &m) {
        aplipack([m](sim::TControladorAplipack &a) { a.enviar(m); });
    };

    // Product with leading zeros, pre-label PE00003 (serial 100003), extra A05, weight 12.34 kg.
    enviar(sim::TControladorAplipack::Mensagem(QStringLiteral("PE00003"), QStringLiteral("000101"), QStringLiteral("A05"),
                                               QStringLiteral("12.34")));
    EXPECT_EQ(Capturar(), QStringLiteral("0000001010000100003R1A05%12340g"));
    EXPECT_EQ(dados.vERRO, QString());
    EXPECT_EQ(dados.vLinhaProducao, 1);
    EXPECT_TRUE(Monitor().contains(QStringLiteral("Retorno PLC: 01PE00003;000101A05;12.34")));

    const QString naoLido = QStringLiteral("01NO LEIDO");
    enviar(naoLido);
    EXPECT_EQ(Capturar(), QString());
    EXPECT_EQ(dados.vERRO, MensagemErro(23));
    // the same message again is not taken (a message without a line end ends at the pause, so the
    // wait outlasts it)
    enviar(naoLido);
    EXPECT_EQ(Capturar(TCaptura::kEsperaRegistroMs + 500), QString());
    EXPECT_EQ(dados.vERRO, QString());

    struct Caso {
        QString mensagem, erro;
    };
    const std::vector<Caso> casos = {
        {sim::TControladorAplipack::Mensagem("0000000", "000101", "A05", "12.34"), MensagemErro(1)},
        {sim::TControladorAplipack::Mensagem("0000000", "000101", "A05", "00.00"), MensagemErro(2)},
        {sim::TControladorAplipack::Mensagem("ZZ99999", "000101", "A05", "12.34"), MensagemErro(4)},
    };
    for (const auto &c : casos) {
        enviar(c.mensagem);
        EXPECT_EQ(Capturar(), QString()) << c.mensagem.toStdString();
        EXPECT_EQ(dados.vERRO, c.erro) << c.mensagem.toStdString();
    }

    // A weight that is not a number: no weight was read; the station goes on.
    enviar(sim::TControladorAplipack::Mensagem("PE00004", "000101", "A05", "1x.34"));
    EXPECT_EQ(Capturar(), QString());
    EXPECT_EQ(dados.vERRO, MensagemErro(2));
}

TEST_F(Controladores, AplipackSemControladorAvisaComHostEPorta)
{
    const quint16 porta = PortaLivre();
    Iniciar(3, porta);
    ASSERT_EQ(caixas.caixas.size(), 1);
    EXPECT_EQ(caixas.caixas[0].titulo, QStringLiteral(".:: Advertência ::."));
    EXPECT_EQ(caixas.caixas[0].texto,
              QStringLiteral("Porta de Comunicação parametrizada \"127.0.0.1:%1\" não existe ou está indisponível.").arg(porta));
}

TEST_F(Controladores, TorfresmaRegistrosErrosERespostas)
{
    const quint16 porta = PortaLivre();
    Iniciar(4, porta);
    ASSERT_TRUE(servidor()->escutando());
    SimuladorEmThread<sim::TControladorTorfresma> torfresma;
    torfresma([porta](sim::TControladorTorfresma &t) { t.conectar(QStringLiteral("127.0.0.1"), porta); });
    ASSERT_TRUE(EsperarAte([&] { return servidor()->conexoes() == 1; }));
    auto enviar = [&](const QString &m) {
        torfresma([m](sim::TControladorTorfresma &t) { t.enviar(m); });
    };
    auto respostas = [&] { return torfresma([](sim::TControladorTorfresma &t) { return t.recebido(); }); };

    const QString registro = QStringLiteral("0000001010000100003R1A10%20650g");
    enviar(registro);
    EXPECT_EQ(Capturar(), registro);
    EXPECT_EQ(dados.vERRO, QString());
    captura->Responder(RespostaTorfresmaSucesso());
    ASSERT_TRUE(EsperarAte([&] { return !respostas().isEmpty(); }));
    EXPECT_EQ(respostas(), QStringLiteral("200: Transação OK"));

    enviar(QStringLiteral("ERRO3"));
    EXPECT_EQ(Capturar(), QStringLiteral("ERRO3"));
    EXPECT_EQ(dados.vERRO, MensagemErro(26));
    captura->Responder(RespostaTorfresmaFalha(dados.vERRO));
    const QString esperado = QStringLiteral("200: Transação OK400: ") + MensagemErro(26);
    ASSERT_TRUE(EsperarAte([&] { return respostas() == esperado; })) << respostas().toStdString();

    // A record sent again (the controller missed the reply) is not processed again: it gets the
    // reply of the first.
    const QString outro = QStringLiteral("0000001010000100004R1A10%20650g");
    enviar(outro);
    EXPECT_EQ(Capturar(), outro);
    captura->Responder(RespostaTorfresmaSucesso());
    enviar(outro);
    EXPECT_EQ(Capturar(400), QString());
    EXPECT_EQ(dados.vERRO, QString());
    ASSERT_TRUE(EsperarAte([&] { return respostas() == esperado + QStringLiteral("200: Transação OK200: Transação OK"); }))
        << respostas().toStdString();

    // A box recorded ("200") whose label then failed is answered once more with its failure;
    // nothing further goes out for that record.
    const QString terceiro = QStringLiteral("0000001010000100005R1A10%20650g");
    enviar(terceiro);
    EXPECT_EQ(Capturar(), terceiro);
    captura->Responder(RespostaTorfresmaSucesso());
    captura->Responder(RespostaTorfresmaFalha(MensagemErro(9992)));
    captura->Responder(RespostaTorfresmaFalha(MensagemErro(9999)));
    const QString comEtiqueta = esperado + QStringLiteral("200: Transação OK200: Transação OK200: Transação OK400: ") + MensagemErro(9992);
    ASSERT_TRUE(EsperarAte([&] { return respostas() == comEtiqueta; })) << respostas().toStdString();

    // The stop takes no new connection but keeps the open one for the reply of the box still in
    // hand; the thread's closing of the devices ends it.
    captura->PararEstacao();
    EXPECT_FALSE(servidor()->escutando());
    captura->Responder(RespostaTorfresmaSucesso());  // the reply of that record was given
    const QString quarto = QStringLiteral("0000001010000100006R1A10%20650g");
    enviar(quarto);
    EXPECT_EQ(Capturar(), quarto);
    captura->Responder(RespostaTorfresmaSucesso());
    ASSERT_TRUE(EsperarAte([&] { return respostas() == comEtiqueta + QStringLiteral("200: Transação OK"); }))
        << respostas().toStdString();
    captura->FecharDispositivos();
    EXPECT_TRUE(EsperarAte([&] { return torfresma([](sim::TControladorTorfresma &t) { return t.desconectado(); }); }));
}

TEST_F(Controladores, TorfresmaSoAceitaOControladorDaLinha)
{
    Executar(QStringLiteral("UPDATE velta_pcp.linha_producao SET host_automatizacao = '127.0.0.2' WHERE id_linha_producao = 4"));
    const quint16 porta = PortaLivre();
    Iniciar(4, porta);
    SimuladorEmThread<sim::TControladorTorfresma> intruso;
    intruso([porta](sim::TControladorTorfresma &t) { t.conectar(QStringLiteral("127.0.0.1"), porta); });
    EXPECT_TRUE(EsperarAte([&] { return Monitor().join(QLatin1Char('\n')).contains(QStringLiteral("Conexão recusada de")); }));
    EXPECT_TRUE(EsperarAte([&] { return intruso([](sim::TControladorTorfresma &t) { return t.desconectado(); }); }));
    EXPECT_TRUE(servidor()->conexoes() == 0);
}

TEST_F(Controladores, TorfresmaPortaOcupada)
{
    QTcpServer ocupante;
    ASSERT_TRUE(ocupante.listen(QHostAddress::Any, 0));
    Iniciar(4, ocupante.serverPort());
    ASSERT_EQ(caixas.caixas.size(), 1);
    EXPECT_TRUE(caixas.caixas[0].texto.startsWith(QStringLiteral("Não foi possível abrir a porta de comunicação \"")));
    EXPECT_GT(caixas.caixas[0].texto.size(), MensagemAberturaControlador().size());
}
