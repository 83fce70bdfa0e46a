// Four stations on one PostgreSQL plant open separation lots of four products on the same
// production date at the same moment: every box opens a lot of its own (the destination's lot
// takes one box), so the stations keep reading the date's highest lot position together. Each lot
// must still get a position of its own, the positions of the date run from 1 without a gap, and
// no box is lost.
#include "tests/support/aplicacao_qt_core.h"
#include "apoio_estacoes.h"

#include "platform/db/session.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

using namespace velta;
using namespace velta::teste;

namespace {

/// The reading threads queue their status steps to the main thread's application; it lives until
/// the program ends.
const auto *const kAplicacao = ::testing::AddGlobalTestEnvironment(new AmbienteQtCore);

constexpr int kCaixasPorEstacao = 60;

} // namespace

TEST(LotesQuatroEstacoes, PosicoesDoDiaUnicasESemLacunaComLotesAbertosAoMesmoTempo)
{
    PlantaTemporaria planta;
    RotearDataBasePorThread(planta.sessao());

    // three more export products like the demo's 1005 (codes 1006 to 1008); the export
    // destination's lot holds one 20 kg box and takes no samples, so every box opens a lot
    planta.executarNativo(QStringLiteral(
        "create temporary table novo_produto as select * from velta_ven.produto where sequencial_produto = 105;\n"
        "create temporary table novo_produto_pcp as select * from velta_ven.produto_pcp where sequencial_produto = 105;\n"
        "do $$ begin for k in 1..3 loop\n"
        "  update novo_produto set sequencial_produto = 105 + k, codigo_produto = 1005 + k;\n"
        "  update novo_produto_pcp set sequencial_produto = 105 + k;\n"
        "  insert into velta_ven.produto select * from novo_produto;\n"
        "  insert into velta_ven.produto_pcp select * from novo_produto_pcp;\n"
        "end loop; end $$;\n"
        "update velta_pec.destino_abate set qtde_maxima_kg_lote = 20, utiliza_coleta_lote = 0,\n"
        "       coleta_primeira_caixa_lote = 0, coleta_ultima_caixa_lote = 0, coleta_aleatoria_caixa_lote = 0,\n"
        "       qtde_caixa_coleta_lote = 0 where id_destino_abate = 2;"));

    QTemporaryDir etiquetas;
    std::vector<PlanoEstacao> planos = PlanoQuatroEstacoes(kCaixasPorEstacao);
    for (size_t i = 0; i < planos.size(); ++i) {
        planos[i].linha = 1;
        planos[i].codigoProduto = 1005 + static_cast<qint64>(i);
        planos[i].pecas = 10;
        planos[i].gramas = 20000;
    }
    PrepararPlanta(planta, planos, 12, etiquetas.path());
    db::Session &s = *planta.sessao();
    const double lotesAntes = Numero(s, QStringLiteral("select count(*) from velta_pcp.lote_separacao"));

    std::vector<std::unique_ptr<EstacaoConcorrente>> estacoes;
    for (const PlanoEstacao &p : planos)
        estacoes.push_back(std::make_unique<EstacaoConcorrente>(planta, p));
    for (auto &e : estacoes)
        e->iniciar();
    for (auto &e : estacoes) {
        EXPECT_TRUE(e->aguardarEParar(std::chrono::minutes(5))) << e->plano().nome.toStdString();
        EXPECT_EQ(e->erros().join(QLatin1Char('\n')).toStdString(), "") << e->plano().nome.toStdString();
    }

    const double caixas = 4.0 * kCaixasPorEstacao;
    const QString nossas = QStringLiteral("id_pre_etiqueta between 1100000 and 1499999");

    // every box recorded once, each in a lot of its own product
    EXPECT_EQ(Linhas(s, QStringLiteral("select mensagem_erro, count(*) from velta_pcp.producao_automatica where ")
                            + nossas + QStringLiteral(" group by mensagem_erro")),
              "Gerado Lote Entrada|" + std::to_string(static_cast<int>(caixas)));
    EXPECT_EQ(Numero(s, QStringLiteral("select count(*) from velta_pcp.lote_separacao")), lotesAntes + caixas);
    EXPECT_EQ(Linhas(s, QStringLiteral(
                  "select pe.id_pre_etiqueta, pe.sequencial_produto, ls.sequencial_produto from velta_pcp.pre_etiqueta pe\n"
                  "  left join velta_pcp.lote_separacao ls on ls.id_lote_separacao = pe.id_lote_separacao\n"
                  " where pe.") + nossas + QStringLiteral(
                  " and (ls.id_lote_separacao is null or ls.sequencial_produto <> pe.sequencial_produto\n"
                  "      or abs(ls.peso_produzido - pe.peso_liquido) > 0.0001"
                  "      or (select count(*) from velta_pcp.pre_etiqueta p2 where p2.id_lote_separacao = ls.id_lote_separacao) <> 1)\n"
                  " order by 1")),
              "")
        << "pre-label | its product | its lot's product";
    EXPECT_EQ(Numero(s, QStringLiteral("select count(distinct sequencial_produto) from velta_pcp.lote_separacao "
                                       "where id_lote_separacao > 1")),
              4);

    // the positions of each date: once each, from 1 without a gap
    EXPECT_EQ(Linhas(s, QStringLiteral(
                  "select trunc(data_lote), sequencia_lote, count(*) from velta_pcp.lote_separacao\n"
                  " group by trunc(data_lote), sequencia_lote having count(*) > 1 order by 1, 2")),
              "")
        << "date | position | lots";
    EXPECT_EQ(Linhas(s, QStringLiteral(
                  "select trunc(data_lote), min(sequencia_lote), max(sequencia_lote), count(*) from velta_pcp.lote_separacao\n"
                  " group by trunc(data_lote) having min(sequencia_lote) <> 1 or max(sequencia_lote) <> count(*) order by 1")),
              "")
        << "date | lowest position | highest position | lots";
}
