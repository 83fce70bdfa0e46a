#include "session.h"

#include "platform/erro.h"

#include <QHash>
#include <thread>

namespace velta::db {

Session::Session(std::unique_ptr<Backend> backend) : m_backend(std::move(backend)) {}

Session::~Session() = default;

namespace {

/// Unlocks the session's lock when the scope ends (the lock a transaction took in iniciarTransacao).
struct Liberar {
    std::recursive_mutex &m;
    ~Liberar() { m.unlock(); }
};

} // namespace

Resultado Session::executar(const QString &sql, const std::vector<Parametro> &parametros)
{
    std::lock_guard<std::recursive_mutex> trava(m_mutex);
    instrucaoIniciada();
    try {
        garantirConexao();
    } catch (const ErroConexaoBanco &e) {
        instrucaoTerminada(sql, &e.mensagem());
        throw;
    } catch (...) {
        instrucaoTerminada(sql, nullptr);
        throw;
    }
    try {
        Resultado r = m_backend->executar(sql, parametros);
        instrucaoTerminada(sql, nullptr);
        return r;
    } catch (const ErroConexaoBanco &e) {
        conexaoFalhou(e.mensagem());
        instrucaoTerminada(sql, &e.mensagem());
        throw;
    } catch (...) {
        instrucaoTerminada(sql, nullptr);  // the database answered, with an error of the statement's own
        throw;
    }
}

namespace {

/// A statement that only reads: a locked plant (or table) still serves it.
bool SomenteLeitura(const QString &sql)
{
    const QString inicio = sql.trimmed().left(8).toUpper();
    return inicio.startsWith(QLatin1String("SELECT")) || inicio.startsWith(QLatin1String("WITH"));
}

qint64 AgoraMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

void Session::instrucaoIniciada()
{
    if (m_profundidade++ == 0)
        m_instrucaoDesde.store(AgoraMs());
}

void Session::instrucaoTerminada(const QString &sql, const QString *falha)
{
    if (--m_profundidade == 0)
        m_instrucaoDesde.store(0);
    const bool leitura = SomenteLeitura(sql);
    std::lock_guard<std::mutex> t(m_mutexFalha);
    if (falha) {
        if (m_falhaDesde == 0)
            m_falhaDesde = AgoraMs();
        m_falhaEscrita = m_falhaEscrita || !leitura;
        m_motivoFalha = *falha;
    } else if (m_falhaDesde != 0 && (!m_falhaEscrita || !leitura)) {
        m_falhaDesde = 0;
        m_falhaEscrita = false;
        m_motivoFalha.clear();
    }
}

SituacaoSessao Session::situacao() const
{
    SituacaoSessao s;
    s.disponivel = m_disponivel.load();
    s.instrucaoDesdeMs = m_instrucaoDesde.load();
    std::lock_guard<std::mutex> t(m_mutexFalha);
    s.falhaDesdeMs = m_falhaDesde;
    s.motivoFalha = m_falhaDesde != 0 ? m_motivoFalha : QString();
    if (!s.disponivel && s.motivoFalha.isEmpty())
        s.motivoFalha = motivoIndisponivel();
    return s;
}

QString Session::usuario() const
{
    return m_backend->usuario();
}

void Session::iniciarTransacao()
{
    m_mutex.lock();
    // the start of a transaction waits for the plant's write lock like a writing statement
    static const QString kInicio = QStringLiteral("BEGIN");
    instrucaoIniciada();
    try {
        garantirConexao();
        m_backend->iniciarTransacao();
        m_emTransacao = true;
        instrucaoTerminada(kInicio, nullptr);
    } catch (const ErroConexaoBanco &e) {
        conexaoFalhou(e.mensagem());
        instrucaoTerminada(kInicio, &e.mensagem());
        m_mutex.unlock();
        throw;
    } catch (...) {
        instrucaoTerminada(kInicio, nullptr);
        m_mutex.unlock();
        throw;
    }
}

void Session::confirmarTransacao()
{
    QString transacao, mensagem;
    {
        Liberar liberar{m_mutex};
        m_emTransacao = false;
        static const QString kConfirmacao = QStringLiteral("COMMIT");
        instrucaoIniciada();
        try {
            m_backend->confirmarTransacao();
            instrucaoTerminada(kConfirmacao, nullptr);
        } catch (const ErroConfirmacaoIncerta &e) {
            conexaoFalhou(e.mensagem());
            instrucaoTerminada(kConfirmacao, &e.mensagem());
            transacao = e.transacao();
            mensagem = e.mensagem();
        } catch (const ErroConexaoBanco &e) {
            conexaoFalhou(e.mensagem());
            instrucaoTerminada(kConfirmacao, &e.mensagem());
            throw;
        } catch (...) {
            instrucaoTerminada(kConfirmacao, nullptr);
            throw;
        }
    }
    // other threads may use the session (and open its new connection) while this one waits
    resolverConfirmacao(transacao, mensagem);
}

void Session::resolverConfirmacao(const QString &transacao, const QString &mensagem)
{
    if (mensagem.isEmpty())
        return;  // the commit was answered
    if (transacao.isEmpty())
        throw ErroConfirmacaoIncerta(mensagem, transacao);
    const auto limite = std::chrono::steady_clock::now() + m_esperaConfirmacao;
    for (;;) {
        std::optional<bool> confirmada;
        std::chrono::steady_clock::time_point proxima;
        {
            std::lock_guard<std::recursive_mutex> trava(m_mutex);
            try {
                garantirConexao();
                confirmada = m_backend->transacaoConfirmada(transacao);
            } catch (const ErroConexaoBanco &e) {
                conexaoFalhou(e.mensagem());
            }
            proxima = std::max(m_proximaTentativa, std::chrono::steady_clock::now() + m_pausaMinima);
        }
        if (confirmada && *confirmada)
            return;
        if (confirmada)
            throw ErroConexaoBanco(mensagem + QStringLiteral(" (a transação foi desfeita)"));
        if (proxima >= limite)
            throw ErroConfirmacaoIncerta(mensagem + QStringLiteral(" (não se sabe se a transação foi gravada)"), transacao);
        std::this_thread::sleep_until(proxima);
    }
}

void Session::desfazerTransacao()
{
    Liberar liberar{m_mutex};
    m_emTransacao = false;
    try {
        m_backend->desfazerTransacao();
    } catch (const ErroConexaoBanco &e) {
        // the server undid the transaction when the connection broke
        conexaoFalhou(e.mensagem());
    }
}

void Session::garantirConexao()
{
    if (m_backend->conectado())
        return;
    if (m_emTransacao)
        throw ErroConexaoBanco(motivoIndisponivel());  // the transaction went with the connection
    const auto agora = std::chrono::steady_clock::now();
    if (agora < m_proximaTentativa)
        throw ErroConexaoBanco(motivoIndisponivel());
    try {
        m_backend->reconectar();
    } catch (const ErroBanco &e) {
        m_pausa = m_pausa.count() == 0 ? m_pausaMinima : std::min(m_pausa * 2, m_pausaMaxima);
        m_proximaTentativa = std::chrono::steady_clock::now() + m_pausa;
        {
            std::lock_guard<std::mutex> t(m_mutexMotivo);
            m_motivo = e.mensagem();
        }
        notificar(false);
        throw ErroConexaoBanco(e.mensagem());
    }
    m_pausa = std::chrono::milliseconds(0);
    if (m_aoReconectar) {
        try {
            m_aoReconectar();
        } catch (const ErroConexaoBanco &e) {
            conexaoFalhou(e.mensagem());
            throw;
        }
    }
    if (m_backend->conectado())
        notificar(true);
}

void Session::conexaoFalhou(const QString &mensagem)
{
    if (m_backend->conectado())
        return;  // the plant was busy, the connection itself is fine
    {
        std::lock_guard<std::mutex> t(m_mutexMotivo);
        m_motivo = mensagem;
    }
    if (m_disponivel.load()) {
        // the first try comes at once: a failover or a quick restart may already be over
        m_pausa = std::chrono::milliseconds(0);
        m_proximaTentativa = std::chrono::steady_clock::now();
    }
    notificar(false);
}

void Session::notificar(bool disponivel)
{
    if (m_disponivel.exchange(disponivel) == disponivel)
        return;
    for (const auto &[id, observador] : m_observadores)
        observador(disponivel);
}

QString Session::motivoIndisponivel() const
{
    std::lock_guard<std::mutex> t(m_mutexMotivo);
    return m_motivo;
}

bool Session::verificarConexao()
{
    std::lock_guard<std::recursive_mutex> trava(m_mutex);
    if (m_emTransacao)
        return disponivel();
    try {
        garantirConexao();
    } catch (const Erro &) {
        // still away (or a reconnection step failed); the state says so
    }
    return disponivel();
}

int Session::observarDisponibilidade(std::function<void(bool)> observador)
{
    std::lock_guard<std::recursive_mutex> trava(m_mutex);
    const int id = ++m_proximoObservador;
    m_observadores.emplace(id, std::move(observador));
    return id;
}

void Session::removerObservador(int id)
{
    std::lock_guard<std::recursive_mutex> trava(m_mutex);
    m_observadores.erase(id);
}

void Session::definirAoReconectar(std::function<void()> passos)
{
    std::lock_guard<std::recursive_mutex> trava(m_mutex);
    m_aoReconectar = std::move(passos);
}

void Session::definirPausaReconexao(int minimaMs, int maximaMs)
{
    std::lock_guard<std::recursive_mutex> trava(m_mutex);
    m_pausaMinima = std::chrono::milliseconds(std::max(1, minimaMs));
    m_pausaMaxima = std::chrono::milliseconds(std::max(minimaMs, maximaMs));
}

void Session::definirEsperaConfirmacao(int ms)
{
    std::lock_guard<std::recursive_mutex> trava(m_mutex);
    m_esperaConfirmacao = std::chrono::milliseconds(std::max(0, ms));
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
    // shared so that a lookup takes a reference instead of copying the function
    QHash<QString, std::shared_ptr<const RegistroBancos::Provedor>> provedores;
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
    b.provedores.insert(Chave(nomeBanco), std::make_shared<const Provedor>(std::move(provedor)));
}

void RegistroBancos::Registrar(const QString &nomeBanco, std::shared_ptr<Session> sessao)
{
    Registrar(nomeBanco, [sessao] { return sessao; });
}

void RegistroBancos::Remover(const QString &nomeBanco)
{
    auto &b = bancos();
    std::lock_guard<std::mutex> trava(b.mutex);
    b.provedores.remove(Chave(nomeBanco));
}

std::shared_ptr<Session> RegistroBancos::Buscar(const QString &nomeBanco)
{
    return Buscar(nomeBanco, Chave(nomeBanco));
}

std::shared_ptr<Session> RegistroBancos::Buscar(const QString &nomeBanco, const QString &chave)
{
    std::shared_ptr<const Provedor> p;
    {
        auto &b = bancos();
        std::lock_guard<std::mutex> trava(b.mutex);
        const auto it = b.provedores.constFind(chave);
        if (it != b.provedores.cend())
            p = it.value();
    }
    std::shared_ptr<Session> s = p && *p ? (*p)() : nullptr;
    if (!s)
        throw ErroBanco(QStringLiteral("Unknown database: %1").arg(nomeBanco));
    return s;
}

} // namespace velta::db
