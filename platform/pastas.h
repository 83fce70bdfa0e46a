// The station's temporary folder on this machine (where the Windows original used its temporary
// folder): serial-port settings (PORT.INI) and the label files of record layouts are written there.
#pragma once

#include <QString>

namespace velta {

/// The station's temporary folder, created (with its parents) when missing, with a trailing
/// separator: the folder VELTA of the system's temporary folder, never that folder itself, which
/// every user of the machine shares; VELTA_TEMP_DIR names another one (tests, commissioning).
QString PastaTemporaria();

} // namespace velta
