// The library's face towards the host: the objects created when it is loaded, the adoption of
// the host's database session with its parameters and language, the station window's opening,
// and the freeing of everything before the host unloads it.
#pragma once

#include "shared/datamodule_library.h"
#include "shared/dialogos_pesquisa.h"
#include "shared/tf_erro.h"
#include "metrics/observador_estacao.h"
#include "platform/db/session.h"

#include <QPointer>
#include <QWidget>
#include <memory>

namespace velta {

class TF_ProducaoAutomatizada;

/// The library-wide objects, created in this order when the library is loaded.
struct TObjetosBiblioteca {
    std::unique_ptr<TF_PesquisaGlobal> F_PesquisaGlobal;
    std::unique_ptr<TF_PesquisaGlobal2> F_PesquisaGlobal2;
    std::unique_ptr<TF_PesquisaGlobal5> F_PesquisaGlobal5;
    std::unique_ptr<TF_PesquisaGlobal5Report> F_PesquisaGlobal5Report;
    std::unique_ptr<TF_Erro> F_Erro;
    std::unique_ptr<TDataModule_Library> DataModule_Library;
    /// The hidden top-level window that receives the reading thread's queued calls.
    std::unique_ptr<QWidget> janelaAplicacao;
    /// Told of the station's boxes, labels and links when the host asked for metrics; the host owns it.
    metricas::IObservadorEstacao *observadorEstacao = nullptr;
};

/// The objects of the loaded library; null before the load step and after LibExit.
TObjetosBiblioteca *Biblioteca();
QPointer<TF_ProducaoAutomatizada> &F_ProducaoAutomatizada();

/// The load step: creates the objects (once a QApplication exists); idempotent.
void InicializarBiblioteca();
void DBSyncSessao(const std::shared_ptr<db::Session> &sessao);
/// Reads and consumes the host's "*BDE*" session rows: NAME=VALUE lines joined with CR LF.
QString LerParametrosSessao();
/// Active language from the parameter list: LANGUAGE as a whole number, 1 when missing or not one.
int IdiomaDosParametros(const QStringList &parametros);
/// True when the server's and the local clock differ by more than 0.125 day (both strict).
bool RelogiosDivergentes(TDateTime servidor, TDateTime local);
void ExibirProducaoAutomatizada(bool modal);
void FinalizarBiblioteca();

} // namespace velta

extern "C" {
__attribute__((visibility("default"))) void DBSync(void *reservado1, void *sessaoHost, void *reservado2);
__attribute__((visibility("default"))) void Ex_F_ProducaoAutomatizada(void *reservado, bool modal);
__attribute__((visibility("default"))) void LibExit();
/// Optional: the host's observer of the station (a velta::metricas::IObservadorEstacao), after DBSync.
__attribute__((visibility("default"))) void DefinirObservadorEstacao(void *observador);
}
