// The station's device and set-up messages: warning boxes titled ".:: Advertência ::." and the
// error box of the weighing routine. They are always shown by the main thread; a caller on another
// thread hands the box over and goes on without waiting for the operator.
#pragma once

#include "core/aviso.h"

#include <QString>

namespace velta {

inline const QString kTituloAdvertencia = QStringLiteral(".:: Advertência ::.");

/// Warning box with an OK button.
void MostrarAdvertencia(const QString &texto);
/// Error box with an OK button.
void MostrarErro(const QString &texto);
/// The box of an equipment's message (the station context's Avisar).
void MostrarAviso(TTipoAviso tipo, const QString &texto);

} // namespace velta
