#include "session.h"

#include "platform/erro.h"

#include <QHash>

namespace velta::db {

Session::Session(std::unique_ptr<Backend> backend) : m_backend(std::move(backend)) {}

Session::~Session() = default;

Resultado Session::executar(const QString &sql, const std::vector<Parametro> &parametros)
{
    std::lock_guard<std::recursive_mutex> trava(m_mutex);
    return m_backend->executar(sql, parametros);
}

QString Session::usuario() const
{
    return m_backend->usuario();
}

void Session::iniciarTransacao()
{
    m_mutex.lock();
    try {
        m_backend->iniciarTransacao();
    } catch (...) {
        m_mutex.unlock();
        throw;
    }
}

void Session::confirmarTransacao()
{
    struct Liberar {
        std::recursive_mutex &m;
        ~Liberar() { m.unlock(); }
    } liberar{m_mutex};
    m_backend->confirmarTransacao();
}

void Session::desfazerTransacao()
{
    struct Liberar {
        std::recursive_mutex &m;
        ~Liberar() { m.unlock(); }
    } liberar{m_mutex};
    m_backend->desfazerTransacao();
}

Transacao::Transacao(const QString &nomeBanco) : m_sessao(RegistroBancos::Buscar(nomeBanco))
{
    m_sessao->iniciarTransacao();
    m_aberta = true;
}

Transacao::~Transacao()
{
    if (m_aberta) {
        try {
            m_sessao->desfazerTransacao();
        } catch (...) {
            // the connection already dropped the transaction; nothing is left to undo
        }
    }
}

void Transacao::confirmar()
{
    if (!m_aberta)
        return;
    m_aberta = false;
    m_sessao->confirmarTransacao();
}

QString Session::tipo() const
{
    return m_backend->tipo();
}

namespace {

struct Bancos {
    std::mutex mutex;
    QHash<QString, RegistroBancos::Provedor> provedores;
};

Bancos &bancos()
{
    static Bancos b;
    return b;
}

} // namespace

void RegistroBancos::Registrar(const QString &nomeBanco, Provedor provedor)
{
    auto &b = bancos();
    std::lock_guard<std::mutex> trava(b.mutex);
    b.provedores.insert(nomeBanco.trimmed().toUpper(), std::move(provedor));
}

void RegistroBancos::Registrar(const QString &nomeBanco, std::shared_ptr<Session> sessao)
{
    Registrar(nomeBanco, [sessao] { return sessao; });
}

void RegistroBancos::Remover(const QString &nomeBanco)
{
    auto &b = bancos();
    std::lock_guard<std::mutex> trava(b.mutex);
    b.provedores.remove(nomeBanco.trimmed().toUpper());
}

std::shared_ptr<Session> RegistroBancos::Buscar(const QString &nomeBanco)
{
    Provedor p;
    {
        auto &b = bancos();
        std::lock_guard<std::mutex> trava(b.mutex);
        p = b.provedores.value(nomeBanco.trimmed().toUpper());
    }
    std::shared_ptr<Session> s = p ? p() : nullptr;
    if (!s)
        throw ErroBanco(QStringLiteral("Unknown database: %1").arg(nomeBanco));
    return s;
}

} // namespace velta::db
