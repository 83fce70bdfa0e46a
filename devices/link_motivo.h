// The reason of a link, printer or database failure in the operator's language. The texts come
// from the operating system, Qt's sockets, SQLite and libpq in English; the station shows them
// inside Portuguese sentences, so the common ones are said in Portuguese and the rest kept as
// they are (first line only, without the noise of a trailing full stop).
#pragma once

#include <QAbstractSocket>
#include <QString>

namespace velta {

/// A system's error text in Portuguese: "Connection refused" -> "conexão recusada", "database is
/// locked" -> "banco de dados bloqueado por outra conexão", ... A text already in Portuguese or
/// not known is returned trimmed to its first line.
QString MotivoEmPortugues(const QString &textoSistema);

/// A socket error in Portuguese ("conexão recusada", "tempo esgotado", ...).
QString MotivoSocket(QAbstractSocket::SocketError erro);

/// An errno value in Portuguese (ECONNREFUSED -> "conexão recusada"); strerror's text when not known.
QString MotivoErrno(int erro);

} // namespace velta
