/*
 * Reacts to the state signals of its links and drives their retries. A wanted link that goes down
 * starts its own single-shot timer in aoMudar; the timeout runs tentar, which lengthens the pause,
 * calls conectar and arms the timer again if the link is still down. Both report through
 * linkMudou.
 */
#include "gerente_links.h"

#include "devices/link_motivo.h"

#include <QStringList>
#include <algorithm>

namespace velta {

TGerenteLinks::TGerenteLinks(QObject *parent) : QObject(parent) {}

void TGerenteLinks::adicionar(TLink *link)
{
    if (!link || m_tentativas.contains(link))
        return;
    m_links << link;
    Tentativa &t = m_tentativas[link];
    t.relogio = new QTimer(this);
    t.relogio->setSingleShot(true);
    connect(t.relogio, &QTimer::timeout, this, [this, link] { tentar(link); });
    connect(link, &TLink::estadoMudou, this, [this, link](TEstadoLink estado, const QString &) { aoMudar(link, estado); });
    connect(link, &QObject::destroyed, this, [this, link] {
        // The TLink part is already gone when destroyed is emitted, so the pointer serves only as
        // a key. m_links keeps its entry, now a null QPointer, which is why the loops over it test
        // for null.
        auto it = m_tentativas.find(link);
        if (it != m_tentativas.end()) {
            delete it->relogio;
            m_tentativas.erase(it);
        }
    });
    // Reports the present state at once and schedules a retry if the link was already down when
    // added.
    aoMudar(link, link->estado());
}

QList<TLink *> TGerenteLinks::links() const
{
    QList<TLink *> r;
    for (const auto &l : m_links)
        if (l)
            r << l.data();
    return r;
}

void TGerenteLinks::suspender()
{
    m_suspenso = true;
    for (auto &t : m_tentativas)
        t.relogio->stop();
}

void TGerenteLinks::aoMudar(TLink *link, TEstadoLink estado)
{
    auto it = m_tentativas.find(link);
    if (it == m_tentativas.end())
        return;
    if (estado == TEstadoLink::Conectado)
        it->pausa = kPausaInicial;
    // A new reason while still down arrives here too; the isActive test keeps it from restarting a
    // pause that is running.
    if (estado == TEstadoLink::Caido && link->desejado() && !m_suspenso && !it->relogio->isActive())
        it->relogio->start(it->pausa);
    emit linkMudou(link->nome(), estado, link->motivo(), link->desde());
}

void TGerenteLinks::tentar(TLink *link)
{
    auto it = m_tentativas.find(link);
    if (it == m_tentativas.end() || m_suspenso || !link->desejado())
        return;
    // Doubled before conectar, which may change the state at once: a failure then arms the timer
    // with the longer pause, and a success resets it to 250. The waits run 250, 500, 1000, 2000,
    // 4000, then 5000 ms.
    it->pausa = std::min(it->pausa * 2, kPausaMaxima);
    link->conectar();
    // still down (the attempt failed at once, or a server still waits for its controller): try again
    // later, and say so again (the status line may have been overwritten meanwhile)
    if (link->estado() == TEstadoLink::Caido) {
        // A failure with the same reason emits no estadoMudou, so aoMudar has not run and the
        // timer must be armed here.
        if (!it->relogio->isActive())
            it->relogio->start(it->pausa);
        emit linkMudou(link->nome(), link->estado(), link->motivo(), link->desde());
    }
}

QString TGerenteLinks::textoStatus() const
{
    QStringList partes;
    for (const auto &l : m_links) {
        if (!l || !l->desejado() || l->estado() != TEstadoLink::Caido)
            continue;
        QString texto = QStringLiteral("%1 sem conexão desde %2").arg(l->nome(), l->desde().toString(QStringLiteral("HH:mm:ss")));
        if (!l->motivo().isEmpty())
            texto += QStringLiteral(" (%1)").arg(MotivoEmPortugues(l->motivo()));
        partes << texto;
    }
    return partes.join(QStringLiteral("; "));
}

bool TGerenteLinks::todosConectados() const
{
    for (const auto &l : m_links)
        if (l && l->desejado() && l->estado() != TEstadoLink::Conectado)
            return false;
    return true;
}

} // namespace velta
