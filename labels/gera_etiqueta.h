// The label job: one worker thread per label request. It takes its own copy of the label record,
// prints the requested copies (a box number per copy, the main layout then the secondary one, a
// pause after every printed copy) and ends. Jobs that print through a port or a file take one
// process-wide lock for all their copies, so that two of them never interleave on a printer; jobs
// that print through the spooler do not. Problems are shown to the operator in the standard
// message dialog on the main thread while the job waits.
//
// A creator calls CriarEtq, waits until processoTerminado() is true and then destroys the job,
// which waits for the thread to end. The creator must not be the main thread unless it keeps the
// main thread's events flowing while it waits, because the job's dialogs run there.
#pragma once

#include "labels/etiqueta.h"
#include "labels/impressao_etiqueta.h"

#include <QThread>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace velta {

/// Settings of a label job that the plant or a test may change.
struct TOpcoesEtiqueta {
    /// Pause after every printed copy; it paces the printer.
    std::chrono::milliseconds pausaAposCopia{800};
    /// Sound file of the error dialogs; empty or missing: the system beep.
    QString arquivoSomErro;
    /// Folder of the label files; empty: the workstation's default.
    QString pastaEtiquetas;
    /// Told on the job's thread after each attempt at a copy: printed or not, the job's copies not
    /// printed yet (the one tried included when it failed) and why it failed. Must not wait.
    std::function<void(bool impressa, int aguardando, const QString &motivo)> relatarTentativa;
};

class TGeraEtiquetaTesteira : public QThread {
    Q_OBJECT
public:
    /// The job for a copy of `etq`, already running.
    static std::unique_ptr<TGeraEtiquetaTesteira> CriarEtq(const TEtiqueta &etq);
    static std::unique_ptr<TGeraEtiquetaTesteira> CriarEtq(const TEtiqueta &etq, const TOpcoesEtiqueta &opcoes);
    /// Asks the job to start no further copy and waits until its thread has ended.
    ~TGeraEtiquetaTesteira() override;

    /// True once the job has finished (all copies, a termination request or an error).
    bool processoTerminado() const { return FprocessoTerminado.load(std::memory_order_acquire); }
    /// Read after processoTerminado(): every copy was printed.
    bool etiquetasImpressas() const { return m_etiquetasImpressas.load(std::memory_order_acquire); }
    /// Asks the job to start no further copy and to give up a copy that waits for its printer.
    void Terminate() { requestInterruption(); }

    /// The job's copy of the record; read it only after processoTerminado().
    const TEtiqueta &etiquetaDoJob() const { return etiqueta; }
    /// Whether the last copy was printed; read it only after processoTerminado().
    bool etiquetaImpressa() const { return m_impressao.etiquetaImpressa; }
    QString dataBaseNameThread() const { return m_dataBaseNameThread; }

protected:
    void run() override;

private:
    TGeraEtiquetaTesteira(const TEtiqueta &etq, const TOpcoesEtiqueta &opcoes);
    void Execute();
    /// Shows the pending message on the main thread and waits until the operator closed it.
    void ExibirMensagem();
    QString GerarNumeroCaixa();

    TEtiqueta etiqueta;
    TOpcoesEtiqueta m_opcoes;
    QString m_dataBaseNameThread;
    TImpressaoEtiqueta m_impressao;
    std::atomic<bool> FprocessoTerminado{false};
    std::atomic<bool> m_etiquetasImpressas{false};
};

} // namespace velta
