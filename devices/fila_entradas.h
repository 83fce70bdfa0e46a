// Hand-over of device input from the main thread (where the links deliver it) to the reading
// thread (where the capture takes it): a bounded queue of messages, which wakes the reading thread
// when something arrives, so the capture waits on it instead of polling.
#pragma once

#include <QMutex>
#include <QString>
#include <QWaitCondition>
#include <atomic>
#include <deque>

namespace velta {

/// One read of a device waiting for the capture: its text, the connection it came from, and when
/// it was refused before it could be processed, why (`falha`) and whether it was answered already.
struct TEntrada {
    QString texto;
    QString falha;
    quint64 origem = 0;
    bool excedente = false;  ///< refused because too many reads were waiting
    bool semResposta = false;  ///< nothing goes back for it (its connection was closed)
};

/// The reads not processed yet, in the order they arrived. Up to kLimite reads wait to be processed;
/// past it a read is kept only as a refusal (its text cut), so that it still gets its row, up to
/// kLimiteRecusas; what comes beyond that is counted and lost.
class TFilaEntradas {
public:
    static constexpr int kLimite = 64;
    static constexpr int kLimiteRecusas = 1024;
    static constexpr int kFatiaEsperaMs = 100;

    /// Any thread. False when the queue was full: the read was kept as a refusal (`falha` and
    /// `excedente` set, also on `entrada`) or, beyond the refusals' bound, dropped (`perdidas`).
    bool colocar(TEntrada &entrada);
    /// Reading thread: the oldest read; waits until one is there or `parar` becomes true (seen within
    /// kFatiaEsperaMs) or `esperaMs` passed (negative: no limit). False when none came.
    bool tirar(TEntrada &entrada, const std::atomic<bool> &parar, int esperaMs = -1);
    int tamanho() const;
    quint64 perdidas() const;
    void limpar();
    /// Wakes a waiting reader (it then sees its stop flag).
    void acordar();

private:
    mutable QMutex m_trava;
    QWaitCondition m_chegou;
    std::deque<TEntrada> m_entradas;
    int m_processaveis = 0;
    quint64 m_perdidas = 0;
};

} // namespace velta
