/*
 * Runs the node simulator as a child process and offers a bare listening socket that accepts
 * connections and never writes to them. What the child prints is moved from the pipe into one
 * growing buffer, and the waits search that whole buffer, so text printed before a wait began
 * still satisfies it. The silent listener keeps the accepted descriptors in a list: a connection
 * must be accepted first, because the wait for closed connections looks only at that list.
 */
#include "apoio_plcsim.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTcpServer>

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velta::teste {

namespace {

QString PastaSimulador()
{
    return QStringLiteral(VELTA_SOURCE_DIR "/apps/velta-plcsim");
}

} // namespace

QString MotivoSemSimulador()
{
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
        return QStringLiteral("node não está instalado (scripts/setup instala nodejs)");
    if (!QFileInfo::exists(PastaSimulador() + QStringLiteral("/node_modules/node-opcua")))
        return QStringLiteral("apps/velta-plcsim/node_modules ausente (npm ci em apps/velta-plcsim)");
    return {};
}

// The probing socket closes on return, so another process can take the port before the caller
// binds it.
quint16 PortaLivre()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

TSimuladorPLC::TSimuladorPLC(const QStringList &argumentos, quint16 porta)
    : m_processo(std::make_unique<QProcess>()), m_porta(porta ? porta : PortaLivre())
{
    m_processo->setProcessChannelMode(QProcess::MergedChannels);
    m_processo->setWorkingDirectory(PastaSimulador());
    m_processo->start(QStringLiteral("node"),
                      QStringList{QStringLiteral("plcsim.js"), QStringLiteral("--port"), QString::number(m_porta),
                                  QStringLiteral("--host"), QStringLiteral("127.0.0.1")}
                          + argumentos);
    // A failed start skips the second wait. The simulator counts as started only once it prints
    // "escutando", not when the process merely exists.
    m_iniciou = m_processo->waitForStarted(10000) && esperarLinha(QStringLiteral("escutando"), 120000);
}

TSimuladorPLC::~TSimuladorPLC()
{
    // A stopped process does not act on SIGTERM until it is continued; without SIGCONT the 5 s
    // wait below would run out and end in SIGKILL.
    if (m_congelado && m_processo->state() != QProcess::NotRunning)
        ::kill(static_cast<pid_t>(m_processo->processId()), SIGCONT);
    if (m_processo->state() != QProcess::NotRunning) {
        m_processo->terminate();
        if (!m_processo->waitForFinished(5000)) {
            m_processo->kill();
            m_processo->waitForFinished(2000);
        }
    }
}

void TSimuladorPLC::coletar()
{
    m_saida += QString::fromUtf8(m_processo->readAll());
}

QString TSimuladorPLC::saida()
{
    coletar();
    return m_saida;
}

bool TSimuladorPLC::esperarOcorrencias(const QString &trecho, int vezes, int ms)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        coletar();
        if (m_saida.count(trecho) >= vezes)
            return true;
        // The deadline is checked after the buffer, so even `ms` = 0 gets one look at what was
        // already printed.
        const qint64 resta = ms - t.elapsed();
        if (resta <= 0 || m_processo->state() == QProcess::NotRunning)
            return false;
        m_processo->waitForReadyRead(static_cast<int>(std::min<qint64>(resta, 200)));
    }
}

void TSimuladorPLC::matar()
{
    m_processo->kill();
    m_processo->waitForFinished(5000);
}

void TSimuladorPLC::congelar()
{
    if (m_processo->state() == QProcess::NotRunning)
        return;
    ::kill(static_cast<pid_t>(m_processo->processId()), SIGSTOP);
    m_congelado = true;
}

TCLPMudo::TCLPMudo(quint16 porta)
{
    // Close-on-exec keeps child processes from inheriting the socket and holding the port open.
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int um = 1;
    if (s >= 0)
        ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &um, sizeof um);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(porta);
    socklen_t n = sizeof a;
    // With port 0 the kernel picks one, and getsockname reads it back into `a`. On failure
    // m_escuta stays -1, which escutando() reports as false.
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(s, 8) != 0
        || ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &n) != 0) {
        if (s >= 0)
            ::close(s);
        return;
    }
    m_escuta = s;
    m_porta = ntohs(a.sin_port);
}

TCLPMudo::~TCLPMudo()
{
    for (const int c : m_conexoes)
        if (c >= 0)
            ::close(c);
    if (m_escuta >= 0)
        ::close(m_escuta);
}

bool TCLPMudo::aceitar(int ms)
{
    pollfd p{m_escuta, POLLIN, 0};
    if (m_escuta < 0 || ::poll(&p, 1, ms) != 1)
        return false;
    const int c = ::accept4(m_escuta, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0)
        return false;
    m_conexoes.push_back(c);
    return true;
}

bool TCLPMudo::esperarFechadas(int ms)
{
    QElapsedTimer t;
    t.start();
    // All connections share one deadline. Closed ones become -1 but stay in the list, so aceitas()
    // keeps its count and a later call resumes with those still open.
    for (int &c : m_conexoes) {
        while (c >= 0) {
            pollfd p{c, POLLIN, 0};
            const qint64 resta = ms - t.elapsed();
            // A negative time-out would make poll wait forever, hence the check of `resta` first.
            if (resta <= 0 || ::poll(&p, 1, static_cast<int>(resta)) != 1)
                return false;
            char lixo[4096];
            const ssize_t r = ::recv(c, lixo, sizeof lixo, 0);
            // Zero is an orderly close; an error such as a reset also counts as closed.
            if (r <= 0) {
                ::close(c);
                c = -1;
            }
        }
    }
    return true;
}

} // namespace velta::teste
