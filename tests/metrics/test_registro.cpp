// The station's series after a known sequence of events, the exposition text read back, and the
// HTTP server that serves it, over a real socket.
#include "metrics/metricas_estacao.h"
#include "metrics/servidor_http.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTcpSocket>
#include <cmath>
#include <gtest/gtest.h>
#include <atomic>
#include <sys/resource.h>
#include <unistd.h>
#include <optional>

using namespace velta::metricas;

namespace {

/// The value of the sample with this name and labels; NaN when it is missing.
double Valor(const std::vector<TAmostra> &amostras, const QString &nome, const std::map<QString, QString> &rotulos)
{
    // The whole label map must be equal, so a refused box is found only when its code label is
    // given too; a subset of the labels matches nothing.
    for (const TAmostra &a : amostras)
        if (a.nome == nome && a.rotulos == rotulos)
            return a.valor;
    // NaN equals no number, so a missing series fails even a comparison with 0, and the tests can
    // tell "absent" from "zero".
    return std::nan("");
}

// Builds the application on the first call and hands back the same one afterwards, since a process
// may hold only one QCoreApplication.
QCoreApplication &App()
{
    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so all
    // three are static like the application itself.
    static int argc = 1;
    static char nome[] = "test_registro";
    static char *argv[] = {nome, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

} // namespace

TEST(MetricasEstacao, SequenciaConhecidaDeCaixasEtiquetasEEnlaces)
{
    TRegistroMetricas registro;
    TMetricasEstacao m(registro);
    m.estacaoRodando(4, true);
    const auto inicio = LerExposicao(registro.exposicao());
    // the counters of a started line show at 0
    EXPECT_EQ(Valor(inicio, "velta_boxes_total", {{"line", "4"}, {"outcome", "recorded"}}), 0);
    EXPECT_EQ(Valor(inicio, "velta_box_net_kilograms_total", {{"line", "4"}}), 0);
    EXPECT_EQ(Valor(inicio, "velta_labels_total", {{"line", "4"}, {"result", "failed"}}), 0);
    EXPECT_EQ(Valor(inicio, "velta_station_running", {{"line", "4"}}), 1);

    // The five durations, 0.004, 0.02, 0.3, 2 and 40 s, land in different histogram ranges, so
    // each bound checked below gives away a misplaced box. The two recorded weights add up to 20.0
    // + 19.5 = 39.5 kg, and refused boxes add no weight.
    m.caixaGravada(4, 20.0, 0.004);
    m.caixaRecusada(4, "ERROR_0005", 0.02);
    m.caixaRecusada(4, "ERROR_0005", 0.3);
    m.caixaGravada(4, 19.5, 2);
    // A message without an error code is counted under ERROR_9999, which keeps free text out of
    // the labels and this refusal apart from the two ERROR_0005 ones.
    m.caixaRecusada(4, CodigoDoErro("falha inesperada"), 40);
    m.etiquetaImpressa(4, true);
    m.etiquetaImpressa(4, false);
    // Up and then down: a link is a gauge, so only the last state, 0, is left to read.
    m.enlace(4, "controller", true);
    m.enlace(4, "controller", false);
    m.bancoDisponivel(false);
    m.bancoDisponivel(true);
    m.estacaoRodando(4, false);
    m.bancoDisponivel(false);
    m.estacaoRodando(4, true);  // a restart keeps the counts
    m.estacaoRodando(7, true);  // a line started later learns the database's state

    const auto a = LerExposicao(registro.exposicao());
    EXPECT_EQ(Valor(a, "velta_boxes_total", {{"line", "4"}, {"outcome", "recorded"}}), 2);
    EXPECT_EQ(Valor(a, "velta_boxes_total", {{"line", "4"}, {"outcome", "refused"}, {"code", "ERROR_0005"}}), 2);
    EXPECT_EQ(Valor(a, "velta_boxes_total", {{"line", "4"}, {"outcome", "refused"}, {"code", "ERROR_9999"}}), 1);
    EXPECT_DOUBLE_EQ(Valor(a, "velta_box_net_kilograms_total", {{"line", "4"}}), 39.5);
    EXPECT_EQ(Valor(a, "velta_labels_total", {{"line", "4"}, {"result", "printed"}}), 1);
    EXPECT_EQ(Valor(a, "velta_labels_total", {{"line", "4"}, {"result", "failed"}}), 1);
    EXPECT_EQ(Valor(a, "velta_link_up", {{"line", "4"}, {"link", "controller"}}), 0);
    // the printer follows the last label job, the database the host's probe
    EXPECT_EQ(Valor(a, "velta_link_up", {{"line", "4"}, {"link", "printer"}}), 0);
    EXPECT_EQ(Valor(a, "velta_link_up", {{"line", "4"}, {"link", "database"}}), 0);
    EXPECT_EQ(Valor(a, "velta_link_up", {{"line", "7"}, {"link", "database"}}), 0);
    EXPECT_EQ(Valor(a, "velta_station_running", {{"line", "4"}}), 1);
    // histogram: cumulative buckets, +Inf = count; 40 s lies beyond the last bound
    EXPECT_EQ(Valor(a, "velta_box_seconds_bucket", {{"line", "4"}, {"le", "0.005"}}), 1);
    // Each bucket also counts the shorter boxes: 0.004 and 0.02 give 2 here, 0.3 makes it 3 at
    // 0.5, and 2 makes it 4 at 2.5. The bound of 30 stays at 4 because the 40 s box is counted
    // only in +Inf.
    EXPECT_EQ(Valor(a, "velta_box_seconds_bucket", {{"line", "4"}, {"le", "0.025"}}), 2);
    EXPECT_EQ(Valor(a, "velta_box_seconds_bucket", {{"line", "4"}, {"le", "0.5"}}), 3);
    EXPECT_EQ(Valor(a, "velta_box_seconds_bucket", {{"line", "4"}, {"le", "2.5"}}), 4);
    EXPECT_EQ(Valor(a, "velta_box_seconds_bucket", {{"line", "4"}, {"le", "30"}}), 4);
    EXPECT_EQ(Valor(a, "velta_box_seconds_bucket", {{"line", "4"}, {"le", "+Inf"}}), 5);
    EXPECT_EQ(Valor(a, "velta_box_seconds_count", {{"line", "4"}}), 5);
    // 0.004 + 0.02 + 0.3 + 2 + 40 = 42.324; the tolerance is there because these fractions are not
    // exact in binary.
    EXPECT_NEAR(Valor(a, "velta_box_seconds_sum", {{"line", "4"}}), 42.324, 1e-9);

    const QByteArray texto = registro.exposicao();
    EXPECT_TRUE(texto.contains("# TYPE velta_boxes_total counter\n"));
    EXPECT_TRUE(texto.contains("# TYPE velta_box_seconds histogram\n"));
    EXPECT_TRUE(texto.contains("# TYPE velta_link_up gauge\n"));
    // The exposition format requires the last line to end with a line feed too.
    EXPECT_TRUE(texto.endsWith('\n'));
}

TEST(MetricasEstacao, ImpressoraBancoAlarmesEUltimaCaixa)
{
    TRegistroMetricas registro;
    TMetricasEstacao m(registro);
    m.estacaoRodando(4, true);
    auto a = LerExposicao(registro.exposicao());
    // every alarm of a started line shows at 0, no label waits, no box yet
    for (const char *tipo : {"printer", "database", "controller", "scale", "reader", "plc", "stalled"})
        EXPECT_EQ(Valor(a, "velta_alarm", {{"line", "4"}, {"kind", tipo}}), 0) << tipo;
    EXPECT_EQ(Valor(a, "velta_labels_waiting", {{"line", "4"}}), 0);
    // The series has to be absent, not 0, because 0 would read as a box finished in 1970.
    EXPECT_TRUE(std::isnan(Valor(a, "velta_last_box_timestamp_seconds", {{"line", "4"}})));

    // a label job's failed attempts take the printer down with the labels waiting; a label that
    // goes through brings it back
    m.impressora(4, false, 1, "Connection refused");
    // The number of waiting labels replaces the previous one: 1 and then 3 reads as 3, not 4.
    m.impressora(4, false, 3, "Connection refused");
    m.alarme(4, "printer", true);
    a = LerExposicao(registro.exposicao());
    EXPECT_EQ(Valor(a, "velta_link_up", {{"line", "4"}, {"link", "printer"}}), 0);
    EXPECT_EQ(Valor(a, "velta_labels_waiting", {{"line", "4"}}), 3);
    EXPECT_EQ(Valor(a, "velta_alarm", {{"line", "4"}, {"kind", "printer"}}), 1);
    m.impressora(4, true, 0, {});
    m.alarme(4, "printer", false);
    a = LerExposicao(registro.exposicao());
    EXPECT_EQ(Valor(a, "velta_link_up", {{"line", "4"}, {"link", "printer"}}), 1);
    EXPECT_EQ(Valor(a, "velta_labels_waiting", {{"line", "4"}}), 0);
    EXPECT_EQ(Valor(a, "velta_alarm", {{"line", "4"}, {"kind", "printer"}}), 0);

    // the database is up only while both the host's probe and the station's own view say so
    struct Caso {
        // An empty optional means that this side never reported, which differs from reporting
        // false.
        std::optional<bool> sonda;
        std::optional<bool> estacao;
        double esperado;
    };
    // One false is enough to give 0, whichever side says it. In the last case the station has said
    // nothing, and its silence does not hold the link down: the probe's true alone gives 1.
    for (const Caso &c : {Caso{true, false, 0}, Caso{true, true, 1}, Caso{false, true, 0}, Caso{true, std::nullopt, 1}}) {
        // A new registry for each case, so that no state carries over from the case before.
        TRegistroMetricas r;
        TMetricasEstacao mb(r);
        mb.estacaoRodando(4, true);
        if (c.estacao)
            mb.enlace(4, "database", *c.estacao);
        if (c.sonda)
            mb.bancoDisponivel(*c.sonda);
        EXPECT_EQ(Valor(LerExposicao(r.exposicao()), "velta_link_up", {{"line", "4"}, {"link", "database"}}), c.esperado);
    }

    // the last outcome's Unix time, recorded or refused
    const double antes = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    // The first box of this test is a refused one, so the timestamp can only come from the
    // refusal. The clock readings on both sides bound it, with a millisecond of slack for
    // rounding.
    m.caixaRecusada(4, "ERROR_0005", 0.1);
    const double depois = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    const double ultima = Valor(LerExposicao(registro.exposicao()), "velta_last_box_timestamp_seconds", {{"line", "4"}});
    EXPECT_GE(ultima, antes - 0.001);
    EXPECT_LE(ultima, depois + 0.001);
}

TEST(MetricasEstacao, ContadoresSoCrescemERotulosSaoEscapados)
{
    TRegistroMetricas r;
    r.declarar("x_total", TRegistroMetricas::Tipo::Contador, "teste");
    r.somar("x_total", {{"a", "aspas \" barra \\ linha\nfim"}}, 3);
    // A negative amount is ignored: the counter stays at 3 instead of falling to -2.
    r.somar("x_total", {{"a", "aspas \" barra \\ linha\nfim"}}, -5);
    const QByteArray texto = r.exposicao();
    // The quote and the backslash each gain a backslash, and the line feed becomes the two
    // characters \n, so the sample stays on one line. Reading it back below must restore the
    // original text.
    EXPECT_TRUE(texto.contains("x_total{a=\"aspas \\\" barra \\\\ linha\\nfim\"} 3\n")) << texto.toStdString();
    const auto a = LerExposicao(texto);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].rotulos.at("a"), "aspas \" barra \\ linha\nfim");
    EXPECT_EQ(a[0].valor, 3);
}

