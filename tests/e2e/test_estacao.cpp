// The station end to end, one line per supplier mode: velta-host on its own demo plant, the line's
// equipment played by the simulators, the labels at the virtual printer, the results read back
// from the plant, and a clean stop by SIGTERM.
#include "tests/support/aplicacao_qt_core.h"
#include "apoio_e2e.h"
#include "tests/opcua/apoio_plcsim.h"
#include "apps/velta-linesim/simuladores.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace velta;
using namespace velta::teste;

namespace {

[[maybe_unused]] auto *const g_ambiente = ::testing::AddGlobalTestEnvironment(new AmbienteQtCore);

// Company 1 prints eight digits and the line's factory code 12; company 2 eight digits only.
const QRegularExpression kNumeroEmpresa1(QStringLiteral("^\\d{8}012$"));
const QRegularExpression kNumeroEmpresa2(QStringLiteral("^\\d{8}$"));

/// A 25-character pre-label code: product, serial, temperature and line marks, a spare
/// character, pieces and the separator.
QString CodigoPreEtiqueta(int produto, int serial, int pecas)
{
    return QStringLiteral("%1%2R10%3%").arg(produto, 9, 10, QLatin1Char('0')).arg(serial, 10, 10, QLatin1Char('0'))
        .arg(pecas, 2, 10, QLatin1Char('0'));
}

QString SituacaoItem(const TCenario &c, int item)
{
    const auto r = c.consultar(QStringLiteral("SELECT situacao FROM velta_pcp.item_tabela_pcp WHERE id_item_tabela_pcp = :i"),
                               {{QStringLiteral("i"), Variante::Inteiro(item)}});
    return r.empty() ? QString() : r.front().value(0);
}

/// The codes of the line's new event rows, in order; a recorded box shows as its message.
QStringList Codigos(const TCenario &c, int linha)
{
    QStringList codigos;
    for (const TEvento &e : c.eventos(linha))
        codigos << CodigoErro(e.mensagem);
    return codigos;
}

/// Stops the station as an operator closing the host would (SIGTERM) and checks that it ended cleanly.
void PararEstacao(TProcessoFilho &estacao)
{
    ASSERT_TRUE(estacao.encerrar(20000)) << "a estação não terminou após SIGTERM:\n" << estacao.saida().toStdString();
    EXPECT_EQ(estacao.estadoSaida(), QProcess::NormalExit) << estacao.saida().toStdString();
    EXPECT_EQ(estacao.codigoSaida(), 0) << estacao.saida().toStdString();
}

class Estacao : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!c.problema().isEmpty())
            GTEST_FAIL() << c.problema().toStdString();
    }
    TCenario c;
};

} // namespace

