// Produced quantity of an order item: the lock of the item's row for the box's transaction, and
// the item's completion once what it asks for is produced.
#pragma once

#include <QString>
#include <optional>

namespace velta {

/// The order item a recorded box counts for.
struct TItemProduzido {
    double idItem = 0;
    bool porCaixas = false;     ///< unit "U": boxes are counted; otherwise kilograms
    QString codigoProduto;
    double sequencialProduto = 0;
};

/// Locks the order item until the box's transaction ends, so that stations sharing the item count
/// and complete it one box after another; false when the item was completed since the box chose
/// it. A box without an order item has nothing to lock.
bool ReservarItemOrdem(std::optional<double> idItem);
/// Completes the item when its recorded boxes or kilograms reach what it asks for.
void ConcluirItemProduzido(const TItemProduzido &item);

} // namespace velta
