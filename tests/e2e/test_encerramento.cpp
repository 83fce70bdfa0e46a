// The station (velta-host) ends on one SIGTERM within 5 s whatever is on screen: a start-up warning,
// a start-up error dialog, the printer's message with a label waiting for it. And the printer away
// for a while: the waiting label prints when it is back, nobody pressing anything.
#include "tests/support/aplicacao_qt_core.h"
#include "apoio_e2e.h"
#include "apps/velta-linesim/simuladores.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace velta;
using namespace velta::teste;

namespace {

[[maybe_unused]] auto *const g_ambiente = ::testing::AddGlobalTestEnvironment(new AmbienteQtCore);

/// One SIGTERM; the station must be gone within 5 s, cleanly.
void EncerrarEm5s(TProcessoFilho &estacao)
{
    QElapsedTimer relogio;
    relogio.start();
    ASSERT_TRUE(estacao.encerrar(5000)) << "a estação não terminou em 5 s após um SIGTERM:\n" << estacao.saida().toStdString();
    EXPECT_LT(relogio.elapsed(), 5000);
    EXPECT_EQ(estacao.estadoSaida(), QProcess::NormalExit) << estacao.saida().toStdString();
    EXPECT_EQ(estacao.codigoSaida(), 0) << estacao.saida().toStdString();
}

class Encerramento : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!c.problema().isEmpty())
            GTEST_FAIL() << c.problema().toStdString();
    }

    /// A Torfresma controller connected to the station of line 4.
    void conectar(sim::TControladorTorfresma &controlador, TProcessoFilho &estacao)
    {
        const bool conectou = Esperar([&] {
            if (controlador.conectado())
                return true;
            if (controlador.desconectado())
                controlador.conectar(QStringLiteral("127.0.0.1"), c.portas().torfresma);
            return false;
        }, 20000);
        ASSERT_TRUE(conectou) << estacao.saida().toStdString();
    }
    /// Codes of the line's new event rows.
    QStringList codigos(int linha)
    {
        QStringList l;
        for (const TEvento &e : c.eventos(linha))
            l << CodigoErro(e.mensagem);
        return l;
    }

    TCenario c;
};

} // namespace

TEST_F(Encerramento, ComAdvertenciaDeInicioAberta)
{
    // line 3's controller does not listen: the start warns the operator, and nobody answers
    auto estacao = c.iniciarEstacao(3);
    ASSERT_TRUE(estacao->iniciou());
    Esperar([] { return false; }, 4000);
    EncerrarEm5s(*estacao);
}

TEST_F(Encerramento, ComDialogoDeErroDeInicioAberto)
{
    // a line that is not the user's: the start ends in the error dialog
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    ambiente.insert(QStringLiteral("VELTA_PORT_DIR"), c.pastaPortas());
    ambiente.insert(QStringLiteral("VELTA_TEMP_DIR"), c.pastaTemp());
    TProcessoFilho estacao(Programa(QStringLiteral("velta-host")),
                           {QStringLiteral("--db"), c.pastaPlanta(), QStringLiteral("--station"), QStringLiteral("ESTACAO01"),
                            QStringLiteral("--start-line"), QStringLiteral("99"), QStringLiteral("--no-modal")},
                           ambiente);
    ASSERT_TRUE(estacao.iniciou());
    Esperar([] { return false; }, 3000);
    EncerrarEm5s(estacao);
    EXPECT_TRUE(estacao.saida().contains(QStringLiteral("mensagem fechada ao encerrar"))) << estacao.saida().toStdString();
}

TEST_F(Encerramento, ComAEtiquetaEsperandoAImpressora)
{
    c.desligarImpressora();
    auto estacao = c.iniciarEstacao(4);
    ASSERT_TRUE(estacao->iniciou());
    sim::TControladorTorfresma controlador;
    conectar(controlador, *estacao);
    controlador.enviar(QStringLiteral("0000010020000100015R1008%20700g"));
    // recorded; its label waits for the printer with the message on screen
    ASSERT_TRUE(c.esperarEventos(4, 1));
    Esperar([] { return false; }, 1500);
    EXPECT_EQ(codigos(4), QStringList{QStringLiteral("Gerado Lote Entrada")});

    EncerrarEm5s(*estacao);
    EXPECT_TRUE(estacao->saida().contains(QStringLiteral("Problemas ao abrir conexão com a porta"))) << estacao->saida().toStdString();
    // the box says that it has no label, and the controller heard so
    EXPECT_EQ(codigos(4), (QStringList{QStringLiteral("Gerado Lote Entrada"), QStringLiteral("ERROR_9992"),
                                       QStringLiteral("ERROR_9992")}));
    // what the station wrote before it ended is read from the socket here
    Esperar([&] { return controlador.recebido().contains(QStringLiteral("400: ERROR_9992")); }, 2000);
    EXPECT_TRUE(controlador.recebido().startsWith(QStringLiteral("200: Transação OK"))) << controlador.recebido().toStdString();
    EXPECT_TRUE(controlador.recebido().contains(QStringLiteral("400: ERROR_9992")))
        << controlador.recebido().toStdString() << "\n" << estacao->saida().toStdString();
}

