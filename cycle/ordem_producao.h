// The production order of a box: the process type and warehouse of its line, which open order and
// order item take the product, the product and item details the later steps need (limits, lot,
// piece control), and its production, slaughter and validity dates.
#pragma once

#include "cycle/ciclo_caixa.h"

namespace velta {

/// Process type, origin, warehouse and per-box flags, then the order validation.
void DefinirProcessoEOrdem(TCaixaEmCurso &c);
/// The open order and item of the line for the product, its details, limits, dates, tare and
/// piece control (ERROR_0006 without an order, ERROR_0016 with its item completed).
void ValidarOrdemProducao(TCaixaEmCurso &c, const QString &codigo);
/// The order candidates of the day or by priority, and the first of them as the box's order.
void BuscarOrdemProducao(TCaixaEmCurso &c, const QString &codigo);
void DefinirDatasProducao(TCaixaEmCurso &c);
/// Validity date of the box from the product details (null when none can be computed).
Variante CalcularDataValidade(const TCaixaEmCurso &c);

} // namespace velta
