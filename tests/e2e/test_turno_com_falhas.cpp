// A shift with faults: a few hundred boxes of a Torfresma line through a living station (velta-host
// with its window, reading thread and real capture over TCP, labels to the virtual printer), with
// the faults of an ordinary shift injected on a schedule: malformed, split, joined and oversized
// records, records faster than the replies, the printer off and on, the controller reconnecting,
// the plant locked for a while by another program. It ends with an account (reads sent, outcomes
// recorded, replies received, labels printed) and checks that every read has exactly one outcome,
// no box was recorded twice and no recorded box lacks its label or its label-failure row.
#include "tests/support/aplicacao_qt_core.h"
#include "apoio_e2e.h"
#include "apps/velta-linesim/simuladores.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <cstdio>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace velta;
using namespace velta::teste;

namespace {

[[maybe_unused]] auto *const g_ambiente = ::testing::AddGlobalTestEnvironment(new AmbienteQtCore);

constexpr int kPrimeiroSerial = 101001;
constexpr int kSeriais = 400;

/// A good record of line 4 (picanha, order 2004, 8 pieces, within the standard weight).
QString Registro(int serial)
{
    return QStringLiteral("000001002%1R1008%20700g").arg(serial, 10, 10, QLatin1Char('0'));
}

/// Replies in what the controller received (a reply has no terminator of its own).
int Respostas(const QString &recebido)
{
    static const QRegularExpression r(QStringLiteral("(200|400|500): "));
    return static_cast<int>(recebido.count(r));
}

/// The controller side of the shift: sends reads, counts them and the replies over reconnections.
class Controlador {
public:
    explicit Controlador(quint16 porta) : m_porta(porta) {}

    bool conectar()
    {
        m_atual = std::make_unique<sim::TControladorTorfresma>();
        return Esperar([&] {
            if (m_atual->conectado())
                return true;
            if (m_atual->desconectado())
                m_atual->conectar(QStringLiteral("127.0.0.1"), m_porta);
            return false;
        }, 20000);
    }
    /// The connection drops without a goodbye; a new one is made.
    bool reconectar()
    {
        m_recebidoAntes += m_atual->recebido();
        m_atual.reset();
        return conectar();
    }
    /// Sends `texto` holding `leituras` reads, as one write.
    void enviar(const QString &texto, int leituras = 1)
    {
        m_atual->enviar(texto);
        m_enviadas += leituras;
    }
    /// Sends a record in two pieces, `ms` apart.
    void enviarPartido(const QString &registro, int ms)
    {
        m_atual->enviar(registro.left(registro.size() / 2));
        Esperar([] { return false; }, ms);
        m_atual->enviar(registro.mid(registro.size() / 2));
        ++m_enviadas;
    }
    /// Waits until every read sent has its reply.
    bool esperarRespostas(int ms = 30000)
    {
        return Esperar([&] { return respostas() >= m_enviadas; }, ms);
    }
    int enviadas() const { return m_enviadas; }
    int respostas() const { return Respostas(recebido()); }
    QString recebido() const { return m_recebidoAntes + (m_atual ? m_atual->recebido() : QString()); }

private:
    quint16 m_porta;
    std::unique_ptr<sim::TControladorTorfresma> m_atual;
    QString m_recebidoAntes;
    int m_enviadas = 0;
};

} // namespace

