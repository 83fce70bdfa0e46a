// The pre-label check of a box: its product code and serial as captured, the pre-label new (or
// the resend of the box it recorded), known, on an active automated line the user may run and not
// a pending sample; and the inspection number of its company.
#pragma once

#include "cycle/ciclo_caixa.h"

namespace velta {

/// Product code, serial, pre-label used / exists / line / pending sample / company. A used
/// pre-label whose record is the resend of the box it recorded (ReenvioDaCaixaGravada) is no
/// failure: dados.caixaReenviada says so, and nothing is checked or recorded for it.
void VerificarPreEtiqueta(TCaixaEmCurso &c);

} // namespace velta
