// The conveyor controllers of velta-linesim (the program, as a commissioning engineer runs it)
// against a living station: a controller that goes away and comes back neither sends into its own
// gap nor replays its script, and says what it could not deliver; a Torfresma controller stays for
// the replies still due when its script ends; and a station closed while a recorded box's label
// waits for the printer gives that box its replies, also while the controller keeps sending.
#include "tests/support/aplicacao_qt_core.h"
#include "apoio_e2e.h"
#include "apps/velta-linesim/simuladores.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace velta;
using namespace velta::teste;

namespace {

[[maybe_unused]] auto *const g_ambiente = ::testing::AddGlobalTestEnvironment(new AmbienteQtCore);

constexpr int kPrimeiroSerial = 102001;

/// A good record of line 4 (picanha, order 2004, 8 pieces, within the standard weight).
QString Registro(int serial)
{
    return QStringLiteral("000001002%1R1008%20700g").arg(serial, 10, 10, QLatin1Char('0'));
}

/// An Aplipack message of line 3 (order item 3004).
QString Mensagem(const QString &id)
{
    return sim::TControladorAplipack::Mensagem(id, QStringLiteral("001001"), QStringLiteral("010"), QStringLiteral("20.50"));
}

QStringList Codigos(const TCenario &c, int linha)
{
    QStringList l;
    for (const TEvento &e : c.eventos(linha))
        l << CodigoErro(e.mensagem);
    return l;
}

class SimuladoresControlador : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!c.problema().isEmpty())
            GTEST_FAIL() << c.problema().toStdString();
    }

    /// `n` more pre-labels of line 4 from kPrimeiroSerial, and an order item that stays open.
    void preEtiquetasLinha4(int n)
    {
        sqlite3 *pcp = nullptr;
        ASSERT_EQ(sqlite3_open((c.pastaPlanta() + QStringLiteral("/velta_pcp.db")).toUtf8().constData(), &pcp), SQLITE_OK);
        const QByteArray sql = QStringLiteral(
            "BEGIN;"
            "INSERT INTO pre_etiqueta (id_pre_etiqueta, id_alfa, id_linha_producao, sequencial_produto, id_tabela_pcp, pecas,"
            " data_criacao, amostra, amostra_automatica)"
            " WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM n WHERE i < %2)"
            " SELECT i, 'PT' || substr('00000' || (i - 100000), -5), 4, 102, 2004, 8,"
            " julianday('now', 'localtime') - 2415018.5, 'N', 0 FROM n;"
            "UPDATE item_tabela_pcp SET quantidade_produzir = 100000 WHERE id_item_tabela_pcp = 3006;"
            "COMMIT;").arg(kPrimeiroSerial).arg(kPrimeiroSerial + n - 1).toUtf8();
        char *erro = nullptr;
        const int rc = sqlite3_exec(pcp, sql.constData(), nullptr, nullptr, &erro);
        const std::string texto = erro ? erro : "";
        sqlite3_free(erro);
        sqlite3_close(pcp);
        ASSERT_EQ(rc, SQLITE_OK) << texto;
    }

    std::unique_ptr<TProcessoFilho> simulador(const QStringList &argumentos)
    {
        return std::make_unique<TProcessoFilho>(Programa(QStringLiteral("velta-linesim")), argumentos);
    }

    static void encerrarEm5s(TProcessoFilho &estacao)
    {
        ASSERT_TRUE(estacao.encerrar(5000)) << "a estação não terminou em 5 s após um SIGTERM:\n" << estacao.saida().toStdString();
        EXPECT_EQ(estacao.estadoSaida(), QProcess::NormalExit) << estacao.saida().toStdString();
        EXPECT_EQ(estacao.codigoSaida(), 0) << estacao.saida().toStdString();
    }

    TCenario c;
};

} // namespace

