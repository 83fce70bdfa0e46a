/*
 * Keeps device reads in arrival order between the threads that put them in and the one that takes
 * them out, all under one mutex. m_processaveis counts just the queued entries with an empty
 * `falha`, so it has to change together with the deque.
 */
#include "fila_entradas.h"

#include "devices/validacao_captura.h"

#include <QDeadlineTimer>

namespace velta {

bool TFilaEntradas::colocar(TEntrada &entrada)
{
    QMutexLocker t(&m_trava);
    bool aceita = true;
    if (entrada.falha.isEmpty() && m_processaveis >= kLimite) {
        entrada.falha = QStringLiteral("leitura recusada: %1 leituras já aguardam processamento").arg(kLimite);
        entrada.excedente = true;
        aceita = false;
    }
    if (!entrada.falha.isEmpty()) {
        // The bound is on the whole deque, refusals and processable reads together: at 64 + 1024 =
        // 1088 entries a refused read is dropped.
        if (static_cast<int>(m_entradas.size()) >= kLimite + kLimiteRecusas) {
            ++m_perdidas;
            return false;
        }
        entrada.texto = ParaColuna(entrada.texto);
    } else {
        ++m_processaveis;
    }
    m_entradas.push_back(entrada);
    m_chegou.wakeAll();
    return aceita;
}

bool TFilaEntradas::tirar(TEntrada &entrada, const std::atomic<bool> &parar, int esperaMs)
{
    QDeadlineTimer prazo = esperaMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(esperaMs);
    QMutexLocker t(&m_trava);
    while (m_entradas.empty()) {
        // Tested only while the queue is empty, so reads already queued are still handed out after
        // `parar` is set.
        if (parar.load() || prazo.hasExpired())
            return false;
        // Sliced so that `parar` is noticed even without acordar: esperaMs = 250 waits about 100,
        // 100 and 50 ms.
        const qint64 resta = prazo.isForever() ? kFatiaEsperaMs : std::min<qint64>(kFatiaEsperaMs, prazo.remainingTime());
        m_chegou.wait(&m_trava, QDeadlineTimer(resta));
    }
    entrada = std::move(m_entradas.front());
    m_entradas.pop_front();
    if (entrada.falha.isEmpty())
        --m_processaveis;
    return true;
}

int TFilaEntradas::tamanho() const
{
    QMutexLocker t(&m_trava);
    return static_cast<int>(m_entradas.size());
}

quint64 TFilaEntradas::perdidas() const
{
    QMutexLocker t(&m_trava);
    return m_perdidas;
}

void TFilaEntradas::limpar()
{
    QMutexLocker t(&m_trava);
    m_entradas.clear();
    m_processaveis = 0;
}

void TFilaEntradas::acordar()
{
    QMutexLocker t(&m_trava);
    m_chegou.wakeAll();
}

} // namespace velta
