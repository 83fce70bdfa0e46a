// The equipment links over the real transports with the line simulators as peers: records split,
// joined, malformed or too many for the queue, replies routed to their connection, the controller
// check, and links that are missing at start, go away and come back.
#include "apoio_captura.h"

#include "apps/velta-linesim/simuladores.h"
#include "core/catalogo_erros.h"
#include "devices/captura_aplipack.h"
#include "devices/captura_serial.h"
#include "devices/captura_torfresma.h"
#include "devices/porta_serial.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace velta;
using namespace velta::teste;

namespace {

const QString kRegistro = QStringLiteral("0000001010000100003R1A10%20650g");
const QString kOutro = QStringLiteral("0000001010000100004R1A10%20480g");

class Links : public TesteCaptura {
protected:
    void IniciarTorfresma(const QString &host = QString())
    {
        porta = PortaLivre();
        Executar(QStringLiteral("UPDATE velta_pcp.linha_producao SET port_automatizacao = %1, host_automatizacao = '%2'"
                                " WHERE id_linha_producao = 4")
                     .arg(porta)
                     .arg(host));
        Iniciar(4);
    }
    TCapturaTorfresma *torfresma() const { return static_cast<TCapturaTorfresma *>(captura.get()); }

    /// A box as the reading thread handles it: the capture, then the reply of its outcome.
    QString CapturarEResponder()
    {
        const QString r = Capturar();
        if (!r.isEmpty() || !dados.vERRO.isEmpty())
            captura->Responder(dados.vERRO.isEmpty() ? RespostaTorfresmaSucesso()
                                                              : RespostaTorfresmaFalha(dados.vERRO));
        return r;
    }

    quint16 porta = 0;
};

using Controlador = SimuladorEmThread<sim::TControladorTorfresma>;

void Conectar(Controlador &c, quint16 porta)
{
    c([porta](sim::TControladorTorfresma &t) { t.conectar(QStringLiteral("127.0.0.1"), porta); });
}
void Enviar(Controlador &c, const QString &texto)
{
    c([texto](sim::TControladorTorfresma &t) { t.enviar(texto); });
}
QString Respostas(Controlador &c)
{
    return c([](sim::TControladorTorfresma &t) { return t.recebido(); });
}

} // namespace

TEST_F(Links, TorfresmaRegistrosPartidosEJuntos)
{
    IniciarTorfresma();
    Controlador c;
    Conectar(c, porta);
    ASSERT_TRUE(EsperarAte([&] { return torfresma()->link()->conexoes() == 1; }));
    EXPECT_EQ(torfresma()->link()->estado(), TEstadoLink::Conectado);

    // split over two segments 100 ms apart: one record
    Enviar(c, kRegistro.left(15));
    Bombear(100);
    Enviar(c, kRegistro.mid(15));
    EXPECT_EQ(CapturarEResponder(), kRegistro);
    EXPECT_EQ(dados.vERRO, QString());

    // two records in one write: each is a box of its own, in order
    Enviar(c, kOutro + QStringLiteral("0000001010000100005R1A10%20300g"));
    EXPECT_EQ(CapturarEResponder(), kOutro);
    EXPECT_EQ(CapturarEResponder(), QStringLiteral("0000001010000100005R1A10%20300g"));
    ASSERT_TRUE(EsperarAte([&] { return Respostas(c).count(QStringLiteral("200: ")) == 3; })) << Respostas(c).toStdString();

    // a rest that never completes is refused after the bounded wait, and answered
    Enviar(c, QStringLiteral("000000101000"));
    EXPECT_EQ(CapturarEResponder(), QStringLiteral("000000101000"));
    EXPECT_TRUE(dados.vERRO.startsWith(MensagemErro(9999) + QLatin1Char('-'))) << dados.vERRO.toStdString();
    EXPECT_TRUE(EsperarAte([&] { return Respostas(c).contains(QStringLiteral("400: ERROR_9999")); }));
}