// The Aplipack controller goes away after two messages: while it is away it sends nothing, and back
// it goes on with the third message; no message is sent twice (a replay would give ERROR_0005).
TEST_F(SimuladoresControlador, AplipackForaDoArSegueDeOndeParou)
{
    const QStringList ids = {QStringLiteral("PE00011"), QStringLiteral("PE00012"), QStringLiteral("PE00013"),
                             QStringLiteral("PE00014")};
    QStringList itens;
    for (const QString &id : ids)
        itens << Mensagem(id);
    auto aplipack = simulador({QStringLiteral("aplipack"), QStringLiteral("--porta"), QString::number(c.portas().aplipack),
                               QStringLiteral("--passo"), QStringLiteral("700"), QStringLiteral("--sair-apos"),
                               QStringLiteral("2"), QStringLiteral("--ausente"), QStringLiteral("3000"),
                               QStringLiteral("--itens"), itens.join(QLatin1Char('|'))});
    ASSERT_TRUE(aplipack->esperarTexto(QStringLiteral("Aplipack na porta"))) << aplipack->saida().toStdString();
    QProcessEnvironment ambiente;
    ambiente.insert(QStringLiteral("VELTA_PAUSA_ETIQUETA_MS"), QStringLiteral("0"));
    auto estacao = c.iniciarEstacao(3, ambiente);
    ASSERT_TRUE(estacao->iniciou());

    ASSERT_TRUE(c.esperarEventos(3, 4, 60000)) << aplipack->saida().toStdString() << "\n" << estacao->saida().toStdString();
    // a replay or a late duplicate would come after the fourth row
    Esperar([] { return false; }, 2000);
    EXPECT_EQ(Codigos(c, 3), QStringList(4, QStringLiteral("Gerado Lote Entrada"))) << aplipack->saida().toStdString();
    QStringList seriais;
    for (const TEvento &e : c.eventos(3))
        seriais << e.stringPlc.mid(9, 10);
    EXPECT_EQ(seriais, (QStringList{QStringLiteral("0000100011"), QStringLiteral("0000100012"), QStringLiteral("0000100013"),
                                    QStringLiteral("0000100014")}));
    const QString log = aplipack->saida();
    EXPECT_EQ(log.count(QStringLiteral("mensagem 01")), 4) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("estação conectada")), 2) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("sem conexão com a estação: o roteiro espera no item 3"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("conexão de volta: o roteiro segue no item 3"))) << log.toStdString();
    encerrarEm5s(*estacao);
}

// The Torfresma controller closes its connection right after its first record and connects again
// a second later, with a step shorter than that gap: no record goes into the gap, every record gets
// its row in order, the one whose reply the closing lost is named in the log, and at the end of the
// script the controller ends by itself once the replies came.
TEST_F(SimuladoresControlador, TorfresmaSaiEVoltaSemPerderRegistros)
{
    preEtiquetasLinha4(5);
    QStringList registros;
    for (int i = 0; i < 5; ++i)
        registros << Registro(kPrimeiroSerial + i);
    QProcessEnvironment ambiente;
    ambiente.insert(QStringLiteral("VELTA_PAUSA_ETIQUETA_MS"), QStringLiteral("0"));
    auto estacao = c.iniciarEstacao(4, ambiente);
    ASSERT_TRUE(estacao->iniciou());
    auto torfresma = simulador({QStringLiteral("torfresma"), QStringLiteral("--porta"), QString::number(c.portas().torfresma),
                                QStringLiteral("--passo"), QStringLiteral("300"), QStringLiteral("--sair-apos"),
                                QStringLiteral("1"), QStringLiteral("--itens"), registros.join(QLatin1Char('|'))});
    ASSERT_TRUE(torfresma->iniciou());

    ASSERT_TRUE(c.esperarEventos(4, 5, 60000)) << torfresma->saida().toStdString() << "\n" << estacao->saida().toStdString();
    ASSERT_TRUE(Esperar([&] { return !torfresma->rodando(); }, 20000)) << torfresma->saida().toStdString();
    EXPECT_EQ(torfresma->estadoSaida(), QProcess::NormalExit);
    EXPECT_EQ(torfresma->codigoSaida(), 0);
    EXPECT_EQ(Codigos(c, 4), QStringList(5, QStringLiteral("Gerado Lote Entrada")));
    QStringList gravados;
    for (const TEvento &e : c.eventos(4))
        gravados << e.stringPlc;
    EXPECT_EQ(gravados, registros);

    const QString log = torfresma->saida();
    EXPECT_TRUE(log.contains(QStringLiteral("sem resposta: 1 registro(s) enviados nesta conexão: ") + registros[0]))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("sem conexão com a estação: o roteiro espera no item 2"))) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("conectado à estação")), 2) << log.toStdString();
    // the four records of the second connection were answered there
    EXPECT_EQ(log.count(QStringLiteral("200: Transação OK")), 4) << log.toStdString();
    encerrarEm5s(*estacao);
}