// Torfresma: the controller connects to the station and is answered per box.
TEST_F(Estacao, TorfresmaRespondeCadaCaixaGravaEConcluiOItem)
{
    // Item 3006 (picanha, line 4) asks for two boxes, so the second good box completes it.
    c.executar(QStringLiteral("UPDATE velta_pcp.item_tabela_pcp SET quantidade_produzir = 2 WHERE id_item_tabela_pcp = 3006"));
    auto estacao = c.iniciarEstacao(4);
    ASSERT_TRUE(estacao->iniciou());

    sim::TControladorTorfresma controlador;
    // The station listens once its reading thread is up; the controller retries as a real one does.
    const bool conectou = Esperar([&] {
        if (controlador.conectado())
            return true;
        if (controlador.desconectado())
            controlador.conectar(QStringLiteral("127.0.0.1"), c.portas().torfresma);
        return false;
    }, 20000);
    ASSERT_TRUE(conectou) << estacao->saida().toStdString();

    auto enviar = [&](const QString &registro) -> QString {
        const QString antes = controlador.recebido();
        controlador.enviar(registro);
        if (!Esperar([&] { return controlador.recebido().size() > antes.size(); }, 20000))
            return QStringLiteral("<sem resposta>");
        // a reply has no terminator: give a second piece of the same reply a moment to arrive
        Esperar([] { return false; }, 150);
        return controlador.recebido().mid(antes.size());
    };

    struct Caso {
        QString registro;
        QString resposta;
    };
    const std::vector<Caso> casos = {
        {QStringLiteral("0000010020000100015R1008%20700g"), QStringLiteral("200: Transação OK")},
        // the same pre-label again, another weight: already used
        {QStringLiteral("0000010020000100015R1008%20650g"),
         QStringLiteral("400: ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)")},
        // no such pre-label
        {QStringLiteral("0000010020000999999R1008%20700g"),
         QStringLiteral("400: ERROR_0004: Código não gerado no encaixotamento (Caixa não existe)")},
        // standard-weight product: net 21.32 kg is outside 19.5..20.5
        {QStringLiteral("0000010020000100016R1008%22000g"),
         QStringLiteral("400: ERROR_0015: Utilização de peso padrão fora do limite mínimo e máximo permitidos")},
        // the controller's scale failed
        {QStringLiteral("ERRO3"), QStringLiteral("400: ERROR_0026: Falha comunicaçõa balança (ERRO3) Torfresma")},
        // a weight part of "g" alone is a weight not read
        {QStringLiteral("0000010020000100016R1008%g"), QStringLiteral("400: ERROR_0002: Não leitura de peso na balança")},
        // a product, serial or pieces that are not numbers: the general failure, with the reason
        {QStringLiteral("00000X0020000100016R1008%20600g"),
         QStringLiteral("500: ERROR_9999: Erro geral-'00000X002' is not a valid floating point value")},
        {QStringLiteral("0000010020000100X16R1008%20600g"),
         QStringLiteral("500: ERROR_9999: Erro geral-'0000100X16' is not a valid floating point value")},
        {QStringLiteral("0000010020000100016R10X8%20600g"),
         QStringLiteral("500: ERROR_9999: Erro geral-'X8' is not a valid floating point value")},
        {QStringLiteral("0000010020000100016R1008%20600g"), QStringLiteral("200: Transação OK")},
        // the item is complete after two boxes: a third box finds no order for it
        {QStringLiteral("0000010020000100017R1008%20600g"), QStringLiteral("400: ERROR_0006: Código sem ordem de produção")},
    };
    for (const Caso &caso : casos)
        EXPECT_EQ(enviar(caso.registro), caso.resposta) << caso.registro.toStdString();

    // Stock rows: two boxes of 8 pieces recorded with the product's standard weight, the real net
    // weight (gross - (0.6 + 8 x 0.01)) kept beside it, numbered in company 1's format.
    const auto caixas = c.caixas(4);
    ASSERT_EQ(caixas.size(), 2u);
    const auto reais = c.sessao()->executar(QStringLiteral("SELECT peso_padrao_real FROM velta_pcp.lote_entrada "
                                                          "WHERE id_linha_producao = 4 ORDER BY id_lote_entrada")).linhas;
    ASSERT_EQ(reais.size(), 2u);
    const double reaisEsperados[] = {20.02, 19.92};
    for (size_t i = 0; i < caixas.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(kNumeroEmpresa1.match(caixas[i].numeroCaixa).hasMatch()) << caixas[i].numeroCaixa.toStdString();
        EXPECT_DOUBLE_EQ(caixas[i].peso, 20);
        EXPECT_NEAR(reais[i][0].toDouble(), reaisEsperados[i], 1e-6);
        EXPECT_NEAR(caixas[i].taraTotal, 0.68, 1e-6);
        EXPECT_EQ(caixas[i].quantidade, 8);
        EXPECT_EQ(caixas[i].idItem, 3006);
        EXPECT_EQ(caixas[i].nomeTerminal, QStringLiteral("ESTACAO01"));
    }
    EXPECT_NE(caixas[0].numeroCaixa, caixas[1].numeroCaixa);

    // Event rows, one per box, in the order the boxes came; the recorded ones point at their stock rows.
    const auto eventos = c.eventos(4);
    ASSERT_EQ(Codigos(c, 4), (QStringList{QStringLiteral("Gerado Lote Entrada"), QStringLiteral("ERROR_0005"),
                                          QStringLiteral("ERROR_0004"), QStringLiteral("ERROR_0015"),
                                          QStringLiteral("ERROR_0026"), QStringLiteral("ERROR_0002"),
                                          // a general failure's row keeps the failure's own message
                                          QStringLiteral("'00000X002' is not a valid floating point value"),
                                          QStringLiteral("'0000100X16' is not a valid floating point value"),
                                          QStringLiteral("'X8' is not a valid floating point value"),
                                          QStringLiteral("Gerado Lote Entrada"), QStringLiteral("ERROR_0006")}));
    EXPECT_EQ(eventos[0].idLoteEntrada, caixas[0].id);
    EXPECT_EQ(eventos[9].idLoteEntrada, caixas[1].id);
    EXPECT_EQ(eventos[0].stringPlc, casos[0].registro);
    EXPECT_EQ(eventos[1].idLoteEntrada, 0);

    // The order item is complete after its second box.
    EXPECT_EQ(SituacaoItem(c, 3006), QStringLiteral("C"));

    // One label per recorded box (line 4 prints no error labels), with the box's own data.
    ASSERT_TRUE(Esperar([&] { return c.impressora().etiquetas().size() >= 2; }, 10000));
    EXPECT_EQ(c.impressora().etiquetas().size(), 2);
    const QString primeira = QString::fromUtf8(c.impressora().etiquetas().at(0));
    EXPECT_TRUE(primeira.contains(QStringLiteral("^FD") + caixas[0].numeroCaixa + QStringLiteral("^FS"))) << primeira.toStdString();
    // the record carries the standard weight; the tare is the box's own, the gross net + tare
    EXPECT_TRUE(primeira.contains(QStringLiteral("PESO LIQUIDO: 20,000 KG"))) << primeira.toStdString();
    EXPECT_TRUE(primeira.contains(QStringLiteral("PESO BRUTO: 20,680 KG   TARA: 0,680 KG"))) << primeira.toStdString();
    EXPECT_TRUE(primeira.contains(QStringLiteral("1002 - PICANHA BOVINA"))) << primeira.toStdString();
    EXPECT_TRUE(primeira.contains(QStringLiteral("OP: 2004"))) << primeira.toStdString();
    EXPECT_TRUE(QString::fromUtf8(c.impressora().etiquetas().at(1)).contains(caixas[1].numeroCaixa));

    PararEstacao(*estacao);
    EXPECT_TRUE(Esperar([&] { return controlador.desconectado(); }, 10000)) << "o controlador não viu a conexão fechar";
}