TEST(TurnoComFalhas, ContaDoTurno)
{
    TCenario c;
    ASSERT_TRUE(c.problema().isEmpty()) << c.problema().toStdString();
    // pre-labels for the shift, and an order item that stays open through it (written straight into
    // the plant's file, in one transaction)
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
            "COMMIT;").arg(kPrimeiroSerial).arg(kPrimeiroSerial + kSeriais - 1).toUtf8();
        char *erro = nullptr;
        const int rc = sqlite3_exec(pcp, sql.constData(), nullptr, nullptr, &erro);
        const std::string texto = erro ? erro : "";
        sqlite3_free(erro);
        sqlite3_close(pcp);
        ASSERT_EQ(rc, SQLITE_OK) << texto;
    }

    QProcessEnvironment ambiente;
    ambiente.insert(QStringLiteral("VELTA_PAUSA_ETIQUETA_MS"), QStringLiteral("0"));
    // a statement gives up after 300 ms behind another program's lock (instead of a minute)
    ambiente.insert(QStringLiteral("VELTA_SQLITE_ESPERA_MS"), QStringLiteral("300"));
    auto estacao = c.iniciarEstacao(4, ambiente);
    ASSERT_TRUE(estacao->iniciou());
    Controlador ctl(c.portas().torfresma);
    ASSERT_TRUE(ctl.conectar()) << estacao->saida().toStdString();
    QElapsedTimer relogio;
    relogio.start();

    int serial = kPrimeiroSerial;
    auto boas = [&](int n) {
        for (int i = 0; i < n; ++i) {
            ctl.enviar(Registro(serial++));
            if (!ctl.esperarRespostas(20000))
                return false;
        }
        return true;
    };

    // the schedule of the shift
    ASSERT_TRUE(boas(60)) << estacao->saida().toStdString();
    // malformed records: letters where numbers go, a stray text
    for (const QString &r : {QStringLiteral("ABCDEFGHI0000101900R1008%20700g"), QStringLiteral("0000010020000101901R1008%2O7A0g"),
                             QStringLiteral("0000010020000101902R10XY%20700g"), QStringLiteral("LIXO")}) {
        ctl.enviar(r);
        ASSERT_TRUE(ctl.esperarRespostas(20000)) << r.toStdString();
    }
    // a record split over two segments 100 ms apart, then two records joined in one write
    ctl.enviarPartido(Registro(serial++), 100);
    ASSERT_TRUE(ctl.esperarRespostas(20000));
    ctl.enviar(Registro(serial) + Registro(serial + 1), 2);
    serial += 2;
    ASSERT_TRUE(ctl.esperarRespostas(20000));
    // an oversized record
    ctl.enviar(QString(10000, QLatin1Char('0')) + QStringLiteral("g"));
    ASSERT_TRUE(ctl.esperarRespostas(20000));
    ASSERT_TRUE(boas(40));
    // records faster than the replies: 30 records 20 ms apart, then 90 at once, past what the
    // station queues (the reads beyond are refused at once and their rows written in turn)
    for (int i = 0; i < 30; ++i) {
        ctl.enviar(Registro(serial++));
        Esperar([] { return false; }, 20);
    }
    for (int i = 0; i < 90; ++i)
        ctl.enviar(Registro(serial++));
    ASSERT_TRUE(ctl.esperarRespostas(60000)) << ctl.respostas() << " of " << ctl.enviadas();
    // the printer off for 5 s while boxes come, then on again
    c.desligarImpressora();
    for (int i = 0; i < 5; ++i)
        ctl.enviar(Registro(serial++));
    Esperar([] { return false; }, 5000);
    ASSERT_TRUE(c.ligarImpressora());
    ASSERT_TRUE(ctl.esperarRespostas(30000)) << ctl.respostas() << " of " << ctl.enviadas();
    ASSERT_TRUE(boas(40));
    // the controller reconnects
    ASSERT_TRUE(ctl.reconectar());
    ASSERT_TRUE(boas(40));
    // another program holds the plant's write lock for 3 s, well past the station's wait, while
    // boxes come: they are refused and their rows written once the plant is free again
    {
        sqlite3 *outro = nullptr;
        ASSERT_EQ(sqlite3_open((c.pastaPlanta() + QStringLiteral("/velta_pcp.db")).toUtf8().constData(), &outro), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(outro, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        for (int i = 0; i < 3; ++i)
            ctl.enviar(Registro(serial++));
        Esperar([] { return false; }, 3000);
        sqlite3_exec(outro, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(outro);
    }
    ASSERT_TRUE(ctl.esperarRespostas(30000)) << ctl.respostas() << " of " << ctl.enviadas();
    ASSERT_TRUE(boas(60));
    ASSERT_LT(serial, kPrimeiroSerial + kSeriais);

    // the account
    const std::vector<TEvento> eventos = c.eventos(4);
    const std::vector<TCaixa> caixas = c.caixas(4);
    Esperar([&] { return c.todasEtiquetas().size() >= static_cast<qsizetype>(caixas.size()); }, 10000);
    const QList<QByteArray> etiquetas = c.todasEtiquetas();
    int falhasEtiqueta = 0;
    QSet<qint64> comFalhaEtiqueta;
    for (const TEvento &e : eventos)
        if (CodigoErro(e.mensagem) == QLatin1String("ERROR_9992")) {
            ++falhasEtiqueta;
            comFalhaEtiqueta.insert(e.idLoteEntrada);
        }
    // a box whose label failed has two label-failure rows beside its recorded row (one outcome)
    const int resultados = static_cast<int>(eventos.size()) - falhasEtiqueta;
    std::printf("turno com falhas: %d leituras enviadas, %d resultados gravados (%zu linhas de evento, %zu caixas gravadas, "
                "%d linhas de falha de etiqueta), %d respostas recebidas, %lld etiquetas impressas, em %.1f s\n",
                ctl.enviadas(), resultados, eventos.size(), caixas.size(), falhasEtiqueta, ctl.respostas(),
                static_cast<long long>(etiquetas.size()), static_cast<double>(relogio.elapsed()) / 1000.0);
    RecordProperty("leituras", ctl.enviadas());
    RecordProperty("resultados", resultados);
    RecordProperty("respostas", ctl.respostas());
    RecordProperty("etiquetas", static_cast<int>(etiquetas.size()));

    // what was refused, and what the controller heard, shown when the account does not add up
    QString recusas;
    for (const TEvento &e : eventos)
        if (e.mensagem != QLatin1String("Gerado Lote Entrada"))
            recusas += QStringLiteral("%1 %2 %3\n").arg(e.id).arg(e.idPreEtiqueta).arg(e.mensagem);
    const std::string detalhes = (recusas + QStringLiteral("respostas: ")
                                  + ctl.recebido().replace(QStringLiteral("200: Transação OK"), QStringLiteral(".")))
                                     .toStdString();

    // every read has exactly one outcome and one reply
    EXPECT_EQ(resultados, ctl.enviadas()) << detalhes;
    // a recorded box whose label failed adds its "400" (its label-failure rows are two, or one when
    // the plant did not take the first while it was locked)
    EXPECT_EQ(ctl.respostas(), ctl.enviadas() + comFalhaEtiqueta.size()) << detalhes;
    // a "200" for every recorded box and for no other read
    EXPECT_EQ(ctl.recebido().count(QStringLiteral("200: Transação OK")), static_cast<qsizetype>(caixas.size())) << detalhes;
    // the burst went past the queue: those reads were refused, each with its row
    int excedentes = 0;
    for (const TEvento &e : eventos)
        excedentes += e.mensagem.contains(QStringLiteral("leituras já aguardam processamento")) ? 1 : 0;
    std::printf("turno com falhas: %d leituras recusadas por excederem a fila\n", excedentes);
    EXPECT_GT(excedentes, 0) << detalhes;
    // no box recorded twice
    QSet<qint64> preEtiquetas;
    for (const TEvento &e : eventos) {
        if (e.mensagem != QLatin1String("Gerado Lote Entrada"))
            continue;
        EXPECT_FALSE(preEtiquetas.contains(e.idPreEtiqueta)) << e.idPreEtiqueta;
        preEtiquetas.insert(e.idPreEtiqueta);
    }
    EXPECT_EQ(preEtiquetas.size(), static_cast<qsizetype>(caixas.size()));
    // every recorded box has its label, or its label-failure rows
    for (const TCaixa &cx : caixas) {
        bool impressa = false;
        for (const QByteArray &e : etiquetas)
            impressa = impressa || QString::fromUtf8(e).contains(cx.numeroCaixa);
        EXPECT_TRUE(impressa || comFalhaEtiqueta.contains(cx.id)) << "caixa " << cx.numeroCaixa.toStdString();
    }
    // nothing stored beyond its column
    for (const TEvento &e : eventos)
        EXPECT_LE(e.stringPlc.size(), 200);

    ASSERT_TRUE(estacao->encerrar(5000)) << estacao->saida().toStdString();
    EXPECT_EQ(estacao->codigoSaida(), 0);
}