TEST(MetricasEstacao, NomesDosEnlaces)
{
    // Different equipment names share one label: both controllers become "controller", and "CLP"
    // and "Servidor OPC" both become "plc".
    const std::pair<const char *, const char *> casos[] = {
        {"Leitor", "reader"}, {"Balança", "scale"}, {"Controlador Torfresma", "controller"},
        {"Controlador Aplipack", "controller"}, {"CLP", "plc"}, {"Servidor OPC", "plc"}, {"Impressora", "printer"}};
    for (const auto &[nome, metrica] : casos)
        EXPECT_EQ(NomeEnlace(QString::fromUtf8(nome)), metrica) << nome;
}

TEST(MetricasEstacao, CodigoDoErro)
{
    EXPECT_EQ(CodigoDoErro("ERROR_0019: Layout de etiqueta ...: 123"), "ERROR_0019");
    EXPECT_EQ(CodigoDoErro("ERROR_9992: Erro na impressão da etiqueta testeira"), "ERROR_9992");
    // Two digits are too few for a code, so the text is treated like one without any.
    EXPECT_EQ(CodigoDoErro("ERROR_12"), "ERROR_9999");
    EXPECT_EQ(CodigoDoErro("conexão perdida"), "ERROR_9999");
}

TEST(MetricasEstacao, LeituraIgnoraLinhasMalFormadas)
{
    // Only two of the five lines are samples: the comment, the unclosed label braces and the name
    // without a value are skipped. In the last line the value is the 0, and the number after it is
    // a timestamp.
    const auto a = LerExposicao("# HELP a b\nvelta_link_up{line=\"1\",link=\"scale\"} 1\nquebrada{x=\"1\" 2\n"
                                "sem_valor\nup 0 1700000000000\n");
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].rotulos.at("link"), "scale");
    EXPECT_EQ(a[1].nome, "up");
    EXPECT_EQ(a[1].valor, 0);
}

