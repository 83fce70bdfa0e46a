// The HTTP server of the station's metrics and the supervisor's dashboard under a hostile client,
// over real sockets on 127.0.0.1: the request head's limit and deadline, the cap on connections,
// and a client that sends requests without reading their replies.
#include "metrics/servidor_http.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace velta::metricas;

namespace {

QCoreApplication &App()
{
    static int argc = 1;
    static char nome[] = "test_servidor_http";
    static char *argv[] = {nome, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

/// A plain client socket, so that the test decides exactly what is sent and what is read.
class Cliente {
public:
    explicit Cliente(quint16 porta) : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(porta);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_conectado = ::connect(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }
    ~Cliente() { fechar(); }
    Cliente(const Cliente &) = delete;
    Cliente &operator=(const Cliente &) = delete;

    bool conectado() const { return m_conectado; }
    void fechar()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    /// Sends what the socket takes now; the rest stays for the next call.
    void enviar(const QByteArray &dados) { m_saida += dados; continuar(); }
    void continuar()
    {
        while (!m_saida.isEmpty()) {
            const ssize_t n = ::send(m_fd, m_saida.constData(), static_cast<size_t>(m_saida.size()),
                                     MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n <= 0)
                return;
            m_saida.remove(0, n);
        }
    }
    qsizetype porEnviar() const { return m_saida.size(); }
    /// Takes what has arrived; true once the server has closed the connection.
    bool receber()
    {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                recebido += QByteArray(buffer, n);
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                m_fechado = true;
            return m_fechado;
        }
    }
    bool fechadoPeloServidor() { return receber(); }

    QByteArray recebido;

private:
    int m_fd;
    bool m_conectado = false;
    bool m_fechado = false;
    QByteArray m_saida;
};

qint64 MemoriaResidente()
{
    FILE *f = std::fopen("/proc/self/statm", "r");
    long paginas = 0, residentes = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &paginas, &residentes) != 2)
            residentes = 0;
        std::fclose(f);
    }
    return static_cast<qint64>(residentes) * ::sysconf(_SC_PAGESIZE);
}

} // namespace

TEST(ServidorHttp, CabecalhoLidoInteiroDentroDoLimite)
{
    const QByteArray linhaLonga = "GET /" + QByteArray(20 * 1024, 'a') + " HTTP/1.1\r\n\r\n";
    struct Caso {
        const char *nome;
        QByteArray dados;
        TCabecalhoHttp::Estado estado;
        int status;
    } casos[] = {
        {"completo", "GET /metrics?x=1 HTTP/1.1\r\nHost: a\r\n\r\nGET /", TCabecalhoHttp::Pronto, 0},
        {"sem o fim", "GET /metrics HTTP/1.1\r\nHost: a\r\n", TCabecalhoHttp::Incompleto, 0},
        {"linha de 20 KB num só segmento", linhaLonga, TCabecalhoHttp::Invalido, 431},
        {"cabeçalho de 16 KB sem fim", "GET / HTTP/1.1\r\nX: " + QByteArray(kMaxCabecalhoHttp, 'b'),
         TCabecalhoHttp::Invalido, 431},
        {"corpo", "GET / HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", TCabecalhoHttp::Invalido, 413},
        {"corpo em pedaços", "GET / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", TCabecalhoHttp::Invalido, 413},
        {"linha inválida", "GET /\r\n\r\n", TCabecalhoHttp::Invalido, 400},
        {"outro protocolo", "GET / SPDY/3\r\n\r\n", TCabecalhoHttp::Invalido, 400},
    };
    for (const Caso &c : casos) {
        const TCabecalhoHttp r = LerCabecalhoHttp(c.dados);
        EXPECT_EQ(r.estado, c.estado) << c.nome;
        EXPECT_EQ(r.status, c.status) << c.nome;
    }
    const TCabecalhoHttp ok = LerCabecalhoHttp(casos[0].dados);
    EXPECT_EQ(ok.tamanho, casos[0].dados.indexOf("GET /", 1));
    EXPECT_EQ(ok.pedido.caminho, "/metrics");
    EXPECT_EQ(ok.pedido.consulta.queryItemValue("x"), "1");
    EXPECT_FALSE(ok.fechar);
    EXPECT_TRUE(LerCabecalhoHttp("GET / HTTP/1.0\r\n\r\n").fechar);
    EXPECT_FALSE(LerCabecalhoHttp("GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n").fechar);
    // the end found from where the last look stopped, also when its first bytes came before
    EXPECT_EQ(LerCabecalhoHttp("GET / HTTP/1.1\r\n\r\n", 16).estado, TCabecalhoHttp::Pronto);

    // and over a socket: the 20 KB request line in one write is refused, not served
    App();
    int atendidos = 0;
    TServidorHttp servidor([&](const TPedidoHttp &) {
        ++atendidos;
        return TRespostaHttp::Texto(200, "ok\n");
    });
    ASSERT_TRUE(servidor.escutar(QHostAddress::LocalHost, 0));
    Cliente c(servidor.porta());
    ASSERT_TRUE(c.conectado());
    c.enviar(linhaLonga);
    ASSERT_TRUE(QTest::qWaitFor([&] { return (c.continuar(), c.fechadoPeloServidor()); }, 10000));
    EXPECT_TRUE(c.recebido.startsWith("HTTP/1.1 431")) << c.recebido.left(80).toStdString();
    EXPECT_EQ(atendidos, 0);
}