// The station is closed while the label of a recorded box waits for the printer, long after the
// controller's script ended: the controller is still there, hears "200" and the label's "400", and
// ends when the station has closed the connection.
TEST_F(SimuladoresControlador, TorfresmaFicaPelasRespostasDaEstacaoQueFecha)
{
    c.desligarImpressora();
    auto estacao = c.iniciarEstacao(4);
    ASSERT_TRUE(estacao->iniciou());
    // the controller starts once the station listens
    ASSERT_TRUE(Esperar([&] {
        QTcpSocket sonda;
        sonda.connectToHost(QStringLiteral("127.0.0.1"), c.portas().torfresma);
        return sonda.waitForConnected(200);
    }, 20000)) << estacao->saida().toStdString();
    auto torfresma = simulador({QStringLiteral("torfresma"), QStringLiteral("--porta"), QString::number(c.portas().torfresma),
                                QStringLiteral("--passo"), QStringLiteral("500"), QStringLiteral("--itens"),
                                QStringLiteral("0000010020000100015R1008%20700g")});
    ASSERT_TRUE(torfresma->iniciou());
    ASSERT_TRUE(c.esperarEventos(4, 1, 30000)) << torfresma->saida().toStdString() << "\n" << estacao->saida().toStdString();
    // the script ended long ago; its only record waits for its label
    Esperar([] { return false; }, 4000);
    EXPECT_EQ(Codigos(c, 4), QStringList{QStringLiteral("Gerado Lote Entrada")});
    ASSERT_TRUE(torfresma->rodando()) << torfresma->saida().toStdString();
    EXPECT_TRUE(torfresma->saida().contains(QStringLiteral("fim do roteiro: aguardando 1 resposta(s)")))
        << torfresma->saida().toStdString();

    encerrarEm5s(*estacao);
    EXPECT_EQ(Codigos(c, 4), (QStringList{QStringLiteral("Gerado Lote Entrada"), QStringLiteral("ERROR_9992"),
                                          QStringLiteral("ERROR_9992")}));
    ASSERT_TRUE(Esperar([&] { return !torfresma->rodando(); }, 10000)) << torfresma->saida().toStdString();
    EXPECT_EQ(torfresma->codigoSaida(), 0);
    const QString log = torfresma->saida();
    EXPECT_TRUE(log.contains(QStringLiteral("resposta: 200: Transação OK"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("400: ERROR_9992"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("conexão com a estação fechada"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("sem resposta"))) << log.toStdString();
}

// The same close while the controller keeps sending a record every 200 ms: records the station has
// not read when it closes must not cost the waiting box its replies.
TEST_F(SimuladoresControlador, TorfresmaContinuaEnviandoEnquantoAEstacaoFecha)
{
    preEtiquetasLinha4(60);
    QStringList registros{QStringLiteral("0000010020000100015R1008%20700g")};
    for (int i = 0; i < 60; ++i)
        registros << Registro(kPrimeiroSerial + i);
    c.desligarImpressora();
    auto estacao = c.iniciarEstacao(4);
    ASSERT_TRUE(estacao->iniciou());
    auto torfresma = simulador({QStringLiteral("torfresma"), QStringLiteral("--porta"), QString::number(c.portas().torfresma),
                                QStringLiteral("--passo"), QStringLiteral("200"), QStringLiteral("--itens"),
                                registros.join(QLatin1Char('|'))});
    ASSERT_TRUE(torfresma->iniciou());
    ASSERT_TRUE(c.esperarEventos(4, 1, 30000)) << torfresma->saida().toStdString() << "\n" << estacao->saida().toStdString();
    ASSERT_TRUE(torfresma->esperarTexto(QStringLiteral("registro "), 8)) << torfresma->saida().toStdString();

    encerrarEm5s(*estacao);
    const QStringList codigos = Codigos(c, 4);
    ASSERT_GE(codigos.size(), 3);
    EXPECT_EQ(codigos.mid(0, 3), (QStringList{QStringLiteral("Gerado Lote Entrada"), QStringLiteral("ERROR_9992"),
                                              QStringLiteral("ERROR_9992")}));
    ASSERT_TRUE(torfresma->esperarTexto(QStringLiteral("conexão com a estação fechada"))) << torfresma->saida().toStdString();
    const QString log = torfresma->saida();
    EXPECT_TRUE(log.contains(QStringLiteral("resposta: 200: Transação OK"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("400: ERROR_9992"))) << log.toStdString();
}
