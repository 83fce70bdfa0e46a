// The database session shared by every thread of the station: the main thread, the reading
// thread and the label jobs. Statements from any thread are serialised on it; each one commits
// on its own. Which server is behind it (the embedded SQLite plant, a PostgreSQL server) is the
// backend's business: callers only see statements in the Oracle dialect and their results.
#pragma once

#include "resultado.h"
#include "rotinas.h"

#include "platform/erro.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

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
    /// Throws velta::ErroConexaoBanco when the connection broke before the commit was sent (the
    /// transaction is undone), ErroConfirmacaoIncerta when it broke while the commit was under way.
    virtual void confirmarTransacao() = 0;
    virtual void desfazerTransacao() = 0;

    /// False once the connection to the server broke; its statements then fail with
    /// velta::ErroConexaoBanco until reconectar() succeeds. An embedded plant is always connected.
    virtual bool conectado() const { return true; }
    /// Opens a new connection in place of a broken one; the server's session state (company, NLS)
    /// starts afresh. Throws velta::ErroConexaoBanco while the server cannot be reached.
    virtual void reconectar() {}
    /// Whether the transaction named by ErroConfirmacaoIncerta landed: true, false (undone), or
    /// nothing when the server cannot say yet.
    virtual std::optional<bool> transacaoConfirmada(const QString &transacao)
    {
        (void)transacao;
        return std::nullopt;
    }
};

/// The connection broke while a commit was under way: the server may or may not have made it.
/// `transacao()` names the transaction for Backend::transacaoConfirmada once the server is back.
class ErroConfirmacaoIncerta : public ErroConexaoBanco {
public:
    ErroConfirmacaoIncerta(QString mensagem, QString transacao)
        : ErroConexaoBanco(std::move(mensagem)), m_transacao(std::move(transacao))
    {
    }
    const QString &transacao() const { return m_transacao; }

private:
    QString m_transacao;
};

/// What a watcher reads of a session at one moment (any thread): whether statements fail and since
/// when, and since when the statement in progress runs. Times in milliseconds since the epoch, 0
/// for none.
struct SituacaoSessao {
    bool disponivel = true;
    qint64 falhaDesdeMs = 0;
    QString motivoFalha;
    qint64 instrucaoDesdeMs = 0;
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

    /// Runs one statement. When the server cannot be reached (the connection broke, the server is
    /// restarting) it throws velta::ErroConexaoBanco at once and the statement had no effect; the
    /// session opens a new connection on a later statement, no sooner than a pause after the last
    /// try (a pause that grows from the minimum to the maximum while the server stays away).
    Resultado executar(const QString &sql, const std::vector<Parametro> &parametros = {});
    QString usuario() const;

    /// Starts a transaction and keeps the session for the calling thread until it is confirmed or
    /// undone: statements of other threads wait, so none of them lands inside it. When the
    /// connection breaks inside it, the transaction is undone whole by the server and every later
    /// statement of it fails with velta::ErroConexaoBanco until it is undone here too.
    void iniciarTransacao();
    /// When the connection broke while the commit was under way, asks the server, once it is back,
    /// whether the transaction landed (waiting at most the confirmation wait, outside the session's
    /// lock): returns when it did, throws velta::ErroConexaoBanco when it was undone, and
    /// ErroConfirmacaoIncerta when the server did not come back in time.
    void confirmarTransacao();
    void desfazerTransacao();
    QString tipo() const;

    /// False while the server cannot be reached: the connection broke and no new one was opened yet.
    bool disponivel() const { return m_disponivel.load(); }
    /// The database's own text of the failure that made the session unavailable.
    QString motivoIndisponivel() const;
    /// Opens a new connection when the session is unavailable and the pause since the last try is
    /// over (for a status display or an idle station that wants to know); never throws. Returns
    /// disponivel().
    bool verificarConexao();

    /// Called with the new state whenever the session becomes unavailable or available again, on
    /// the thread whose statement saw the change and with the session locked: an observer only
    /// hands the news on (a queued call), it runs no statement. Returns an id for removerObservador.
    int observarDisponibilidade(std::function<void(bool disponivel)> observador);
    /// Statements failing (a broken connection, a plant locked past the wait) since the first
    /// failure, until a statement succeeds (a read does not clear a failed write: a locked plant
    /// still serves reads), and the statement in progress. Never waits for the session.
    SituacaoSessao situacao() const;
    void removerObservador(int id);

    /// What a new connection needs before any other statement runs on it (role, national
    /// settings, current company): run after each reconnection, on the session. A step that fails
    /// because the server went away again leaves the session unavailable.
    void definirAoReconectar(std::function<void()> passos);
    /// Bounds of the pause between two connection tries.
    void definirPausaReconexao(int minimaMs, int maximaMs);
    /// How long confirmarTransacao waits for the server to say whether a commit landed.
    void definirEsperaConfirmacao(int ms);

private:
    /// With the session locked: a new connection when the old one broke, or ErroConexaoBanco.
    void garantirConexao();
    /// With the session locked, after a statement failed with ErroConexaoBanco.
    void conexaoFalhou(const QString &mensagem);
    void notificar(bool disponivel);
    void resolverConfirmacao(const QString &transacao, const QString &mensagem);
    /// With the session locked: a statement starts, ends well, or ends failing to reach the database.
    void instrucaoIniciada();
    void instrucaoTerminada(const QString &sql, const QString *falha);

    std::unique_ptr<Backend> m_backend;
    std::recursive_mutex m_mutex;
    std::atomic<bool> m_disponivel{true};
    bool m_emTransacao = false;
    mutable std::mutex m_mutexMotivo;
    QString m_motivo;
    std::chrono::steady_clock::time_point m_proximaTentativa{};
    std::chrono::milliseconds m_pausa{0};
    std::chrono::milliseconds m_pausaMinima{200};
    /// at most a second between tries, so that a server that is back is seen within about a second
    std::chrono::milliseconds m_pausaMaxima{1000};
    std::chrono::milliseconds m_esperaConfirmacao{30000};
    std::function<void()> m_aoReconectar;
    std::map<int, std::function<void(bool)>> m_observadores;
    int m_proximoObservador = 0;
    int m_profundidade = 0;  ///< nested statements of the locking thread (a reconnection's steps)
    std::atomic<qint64> m_instrucaoDesde{0};
    mutable std::mutex m_mutexFalha;
    qint64 m_falhaDesde = 0;
    bool m_falhaEscrita = false;
    QString m_motivoFalha;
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
    /// The same with the name's key (Chave(nomeBanco)) kept by the caller: a statement run many
    /// times looks its session up without normalising the name again each time.
    static std::shared_ptr<Session> Buscar(const QString &nomeBanco, const QString &chave);
    /// A database name as the registry keys it: trimmed, upper case.
    static QString Chave(const QString &nomeBanco) { return nomeBanco.trimmed().toUpper(); }
};

} // namespace velta::db
