// Error type of the station: an exception that carries the message text unchanged.
// Database errors reach callers with the server's own text; rule failures of a production
// cycle are not exceptions (they travel as the cycle's error text).
#pragma once

#include <QString>
#include <exception>
#include <string>

namespace velta {

class Erro : public std::exception {
public:
    explicit Erro(QString mensagem) : m_mensagem(std::move(mensagem)), m_utf8(m_mensagem.toStdString()) {}
    const QString &mensagem() const noexcept { return m_mensagem; }
    const char *what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_mensagem;
    std::string m_utf8;
};

/// Raised by the database layer; the message is the database's error text as it stands.
class ErroBanco : public Erro {
public:
    using Erro::Erro;
};

/// The database cannot be reached just now: the connection broke (a server restart, a failover)
/// or the embedded plant stayed locked beyond its wait. The statement had no effect (a transaction
/// it was part of is undone whole) and the same work may succeed once the session is back, so a
/// caller that runs unattended refuses the work in hand and goes on instead of giving up.
class ErroConexaoBanco : public ErroBanco {
public:
    using ErroBanco::ErroBanco;
};

} // namespace velta
