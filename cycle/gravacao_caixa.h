// Recording of a box that passed every check: its write plan (cycle/plano_gravacao.h) from the
// box's values and its lot decision, written in the box's transaction, and the label job that
// prints its label.
#pragma once

#include "cycle/ciclo_caixa.h"
#include "cycle/plano_gravacao.h"
#include "labels/etiqueta.h"

#include <optional>

namespace velta {

/// The box's order item locked (none: completed meanwhile), its lot read and decided, and its
/// write plan; runs inside GravarCaixaPlanejada's transaction.
std::optional<TPlanoGravacao> PlanejarCaixa(TCaixaEmCurso &c);
/// Plans and writes a box that passed every check in one transaction: either all of it lands or
/// none of it (a box the lot step refuses keeps what that step wrote, and dados says why). False
/// when its order item was completed by another station meanwhile; `numeroCaixa` gets the
/// recorded box's number.
bool GravarCaixaPlanejada(TCaixaEmCurso &c, QString &numeroCaixa);
/// The label layout of the box: its order item's (reprocessing) layout, else its material's.
double BuscarLayoutEtiqueta(TCaixaEmCurso &c);
/// The label record of a recorded box (without running a job).
TEtiqueta MontarEtiquetaCaixa(TCaixaEmCurso &c, qint32 quantidade, const QString &numeroCaixa);
/// Runs the recorded box's label job to the end; ERROR_9992 and its row when it is not printed.
void ImprimirEtiquetaCaixa(TCaixaEmCurso &c, qint32 quantidade, const QString &numeroCaixa);

} // namespace velta
