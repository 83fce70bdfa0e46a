// The dashboard's scraper against fake stations on 127.0.0.1: a reply that never ends, one far
// too large, one that trickles, and a sound one. A station that breaks the bounds is shown as not
// answering with the reason, and the monitor's memory stays where it was.
#include "apps/velta-monitor/coletor_estacoes.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <unistd.h>

using velta::monitor::TColetorEstacoes;

namespace {

// One application serves the whole process, built on the first call, since Qt's sockets and timers
// need it for their event loop. argc and argv are static because QCoreApplication keeps referring
// to them for as long as it lives.
QCoreApplication &App()
{
    static int argc = 1;
    static char nome[] = "test_coletor";
    static char *argv[] = {nome, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Resident memory in bytes, taken from the second field of statm, which counts pages, times the
// page size. It is 0 when the file cannot be opened or parsed.
qint64 MemoriaResidente()
{
    long paginas = 0, residentes = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &paginas, &residentes) != 2)
            residentes = 0;
        std::fclose(f);
    }
    return static_cast<qint64>(residentes) * ::sysconf(_SC_PAGESIZE);
}

/// A station that answers /metrics with `cabeca` and then `pedaco` every `passoMs` (forever when
/// `vezes` is 0), never holding more than 256 KB unsent itself.
class EstacaoFalsa {
public:
    EstacaoFalsa(QByteArray cabeca, QByteArray pedaco, int passoMs, int vezes)
    {
        // Captured by value, as the constructor's parameters are gone when a connection arrives.
        QObject::connect(&m_servidor, &QTcpServer::newConnection, [=, this] {
            while (QTcpSocket *s = m_servidor.nextPendingConnection()) {
                s->setParent(&m_servidor);
                QObject::connect(s, &QTcpSocket::readyRead, s, [=, this] {
                    // Waits for the blank line that ends the request's headers; the property keeps
                    // later data on the same socket from starting a second timer.
                    if (!s->readAll().contains("\r\n\r\n") || s->property("respondendo").toBool())
                        return;
                    s->setProperty("respondendo", true);
                    s->write(cabeca);
                    auto *relogio = new QTimer(s);
                    // Counts the pieces of this connection alone, while m_enviados adds up the
                    // bytes of all connections.
                    auto enviados = std::make_shared<int>(0);
                    QObject::connect(relogio, &QTimer::timeout, s, [=, this] {
                        if (s->state() != QAbstractSocket::ConnectedState) {
                            relogio->stop();
                            return;
                        }
                        // With passoMs 0 each tick refills the socket's buffer up to the bound, so
                        // a reader that stops also stops the sending. With a positive passoMs one
                        // piece goes out per tick.
                        while (s->bytesToWrite() < 256 * 1024 && (vezes == 0 || *enviados < vezes)) {
                            s->write(pedaco);
                            ++*enviados;
                            m_enviados += pedaco.size();
                            if (passoMs > 0)
                                break;
                        }
                        // Closing waits for the bytes still queued, and for a reply without
                        // Content-Length the close is what marks the end of the body.
                        if (vezes > 0 && *enviados >= vezes)
                            s->disconnectFromHost();
                    });
                    relogio->start(passoMs);
                });
            }
        });
        // Port 0 lets the system choose a free one, which url() then reads back.
        m_servidor.listen(QHostAddress::LocalHost, 0);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/metrics").arg(m_servidor.serverPort()); }
    qint64 enviados() const { return m_enviados; }

private:
    QTcpServer m_servidor;
    qint64 m_enviados = 0;
};

} // namespace

// Each case gets its own station and collector, both driven by the event loop that qWaitFor turns.
TEST(ColetorEstacoes, RespostaSemFimGrandeOuLentaEhEstacaoSemResposta)
{
    App();
    // Without a Content-Length the size is unknown in advance, so the limit can only be met while
    // reading.
    const QByteArray semTamanho = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n";
    const QByteArray linha = "velta_station_running{line=\"4\"} 1\n";
    // Each failing case meets one bound: 100000000 declared bytes exceed 1048576, while 11 bytes
    // every 100 ms come to about 165 in 1500 ms, so there only the deadline can end it.
    struct Caso {
        const char *nome;
        QByteArray cabeca;
        QByteArray pedaco;
        int passoMs;
        int vezes;
        const char *erro;  ///< nullptr: answers
    } casos[] = {
        {"sem fim, depressa", semTamanho, QByteArray(64 * 1024, '#') + '\n', 0, 0, "resposta maior que 1024 KB"},
        {"tamanho declarado grande demais",
         "HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\nConnection: close\r\n\r\n", QByteArray(64 * 1024, '#'), 0, 0,
         "resposta maior que 1024 KB"},
        {"sem fim, devagar", semTamanho, "# um pouco\n", 100, 0, "sem resposta completa em 1500 ms"},
        {"sã", semTamanho, linha, 1, 3, nullptr},
    };
    for (const Caso &c : casos) {
        EstacaoFalsa estacao(c.cabeca, c.pedaco, c.passoMs, c.vezes);
        const qint64 antes = MemoriaResidente();
        TColetorEstacoes coletor({estacao.url()}, 60000);
        // Both limits are set before the event loop turns below.
        coletor.maxResposta = 1024 * 1024;
        coletor.prazoMs = 1500;
        // The initial text stands until a first result replaces it, be it an error or success.
        ASSERT_TRUE(QTest::qWaitFor([&] { return coletor.estacoes().at(0).toObject().value("erro").toString()
                                     != QStringLiteral("ainda não consultada"); }, 15000));
        const QJsonObject e = coletor.estacoes().at(0).toObject();
        if (c.erro) {
            EXPECT_FALSE(e.value("ok").toBool()) << c.nome;
            EXPECT_EQ(e.value("erro").toString(), QString::fromUtf8(c.erro)) << c.nome;
            EXPECT_TRUE(coletor.linhas().isEmpty()) << c.nome;
        } else {
            EXPECT_TRUE(e.value("ok").toBool()) << c.nome << ": " << e.value("erro").toString().toStdString();
            EXPECT_TRUE(coletor.linhas().value("4").toObject().value("rodando").toBool()) << c.nome;
        }
        // The fake station lives in this process too, so its own buffers count towards the 64 MB
        // allowance.
        EXPECT_LT(MemoriaResidente() - antes, 64 * 1024 * 1024) << c.nome;
        std::fprintf(stderr, "%s: %lld KB enviados pela estação\n", c.nome, static_cast<long long>(estacao.enviados() / 1024));
    }
}
