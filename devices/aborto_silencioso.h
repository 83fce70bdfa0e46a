// The end of a station's start after a warning was shown: nothing else is shown.
#pragma once

#include "shared/excecoes.h"

namespace velta {

/// Ends the start of the station after a warning was emitted; nothing else is shown.
class AbortoSilencioso : public EAbort {};

} // namespace velta
