// Serial port names of the station ("COM1" ... as stored in the terminal parameters) turned into
// device paths of this machine. An absolute path is used as it stands; "COMn" is /dev/ttyS<n-1>,
// or <dir>/COMn when a port directory is configured (VELTA_PORT_DIR), which is how tests and
// commissioning point the station at pseudo-terminal links. Printer ports ("LPTn") are mapped the
// same way to the line-printer devices.
#pragma once

#include <QString>

namespace velta {

/// The configured port directory: VELTA_PORT_DIR, empty when unset.
QString PastaPortasSerial();

/// Device path of a port name, with an explicit port directory (empty: none).
QString CaminhoPortaSerial(const QString &nomePorta, const QString &pastaPortas);

/// Device path of a port name under the configured port directory.
QString CaminhoPortaSerial(const QString &nomePorta);

/// Device path of a Windows printer port name ("LPT1", "COM2", "PRN", any letter case, with or
/// without the trailing colon): "COMn" as CaminhoPortaSerial, "LPTn" the line printer
/// /dev/lp<n-1> or <dir>/LPTn under a port directory, "PRN" the same as "LPT1". Empty for any
/// other name.
QString CaminhoDispositivoImpressora(const QString &nomePorta, const QString &pastaPortas);
QString CaminhoDispositivoImpressora(const QString &nomePorta);

} // namespace velta
