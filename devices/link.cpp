/*
 * Guards a link's state, reason and time of entry with one mutex. Each getter locks separately, so
 * another thread calling all three may combine values from two different states.
 */
#include "link.h"

#include <QMutexLocker>

namespace velta {

QString TextoEstadoLink(TEstadoLink estado)
{
    switch (estado) {
    case TEstadoLink::Desligado: return QStringLiteral("desligado");
    case TEstadoLink::Conectando: return QStringLiteral("conectando");
    case TEstadoLink::Conectado: return QStringLiteral("conectado");
    case TEstadoLink::Caido: return QStringLiteral("caído");
    }
    return {};
}

TLink::TLink(const QString &nome, QObject *parent) : QObject(parent), m_nome(nome) {}

TEstadoLink TLink::estado() const
{
    QMutexLocker t(&m_trava);
    return m_estado;
}

QString TLink::motivo() const
{
    QMutexLocker t(&m_trava);
    return m_motivo;
}

QDateTime TLink::desde() const
{
    QMutexLocker t(&m_trava);
    return m_desde;
}

void TLink::definirEstado(TEstadoLink estado, const QString &motivo)
{
    {
        // The inner block releases the lock before the signal: a directly connected slot that
        // calls estado() or motivo() would otherwise deadlock, as QMutex is not recursive by
        // default.
        QMutexLocker t(&m_trava);
        if (m_estado == estado && m_motivo == motivo)
            return;
        // "since when" is the moment the link left its previous state, not a change of reason
        if (m_estado != estado)
            m_desde = QDateTime::currentDateTime();
        m_estado = estado;
        m_motivo = motivo;
    }
    emit estadoMudou(estado, motivo);
}

} // namespace velta