// Serial reader and serial scale (line 1): pseudo-terminals linked as COM1 and COM2 in the port folder.
TEST_F(Estacao, LeitorEBalancaSeriaisGravamRecusamEImprimemEtiquetaDeErro)
{
    sim::TLeitorSerial leitor(c.pastaPortas(), QStringLiteral("COM1"));
    sim::TBalancaSerial balanca(c.pastaPortas(), QStringLiteral("COM2"), sim::TFormatoQuadro{}, 100);
    auto estacao = c.iniciarEstacao(1);
    ASSERT_TRUE(estacao->iniciou());

    struct Caixa {
        QString codigo;
        double kg;
        QString resultado;
    };
    const std::vector<Caixa> caixas = {
        {CodigoPreEtiqueta(1001, 100003, 10), 20.65, QStringLiteral("Gerado Lote Entrada")},
        // a code one character short
        {CodigoPreEtiqueta(1001, 100004, 10).left(24), 20.0, QStringLiteral("ERROR_0019")},
        {CodigoPreEtiqueta(1001, 100999, 10), 20.0, QStringLiteral("ERROR_0004")},
        {CodigoPreEtiqueta(1001, 100003, 10), 20.65, QStringLiteral("ERROR_0005")},
        // net 39.3 kg is above 1.7 x 20 kg
        {CodigoPreEtiqueta(1001, 100004, 10), 40.0, QStringLiteral("ERROR_0009")},
        // export order: the box joins today's separation lot 1 (checked below)
        {CodigoPreEtiqueta(1005, 100021, 10), 20.9, QString()},
    };
    for (const Caixa &cx : caixas) {
        balanca.definirPeso(cx.kg);
        ASSERT_TRUE(Escanear(c, leitor, 1, cx.codigo)) << cx.codigo.toStdString() << "\n" << estacao->saida().toStdString();
    }
    QStringList esperados;
    for (const Caixa &cx : caixas)
        esperados << cx.resultado;
    QStringList codigos = Codigos(c, 1);
    ASSERT_EQ(codigos.size(), esperados.size());
    const QString resultadoLote = codigos.takeLast();
    esperados.removeLast();
    EXPECT_EQ(codigos, esperados);

    // The lot box continues lot 1 at label position 3; whether it is one of the lot's random
    // samples is drawn by the station, and the pre-label records the draw: a sample is refused
    // with ERROR_0020 and not recorded, any other box is recorded.
    const auto preEtiqueta = c.consultar(QStringLiteral("SELECT id_lote_separacao, sequencia_etiqueta, amostra "
                                                        "FROM velta_pcp.pre_etiqueta WHERE id_pre_etiqueta = 100021"));
    ASSERT_EQ(preEtiqueta.size(), 1u);
    EXPECT_EQ(preEtiqueta[0].value(0), QStringLiteral("1"));
    EXPECT_EQ(preEtiqueta[0].value(1), QStringLiteral("3"));
    const bool amostra = preEtiqueta[0].value(2) == QLatin1String("S");
    EXPECT_EQ(resultadoLote, amostra ? QStringLiteral("ERROR_0020") : QStringLiteral("Gerado Lote Entrada"));

    const auto eventos = c.eventos(1);
    // the recorded box carries its weight in grams; a short code leaves the no-read record
    EXPECT_EQ(eventos[0].stringPlc, caixas[0].codigo + QStringLiteral("20650g"));
    EXPECT_EQ(eventos[1].stringPlc, QStringLiteral("00000000000000000000000000000g"));
    EXPECT_TRUE(eventos[1].mensagem.endsWith(QStringLiteral(": ") + caixas[1].codigo)) << eventos[1].mensagem.toStdString();

    const auto gravadas = c.caixas(1);
    ASSERT_EQ(gravadas.size(), amostra ? 1u : 2u);
    if (!amostra) {
        EXPECT_EQ(gravadas[1].idItem, 3008);
        EXPECT_NEAR(gravadas[1].peso, 20.2, 1e-6);
    }
    EXPECT_TRUE(kNumeroEmpresa1.match(gravadas[0].numeroCaixa).hasMatch()) << gravadas[0].numeroCaixa.toStdString();
    EXPECT_NEAR(gravadas[0].peso, 19.95, 1e-6);  // 20.65 - (0.6 + 10 x 0.01)
    EXPECT_EQ(gravadas[0].quantidade, 10);
    EXPECT_EQ(gravadas[0].idItem, 3001);
    EXPECT_EQ(eventos[0].idLoteEntrada, gravadas[0].id);

    // Line 1 prints error labels: the box label, then one "CAIXA RECUSADA" per refused box that
    // has an event row, numbered with that row.
    ASSERT_TRUE(Esperar([&] { return c.impressora().etiquetas().size() >= 6; }, 10000))
        << c.impressora().etiquetas().size();
    EXPECT_EQ(c.etiquetasCom(gravadas[0].numeroCaixa).size(), 1);
    EXPECT_EQ(c.etiquetasCom(QStringLiteral("PESO LIQUIDO: 19,950 KG")).size(), 1);
    const auto recusadas = c.etiquetasCom(QStringLiteral("CAIXA RECUSADA"));
    EXPECT_EQ(recusadas.size(), amostra ? 5 : 4);
    const auto comErro9 = c.etiquetasCom(QStringLiteral("^FD%1^FS").arg(eventos[4].id));
    ASSERT_EQ(comErro9.size(), 1);
    EXPECT_TRUE(QString::fromUtf8(comErro9[0]).contains(QStringLiteral("ERROR_0009: Peso acima do permitido")));
    EXPECT_TRUE(QString::fromUtf8(comErro9[0]).contains(QStringLiteral("PRE-ETIQUETA 100004")));

    PararEstacao(*estacao);
    // the serial ports' settings are stored when the thread closes them
    EXPECT_TRUE(QFile::exists(c.pastaTemp() + QStringLiteral("/PORT.INI")));
}

