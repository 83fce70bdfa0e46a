// Separation lots and sample boxes, their reads and writes: the boxes of one product and
// production date are grouped in lots of limited weight for destinations that ask for it; some
// boxes of each lot (first, last, order-closing and random ones) are set aside as samples and
// refused until collected. What the box's lot is, DecidirLoteSeparacao (rules/decisao_lote.h)
// decides from what LerEntradaLote reads; GravarLoteSeparacao writes the outcome.
#pragma once

#include "rules/decisao_lote.h"
#include "platform/datahora.h"

#include <optional>
#include <vector>

namespace velta {

/// The lot settings of the destination of the order item's sales order (encontrado false: none).
TDestinoLote LerDestinoLote(double ordem, double produto);
/// Locks the product's lots (through its product row) until the box's transaction ends, so that
/// stations weighing the same product read each lot as the previous box left it.
void BloquearLotesProduto(double produto);
/// The product's latest lot of the date, with its sample pre-labels.
TLoteAtual LerLoteAtual(double produto, TDateTime data);
/// The order's latest box in a lot of the date, with its lot's totals.
TUltimaCaixaOrdem LerUltimaCaixaOrdem(double produto, double ordem, TDateTime data);
/// The line's orders of the date for the product and destination whose last lot label is not printed yet.
std::vector<TOrdemAtiva> LerOrdensAtivas(double destino, qint32 linha, double produto, TDateTime data);
/// The pre-label's own row in a lot of the date.
TPreEtiquetaNoLote LerPreEtiquetaNoLote(double produto, double idPreEtiqueta, TDateTime data);

/// The box whose lot is read and written.
struct TCaixaNoLote {
    double ordem = 0;            ///< id_tabela_pcp
    double produto = 0;          ///< sequencial_produto
    double idPreEtiqueta = 0;
    qint32 linha = 0;
    TDateTime dataProducao = 0;
    double peso = 0, tara = 0, pecas = 0;
    double empresa = 0;          ///< of a lot it opens
};

/// Everything the lot decision of the box needs, read in this order: destination, then (only
/// when it keeps lots) the product's lock, current lot, order's latest box, open orders (with
/// lot control per order), the pre-label's own row and the server time. None when the
/// destination keeps no lots.
std::optional<TEntradaLote> LerEntradaLote(const TCaixaNoLote &caixa);

/// The lot step's writes of a box: the lot row (the current one closed and a new one opened, or
/// the current one's weight and situation) and the pre-label's place in the lot.
struct TEscritaLote {
    TCaixaNoLote caixa;
    TDecisaoLote decisao;  ///< NovoLote or Continuar
    TDateTime agora = 0;   ///< the server time read with the lot: the pre-label's creation
};
/// Writes them; a sample box is marked with the database user.
void GravarLoteSeparacao(const TEscritaLote &escrita);

} // namespace velta
