// The tare and weight steps of a box: the reported gross weight becomes the net weight that is
// stocked and printed, checked against the item's or product's limits or replaced by the standard
// weight, and the pieces are checked against the item's limits and the raw material still
// available.
#pragma once

#include "cycle/ciclo_caixa.h"

namespace velta {

/// Weight part of the record in grams to kg (ERROR_0002).
void LerPeso(TCaixaEmCurso &c);
/// Pieces of the record (ERROR_0010 for Asuan lines).
void LerPecas(TCaixaEmCurso &c);
/// The box's tare from its product, packaging, trolley and hook rack.
void CalcularTara(TCaixaEmCurso &c);
/// Piece limits, net weight, standard weight or weight range, remaining pieces.
void VerificarPecasEPeso(TCaixaEmCurso &c);
/// The product's standard net weight (0 when it has none or the lookup fails).
double SugerePesoPadrao(const Variante &codigoProduto);

} // namespace velta
