// Database1's kind: a named database connection. It either adopts a session that the host
// opened (no login, no after-connect step) or, when a statement needs it before the host handed
// one over, connects by itself with its parameter list and runs its after-connect handler.
// Statements reach it through its database name.
#pragma once

#include "platform/db/session.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>

namespace velta {

class TDatabase {
public:
    using Conector = std::function<std::shared_ptr<db::Session>(const QStringList &params)>;

    explicit TDatabase(QString databaseName);
    ~TDatabase();

    QString DatabaseName() const { return m_nome; }
    /// NAME=VALUE lines of the connection.
    QStringList Params;
    /// Value of one parameter of the list; empty when missing.
    QString ParamValue(const QString &nome) const;

    /// Adopts an open session: the connection now uses it.
    void AttachHandle(std::shared_ptr<db::Session> sessao);
    void DetachHandle();
    void Close();
    bool Connected() const;

    /// The session statements run on; connects with the parameter list when none is open.
    std::shared_ptr<db::Session> Sessao();

    /// How an own connection is opened (default: the embedded plant named by SERVER NAME).
    void setConector(Conector conector) { m_conector = std::move(conector); }
    /// Runs after an own connection was opened, before any statement uses it.
    std::function<void()> AfterConnect;
    /// Runs when the session opened a new connection after the old one broke (a server restart, a
    /// failover), before any other statement uses it: what the server forgot with the old one.
    std::function<void()> AoReconectar;

private:
    void ligarReconexao();
    void desligarReconexao();

    QString m_nome;
    Conector m_conector;
    std::shared_ptr<db::Session> m_sessao;
    bool m_adotada = false;
    std::recursive_mutex m_mutex;
};

} // namespace velta
