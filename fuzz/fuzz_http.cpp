// The request head of the small HTTP server (velta-host --metrics, velta-monitor) as any bytes:
// read whole, and read again as it would arrive in pieces (the end looked for from where the last
// look stopped); both readings must agree and a head taken must lie within the limit.
#include "apoio_fuzz.h"
#include "metrics/servidor_http.h"

#include <cstdlib>

using velta::metricas::LerCabecalhoHttp;
using velta::metricas::TCabecalhoHttp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho)
{
    const velta::fuzz::Entrada e(dados, tamanho);
    const QByteArray bytes = e.bytes(0);
    const TCabecalhoHttp inteiro = LerCabecalhoHttp(bytes);
    if (inteiro.estado == TCabecalhoHttp::Pronto
        && (inteiro.tamanho > velta::metricas::kMaxCabecalhoHttp + 4 || inteiro.tamanho > bytes.size()
            || bytes.mid(inteiro.tamanho - 4, 4) != "\r\n\r\n"))
        std::abort();
    if (inteiro.estado == TCabecalhoHttp::Invalido && inteiro.status != 400 && inteiro.status != 413
        && inteiro.status != 431)
        std::abort();

    // in pieces of 1..16 bytes
    const qsizetype passo = 1 + e.numero(1, 16);
    qsizetype examinados = 0;
    TCabecalhoHttp aos_poucos;
    for (qsizetype fim = std::min(passo, bytes.size());; fim = std::min(fim + passo, bytes.size())) {
        aos_poucos = LerCabecalhoHttp(QByteArrayView(bytes).first(fim), examinados);
        if (aos_poucos.estado != TCabecalhoHttp::Incompleto || fim == bytes.size())
            break;
        examinados = fim;
    }
    if (aos_poucos.estado != inteiro.estado || aos_poucos.status != inteiro.status
        || aos_poucos.tamanho != inteiro.tamanho || aos_poucos.pedido.caminho != inteiro.pedido.caminho)
        std::abort();
    return 0;
}