TEST(ServidorHttp, AtendeGetHeadKeepAliveERecusaOResto)
{
    App();
    int pedidos = 0;
    // Nice values run from -20 to 19, so -100 can match no real one if the handler never ran.
    std::atomic<int> niceDoAtendimento{-100};
    TServidorEmThread servidor([&](const TPedidoHttp &p) {
        ++pedidos;
        // On Linux the nice value belongs to the thread, so asking with the thread's own id gives
        // that of the thread running this handler.
        niceDoAtendimento = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
        if (p.caminho != "/metrics")
            return TRespostaHttp::Texto(404, "nada\n");
        return TRespostaHttp::Texto(200, "velta_station_running{line=\"1\"} 1\n");
    });
    // Port 0 lets the system pick a free one, which porta() then reports.
    ASSERT_TRUE(servidor.escutar(QHostAddress::LocalHost, 0));

    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, servidor.porta());
    ASSERT_TRUE(s.waitForConnected(3000));
    // Sends a request and collects the reply until the header and as many body bytes as
    // Content-Length announces are in. If the server closes or stays silent for 3 s, it returns
    // what has arrived, which is how incomplete replies end up in the checks.
    auto trocar = [&](const QByteArray &pedido) {
        s.write(pedido);
        QByteArray resposta;
        while (s.waitForReadyRead(3000)) {
            resposta += s.readAll();
            const qsizetype fim = resposta.indexOf("\r\n\r\n");
            if (fim < 0)
                continue;
            const qsizetype i = resposta.indexOf("Content-Length: ");
            // "Content-Length: " is 16 characters long, so the number starts at i + 16 and ends at
            // that line's CRLF.
            const qsizetype tamanho = resposta.mid(i + 16, resposta.indexOf("\r\n", i) - i - 16).toLongLong();
            if (resposta.size() >= fim + 4 + tamanho)
                break;
        }
        return resposta;
    };
    // two requests on one connection, the second sent in two pieces
    const QByteArray r1 = trocar("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_TRUE(r1.startsWith("HTTP/1.1 200 OK\r\n")) << r1.toStdString();
    EXPECT_TRUE(r1.endsWith("velta_station_running{line=\"1\"} 1\n"));
    // answered on a thread less favoured than the program's own
    const int niceDoPrograma = ::getpriority(PRIO_PROCESS, 0);
    // 19 is the highest nice value the system accepts, so the sum is capped there when the program
    // itself already runs at a low priority.
    EXPECT_EQ(niceDoAtendimento.load(), std::min(19, niceDoPrograma + TServidorEmThread::kMenosPrioridade));
    s.write("GET /outra HT");
    const QByteArray r2 = trocar("TP/1.1\r\n\r\n");
    EXPECT_TRUE(r2.startsWith("HTTP/1.1 404")) << r2.toStdString();
    const QByteArray r3 = trocar("HEAD /metrics HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(r3.startsWith("HTTP/1.1 200")) << r3.toStdString();
    EXPECT_TRUE(r3.endsWith("\r\n\r\n")) << "HEAD sem corpo";
    // A length of 0 means there is no body, so the refusal is about the method alone.
    const QByteArray r4 = trocar("POST /metrics HTTP/1.1\r\nContent-Length: 0\r\n\r\n");
    EXPECT_TRUE(r4.startsWith("HTTP/1.1 405")) << r4.toStdString();
    // The two GETs and the HEAD reached the handler; the POST was answered without calling it.
    EXPECT_EQ(pedidos, 3);
    // a request with a body is refused and the connection closed
    const QByteArray r5 = trocar("GET /metrics HTTP/1.1\r\nContent-Length: 5\r\n\r\nabcde");
    EXPECT_TRUE(r5.startsWith("HTTP/1.1 413")) << r5.toStdString();
    // The close may already have been noticed while the reply was read, and waitForDisconnected
    // returns false on a socket that is no longer connected, so the state is looked at first.
    EXPECT_TRUE(s.state() == QAbstractSocket::UnconnectedState || s.waitForDisconnected(3000));

    // a header that never ends is cut off
    QTcpSocket g;
    g.connectToHost(QHostAddress::LocalHost, servidor.porta());
    ASSERT_TRUE(g.waitForConnected(3000));
    // No blank line follows the 20000 bytes, so only the limit on the head's size can bring an
    // answer.
    g.write("GET /metrics HTTP/1.1\r\nX: " + QByteArray(20000, 'a'));
    QByteArray rg;
    while (g.waitForReadyRead(3000))
        rg += g.readAll();
    EXPECT_TRUE(rg.startsWith("HTTP/1.1 431")) << rg.left(80).toStdString();
}

TEST(ServidorHttp, EnderecoPorta)
{
    QHostAddress e;
    quint16 p = 0;
    EXPECT_TRUE(LerEnderecoPorta("127.0.0.1:9464", e, p));
    EXPECT_EQ(e, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(p, 9464);
    // The brackets keep the colons of an IPv6 address apart from the one before the port.
    EXPECT_TRUE(LerEnderecoPorta("[::1]:80", e, p));
    EXPECT_EQ(e, QHostAddress(QHostAddress::LocalHostIPv6));
    // In order: no address, an empty port, a port above 65535, a host name instead of a numeric
    // address, and an empty address.
    for (const char *ruim : {"9464", "127.0.0.1:", "127.0.0.1:70000", "maquina:80", ":80"})
        EXPECT_FALSE(LerEnderecoPorta(ruim, e, p)) << ruim;
}
