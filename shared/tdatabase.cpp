/*
 * Holds one session under a database name, either handed over through AttachHandle or opened on
 * the first call to Sessao. The constructor registers the name with a callback to Sessao, which is
 * how statements find the connection. Replacing or dropping a session first removes the reconnect
 * callback from the old one.
 */
#include "tdatabase.h"

#include "erpdb/erpdb.h"
#include "platform/erro.h"

namespace velta {

TDatabase::TDatabase(QString databaseName) : m_nome(std::move(databaseName))
{
    m_conector = [](const QStringList &params) {
        QString servidor, usuario;
        for (const QString &l : params) {
            // Everything after the first "=" is the value, so further "=" signs in it survive.
            if (l.startsWith(QLatin1String("SERVER NAME="), Qt::CaseInsensitive))
                servidor = l.section(QLatin1Char('='), 1);
            else if (l.startsWith(QLatin1String("USER NAME="), Qt::CaseInsensitive))
                usuario = l.section(QLatin1Char('='), 1);
        }
        if (servidor.isEmpty())
            throw ErroBanco(QStringLiteral("Servidor do banco de dados não informado (SERVER NAME)."));
        return erpdb::AbrirSessao(servidor, usuario);
    };
    db::RegistroBancos::Registrar(m_nome, [this] { return Sessao(); });
}

TDatabase::~TDatabase()
{
    // The name goes first so that lookups stop reaching this object. The callback must go too: it
    // captures this, and the host may keep the shared session alive longer.
    db::RegistroBancos::Remover(m_nome);
    desligarReconexao();
}

void TDatabase::ligarReconexao()
{
    if (m_sessao)
        m_sessao->definirAoReconectar([this] {
            if (AoReconectar)
                AoReconectar();
        });
}

void TDatabase::desligarReconexao()
{
    if (m_sessao)
        m_sessao->definirAoReconectar({});
}

QString TDatabase::ParamValue(const QString &nome) const
{
    const QString prefixo = nome + QLatin1Char('=');
    for (const QString &l : Params)
        if (l.startsWith(prefixo, Qt::CaseInsensitive))
            return l.mid(prefixo.size());
    return {};
}

void TDatabase::AttachHandle(std::shared_ptr<db::Session> sessao)
{
    std::lock_guard<std::recursive_mutex> trava(m_mutex);
    desligarReconexao();
    m_sessao = std::move(sessao);
    m_adotada = true;
    ligarReconexao();
}

void TDatabase::DetachHandle()
{
    std::lock_guard<std::recursive_mutex> trava(m_mutex);
    desligarReconexao();
    m_sessao.reset();
    m_adotada = false;
}

void TDatabase::Close()
{
    DetachHandle();
}

bool TDatabase::Connected() const
{
    return m_sessao != nullptr;
}

std::shared_ptr<db::Session> TDatabase::Sessao()
{
    // AfterConnect runs under this lock, and its statements come back through Sessao on the same
    // thread, hence the recursive mutex. The session is stored before the call so that the nested
    // request finds it instead of connecting again. If the connector throws, nothing is stored and
    // the next call tries anew.
    std::lock_guard<std::recursive_mutex> trava(m_mutex);
    if (m_sessao)
        return m_sessao;
    auto nova = m_conector(Params);
    m_sessao = nova;
    m_adotada = false;
    ligarReconexao();
    if (AfterConnect) {
        // a failing after-connect statement reaches whatever opened the connection; the
        // connection itself stays open
        AfterConnect();
    }
    return nova;
}

} // namespace velta