TEST(ServidorHttp, ConexoesAlemDoLimiteFechadasNaHora)
{
    App();
    TLimitesHttp limites;
    limites.maxConexoes = 4;
    TServidorHttp servidor([](const TPedidoHttp &) { return TRespostaHttp::Texto(200, "ok\n"); }, nullptr, limites);
    ASSERT_TRUE(servidor.escutar(QHostAddress::LocalHost, 0));

    std::vector<std::unique_ptr<Cliente>> presos;
    for (int i = 0; i < 4; ++i) {
        presos.push_back(std::make_unique<Cliente>(servidor.porta()));
        presos.back()->enviar("GET /metr");
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return servidor.conexoes() == 4; }, 10000));
    Cliente demais(servidor.porta());
    ASSERT_TRUE(demais.conectado());
    ASSERT_TRUE(QTest::qWaitFor([&] { return demais.fechadoPeloServidor(); }, 10000));
    EXPECT_TRUE(demais.recebido.startsWith("HTTP/1.1 503")) << demais.recebido.toStdString();
    EXPECT_EQ(servidor.recusadas(), 1);
    for (auto &p : presos)
        EXPECT_FALSE(p->fechadoPeloServidor());

    // one of them finishes its request and leaves: a new client is served
    presos[0]->enviar("ics HTTP/1.1\r\nConnection: close\r\n\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return presos[0]->fechadoPeloServidor(); }, 10000));
    EXPECT_TRUE(presos[0]->recebido.startsWith("HTTP/1.1 200")) << presos[0]->recebido.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return servidor.conexoes() == 3; }, 10000));
    Cliente depois(servidor.porta());
    depois.enviar("GET / HTTP/1.1\r\nConnection: close\r\n\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return depois.fechadoPeloServidor(); }, 10000));
    EXPECT_TRUE(depois.recebido.startsWith("HTTP/1.1 200")) << depois.recebido.toStdString();
}

