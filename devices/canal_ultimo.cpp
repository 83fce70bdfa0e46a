#include "canal_ultimo.h"

#include <QDeadlineTimer>

namespace velta {

void TCanalUltimo::gravar(const QString &texto)
{
    QMutexLocker t(&m_trava);
    m_texto = texto;
    ++m_geracao;
    m_chegou.wakeAll();
}

QString TCanalUltimo::ler(quint64 *geracao) const
{
    QMutexLocker t(&m_trava);
    if (geracao)
        *geracao = m_geracao;
    return m_texto;
}

bool TCanalUltimo::esperarNovo(quint64 geracao, int ms)
{
    QMutexLocker t(&m_trava);
    if (m_geracao != geracao)
        return true;
    if (ms > 0)
        m_chegou.wait(&m_trava, QDeadlineTimer(ms));
    return m_geracao != geracao;
}

void TCanalUltimo::acordar()
{
    QMutexLocker t(&m_trava);
    m_chegou.wakeAll();
}

} // namespace velta