TEST_F(Links, TorfresmaEntradaMalFormadaRecusadaEAProximaSegue)
{
    IniciarTorfresma();
    Controlador c;
    Conectar(c, porta);
    ASSERT_TRUE(EsperarAte([&] { return torfresma()->link()->conexoes() == 1; }));
    struct Caso {
        QString enviado;
        QString registro;  ///< what the capture returns (cut, control characters shown)
        QString erro;      ///< the start of the cycle's error text
    };
    // (a product, serial or pieces that is not a number passes the capture: the box's rules end it
    // in the general failure, tested with the reading thread)
    const std::vector<Caso> casos = {
        {QStringLiteral("0000001010000100003R1A10%ABCDEFGHIg"), QStringLiteral("0000001010000100003R1A10%ABCDEFGHIg"), MensagemErro(2)},
        {QStringLiteral("0000001010000100003R1A10%2") + QChar(0) + QStringLiteral("650g"),
         QStringLiteral("0000001010000100003R1A10%2?650g"), MensagemErro(9999) + "-"},
        {QString(5000, QLatin1Char('0')) + QStringLiteral("g"), QString(TLayoutRegistro::kTamanhoMaximo, QLatin1Char('0')),
         MensagemErro(9999) + "-"},
        {QStringLiteral("ERRO2"), QStringLiteral("ERRO2"), MensagemErro(25)},
    };
    int respostas = 0;
    for (const auto &caso : casos) {
        Enviar(c, caso.enviado);
        EXPECT_EQ(CapturarEResponder(), caso.registro) << caso.enviado.left(40).toStdString();
        EXPECT_TRUE(dados.vERRO.startsWith(caso.erro)) << dados.vERRO.toStdString();
        EXPECT_LE(dados.vERRO.size(), 4000);
        ++respostas;
        EXPECT_TRUE(EsperarAte([&] { return Respostas(c).count(QStringLiteral("400: ")) == respostas; }))
            << Respostas(c).toStdString();
        // the next good record is taken
        Enviar(c, kRegistro);
        EXPECT_EQ(CapturarEResponder(), kRegistro);
        EXPECT_EQ(dados.vERRO, QString());
        Enviar(c, kOutro);  // a different record, so that the next good one is no repeat
        EXPECT_EQ(CapturarEResponder(), kOutro);
    }
    EXPECT_FALSE(Respostas(c).contains(QChar(0)));  // control bytes are never echoed raw
}

TEST_F(Links, TorfresmaRespostaVaiParaAConexaoDoRegistro)
{
    IniciarTorfresma();
    Controlador antigo, novo;
    Conectar(antigo, porta);
    ASSERT_TRUE(EsperarAte([&] { return torfresma()->link()->conexoes() == 1; }));
    // the controller reconnects while its old connection stays half-open
    Conectar(novo, porta);
    ASSERT_TRUE(EsperarAte([&] { return torfresma()->link()->conexoes() == 2; }));
    Enviar(novo, kRegistro);
    EXPECT_EQ(CapturarEResponder(), kRegistro);
    EXPECT_TRUE(EsperarAte([&] { return Respostas(novo) == RespostaTorfresmaSucesso(); })) << Respostas(novo).toStdString();
    EXPECT_EQ(Respostas(antigo), QString());

    // it missed the reply and sends the record again: not processed again, the same reply again
    Enviar(novo, kRegistro);
    EXPECT_EQ(Capturar(400), QString());
    EXPECT_TRUE(EsperarAte([&] { return Respostas(novo) == RespostaTorfresmaSucesso() + RespostaTorfresmaSucesso(); }));
    EXPECT_EQ(Respostas(antigo), QString());
}