TEST(ServidorHttp, CabecaLentaCortadaNoPrazoMesmoComBytesChegando)
{
    App();
    TLimitesHttp limites;
    limites.prazoCabecalhoMs = 1000;
    limites.esperaOciosaMs = 60000;
    TServidorHttp servidor([](const TPedidoHttp &) { return TRespostaHttp::Texto(200, "ok\n"); }, nullptr, limites);
    ASSERT_TRUE(servidor.escutar(QHostAddress::LocalHost, 0));

    // a first request served, then the next one's head dribbles in a byte every 100 ms
    Cliente c(servidor.porta());
    c.enviar("GET /a HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return (c.receber(), c.recebido.endsWith("ok\n")); }, 10000));
    c.recebido.clear();
    QElapsedTimer pingo;
    pingo.start();
    c.enviar("GET /b HTTP/1.1\r\n");
    bool fechada = false;
    for (int i = 0; i < 100 && !fechada; ++i) {  // 10 s: ten times the deadline
        QTest::qWait(100);
        c.enviar("X");
        fechada = c.fechadoPeloServidor();
    }
    ASSERT_TRUE(fechada) << "a head that never ends holds its connection";
    EXPECT_TRUE(c.recebido.startsWith("HTTP/1.1 408")) << c.recebido.toStdString();
    EXPECT_EQ(servidor.conexoes(), 0);
}

TEST(ServidorHttp, ClienteQueNaoLeParaOsPedidosEASaidaFicaLimitada)
{
    App();
    constexpr int kPedidos = 4000;
    const QByteArray corpo(32 * 1024, 'm');
    int atendidos = 0;
    TServidorHttp servidor([&](const TPedidoHttp &) {
        ++atendidos;
        return TRespostaHttp::Texto(200, corpo);
    });
    ASSERT_TRUE(servidor.escutar(QHostAddress::LocalHost, 0));
    const qint64 antes = MemoriaResidente();

    Cliente c(servidor.porta());
    QByteArray pedidos;
    for (int i = 0; i < kPedidos; ++i)
        pedidos += "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n";
    c.enviar(pedidos);
    // the server answers until the network's buffers are full, then stops: wait until the count
    // holds still for a second (the old behaviour answered all of them within that time)
    int visto = -1;
    QElapsedTimer parado;
    parado.start();
    QElapsedTimer total;
    total.start();
    while (parado.elapsed() < 1000 && total.elapsed() < 30000) {
        QTest::qWait(50);
        c.continuar();
        if (atendidos != visto) {
            visto = atendidos;
            parado.restart();
        }
    }
    const qint64 depois = MemoriaResidente();
    std::fprintf(stderr, "atendidos sem leitura: %d de %d; retidos pelo servidor: %lld bytes; memória: +%lld KB\n", atendidos,
                kPedidos, static_cast<long long>(servidor.bytesRetidos()), static_cast<long long>((depois - antes) / 1024));
    EXPECT_LT(atendidos, kPedidos / 4);
    // one reply and at most one head's input (in the socket and in the connection's own buffer)
    EXPECT_LE(servidor.bytesRetidos(), corpo.size() + 1024 + 3 * (kMaxCabecalhoHttp + 4));
    EXPECT_LT(depois - antes, 40 * 1024 * 1024);

    // once the client reads, every reply comes whole
    ASSERT_TRUE(QTest::qWaitFor([&] { return (c.receber(), c.recebido.contains("\r\n\r\n")); }, 10000));
    const qint64 umaResposta = c.recebido.indexOf("\r\n\r\n") + 4 + corpo.size();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // a reply per turn of the server's event loop: many turns between the waits' pauses
        for (int i = 0; i < 500; ++i) {
            QCoreApplication::processEvents();
            c.receber();
        }
        return c.recebido.size() >= kPedidos * umaResposta;
    }, 60000));
    EXPECT_EQ(c.recebido.size(), kPedidos * umaResposta);
    EXPECT_EQ(c.recebido.count("HTTP/1.1 200 OK\r\n"), kPedidos);
    EXPECT_EQ(atendidos, kPedidos);
    EXPECT_EQ(c.porEnviar(), 0);
}

TEST(ServidorHttp, LimiteDeArquivosElevadoAteOMaximo)
{
    rlimit l{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &l), 0);
    const long suave = ElevarLimiteArquivos();
    const rlim_t esperado = l.rlim_max == RLIM_INFINITY ? 8192 : std::min<rlim_t>(l.rlim_max, 8192);
    EXPECT_EQ(static_cast<rlim_t>(suave), std::max(esperado, l.rlim_cur));
}
