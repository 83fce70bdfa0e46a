// Label templates: a ZPL template with "<<NAME>>" and "<<UNICODE NAME>>" markers filled from a row
// of any texts (hexadecimal UTF-16LE among them), the bind names of a layout statement, and the
// hexadecimal text of the shared routines.
#include "apoio_fuzz.h"
#include "shared/rotinas_banco.h"
#include "labels/etiqueta_zpl.h"
#include "platform/erro.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho)
{
    const velta::fuzz::Entrada e(dados, tamanho);
    std::vector<velta::db::Coluna> colunas;
    std::vector<velta::Variante> linha;
    for (size_t i = 1; i < 5; ++i) {
        colunas.push_back({e.texto(2 * i), velta::db::TipoCampo::Texto});
        linha.push_back(velta::Variante::Texto(e.texto(2 * i + 1)));
    }
    try {
        velta::PreencherModeloZPL(e.utf8(0), colunas, linha);
    } catch (const velta::Erro &) {
    }
    velta::ParametrosDoSql(e.utf8(0));
    velta::HexParaTextoUnicode(e.bytes(1));
    return 0;
}
