/*
 * Runs a label job on its own thread, printing one copy at a time. CriarEtq builds the job and
 * starts it; Execute then numbers the box, hands each copy to m_impressao and records whether the
 * whole job succeeded. Jobs that do not use the printer spooler share one process-wide lock, so
 * they run one after another. Callbacks installed by the constructor carry messages and attempt
 * reports out of the printing code.
 */
#include "gera_etiqueta.h"

#include "labels/mensagem_padrao.h"
#include "labels/numero_caixa.h"

#include <QApplication>
#include <algorithm>
#include <mutex>

namespace velta {

namespace {

/// The lock of every job that prints through a port or a file, shared by the whole process.
std::mutex &TravaImpressaoPorta()
{
    static std::mutex trava;
    return trava;
}

QString NomeBancoDoJob(const TEtiqueta &etq)
{
    const QString nome = etq.dataBaseName.trimmed();
    return nome.isEmpty() ? QStringLiteral("data_base") : nome;
}

} // namespace

// Members are initialised in the order the class declares them, so etiqueta and
// m_dataBaseNameThread must be declared before m_impressao, which receives both.
TGeraEtiquetaTesteira::TGeraEtiquetaTesteira(const TEtiqueta &etq, const TOpcoesEtiqueta &opcoes)
    : etiqueta(etq),
      m_opcoes(opcoes),
      m_dataBaseNameThread(NomeBancoDoJob(etq)),
      m_impressao(etiqueta, m_dataBaseNameThread, [this](const QString &, int, bool) { ExibirMensagem(); })
{
    if (!m_opcoes.pastaEtiquetas.isEmpty())
        m_impressao.pastaEtiquetas = m_opcoes.pastaEtiquetas;
    // A copy that cannot be printed keeps its message on screen and is tried again meanwhile.
    m_impressao.abrirMensagem = [arquivoSom = m_opcoes.arquivoSomErro](const QString &texto, int tamanho, bool som) {
        return TMensagemAberta::Abrir(texto, tamanho, som, arquivoSom);
    };
    if (m_opcoes.relatarTentativa)
        m_impressao.aoTentar = [this](bool impressa, const QString &motivo) {
            // The copy in progress counts as remaining when its attempt failed: on copy 2 of 3
            // this reports 1 if printed, 2 if not.
            const qint32 restantes = std::max(etiqueta.qtdEtiquetas, 1) - etiqueta.iteracaoEtiquetas;
            m_opcoes.relatarTentativa(impressa, restantes + (impressa ? 0 : 1), motivo);
        };
}

std::unique_ptr<TGeraEtiquetaTesteira> TGeraEtiquetaTesteira::CriarEtq(const TEtiqueta &etq)
{
    return CriarEtq(etq, TOpcoesEtiqueta{});
}

std::unique_ptr<TGeraEtiquetaTesteira> TGeraEtiquetaTesteira::CriarEtq(const TEtiqueta &etq, const TOpcoesEtiqueta &opcoes)
{
    std::unique_ptr<TGeraEtiquetaTesteira> job(new TGeraEtiquetaTesteira(etq, opcoes));
    job->start();
    return job;
}

TGeraEtiquetaTesteira::~TGeraEtiquetaTesteira()
{
    // The thread uses this object's members, so it must end before they are destroyed.
    requestInterruption();
    wait();
}

void TGeraEtiquetaTesteira::run()
{
    Execute();
}

void TGeraEtiquetaTesteira::Execute()
{
    // Held across all copies and pauses, so copies of two non-spooled jobs never interleave.
    std::unique_lock<std::mutex> trava(TravaImpressaoPorta(), std::defer_lock);
    if (!etiqueta.usaSpoolImpressora)
        trava.lock();
    bool todas = true;
    try {
        FprocessoTerminado.store(false, std::memory_order_release);
        etiqueta.iteracaoEtiquetas = 0;
        if (etiqueta.qtdEtiquetas <= 0)
            etiqueta.qtdEtiquetas = 1;
        for (qint32 i = 0; i < etiqueta.qtdEtiquetas; ++i) {
            if (isInterruptionRequested())
                break;
            ++etiqueta.iteracaoEtiquetas;
            // A number supplied with the label serves the first copy only; "ISENTO", in any letter
            // case, is kept throughout. With "123" and three copies, the second and third get
            // generated numbers.
            if (etiqueta.numeroCaixa.toUpper() != QLatin1String("ISENTO")
                && (etiqueta.numeroCaixa.isEmpty() || etiqueta.iteracaoEtiquetas > 1))
                etiqueta.numeroCaixa = GerarNumeroCaixa();
            if (!m_impressao.ImprimirCopia([this] { return isInterruptionRequested(); }))
                todas = false;
            if (m_impressao.etiquetaImpressa)
                QThread::msleep(static_cast<unsigned long>(m_opcoes.pausaAposCopia.count()));
        }
        // An interruption seen before copy 3 of 3 leaves the counter at 2, so the job is not
        // reported as fully printed.
        if (etiqueta.iteracaoEtiquetas < etiqueta.qtdEtiquetas)
            todas = false;  // given up before its last copy
    } catch (...) {
        // the job ends here; the operator has already seen what went wrong
        todas = false;
    }
    // Stored before the finished flag, so a reader that acquires that flag as true also sees this
    // result.
    m_etiquetasImpressas.store(todas, std::memory_order_release);
    FprocessoTerminado.store(true, std::memory_order_release);
    if (trava.owns_lock())
        trava.unlock();
}

QString TGeraEtiquetaTesteira::GerarNumeroCaixa()
{
    return velta::GerarNumeroCaixa(static_cast<double>(etiqueta.idLinhaProducao), etiqueta.codigoFabricaCodBar,
                                   m_dataBaseNameThread);
}

void TGeraEtiquetaTesteira::ExibirMensagem()
{
    const QString texto = m_impressao.mensagemSincronizada;
    const int tamanho = m_impressao.tamanhoFonteMsg;
    const bool som = m_impressao.disparaSomErro;
    const QString arquivoSom = m_opcoes.arquivoSomErro;
    auto mostrar = [=] { MostrarMensagemPadrao(texto, tamanho, som, arquivoSom); };
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app) {
        qWarning("Mensagem de etiqueta sem janela: %s", qUtf8Printable(texto));
        return;
    }
    // A blocking queued call to the current thread would wait for itself, hence the direct call;
    // from the job's thread, printing pauses until mostrar returns.
    if (QThread::currentThread() == app->thread())
        mostrar();
    else
        QMetaObject::invokeMethod(app, mostrar, Qt::BlockingQueuedConnection);
}

} // namespace velta
