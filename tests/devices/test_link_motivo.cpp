// The system's failure texts said in Portuguese: what Qt's sockets, the operating system, SQLite
// and libpq write, as it reaches the status line and the fault banner.
#include "devices/link_motivo.h"
#include "devices/link.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <cerrno>
#include <gtest/gtest.h>

using namespace velta;

// Pins how system failure texts become the Portuguese wording an operator reads. MotivoEmPortugues
// takes the text itself, while MotivoSocket and MotivoErrno start from a Qt socket code or an
// errno value, and all of them are held to exact strings. A table covers the text route, including
// text that has no translation, then a few codes are checked against wording used in that table.
// The last test makes a live socket fail and passes its own error string through the text route.
TEST(LinkMotivo, TextosDoSistema)
{
    struct Caso {
        const char *sistema;
        const char *operador;
    };
    // Accents and final punctuation count in these comparisons. In the last row the leading spaces
    // go too, so "  Something new happened.\nsecond line" leaves "Something new happened".
    const Caso casos[] = {
        {"Connection refused", "conexão recusada"},
        {"The remote host closed the connection", "o equipamento encerrou a conexão"},
        {"Host not found", "endereço não encontrado"},
        {"Socket operation timed out", "tempo esgotado"},
        {"Network unreachable", "rede inacessível"},
        {"No such file or directory", "dispositivo não encontrado"},
        {"Permission denied", "permissão negada"},
        {"Connection reset by peer", "conexão reiniciada pelo equipamento"},
        {"The bound address is already in use", "endereço já em uso"},
        // SQLite
        {"database is locked", "banco de dados bloqueado por outra conexão"},
        {"unable to open database file", "não foi possível abrir o arquivo do banco de dados"},
        {"disk I/O error", "erro de disco no banco de dados"},
        // libpq: the cause, not the wrapper around it
        {"connection to server at \"127.0.0.1\", port 5432 failed: Connection refused\n"
         "\tIs the server running on that host and accepting TCP/IP connections?",
         "conexão recusada"},
        {"server closed the connection unexpectedly\n\tThis probably means the server terminated abnormally",
         "o servidor encerrou a conexão"},
        {"FATAL:  the database system is shutting down", "o servidor de banco de dados está desligando"},
        {"FATAL:  terminating connection due to administrator command", "conexão encerrada pelo administrador do servidor"},
        {"ERROR:  canceling statement due to lock timeout", "tempo esgotado aguardando bloqueio no banco de dados"},
        {"no connection to the server", "sem conexão com o servidor de banco de dados"},
        // already Portuguese, or unknown: kept (first line, no final full stop)
        {"o controlador desconectou", "o controlador desconectou"},
        {"  Something new happened.\nsecond line", "Something new happened"},
    };
    // A failed EXPECT lets the loop go on, so one run shows each wrong row, named by its system
    // text.
    for (const Caso &c : casos)
        EXPECT_EQ(MotivoEmPortugues(QString::fromUtf8(c.sistema)), QString::fromUtf8(c.operador)) << c.sistema;
}

TEST(LinkMotivo, ErrosDeSocketEErrno)
{
    EXPECT_EQ(MotivoSocket(QAbstractSocket::ConnectionRefusedError), QStringLiteral("conexão recusada"));
    EXPECT_EQ(MotivoSocket(QAbstractSocket::SocketTimeoutError), QStringLiteral("tempo esgotado"));
    EXPECT_EQ(MotivoSocket(QAbstractSocket::RemoteHostClosedError), QStringLiteral("o equipamento encerrou a conexão"));
    EXPECT_EQ(MotivoErrno(ECONNREFUSED), QStringLiteral("conexão recusada"));
    EXPECT_EQ(MotivoErrno(ETIMEDOUT), QStringLiteral("tempo esgotado"));
    EXPECT_EQ(MotivoErrno(ENOENT), QStringLiteral("dispositivo não encontrado"));
    // An unreachable host has wording of its own, apart from the "rede inacessível" that the table
    // gives for an unreachable network.
    EXPECT_EQ(MotivoErrno(EHOSTUNREACH), QStringLiteral("sem rota até o equipamento"));
}

TEST(LinkMotivo, SocketRealRecusado)
{
    // a real refusal on 127.0.0.1, as Qt words it on this machine, reads in Portuguese
    quint16 porta = 0;
    {
        // Port 0 lets the system pick a free port. The server is destroyed at the end of this
        // block, which leaves a number where nothing listens any more.
        QTcpServer s;
        ASSERT_TRUE(s.listen(QHostAddress::LocalHost, 0));
        porta = s.serverPort();
    }
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, porta);
    EXPECT_FALSE(socket.waitForConnected(3000));
    // Stops here on any other socket error, since the wording check below only makes sense for a
    // refusal.
    ASSERT_EQ(socket.error(), QAbstractSocket::ConnectionRefusedError);
    EXPECT_EQ(MotivoEmPortugues(socket.errorString()), QStringLiteral("conexão recusada")) << socket.errorString().toStdString();
}
