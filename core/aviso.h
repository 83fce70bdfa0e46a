// A message of the line's equipment for the operator (the port that is missing, the scale that was
// not found, the weighing routine that failed): the devices emit it, the station shows it.
#pragma once

#include <QString>
#include <functional>

namespace velta {

/// The kind of message: a warning, or an error of the weighing routine.
enum class TTipoAviso { Advertencia, Erro };

/// Hands a warning over (the devices' start-up routines take one and emit it as the capture's).
using TAdvertir = std::function<void(const QString &texto)>;

} // namespace velta
