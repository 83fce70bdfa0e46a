// The database session shared by every thread of the station: the main thread, the reading
// thread and the label jobs. Statements from any thread are serialised on it; each one commits
// on its own. Which server is behind it (the embedded SQLite plant, a PostgreSQL server) is the
// backend's business: callers only see statements in the Oracle dialect and their results.
#pragma once

#include "resultado.h"
#include "rotinas.h"

#include <QString>
#include <functional>
#include <memory>
#include <mutex>

namespace velta::db {

class Backend {
public:
    virtual ~Backend() = default;
    /// Adapts and runs one statement (or PL/SQL block) and copies its result out.
    /// Throws velta::ErroBanco with the database's own error text.
    virtual Resultado executar(const QString &sql, const std::vector<Parametro> &parametros) = 0;
    virtual QString usuario() const = 0;
    /// "sqlite" or "postgresql".
    virtual QString tipo() const = 0;
    /// A transaction that spans several statements; statements inside it do not commit.
    virtual void iniciarTransacao() = 0;
    virtual void confirmarTransacao() = 0;
    virtual void desfazerTransacao() = 0;
};

/// A host hands its session to the library as a plain `Session *`; the library adopts it
/// with shared_from_this().
class Session : public std::enable_shared_from_this<Session> {
public:
    explicit Session(std::unique_ptr<Backend> backend);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    /// Opens the embedded plant: a folder with one SQLite file per schema.
    static std::shared_ptr<Session> AbrirSqlite(const QString &pasta, const QString &usuario,
                                                const RegistroRotinas &rotinas);
    /// Opens a PostgreSQL server (pg_backend.h): a libpq conninfo text and the ERP user name.
    static std::shared_ptr<Session> AbrirPostgres(const QString &conninfo, const QString &usuario);

    Resultado executar(const QString &sql, const std::vector<Parametro> &parametros = {});
    QString usuario() const;

    /// Starts a transaction and keeps the session for the calling thread until it is confirmed or
    /// undone: statements of other threads wait, so none of them lands inside it.
    void iniciarTransacao();
    void confirmarTransacao();
    void desfazerTransacao();
    QString tipo() const;

private:
    std::unique_ptr<Backend> m_backend;
    std::recursive_mutex m_mutex;
};

/// A transaction on the session of a database name, undone when it goes out of scope without
/// having been confirmed. Used where several statements must land together or not at all.
class Transacao {
public:
    explicit Transacao(const QString &nomeBanco = QStringLiteral("Data_Base"));
    ~Transacao();
    Transacao(const Transacao &) = delete;
    Transacao &operator=(const Transacao &) = delete;
    void confirmar();

private:
    std::shared_ptr<Session> m_sessao;
    bool m_aberta = false;
};

/// Connections known by database name ("Data_Base"), matched without regard to case. A
/// statement names its connection and finds the session through this registry.
class RegistroBancos {
public:
    using Provedor = std::function<std::shared_ptr<Session>()>;
    static void Registrar(const QString &nomeBanco, Provedor provedor);
    static void Registrar(const QString &nomeBanco, std::shared_ptr<Session> sessao);
    static void Remover(const QString &nomeBanco);
    /// The session behind a database name; throws velta::ErroBanco when the name is unknown.
    static std::shared_ptr<Session> Buscar(const QString &nomeBanco);
};

} // namespace velta::db