TEST_F(Links, TorfresmaLeiturasAlemDaFilaRecusadasComRespostaELinha)
{
    IniciarTorfresma();
    Controlador c;
    Conectar(c, porta);
    ASSERT_TRUE(EsperarAte([&] { return torfresma()->link()->conexoes() == 1; }));
    // records faster than the station answers: the queue keeps its bound, the rest is answered at once
    const int excesso = 3;
    QString lote;
    for (int i = 0; i < TFilaEntradas::kLimite + excesso; ++i)
        lote += QStringLiteral("000000101%1R1A10%20650g").arg(100000 + i, 10, 10, QLatin1Char('0'));
    Enviar(c, lote);
    ASSERT_TRUE(EsperarAte([&] { return torfresma()->leiturasNaFila() == TFilaEntradas::kLimite + excesso; }));
    EXPECT_TRUE(EsperarAte([&] { return Respostas(c).count(QStringLiteral("400: ")) == excesso; }));
    int recusadas = 0;
    for (int i = 0; i < TFilaEntradas::kLimite + excesso; ++i) {
        const QString r = CapturarEResponder();
        EXPECT_TRUE(r.startsWith(QStringLiteral("000000101"))) << i;
        recusadas += dados.vERRO.isEmpty() ? 0 : 1;
    }
    EXPECT_EQ(recusadas, excesso);  // each still has its outcome for the row
    // every read answered exactly once
    EXPECT_TRUE(EsperarAte([&] {
        const QString r = Respostas(c);
        return r.count(QStringLiteral("200: ")) == TFilaEntradas::kLimite && r.count(QStringLiteral("400: ")) == excesso;
    })) << Respostas(c).toStdString();
}

TEST_F(Links, TorfresmaControladorRecusadoOuNaoResolvido)
{
    struct Caso {
        QString host;
        QString motivo;
    };
    for (const Caso &caso : {Caso{QStringLiteral("127.0.0.2"), QStringLiteral("conexão recusada de 127.0.0.1")},
                             Caso{QStringLiteral("controlador.invalid"), QStringLiteral("não foi resolvido")}}) {
        caixas.caixas.clear();
        IniciarTorfresma(caso.host);
        Controlador intruso;
        Conectar(intruso, porta);
        EXPECT_TRUE(EsperarAte([&] { return intruso([](sim::TControladorTorfresma &t) { return t.desconectado(); }); }));
        EXPECT_TRUE(EsperarAte([&] { return torfresma()->link()->motivo().contains(caso.motivo); }))
            << torfresma()->link()->motivo().toStdString();
        EXPECT_EQ(torfresma()->link()->conexoes(), 0);
        EXPECT_TRUE(captura->links()->textoStatus().startsWith(QStringLiteral("Controlador Torfresma sem conexão desde")))
            << captura->links()->textoStatus().toStdString();
        EXPECT_TRUE(Monitor().join(QLatin1Char('\n')).contains(QStringLiteral("Conexão recusada de 127.0.0.1")));
        captura.reset();
    }
}

TEST_F(Links, AplipackQueApareceDepoisEVoltaSozinho)
{
    const quint16 p = PortaLivre();
    Executar(QStringLiteral("UPDATE velta_pcp.linha_producao SET port_automatizacao = %1 WHERE id_linha_producao = 3").arg(p));
    Iniciar(3);
    EXPECT_EQ(caixas.caixas.size(), 1);  // the start warning, once
    auto *aplipack = static_cast<TCapturaAplipack *>(captura.get());
    EXPECT_EQ(aplipack->link()->estado(), TEstadoLink::Caido);
    EXPECT_TRUE(captura->links()->textoStatus().startsWith(QStringLiteral("Controlador Aplipack sem conexão desde")));
    // the retries (250 ms, then 500 ms apart) leave the link down since the first failure
    const QDateTime desde = aplipack->link()->desde();
    QList<TEstadoLink> estados;
    const auto vigia = QObject::connect(aplipack->link(), &TLink::estadoMudou, aplipack->link(),
                                        [&estados](TEstadoLink e) { estados << e; });
    Bombear(1200);
    QObject::disconnect(vigia);
    EXPECT_EQ(aplipack->link()->desde(), desde);
    EXPECT_FALSE(estados.contains(TEstadoLink::Conectando));

    for (const QString &extra : {QStringLiteral("A05"), QStringLiteral("A06")}) {
        // the controller comes up: the station connects by itself and takes boxes
        auto controlador = std::make_unique<SimuladorEmThread<sim::TControladorAplipack>>();
        ASSERT_TRUE((*controlador)([p](sim::TControladorAplipack &a) { return a.escutar(p); }));
        ASSERT_TRUE(EsperarAte([&] { return aplipack->link()->estado() == TEstadoLink::Conectado; }, 10000));
        ASSERT_TRUE(EsperarAte([&] { return (*controlador)([](sim::TControladorAplipack &a) { return a.clientes(); }) == 1; }));
        EXPECT_EQ(captura->links()->textoStatus(), QString());
        const QString mensagem = sim::TControladorAplipack::Mensagem(QStringLiteral("PE00003"), QStringLiteral("000101"),
                                                                     extra, QStringLiteral("12.34"));
        (*controlador)([mensagem](sim::TControladorAplipack &a) { a.enviar(mensagem); });
        EXPECT_EQ(Capturar(), QStringLiteral("0000001010000100003R1") + extra + QStringLiteral("%12340g"));
        // and goes away
        controlador.reset();
        EXPECT_TRUE(EsperarAte([&] { return aplipack->link()->estado() == TEstadoLink::Caido; }));
    }
    EXPECT_EQ(caixas.caixas.size(), 1);  // no further warning while it was retried
}

