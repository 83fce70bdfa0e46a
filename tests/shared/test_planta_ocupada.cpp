// The embedded plant locked by another station beyond the wait: the statement fails with the
// error of a database that cannot be reached just now, has no effect, and the session stays usable.
#include "tests/support/planta_temporaria.h"

#include "platform/erro.h"

#include <gtest/gtest.h>

using namespace velta;
using namespace velta::teste;

TEST(PlantaOcupada, EsperaAlemDoLimiteEhConexaoIndisponivelSemEfeito)
{
    PlantaTemporaria planta(PlantaTemporaria::Conteudo::Esquema);
    auto dona = planta.outraSessao();
    auto apressada = std::make_shared<db::Session>(
        db::CriarBackendSqlite(planta.pasta(), QStringLiteral("OPERADOR"), erpdb::Rotinas(), 200));
    const QString inserir = QStringLiteral("insert into velta.config_velta (utiliza_rendimento) values (%1)");

    dona->iniciarTransacao();
    dona->executar(inserir.arg(1));
    // a single statement, a block and a transaction: all refused as "not reachable just now"
    EXPECT_THROW(apressada->executar(inserir.arg(2)), ErroConexaoBanco);
    EXPECT_THROW(apressada->executar(QStringLiteral("BEGIN DELETE velta.config_velta; END;")), ErroConexaoBanco);
    EXPECT_THROW(apressada->iniciarTransacao(), ErroConexaoBanco);
    // a sequence's next value writes too (inside the select that asks for it)
    EXPECT_THROW(apressada->executar(QStringLiteral("select velta_pcp.sq_producao_automatica.nextval n from dual")),
                 ErroConexaoBanco);
    EXPECT_TRUE(apressada->disponivel());  // the connection itself is fine
    dona->confirmarTransacao();

    // the lock is gone: the same session writes, and nothing of the refused statements landed
    apressada->executar(inserir.arg(3));
    const auto r = apressada->executar(QStringLiteral("select utiliza_rendimento from velta.config_velta order by 1"));
    ASSERT_EQ(r.linhas.size(), 2u);
    EXPECT_EQ(r.linhas[0][0].toDouble(), 1);
    EXPECT_EQ(r.linhas[1][0].toDouble(), 3);
}
