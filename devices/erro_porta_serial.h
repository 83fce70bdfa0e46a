// The error of a serial port that failed to open or to be used.
#pragma once

#include "platform/erro.h"

namespace velta {

/// A serial port failed to open or to be used.
class ErroPortaSerial : public Erro {
public:
    using Erro::Erro;
};

} // namespace velta
