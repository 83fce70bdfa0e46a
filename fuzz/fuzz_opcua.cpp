// The OPC UA decoder: every message the station reads from a PLC's server, from any bytes.
#include "opcua/mensagens.h"

#include <exception>

namespace {

template <typename F>
void Decodificar(F &&f)
{
    try {
        f();
    } catch (const std::exception &) {
        // a malformed message is refused with an error; only a crash or undefined behaviour is a fault
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho)
{
    using namespace velta::opcua;
    if (tamanho >= 8)
        Decodificar([&] { LerCabecalhoTcp(dados); });
    const TBytes corpo(dados, dados + tamanho);
    Decodificar([&] { LerAcknowledge(corpo); });
    Decodificar([&] { LerChunkOpen(corpo); });
    Decodificar([&] { LerChunkMensagem(corpo); });
    Decodificar([&] { LerRespostaOpen(corpo); });
    Decodificar([&] { LerRespostaCreateSession(corpo); });
    Decodificar([&] { LerRespostaActivateSession(corpo); });
    // a Read of as many items as the first byte says (the station reads a handful)
    Decodificar([&] { LerRespostaRead(corpo, tamanho > 0 ? dados[0] % 16 : 0); });
    Decodificar([&] { LerRespostaWrite(corpo); });
    Decodificar([&] { LerRespostaCloseSession(corpo); });
    return 0;
}
