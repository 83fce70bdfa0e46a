// The order lookups of a box, one function each, returning the candidate orders: the company's
// default order and the line's orders programmed for the production day, or else the line's open
// orders of the product by priority. The caller lists the candidates under key 9 of the shared
// candidate list and reads the chosen order (LerOrdemProducao) in the same transaction.
#pragma once

#include "platform/datahora.h"
#include "platform/variante.h"

#include <QString>
#include <vector>

namespace velta {

/// A candidate order: its number as the statement writes it (zero-padded text, null when the
/// lookup found an order without one) and whether it is a generic (unscheduled) order.
struct TOrdemCandidata {
    Variante idTabelaPcp = Variante::Nulo();
    double generica = 0;
};

/// The company parameters' default order, then the line's orders programmed for `dia`, in their
/// priority order; a product code "0" matches every product, a process 0 every process.
std::vector<TOrdemCandidata> OrdensDoDia(double codigoEmpresa, const QString &codigoProduto, TDateTime dia,
                                         qint32 idLinha, double idProcesso);
/// The line's open orders with an open item of the product, admitted by the line's shift filter,
/// by priority.
std::vector<TOrdemCandidata> OrdensPorPrioridade(qint32 idLinha, const QString &codigoProduto, double idProcesso);

} // namespace velta