// Serial reader and network scale (line 2, company 2): the scale is a TCP server the station reaches.
TEST_F(Estacao, BalancaDeRedeDaEmpresa2)
{
    sim::TLeitorSerial leitor(c.pastaPortas(), QStringLiteral("COM1"));
    sim::TBalancaRede balanca(sim::TFormatoQuadro{}, 100);
    ASSERT_TRUE(balanca.escutar(c.portas().balancaRede));
    auto estacao = c.iniciarEstacao(2);
    ASSERT_TRUE(estacao->iniciou());
    ASSERT_TRUE(Esperar([&] { return balanca.clientes() == 1; }, 20000)) << estacao->saida().toStdString();

    balanca.definirPeso(15.5);
    ASSERT_TRUE(Escanear(c, leitor, 2, CodigoPreEtiqueta(1003, 100008, 6))) << estacao->saida().toStdString();
    // 10 kg is below the item's minimum of 12 kg
    balanca.definirPeso(10.0);
    ASSERT_TRUE(Escanear(c, leitor, 2, CodigoPreEtiqueta(1003, 100009, 6))) << estacao->saida().toStdString();

    EXPECT_EQ(Codigos(c, 2), (QStringList{QStringLiteral("Gerado Lote Entrada"), QStringLiteral("ERROR_0008")}));
    const auto gravadas = c.caixas(2);
    ASSERT_EQ(gravadas.size(), 1u);
    EXPECT_TRUE(kNumeroEmpresa2.match(gravadas[0].numeroCaixa).hasMatch()) << gravadas[0].numeroCaixa.toStdString();
    EXPECT_EQ(gravadas[0].idItem, 3003);
    EXPECT_EQ(gravadas[0].quantidade, 6);
    // tare 0.6 + 6 x 0.02, less the outer packaging weight 0.7 - 0.1 of a plastic-packed product
    EXPECT_NEAR(gravadas[0].peso, 15.28, 1e-6);
    EXPECT_EQ(c.eventos(2)[0].stringPlc, CodigoPreEtiqueta(1003, 100008, 6) + QStringLiteral("15500g"));

    // Product 1003 uses the record layout: text in the 8-bit code page, its records (blanks at the
    // ends removed) sent to the printer port as one line.
    ASSERT_TRUE(Esperar([&] { return !c.impressora().etiquetas().isEmpty(); }, 10000));
    const QString etiqueta = QString::fromLatin1(c.impressora().etiquetas().front());
    const QRegularExpression forma(QStringLiteral("^PRODUTO 000001003 COXÃO MOLE BOVINO CX 15 KG VÁCUO"
                                                  "PESO    15,280    KG  PEÇAS  6"
                                                  "PRODUÇÃO \\d\\d/\\d\\d/\\d{4} VALIDADE \\d\\d/\\d\\d/\\d{4}"
                                                  "CAIXA %1\r\n$").arg(gravadas[0].numeroCaixa));
    EXPECT_TRUE(forma.match(etiqueta).hasMatch()) << etiqueta.toStdString();

    PararEstacao(*estacao);
    EXPECT_TRUE(Esperar([&] { return balanca.clientes() == 0; }, 10000)) << "a balança não viu a conexão fechar";
    EXPECT_TRUE(QFile::exists(c.pastaTemp() + QStringLiteral("/PORT.INI")));
}

