// A station's /metrics reply as velta-monitor reads it: the exposition text into samples, and the
// samples into the lamps of each line's links.
#include "apoio_fuzz.h"
#include "apps/velta-monitor/coletor_estacoes.h"
#include "metrics/registro_metricas.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho)
{
    const velta::fuzz::Entrada e(dados, tamanho);
    const auto amostras = velta::metricas::LerExposicao(e.bytes(0));
    velta::monitor::EnlacesDasAmostras(amostras);
    return 0;
}
