// TO_CHAR and TO_DATE: any number or date-time under any format model, any text read by any model.
#include "apoio_fuzz.h"
#include "platform/db/oracle_format_data.h"
#include "platform/db/oracle_format_numero.h"
#include "platform/erro.h"

#include <algorithm>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho)
{
    const velta::fuzz::Entrada e(dados, tamanho);
    double valor = 0;
    const QByteArray v = e.bytes(0);
    std::memcpy(&valor, v.constData(), std::min<size_t>(sizeof valor, static_cast<size_t>(v.size())));
    const QString modelo = e.texto(1);
    try {
        const velta::db::oracle::NlsNumerico nls = velta::db::oracle::LerNlsNumerico(e.texto(2), velta::db::oracle::NlsNumerico{});
        velta::db::oracle::ToCharNumero(valor, modelo, nls);
        velta::db::oracle::ToCharNumeroSemModelo(valor, nls);
    } catch (const velta::Erro &) {
    }
    try {
        velta::db::oracle::ToCharData(valor, modelo);
    } catch (const velta::Erro &) {
    }
    try {
        velta::db::oracle::ToDate(e.texto(3), modelo, QDate(2026, 12, 15));
    } catch (const velta::Erro &) {
    }
    return 0;
}