// Aplipack (line 3): the controller is a TCP server the station connects to.
TEST_F(Estacao, AplipackMontaORegistroDaMensagem)
{
    sim::TControladorAplipack controlador;
    ASSERT_TRUE(controlador.escutar(c.portas().aplipack));
    auto estacao = c.iniciarEstacao(3);
    ASSERT_TRUE(estacao->iniciou());
    ASSERT_TRUE(Esperar([&] { return controlador.clientes() == 1; }, 20000)) << estacao->saida().toStdString();

    struct Mensagem {
        QString texto;
        QString resultado;
    };
    const std::vector<Mensagem> mensagens = {
        {sim::TControladorAplipack::Mensagem(QStringLiteral("PE00011"), QStringLiteral("001001"), QStringLiteral("010"),
                                             QStringLiteral("20.50")),
         QStringLiteral("Gerado Lote Entrada")},
        {QStringLiteral("01NO LEIDO"), QStringLiteral("ERROR_0023")},
        {sim::TControladorAplipack::Mensagem(QStringLiteral("0000000"), QStringLiteral("001001"), QStringLiteral("010"),
                                             QStringLiteral("20.50")),
         QStringLiteral("ERROR_0001")},
        {sim::TControladorAplipack::Mensagem(QStringLiteral("PE00014"), QStringLiteral("001003"), QStringLiteral("006"),
                                             QStringLiteral("15.80")),
         QStringLiteral("Gerado Lote Entrada")},
    };
    for (size_t i = 0; i < mensagens.size(); ++i) {
        controlador.enviar(mensagens[i].texto);
        ASSERT_TRUE(c.esperarEventos(3, i + 1)) << mensagens[i].texto.toStdString() << "\n" << estacao->saida().toStdString();
    }
    QStringList esperados;
    for (const Mensagem &m : mensagens)
        esperados << m.resultado;
    EXPECT_EQ(Codigos(c, 3), esperados);

    const auto eventos = c.eventos(3);
    // product without its zeros padded to nine, serial to ten, R, 1, the extra field, %, grams, g
    EXPECT_EQ(eventos[0].stringPlc, QStringLiteral("0000010010000100011R1010%20500g"));
    const auto gravadas = c.caixas(3);
    ASSERT_EQ(gravadas.size(), 2u);
    EXPECT_EQ(gravadas[0].idItem, 3004);
    EXPECT_EQ(gravadas[1].idItem, 3005);
    EXPECT_NEAR(gravadas[0].peso, 19.8, 1e-6);  // 20.5 - (0.6 + 10 x 0.01)
    for (const TCaixa &cx : gravadas)
        EXPECT_TRUE(kNumeroEmpresa1.match(cx.numeroCaixa).hasMatch()) << cx.numeroCaixa.toStdString();
    ASSERT_TRUE(Esperar([&] { return c.etiquetasCom(gravadas[1].numeroCaixa).size() == 1; }, 10000));
    EXPECT_EQ(c.etiquetasCom(gravadas[0].numeroCaixa).size(), 1);

    PararEstacao(*estacao);
    EXPECT_TRUE(Esperar([&] { return controlador.clientes() == 0; }, 10000)) << "o controlador não viu a conexão fechar";
}

