// The label jobs the reading thread starts: the error label of a refused box, and running a job
// until it has finished.
#pragma once

#include "cycle/ciclo_caixa.h"
#include "labels/etiqueta.h"
#include "labels/gera_etiqueta.h"

#include <QString>
#include <functional>

namespace velta {

/// What an error label needs.
struct TEntradaEtiquetaErro {
    qint32 quantidade = 1;   ///< copies
    QString numero;          ///< the event number it carries
    double idioma = 0;       ///< 0: language 14
    QString portaImpressora;
    double idLayout = 0;     ///< the line's error layout (below 1: none)
    Variante codigoEmpresa = Variante::Nulo();
    QString nomeEstacao;
};
/// The label record of an error label (no statement runs).
TEtiqueta EtiquetaDeErro(const TEntradaEtiquetaErro &e);

/// Runs a label job and waits until it has finished; true when every copy was printed. A reading
/// thread asked to give up its waits (the window's ending) has the job give up too. `monitor`,
/// when given, hears of the job's creation; `relatar` is told how the job ended. A job that
/// cannot be created is reported unprinted and thrown as velta::Erro.
bool ExecutarTrabalhoEtiqueta(const TEtiqueta &etq, const TOpcoesEtiqueta &opcoes,
                              const std::function<void(const QString &)> &monitor,
                              const std::function<void(bool impressa)> &relatar);

/// The station's label job for the box in hand, awaited: the monitor hears of its creation when
/// `registrarNoMonitor`, and the station's watcher of how it ended (counted on the selected line).
bool ExecutarEtiquetaDaCaixa(TCaixaEmCurso &c, const TEtiqueta &etq, bool registrarNoMonitor);

} // namespace velta
