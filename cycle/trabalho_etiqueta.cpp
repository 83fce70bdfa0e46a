#include "trabalho_etiqueta.h"

#include "platform/erro.h"

#include <QThread>
#include <memory>

namespace velta {

TEtiqueta EtiquetaDeErro(const TEntradaEtiquetaErro &e)
{
    TEtiqueta etq;
    etq.imprimeTesteira = true;
    etq.geraLoteEntrada = false;
    etq.validaTesteira = false;
    etq.atualizaPrateleira = false;
    etq.validaPeso = false;
    etq.validaPcPrdRastreabilidade = false;
    etq.atualizaLoteAbate = 0;
    etq.sqlFixaImpressao.clear();
    etq.portaImpressora = e.portaImpressora.trimmed();
    etq.idLayoutImpressao = e.idLayout;
    etq.codigoEmpresa = e.codigoEmpresa;
    etq.idIdioma = Variante::Numero(e.idioma != 0 ? e.idioma : 14);
    etq.qtdEtiquetas = e.quantidade;
    etq.usaSpoolImpressora = true;
    etq.numeroCaixa = e.numero;
    etq.dataBaseName = QStringLiteral("data_base");
    etq.nomeTerminal = e.nomeEstacao;
    etq.idLayoutImpressaoSecundaria = 0;
    return etq;
}

bool ExecutarTrabalhoEtiqueta(const TEtiqueta &etq, const TOpcoesEtiqueta &opcoes,
                              const std::function<void(const QString &)> &monitor,
                              const std::function<void(bool impressa)> &relatar)
{
    if (monitor)
        monitor(QStringLiteral("Inicio TGeraEtiquetaTesteira.CriarEtq(etq)"));
    std::unique_ptr<TGeraEtiquetaTesteira> job = TGeraEtiquetaTesteira::CriarEtq(etq, opcoes);
    if (!job) {
        relatar(false);
        throw Erro(QStringLiteral("Tarefa de etiqueta não criada"));
    }
    if (monitor)
        monitor(QStringLiteral("Fim TGeraEtiquetaTesteira.CriarEtq(etq)"));
    // checked every 10 ms, but a job that ends sooner is seen at once
    QThread *leitura = QThread::currentThread();
    while (!job->processoTerminado()) {
        if (leitura->isInterruptionRequested())
            job->Terminate();
        job->wait(10);
    }
    const bool impressa = job->etiquetasImpressas();
    relatar(impressa);
    return impressa;
}

namespace {

/// Tells the station's watcher how a label job ended.
void RelatarEtiqueta(TCaixaEmCurso &c, bool impressa)
{
    // counted on the station's selected line, as its boxes are
    if (c.estacao.observador)
        c.estacao.observador->etiquetaImpressa(
            c.ciclo.linhaIniciada.linha ? c.ciclo.linhaIniciada.linha->idLinhaProducao : c.dados.vLinhaProducao,
            impressa);
}

} // namespace

bool ExecutarEtiquetaDaCaixa(TCaixaEmCurso &c, const TEtiqueta &etq, bool registrarNoMonitor)
{
    return ExecutarTrabalhoEtiqueta(etq, c.ciclo.opcoesEtiqueta, registrarNoMonitor ? c.estacao.Monitoragem : std::function<void(const QString &)>(),
                                    [&c](bool impressa) { RelatarEtiqueta(c, impressa); });
}

} // namespace velta
