// The Oracle-dialect adapter: any statement text through the walker for each target database.
#include "apoio_fuzz.h"
#include "platform/db/oracle_sql.h"
#include "platform/erro.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho)
{
    const velta::fuzz::Entrada e(dados, tamanho);
    const QString sql = e.utf8(0);
    velta::db::Tokenizar(sql);
    const velta::db::RotinaConhecida conhecida = [](const QString &nome) {
        return nome.compare(QStringLiteral("VELTA.PKG_VELTA.GET_EMPRESA"), Qt::CaseInsensitive) == 0;
    };
    for (const velta::db::Dialeto *d : {&velta::db::DialetoSqlite(), &velta::db::DialetoPostgres()}) {
        try {
            velta::db::Adaptar(sql, *d, conhecida);
        } catch (const velta::Erro &) {
            // a construct the adapter refuses
        }
    }
    return 0;
}
