// The writes of a box, as one plan: the lot step's writes (its lot row and the pre-label's place
// in it), then, unless the lot step refused the box, its stock-entry row with a new box number,
// the completion of its order item and the event row that marks its pre-label as used. A plain
// value built from the box's values and its lot decision; AplicarPlanoGravacao writes it, and
// GravarEmTransacao runs the box's locking reads, the plan and its writes in one transaction.
#pragma once

#include "core/catalogo_erros.h"
#include "cycle/lote_entrada.h"
#include "cycle/lote_separacao.h"
#include "cycle/quantidade_produzida.h"

#include <QString>
#include <functional>
#include <optional>

namespace velta {

/// The recording of a box that passed every check and the lot step.
struct TRegistroCaixa {
    TLinhaLoteEntrada entrada;
    /// The product's validity date is known; without it the box is not recorded (an error names
    /// the product's code).
    bool validadeDefinida = false;
    QString codigoProduto;
    TItemProduzido item;  ///< the order item the box counts for (0: none; its completion is still looked up)
    // the event row
    double idPreEtiqueta = 0;
    QString registro;      ///< the capture record
    QString numeroOrdem;
};

struct TPlanoGravacao {
    std::optional<TEscritaLote> lote;  ///< none: the destination keeps no lots, or the lot step refused the box first
    /// The lot step's refusal: before it wrote (order control) or after (sample); the box is then
    /// not recorded, and what the lot step wrote stays.
    TErroCiclo recusa;
    std::optional<TRegistroCaixa> registro;
};

/// The plan of a box from its lot decision (none: its destination keeps no lots) and its recording.
TPlanoGravacao PlanejarGravacao(const std::optional<TEscritaLote> &lote, TRegistroCaixa registro);

/// What writing the plan drew for the box.
struct TGravacaoFeita {
    double idLoteEntrada = 0;  ///< 0: not recorded
    QString numeroCaixa;
    QString especieMovimento;
};

/// Writes the plan in its order (lot row, pre-label, stock-entry number, movement species, box
/// number, stock-entry row, order item, event row) inside the box's open transaction;
/// `monitor` hears of the box number. Unexpected failures are thrown as velta::Erro.
TGravacaoFeita AplicarPlanoGravacao(const TPlanoGravacao &plano, const std::function<void(const QString &)> &monitor);

/// The box's transaction: `planejar` runs its locking reads and decisions and returns the plan,
/// or none when the box must not be recorded now (its order item was completed meanwhile); the
/// plan is written, `gravado` told what was written, and the transaction confirmed. A failure
/// anywhere, the confirmation included, undoes all of it. False when `planejar` gave none.
bool GravarEmTransacao(const std::function<std::optional<TPlanoGravacao>()> &planejar,
                       const std::function<void(const QString &)> &monitor,
                       const std::function<void(const TPlanoGravacao &, const TGravacaoFeita &)> &gravado);

} // namespace velta
