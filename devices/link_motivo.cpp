/*
 * Turns system errors into the short Portuguese reasons the operator reads, from three kinds of
 * input: a text, a Qt socket error or an errno value. Texts are searched for known fragments in
 * table order, while the two code versions use a switch and so do not depend on the system's
 * language. MotivoErrno falls back to the text search for values it does not list.
 */
#include "link_motivo.h"

#include <QStringList>
#include <cerrno>
#include <cstring>

namespace velta {

namespace {

// `trecho` has to be lower case, because it is compared with lowered text and a capital would
// never match. `texto` is UTF-8 and is decoded as such.
struct Traducao {
    const char *trecho;  ///< lower-case fragment of the system's text
    const char *texto;   ///< what the operator reads
};

// Most specific first: a libpq text names the refusal after "connection to server ... failed".
constexpr Traducao kTraducoes[] = {
    // sockets and the operating system
    {"connection refused", "conexão recusada"},
    {"connection reset", "conexão reiniciada pelo equipamento"},
    {"remote host closed", "o equipamento encerrou a conexão"},
    {"host not found", "endereço não encontrado"},
    {"name or service not known", "endereço não encontrado"},
    {"temporary failure in name resolution", "endereço não encontrado"},
    {"could not translate host name", "endereço não encontrado"},
    {"network unreachable", "rede inacessível"},
    {"network is unreachable", "rede inacessível"},
    {"no route to host", "sem rota até o equipamento"},
    {"address already in use", "endereço já em uso"},
    {"bound address is already in use", "endereço já em uso"},
    {"broken pipe", "conexão interrompida"},
    {"permission denied", "permissão negada"},
    {"no such file or directory", "dispositivo não encontrado"},
    {"no such device", "dispositivo não encontrado"},
    {"device or resource busy", "dispositivo ocupado"},
    {"resource busy", "dispositivo ocupado"},
    {"input/output error", "erro de entrada/saída"},
    // SQLite
    {"database is locked", "banco de dados bloqueado por outra conexão"},
    {"database table is locked", "banco de dados bloqueado por outra conexão"},
    {"disk i/o error", "erro de disco no banco de dados"},
    {"unable to open database file", "não foi possível abrir o arquivo do banco de dados"},
    {"database disk image is malformed", "arquivo do banco de dados corrompido"},
    {"database or disk is full", "disco do banco de dados cheio"},
    {"attempt to write a readonly database", "banco de dados somente leitura"},
    // libpq and the PostgreSQL server
    {"the database system is starting up", "o servidor de banco de dados está iniciando"},
    {"the database system is shutting down", "o servidor de banco de dados está desligando"},
    {"the database system is in recovery mode", "o servidor de banco de dados está em recuperação"},
    {"terminating connection due to administrator command", "conexão encerrada pelo administrador do servidor"},
    {"server closed the connection unexpectedly", "o servidor encerrou a conexão"},
    {"password authentication failed", "senha do banco de dados recusada"},
    {"canceling statement due to lock timeout", "tempo esgotado aguardando bloqueio no banco de dados"},
    {"canceling statement due to statement timeout", "tempo esgotado no banco de dados"},
    {"could not connect to server", "sem conexão com o servidor de banco de dados"},
    {"no connection to the server", "sem conexão com o servidor de banco de dados"},
    // timeouts last: many texts above also say "timed out" after their own cause
    {"timed out", "tempo esgotado"},
    {"timeout expired", "tempo esgotado"},
    {"operation timed out", "tempo esgotado"},
};

} // namespace

// Searches the whole text, then falls back to its first line. A reason already in Portuguese that
// holds no fragment, such as "conexão encerrada", comes back unchanged, so links may set either
// kind. Empty input gives an empty result.
QString MotivoEmPortugues(const QString &textoSistema)
{
    const QString texto = textoSistema.trimmed();
    const QString minusculo = texto.toLower();
    // The first row that matches wins, so row order decides when a text holds several fragments:
    // "could not connect to server: Connection refused" gives "conexão recusada", since that row
    // stands before the one for "could not connect to server".
    for (const Traducao &t : kTraducoes)
        if (minusculo.contains(QLatin1String(t.trecho)))
            return QString::fromUtf8(t.texto);
    // The text was trimmed above, so leading blank lines cannot make this first line empty; the
    // second trim removes what is left at the line's end, such as a carriage return.
    QString primeira = texto.section(QLatin1Char('\n'), 0, 0).trimmed();
    // Drops one final full stop because the reason is set inside other text, as in the parentheses
    // of the status line: "Falha geral.\nDetalhe" becomes "Falha geral".
    if (primeira.endsWith(QLatin1Char('.')))
        primeira.chop(1);
    return primeira;
}

// Only the code is known here, not the socket's errorString, so a value without a case gets the
// general text of the default. Where a cause also exists in MotivoErrno, such as a refused
// connection, keep the wording equal so that the operator sees one text for it.
QString MotivoSocket(QAbstractSocket::SocketError erro)
{
    switch (erro) {
    case QAbstractSocket::ConnectionRefusedError: return QStringLiteral("conexão recusada");
    case QAbstractSocket::RemoteHostClosedError: return QStringLiteral("o equipamento encerrou a conexão");
    case QAbstractSocket::HostNotFoundError: return QStringLiteral("endereço não encontrado");
    case QAbstractSocket::SocketAccessError: return QStringLiteral("permissão negada");
    case QAbstractSocket::SocketResourceError: return QStringLiteral("sem recursos do sistema para a conexão");
    case QAbstractSocket::SocketTimeoutError: return QStringLiteral("tempo esgotado");
    case QAbstractSocket::NetworkError: return QStringLiteral("falha de rede");
    case QAbstractSocket::AddressInUseError: return QStringLiteral("endereço já em uso");
    case QAbstractSocket::SocketAddressNotAvailableError: return QStringLiteral("endereço não disponível nesta máquina");
    default: return QStringLiteral("falha de comunicação");
    }
}

// `erro` is an errno value the caller has saved right after the failing call, since later calls
// may overwrite errno.
QString MotivoErrno(int erro)
{
    switch (erro) {
    case ECONNREFUSED: return QStringLiteral("conexão recusada");
    case ECONNRESET: return QStringLiteral("conexão reiniciada pelo equipamento");
    case ETIMEDOUT: return QStringLiteral("tempo esgotado");
    case EHOSTUNREACH: return QStringLiteral("sem rota até o equipamento");
    case ENETUNREACH: return QStringLiteral("rede inacessível");
    case EPIPE: return QStringLiteral("conexão interrompida");
    case EACCES:
    case EPERM: return QStringLiteral("permissão negada");
    case ENOENT:
    case ENODEV:
    case ENXIO: return QStringLiteral("dispositivo não encontrado");
    case EBUSY: return QStringLiteral("dispositivo ocupado");
    case EIO: return QStringLiteral("erro de entrada/saída");
    case EADDRINUSE: return QStringLiteral("endereço já em uso");
    // strerror answers in the locale's encoding and may reuse its buffer, so the text is copied
    // into a QString at once. On Linux with English messages, ENOTCONN matches no row and comes
    // back as "Transport endpoint is not connected".
    default: return MotivoEmPortugues(QString::fromLocal8Bit(std::strerror(erro)));
    }
}

} // namespace velta