TEST_F(Encerramento, ImpressoraForaDezSegundosEDeVolta)
{
    c.desligarImpressora();
    auto estacao = c.iniciarEstacao(4);
    ASSERT_TRUE(estacao->iniciou());
    sim::TControladorTorfresma controlador;
    conectar(controlador, *estacao);
    controlador.enviar(QStringLiteral("0000010020000100015R1008%20700g"));
    ASSERT_TRUE(c.esperarEventos(4, 1));
    Esperar([] { return false; }, 10000);
    EXPECT_TRUE(controlador.recebido().isEmpty());  // the box is answered once its label is done

    // back: the waiting label prints and the box is answered, nobody pressing anything
    ASSERT_TRUE(c.ligarImpressora());
    ASSERT_TRUE(Esperar([&] { return c.todasEtiquetas().size() == 1; }, 10000)) << estacao->saida().toStdString();
    ASSERT_TRUE(Esperar([&] { return controlador.recebido() == QStringLiteral("200: Transação OK"); }, 5000))
        << controlador.recebido().toStdString();

    // later boxes are recorded and labelled as ever
    controlador.enviar(QStringLiteral("0000010020000100016R1008%20600g"));
    ASSERT_TRUE(Esperar([&] { return c.todasEtiquetas().size() == 2; }, 15000)) << estacao->saida().toStdString();
    const auto caixas = c.caixas(4);
    ASSERT_EQ(caixas.size(), 2u);
    EXPECT_TRUE(QString::fromUtf8(c.todasEtiquetas().at(0)).contains(caixas[0].numeroCaixa));
    EXPECT_TRUE(QString::fromUtf8(c.todasEtiquetas().at(1)).contains(caixas[1].numeroCaixa));
    EXPECT_EQ(codigos(4), (QStringList{QStringLiteral("Gerado Lote Entrada"), QStringLiteral("Gerado Lote Entrada")}));
    EncerrarEm5s(*estacao);
}

// A serial line as a plant runs it: the scale's USB adapter pulled out mid-shift and plugged in
// again, then the printer switched off while a label waits with its message on screen, and the
// station closed in that state.
TEST_F(Encerramento, BalancaSerialTiradaEDeVoltaEFechadaComAImpressoraDesligada)
{
    auto codigo = [](int serial, int pecas) {
        return QStringLiteral("%1%2R10%3%").arg(1001, 9, 10, QLatin1Char('0')).arg(serial, 10, 10, QLatin1Char('0'))
            .arg(pecas, 2, 10, QLatin1Char('0'));
    };
    sim::TLeitorSerial leitor(c.pastaPortas(), QStringLiteral("COM1"));
    auto balanca = std::make_unique<sim::TBalancaSerial>(c.pastaPortas(), QStringLiteral("COM2"), sim::TFormatoQuadro{}, 100);
    balanca->definirPeso(20.65);
    auto estacao = c.iniciarEstacao(1);
    ASSERT_TRUE(estacao->iniciou());
    ASSERT_TRUE(Escanear(c, leitor, 1, codigo(100003, 10))) << estacao->saida().toStdString();

    // pulled out: the box scanned now has no weight
    balanca.reset();
    Esperar([] { return false; }, 1000);
    ASSERT_TRUE(Escanear(c, leitor, 1, codigo(100004, 10))) << estacao->saida().toStdString();

    // plugged in again: the port is opened again by itself and the same pre-label is weighed
    balanca = std::make_unique<sim::TBalancaSerial>(c.pastaPortas(), QStringLiteral("COM2"), sim::TFormatoQuadro{}, 100);
    balanca->definirPeso(20.65);
    bool gravada = false;
    for (int tentativa = 0; tentativa < 10 && !gravada; ++tentativa) {
        ASSERT_TRUE(Escanear(c, leitor, 1, codigo(100004, 10))) << estacao->saida().toStdString();
        gravada = codigos(1).last() == QLatin1String("Gerado Lote Entrada");
        if (!gravada)
            Esperar([] { return false; }, 1000);
    }
    QStringList l = codigos(1);
    ASSERT_TRUE(gravada) << l.join(QLatin1Char('|')).toStdString() << "\n" << estacao->saida().toStdString();
    EXPECT_EQ(l.first(), QStringLiteral("Gerado Lote Entrada"));
    l.removeFirst();
    l.removeLast();
    EXPECT_FALSE(l.isEmpty());
    EXPECT_EQ(l.count(QStringLiteral("ERROR_0002")), l.size()) << l.join(QLatin1Char('|')).toStdString();
    // its row is written before its label is sent: the printer goes off only once that label is
    // out, or it is that label that waits and the line takes no further box
    const std::vector<TCaixa> caixas = c.caixas(1);
    ASSERT_EQ(caixas.size(), 2u);
    ASSERT_TRUE(Esperar([&] { return !c.etiquetasCom(caixas.back().numeroCaixa).isEmpty(); }, 10000))
        << estacao->saida().toStdString();

    // the printer off: the next box's label waits with the message on screen; closed so
    c.desligarImpressora();
    ASSERT_TRUE(Escanear(c, leitor, 1, codigo(100005, 12))) << estacao->saida().toStdString();
    Esperar([] { return false; }, 1500);
    EncerrarEm5s(*estacao);
    EXPECT_TRUE(estacao->saida().contains(QStringLiteral("Problemas ao abrir conexão com a porta"))) << estacao->saida().toStdString();
}
