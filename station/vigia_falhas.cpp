/*
 * Folds printer reports, device link changes, the database session and the clock into one fault
 * state and publishes what changed. The paths that touch the state build a new TEstadoFalhas and
 * hand it to aplicar, the one place that replaces m_estado and sends out alarms, the database link
 * and mudou. Observer reports are forwarded on their caller's thread, while their effect on the
 * state is queued to this object's thread, so m_estado needs no lock. Input for the state is
 * dropped while rodando is false, so iniciar comes first.
 */
#include "vigia_falhas.h"

#include "platform/db/session.h"

#include <QMetaObject>

namespace velta {

TVigiaFalhas::TVigiaFalhas(QObject *parent) : QObject(parent)
{
    m_relogio.setInterval(250);
    connect(&m_relogio, &QTimer::timeout, this, &TVigiaFalhas::verificar);
}

void TVigiaFalhas::iniciar(qint32 linha, std::shared_ptr<db::Session> sessao)
{
    m_linha = linha;
    m_sessao = std::move(sessao);
    // An empty optional differs from both true and false, so the new run reports its database link
    // even if it equals the last one told.
    m_bancoRelatado.reset();
    // the printer and the database are links of every line; the devices' come from their manager
    const QDateTime agora = QDateTime::currentDateTime();
    // The start state is completed in a local and applied once, so mudou never shows a line with
    // half its links.
    TEstadoFalhas e = IniciarEstacao(agora);
    e = Enlace(std::move(e), TTipoFalha::Impressora, QStringLiteral("Impressora"), true, agora, {});
    e = Enlace(std::move(e), TTipoFalha::Banco, QStringLiteral("Banco de dados"), true, agora, {});
    aplicar(std::move(e));
    m_relogio.start();
    // verificar works from m_estado, so it follows aplicar; calling it here saves waiting 250 ms
    // for the first tick.
    verificar();
}

void TVigiaFalhas::parar()
{
    m_relogio.stop();
    // m_linha stays set, so alarms that end with the stop are still told under the right line.
    aplicar(PararEstacao());
    m_sessao.reset();
}

void TVigiaFalhas::enlaceDispositivo(const QString &nome, TEstadoLink estado, const QString &motivo,
                                     const QDateTime &desde)
{
    if (!m_estado.rodando)
        return;
    const auto tipo = TipoDoEnlace(metricas::NomeEnlace(nome));
    if (!tipo)
        return;
    // a link that is connecting (a server waiting for its controller) is no fault yet
    const bool caido = estado == TEstadoLink::Caido;
    // Caido gives ativo false; Conectando and Desligado give ativo true with the connecting flag
    // set; Conectado gives true without it.
    aplicar(Enlace(m_estado, *tipo, nome, !caido, desde, motivo,
                   estado == TEstadoLink::Conectando || estado == TEstadoLink::Desligado));
}

void TVigiaFalhas::verificar()
{
    if (!m_estado.rodando)
        return;
    const QDateTime agora = QDateTime::currentDateTime();
    TEstadoFalhas novo = Verificar(m_estado, agora, m_limiteParada);
    if (m_sessao) {
        const db::SituacaoSessao s = m_sessao->situacao();
        TSinalBanco sinal;
        sinal.disponivel = s.disponivel;
        // Zero means no such moment: the QDateTime then stays invalid instead of becoming 1970.
        if (s.falhaDesdeMs)
            sinal.falhaDesde = QDateTime::fromMSecsSinceEpoch(s.falhaDesdeMs);
        sinal.motivoFalha = s.motivoFalha;
        if (s.instrucaoDesdeMs)
            sinal.instrucaoDesde = QDateTime::fromMSecsSinceEpoch(s.instrucaoDesdeMs);
        novo = Banco(std::move(novo), sinal, agora, m_limiteEsperaBanco);
    }
    aplicar(std::move(novo));
}

void TVigiaFalhas::aplicar(TEstadoFalhas novo)
{
    const std::vector<TFalha> antes = FalhasAtivas(m_estado);
    // Links are compared by position, and the size test first keeps the index in range.
    // Differences in other fields emit mudou only if they alter the active faults.
    const bool mudouEnlaces = [&] {
        if (novo.enlaces.size() != m_estado.enlaces.size())
            return true;
        for (size_t i = 0; i < novo.enlaces.size(); ++i)
            if (novo.enlaces[i].ativo != m_estado.enlaces[i].ativo || novo.enlaces[i].nome != m_estado.enlaces[i].nome
                || novo.enlaces[i].conectando != m_estado.enlaces[i].conectando)
                return true;
        return false;
    }();
    const bool mudouRodando = novo.rodando != m_estado.rodando || novo.ultimaCaixa != m_estado.ultimaCaixa;
    m_estado = std::move(novo);
    const std::vector<TFalha> depois = FalhasAtivas(m_estado);

    // Loaded once, so the null test and the calls below use the same pointer even if another is
    // set meanwhile.
    metricas::IObservadorEstacao *externo = m_externo.load();
    // Several faults of one kind collapse into one entry: with two of them active the alarm starts
    // once and ends when the last is gone.
    std::set<TTipoFalha> ativos;
    for (const TFalha &f : depois)
        ativos.insert(f.tipo);
    if (externo && m_linha != 0) {
        for (TTipoFalha t : TiposFalha()) {
            const bool agora = ativos.count(t) > 0;
            if (agora != (m_alarmes.count(t) > 0))
                externo->alarme(m_linha, NomeAlarme(t), agora);
        }
        // the database link as the station sees it (the host's probe adds its own view)
        if (m_estado.rodando) {
            const bool bancoAtivo = ativos.count(TTipoFalha::Banco) == 0;
            if (m_bancoRelatado != bancoAtivo) {
                externo->enlace(m_linha, QStringLiteral("database"), bancoAtivo);
                m_bancoRelatado = bancoAtivo;
            }
        }
    }
    // Replaced after the loop, which needs the previous set to tell a start or an end from an
    // unchanged alarm.
    m_alarmes = ativos;
    if (antes != depois || mudouEnlaces || mudouRodando)
        emit mudou();
}

// Queued even when the caller is already on this thread, so a report never runs aplicar inside its
// caller. Qt drops steps still pending when the object is destroyed.
void TVigiaFalhas::noPrincipal(std::function<void()> passo)
{
    QMetaObject::invokeMethod(this, std::move(passo), Qt::QueuedConnection);
}

void TVigiaFalhas::estacaoRodando(qint32 linha, bool rodando)
{
    if (auto *e = m_externo.load())
        e->estacaoRodando(linha, rodando);
}

void TVigiaFalhas::caixaGravada(qint32 linha, double pesoLiquidoKg, double segundos)
{
    if (auto *e = m_externo.load())
        e->caixaGravada(linha, pesoLiquidoKg, segundos);
    // Taken before queuing, so a busy main thread does not shift the box's time.
    const QDateTime agora = QDateTime::currentDateTime();
    noPrincipal([this, agora] {
        // Tested inside the step, because parar may have run since it was queued.
        if (m_estado.rodando)
            aplicar(Caixa(m_estado, agora));
    });
}

// A refused box takes the same Caixa step as a recorded one, since both are outcomes of the line.
void TVigiaFalhas::caixaRecusada(qint32 linha, const QString &codigo, double segundos)
{
    if (auto *e = m_externo.load())
        e->caixaRecusada(linha, codigo, segundos);
    const QDateTime agora = QDateTime::currentDateTime();
    noPrincipal([this, agora] {
        if (m_estado.rodando)
            aplicar(Caixa(m_estado, agora));
    });
}

void TVigiaFalhas::etiquetaImpressa(qint32 linha, bool impressa)
{
    if (auto *e = m_externo.load())
        e->etiquetaImpressa(linha, impressa);
    // A failed print is only forwarded; the printer's fault reaches the state through impressora.
    if (impressa) {
        const QDateTime agora = QDateTime::currentDateTime();
        noPrincipal([this, agora] {
            if (m_estado.rodando)
                aplicar(Impressora(m_estado, true, 0, {}, agora));
        });
    }
}

void TVigiaFalhas::enlace(qint32 linha, const QString &nome, bool ativo)
{
    // the device links come to the state from the link manager itself, with their reasons
    if (auto *e = m_externo.load())
        e->enlace(linha, nome, ativo);
}

void TVigiaFalhas::impressora(qint32 linha, bool respondeu, int etiquetasAguardando, const QString &motivo)
{
    if (auto *e = m_externo.load())
        e->impressora(linha, respondeu, etiquetasAguardando, motivo);
    const QDateTime agora = QDateTime::currentDateTime();
    noPrincipal([this, respondeu, etiquetasAguardando, motivo, agora] {
        if (m_estado.rodando)
            aplicar(Impressora(m_estado, respondeu, etiquetasAguardando, motivo, agora));
    });
}

// Only forwarded: m_alarmes holds just the kinds aplicar itself has told.
void TVigiaFalhas::alarme(qint32 linha, const QString &tipo, bool ativo)
{
    if (auto *e = m_externo.load())
        e->alarme(linha, tipo, ativo);
}

} // namespace velta
