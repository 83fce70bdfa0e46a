// Four stations on one PostgreSQL plant, at the same time, through their reading threads and the
// real production rules: two stations on line 1 (company 1, an export product with separation
// lots and samples) and two on line 2 (company 2), each with its own session. Afterwards nothing
// is lost or doubled: box numbers, outcome event rows, stock rows, lot weights, order items.
#include "tests/support/aplicacao_qt_core.h"
#include "apoio_estacoes.h"

#include "platform/db/session.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace velta;
using namespace velta::teste;

namespace {

/// The reading threads queue their status steps to the main thread's application; it lives until
/// the program ends (destroying it among the static objects at exit would crash).
const auto *const kAplicacao = ::testing::AddGlobalTestEnvironment(new AmbienteQtCore);

// 1,000 boxes per station, as many as the benchmark records.
constexpr int kCaixasPorEstacao = 1000;
constexpr int kCaixasPorItem = 12;

QString NomeBanco(const PlantaTemporaria &planta)
{
    return planta.conninfo().section(QStringLiteral("dbname="), 1).section(QLatin1Char(' '), 0, 0).remove(QLatin1Char('\''));
}

} // namespace

TEST(QuatroEstacoes, GravamAoMesmoTempoSemPerderNemDuplicar)
{
    PlantaTemporaria planta;
    RotearDataBasePorThread(planta.sessao());
    QTemporaryDir etiquetas;
    std::vector<PlanoEstacao> planos = PlanoQuatroEstacoes(kCaixasPorEstacao);
    PrepararPlanta(planta, planos, kCaixasPorItem, etiquetas.path());

    // every change of an item to completed is written down, to see an item completed twice
    PostgresTemporario::Instancia()->executar(
        QStringLiteral(
            "create table velta_pcp.teste_conclusao (id_item_tabela_pcp numeric, situacao_anterior text);\n"
            "create function velta_pcp.teste_conclusao() returns trigger language plpgsql as $$\n"
            "begin insert into velta_pcp.teste_conclusao values (new.id_item_tabela_pcp, old.situacao); return new; end $$;\n"
            "create trigger teste_conclusao after update on velta_pcp.item_tabela_pcp for each row\n"
            "  when (new.situacao = 'C') execute function velta_pcp.teste_conclusao();"),
        NomeBanco(planta));
    db::Session &s = *planta.sessao();
    const double estoqueAntes = Numero(s, QStringLiteral("select count(*) from velta_pcp.lote_entrada"));

    std::vector<std::unique_ptr<EstacaoConcorrente>> estacoes;
    for (const PlanoEstacao &p : planos)
        estacoes.push_back(std::make_unique<EstacaoConcorrente>(planta, p));
    for (auto &e : estacoes)
        e->iniciar();
    for (auto &e : estacoes) {
        EXPECT_TRUE(e->aguardarEParar(std::chrono::minutes(5))) << e->plano().nome.toStdString();
        EXPECT_EQ(e->erros().join(QLatin1Char('\n')).toStdString(), "") << e->plano().nome.toStdString();
    }

    // every station printed to its own printer file (each label replaces the previous one there)
    for (const PlanoEstacao &p : planos) {
        QFile f(QDir(etiquetas.path()).filePath(p.nome + QStringLiteral(".zpl")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << p.nome.toStdString();
        const QByteArray etiqueta = f.readAll();
        // line 1 prints a ZPL layout, line 2 a record layout (its records sent as one line)
        EXPECT_TRUE(etiqueta.startsWith(p.linha == 1 ? QByteArray("^XA") : QByteArray("PRODUTO 000001003 ")))
            << p.nome.toStdString() << ": " << etiqueta.left(200).toStdString();
    }

    const double caixas = 4.0 * kCaixasPorEstacao;
    const QString nossas = QStringLiteral("id_pre_etiqueta between 1100000 and 1499999");

    // one outcome event row per captured box, and only the outcomes these boxes can have
    EXPECT_EQ(Numero(s, QStringLiteral("select count(*) from velta_pcp.producao_automatica where ") + nossas), caixas);
    EXPECT_EQ(Numero(s, QStringLiteral("select count(distinct id_pre_etiqueta) from velta_pcp.producao_automatica where ") + nossas),
              caixas);
    const QStringList desfechos = QString::fromStdString(Linhas(s, QStringLiteral(
        "select substr(mensagem_erro, 1, 60), id_linha_producao, count(*), min(id_tabela_pcp), max(id_tabela_pcp) from velta_pcp.producao_automatica where ") + nossas
        + QStringLiteral(" group by substr(mensagem_erro, 1, 60), id_linha_producao order by 1, 2"))).split(QLatin1Char('\n'));
    for (const QString &d : desfechos) {
        EXPECT_TRUE(d.startsWith(QLatin1String("Gerado Lote Entrada|")) || d.startsWith(QLatin1String("ERROR_0020:")))
            << d.toStdString();
    }

    // every recorded box: its stock row with a number of its own, and its event row
    const double gravadas = Numero(s, QStringLiteral("select count(*) from velta_pcp.producao_automatica where ") + nossas
                                          + QStringLiteral(" and mensagem_erro = 'Gerado Lote Entrada'"));
    EXPECT_GE(gravadas, 2.0 * kCaixasPorEstacao);  // line 2 takes no samples: all its boxes are stock
    EXPECT_EQ(Numero(s, QStringLiteral("select count(*) from velta_pcp.lote_entrada")), estoqueAntes + gravadas);
    EXPECT_EQ(Numero(s, QStringLiteral("select count(distinct numero_caixa) from velta_pcp.lote_entrada "
                                       "where id_lote_entrada > 1 and numero_caixa is not null")),
              gravadas);
    EXPECT_EQ(Numero(s, QStringLiteral("select count(*) from velta_pcp.lote_entrada l where not exists "
                                       "(select 1 from velta_pcp.producao_automatica p where p.id_lote_entrada = l.id_lote_entrada)")),
              0);
    EXPECT_EQ(Numero(s, QStringLiteral("select count(*) from velta_pcp.producao_automatica p where ") + nossas
                            + QStringLiteral(" and p.mensagem_erro = 'Gerado Lote Entrada' and not exists "
                                             "(select 1 from velta_pcp.lote_entrada l where l.id_lote_entrada = p.id_lote_entrada)")),
              0);

    // each separation lot weighs what its boxes weigh
    EXPECT_GT(Numero(s, QStringLiteral("select count(*) from velta_pcp.lote_separacao where id_lote_separacao > 1")), 0);
    EXPECT_EQ(Linhas(s, QStringLiteral(
                  "select s.id_lote_separacao, s.peso_produzido, "
                  "(select sum(p.peso_liquido) from velta_pcp.pre_etiqueta p where p.id_lote_separacao = s.id_lote_separacao) "
                  "from velta_pcp.lote_separacao s where s.id_lote_separacao > 1 and abs(s.peso_produzido - nvl("
                  "(select sum(p.peso_liquido) from velta_pcp.pre_etiqueta p where p.id_lote_separacao = s.id_lote_separacao), 0)) > 0.0001 "
                  "order by 1")),
              "")
        << "lot | weight of the lot | weight of its boxes";

    // every order item of the run: never more boxes than asked, completed once it has them, and
    // completed exactly once
    EXPECT_EQ(Linhas(s, QStringLiteral(
                  "select i.id_item_tabela_pcp, i.situacao, i.quantidade_produzir, "
                  "(select count(*) from velta_pcp.lote_entrada l where l.id_item_tabela_pcp = i.id_item_tabela_pcp and l.producao = 1) caixas, "
                  "(select count(*) from velta_pcp.teste_conclusao c where c.id_item_tabela_pcp = i.id_item_tabela_pcp) conclusoes "
                  "from velta_pcp.item_tabela_pcp i where i.id_item_tabela_pcp > 8000 and not ("
                  "  ((select count(*) from velta_pcp.lote_entrada l where l.id_item_tabela_pcp = i.id_item_tabela_pcp and l.producao = 1) "
                  "     = i.quantidade_produzir and i.situacao = 'C' "
                  "   and (select count(*) from velta_pcp.teste_conclusao c where c.id_item_tabela_pcp = i.id_item_tabela_pcp) = 1) "
                  "  or ((select count(*) from velta_pcp.lote_entrada l where l.id_item_tabela_pcp = i.id_item_tabela_pcp and l.producao = 1) "
                  "     < i.quantidade_produzir and i.situacao = 'A' "
                  "   and (select count(*) from velta_pcp.teste_conclusao c where c.id_item_tabela_pcp = i.id_item_tabela_pcp) = 0)) "
                  "order by 1")),
              "")
        << "item | situation | asked | boxes | completions";
    EXPECT_GE(Numero(s, QStringLiteral("select count(*) from velta_pcp.item_tabela_pcp where id_item_tabela_pcp > 8000 and situacao = 'C'")),
              2.0 * kCaixasPorEstacao / kCaixasPorItem);
}
