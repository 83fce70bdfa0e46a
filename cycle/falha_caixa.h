// The failure path of a box: the event row of a refused box (and its error label, which carries
// the row's number), of a general failure, and of a recorded box whose label failed.
#pragma once

#include "cycle/ciclo_caixa.h"
#include "labels/etiqueta.h"

namespace velta {

/// The row of a refused box or failed capture, and the error label when dados.vImprimiEtiquetaErro is 1.
void GravarFalhaCiclo(TCaixaEmCurso &c);
/// The general-failure row after an exception ended the box (the exception's own message).
void GravarFalhaGeral(TCaixaEmCurso &c, const QString &mensagemExcecao);
/// The ERROR_9992 row of a recorded box whose label was not printed.
void GravarFalhaEtiqueta(TCaixaEmCurso &c);
/// The label record of an error label (without running a job).
TEtiqueta MontarEtiquetaErro(TCaixaEmCurso &c, qint32 quantidade, const QString &numero, double idioma);
/// The error label of a refused box; true when it was printed.
bool ImpressaoErro(TCaixaEmCurso &c, qint32 quantidade, const QString &numero, double idioma);

} // namespace velta