TEST_F(Links, LeitorEBalancaQueAparecemDepoisOuSaoDesligados)
{
    PastasDispositivos pastas;
    Executar(QStringLiteral("UPDATE velta_pcp.linha_producao SET timeout_pesagem = 300 WHERE id_linha_producao = 1"));
    // neither the reader (COM1) nor the scale (COM2) exist at the start
    Iniciar(1);
    EXPECT_EQ(caixas.caixas.size(), 2);  // one warning for each port
    auto *serial = static_cast<TCapturaSerial *>(captura.get());
    EXPECT_EQ(serial->linkLeitor()->estado(), TEstadoLink::Caido);
    EXPECT_TRUE(captura->links()->textoStatus().contains(QStringLiteral("Leitor sem conexão desde")));

    const QString codigo = CodigoLeitor(100003);
    for (int volta = 0; volta < 2; ++volta) {
        // the USB adapters are plugged in: both ports are opened again by themselves
        auto leitor = std::make_unique<SimuladorEmThread<sim::TLeitorSerial>>(pastas.portas(), QStringLiteral("COM1"));
        auto balanca = std::make_unique<SimuladorEmThread<sim::TBalancaSerial>>(pastas.portas(), QStringLiteral("COM2"),
                                                                                sim::TFormatoQuadro{}, 20);
        (*balanca)([](sim::TBalancaSerial &b) { b.definirPeso(20.65); });
        ASSERT_TRUE(EsperarAte([&] { return captura->links()->todosConectados(); }, 10000))
            << volta << captura->links()->textoStatus().toStdString();
        (*leitor)([&](sim::TLeitorSerial &l) { l.enviarCodigo(codigo); });
        EXPECT_EQ(Capturar(), codigo + QStringLiteral("20650g")) << volta;
        EXPECT_EQ(dados.vERRO, QString()) << volta;
        // and pulled out again
        leitor.reset();
        balanca.reset();
        EXPECT_TRUE(EsperarAte([&] { return serial->linkLeitor()->estado() == TEstadoLink::Caido; })) << volta;
    }
}

TEST_F(Links, ParadaNaJanelaDePesagemTerminaAJanela)
{
    PastasDispositivos pastas;
    SimuladorEmThread<sim::TLeitorSerial> leitor(pastas.portas(), QStringLiteral("COM1"));
    SimuladorEmThread<sim::TBalancaSerial> balanca(pastas.portas(), QStringLiteral("COM2"), sim::TFormatoQuadro{}, 20);
    balanca([](sim::TBalancaSerial &b) { b.silenciar(true); });
    Executar(QStringLiteral("UPDATE velta_pcp.linha_producao SET timeout_pesagem = 600 WHERE id_linha_producao = 1"));
    Iniciar(1);
    ASSERT_TRUE(caixas.caixas.isEmpty()) << caixas.textos().join(QLatin1Char('|')).toStdString();
    const QString codigo = CodigoLeitor(100003);
    leitor([&](sim::TLeitorSerial &l) { l.enviarCodigo(codigo); });
    // the stop comes 100 ms into the window: the window still runs to its end and the box has its outcome
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(Capturar(100), codigo);
    EXPECT_GE(t.elapsed(), 550);
    EXPECT_EQ(dados.vERRO, MensagemErro(2));
}
