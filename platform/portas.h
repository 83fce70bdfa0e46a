// Serial port names of the station ("COM1" ... as stored in the terminal parameters) turned into
// device paths of this machine. An absolute path is used as it stands; "COMn" is /dev/ttyS<n-1>,
// or <dir>/COMn when a port directory is configured (VELTA_PORT_DIR), which is how tests and
// commissioning point the station at pseudo-terminal links.
#pragma once

#include <QString>

namespace velta {

/// The configured port directory: VELTA_PORT_DIR, empty when unset.
QString PastaPortasSerial();

/// Device path of a port name, with an explicit port directory (empty: none).
QString CaminhoPortaSerial(const QString &nomePorta, const QString &pastaPortas);

/// Device path of a port name under the configured port directory.
QString CaminhoPortaSerial(const QString &nomePorta);

} // namespace velta
