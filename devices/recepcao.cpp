#include "recepcao.h"

#include <algorithm>
#include <limits>

namespace velta {

TRecepcao::TRecepcao(TEnquadrador::Formato formato, TFilaEntradas &fila, int esperaMs, QObject *parent)
    : QObject(parent), m_formato(formato), m_fila(fila), m_esperaMs(esperaMs)
{
    m_relogio.setSingleShot(true);
    connect(&m_relogio, &QTimer::timeout, this, &TRecepcao::expirar);
    m_proximoTurno.setSingleShot(true);
    m_proximoTurno.setInterval(0);
    connect(&m_proximoTurno, &QTimer::timeout, this, &TRecepcao::turno);
    m_desde.start();
}

qsizetype TRecepcao::aguardando() const
{
    qsizetype n = 0;
    for (const auto &c : m_conexoes)
        n += c->entrada.size() - c->lido;
    return n;
}

void TRecepcao::colocar(const TMensagemRecebida &m, quint64 origem, Conexao &c)
{
    TEntrada e{m.texto, m.falha, origem, false, false};
    const bool aceita = m_fila.colocar(e);
    if (!aceita && aoRecusar)
        aoRecusar(e);
    // A refused message counts towards the bound; a read refused only because the station is busy
    // (the queue full) counts towards the queue's own, larger one.
    const bool recusada = !m.falha.isEmpty() || (recusavel && recusavel(m.texto));
    if (!recusada && aceita)
        return;
    std::deque<qint64> &lista = recusada ? c.recusas : c.excedentes;
    const int maximo = recusada ? kRecusasMaximas : TFilaEntradas::kLimiteRecusas;
    const qint64 agora = m_desde.elapsed();
    lista.push_back(agora);
    while (agora - lista.front() > kJanelaRecusasMs)
        lista.pop_front();
    if (static_cast<int>(lista.size()) > maximo)
        exceder(origem, c);
}

void TRecepcao::exceder(quint64 origem, Conexao &c)
{
    // the connection is given up: what it had not delivered goes with it, and one row says why
    c.excedida = true;
    c.entrada.clear();
    c.lido = 0;
    m_conexoes.remove(origem);
    const QString motivo = c.recusas.size() > static_cast<size_t>(kRecusasMaximas)
                               ? QStringLiteral("conexão do controlador fechada e reaberta: mais de %1 mensagens recusadas em %2 s")
                                     .arg(kRecusasMaximas)
                                     .arg(kJanelaRecusasMs / 1000)
                               : QStringLiteral("conexão do controlador fechada e reaberta: mais de %1 leituras além da fila em %2 s")
                                     .arg(TFilaEntradas::kLimiteRecusas)
                                     .arg(kJanelaRecusasMs / 1000);
    TEntrada e{QString(), motivo, origem, false, true};
    m_fila.colocar(e);
    if (aoExceder)
        aoExceder(origem, motivo);
}

bool TRecepcao::trabalhar(quint64 origem, Conexao &c, qsizetype &caracteres, int &mensagens)
{
    // pieces small enough that the bound on messages is kept closely
    constexpr qsizetype kPedaco = 256;
    std::vector<TMensagemRecebida> saida;
    while (c.lido < c.entrada.size()) {
        if (caracteres <= 0 || mensagens <= 0) {
            if (c.lido > 4096 && c.lido > c.entrada.size() / 2) {
                c.entrada.remove(0, c.lido);
                c.lido = 0;
            }
            return false;
        }
        const qsizetype n = std::min({c.entrada.size() - c.lido, caracteres, kPedaco});
        saida.clear();
        c.enquadrador.receber(QStringView(c.entrada).mid(c.lido, n), saida);
        c.lido += n;
        caracteres -= n;
        mensagens -= static_cast<int>(saida.size());
        for (const TMensagemRecebida &m : saida) {
            colocar(m, origem, c);
            if (c.excedida)
                return true;
        }
    }
    c.entrada.clear();
    c.lido = 0;
    c.ultima.start();
    return true;
}

void TRecepcao::receber(const QString &texto, quint64 origem)
{
    auto c = m_conexoes.value(origem);
    if (!c) {
        c = std::make_shared<Conexao>(m_formato);
        m_conexoes.insert(origem, c);
    }
    c->entrada += texto;
    c->ultima.start();
    qsizetype caracteres = kFatiaCaracteres;
    int mensagens = kFatiaMensagens;
    if (!trabalhar(origem, *c, caracteres, mensagens)) {
        // the rest waits for the next turn; the connection is not read meanwhile
        if (!c->pausada && pausarLeitura) {
            c->pausada = true;
            pausarLeitura(origem, true);
        }
        m_proximoTurno.start();
    }
    armarRelogio();
}

void TRecepcao::turno()
{
    bool resta = false;
    const auto conexoes = m_conexoes;  // a connection given up leaves the list meanwhile
    for (auto it = conexoes.begin(); it != conexoes.end(); ++it) {
        Conexao &c = **it;
        if (c.lido >= c.entrada.size())
            continue;
        qsizetype caracteres = kFatiaCaracteres;
        int mensagens = kFatiaMensagens;
        if (!trabalhar(it.key(), c, caracteres, mensagens)) {
            resta = true;
        } else if (c.pausada && !c.excedida) {
            c.pausada = false;
            if (pausarLeitura)
                pausarLeitura(it.key(), false);
        }
    }
    if (resta)
        m_proximoTurno.start();
    armarRelogio();
}

void TRecepcao::encerrar(quint64 origem)
{
    auto c = m_conexoes.value(origem);
    if (!c)
        return;
    // nothing more comes: what it sent (bounded by the reading paused meanwhile) is framed now
    qsizetype caracteres = c->entrada.size() - c->lido;
    int mensagens = std::numeric_limits<int>::max();
    trabalhar(origem, *c, caracteres, mensagens);
    if (c->excedida)
        return;
    m_conexoes.remove(origem);
    for (const TMensagemRecebida &m : c->enquadrador.expirar()) {
        colocar(m, origem, *c);
        if (c->excedida)
            break;
    }
}

void TRecepcao::armarRelogio()
{
    qint64 proxima = -1;
    for (const auto &c : std::as_const(m_conexoes)) {
        if (c->lido < c->entrada.size() || !c->enquadrador.pendente())
            continue;
        const qint64 resta = std::max<qint64>(0, m_esperaMs - c->ultima.elapsed());
        if (proxima < 0 || resta < proxima)
            proxima = resta;
    }
    if (proxima < 0)
        m_relogio.stop();
    else if (!m_relogio.isActive() || m_relogio.remainingTime() > proxima)
        m_relogio.start(static_cast<int>(proxima));
}

void TRecepcao::expirar()
{
    const auto conexoes = m_conexoes;
    for (auto it = conexoes.begin(); it != conexoes.end(); ++it) {
        Conexao &c = **it;
        // a connection whose bytes still wait to be framed is not silent
        if (c.lido < c.entrada.size() || !c.enquadrador.pendente() || c.ultima.elapsed() < m_esperaMs)
            continue;
        for (const TMensagemRecebida &m : c.enquadrador.expirar()) {
            colocar(m, it.key(), c);
            if (c.excedida)
                break;
        }
    }
    armarRelogio();
}

} // namespace velta