// Asuan (line 5): the PLC simulator's OPC UA server on the plant's PLC end point.
TEST_F(Estacao, AsuanPeloSimuladorDoCLP)
{
    if (const QString motivo = MotivoSemSimulador(); !motivo.isEmpty())
        GTEST_SKIP() << motivo.toStdString();
    TSimuladorPLC clp({QStringLiteral("--record"), QStringLiteral("0000010040000100018R1001%45000g"),
                       QStringLiteral("--record"), QStringLiteral("0000010040000100019R1001%90000g"),
                       QStringLiteral("--record"), QStringLiteral("0000010040000100020R1002%46000g")},
                      c.portas().clp);
    ASSERT_TRUE(clp.iniciou()) << clp.saida().toStdString();
    auto estacao = c.iniciarEstacao(5);
    ASSERT_TRUE(estacao->iniciou());
    ASSERT_TRUE(c.esperarEventos(5, 3, 40000)) << estacao->saida().toStdString() << clp.saida().toStdString();

    // net 90 - 3.5 (trolley and hook rack of a carcass) is above 1.7 x 45 kg
    EXPECT_EQ(Codigos(c, 5), (QStringList{QStringLiteral("Gerado Lote Entrada"), QStringLiteral("ERROR_0009"),
                                          QStringLiteral("Gerado Lote Entrada")}));
    const auto gravadas = c.caixas(5);
    ASSERT_EQ(gravadas.size(), 2u);
    EXPECT_EQ(gravadas[0].quantidade, 1);
    EXPECT_EQ(gravadas[1].quantidade, 2);
    EXPECT_NEAR(gravadas[0].peso, 41.5, 1e-6);
    EXPECT_EQ(gravadas[0].idItem, 3007);
    ASSERT_TRUE(Esperar([&] { return c.etiquetasCom(gravadas[1].numeroCaixa).size() == 1; }, 10000));

    // the line waits for its next box while the station ends (SIGTERM): the capture in progress
    // then is the station's own ending, not a fault of the PLC (no ERROR_9996 row)
    Esperar([] { return false; }, 1000);
    PararEstacao(*estacao);
    // stopping tells the PLC that the station is no longer ready
    EXPECT_TRUE(clp.esperarLinha(QStringLiteral("DSR = 0"), 5000)) << clp.saida().toStdString();
    EXPECT_EQ(Codigos(c, 5), (QStringList{QStringLiteral("Gerado Lote Entrada"), QStringLiteral("ERROR_0009"),
                                          QStringLiteral("Gerado Lote Entrada")}));
}
