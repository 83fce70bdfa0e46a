// Separation lots and sample boxes of the demo plant's export destination (destination 2: lots of
// 200 kg, pause about one hour, first, last and 2 random samples per lot), order 2006 on line 1.
// The demo's lot 1 of today holds a pending sample box (100001) and a recorded box (100002).
#include "apoio_ciclo.h"
#include "core/catalogo_erros.h"

#include <gtest/gtest.h>

using namespace velta;
using velta::teste::CicloTeste;
using velta::teste::RegistroCaptura;

namespace {

/// Box of the export order: 10 pieces, tare 0.7, net 20 kg.
QString CaixaExportacao(qint64 serial, const char *gramas = "20700")
{
    return RegistroCaptura(1005, serial, 10, QString::fromLatin1(gramas));
}

QString Texto(CicloTeste &c, const QString &sql)
{
    return c.Valor(sql).toString();
}

} // namespace

TEST(Lotes, DestinoSemSeparacaoNaoTocaLotes)
{
    CicloTeste c;
    c.Exec(QStringLiteral("update velta_pec.destino_abate set utiliza_separacao_lote = 0 where id_destino_abate = 2"));
    c.NovoCiclo(CaixaExportacao(100021));
    ProcessarCaixa(c.caixa);
    EXPECT_EQ(c.dados.vERRO, QString());
    EXPECT_TRUE(c.Valor(QStringLiteral("select id_lote_separacao from velta_pcp.pre_etiqueta where id_pre_etiqueta = 100021")).isNull());
    EXPECT_EQ(Texto(c, QStringLiteral("select peso_produzido from velta_pcp.lote_separacao where id_lote_separacao = 1")), QStringLiteral("40,3"));
}

TEST(Lotes, CaixaContinuaOLoteAtual)
{
    CicloTeste c;
    c.NovoCiclo(CaixaExportacao(100021));
    ProcessarCaixa(c.caixa);
    // third box of lot 1: not first, not last, no random list of this thread: recorded
    EXPECT_EQ(c.dados.vERRO, QString());
    EXPECT_EQ(Texto(c, QStringLiteral("select id_lote_separacao || '/' || sequencia_etiqueta || '/' || amostra || '/' || ultima_etiqueta_lote "
                                      "from velta_pcp.pre_etiqueta where id_pre_etiqueta = 100021")),
              QStringLiteral("1/3/N/0"));
    EXPECT_NEAR(c.Valor(QStringLiteral("select peso_produzido from velta_pcp.lote_separacao where id_lote_separacao = 1")).toDouble(), 60.3, 1e-9);
    EXPECT_EQ(Texto(c, QStringLiteral("select situacao from velta_pcp.lote_separacao where id_lote_separacao = 1")), QStringLiteral("A"));
}

TEST(Lotes, PrimeiraCaixaDoLoteEAmostra)
{
    CicloTeste c;
    // no lot of the product today yet
    c.Exec(QStringLiteral("update velta_pcp.pre_etiqueta set id_lote_separacao = null"));
    c.Exec(QStringLiteral("delete from velta_pcp.lote_separacao"));
    c.Exec(QStringLiteral("insert into velta_pcp.lote_separacao (id_lote_separacao, codigo_empresa, data_lote, sequencial_produto, "
                          "sequencia_lote, peso_limite_lote, peso_produzido, total_amostras, situacao) "
                          "values (40, 1, trunc(sysdate), 101, 6, 100, 0, 0, 'A')"));
    c.NovoCiclo(CaixaExportacao(100021));
    ProcessarCaixa(c.caixa);
    EXPECT_EQ(c.dados.vERRO, MensagemErro(20));
    const double lote = c.Valor(QStringLiteral("select id_lote_separacao from velta_pcp.pre_etiqueta where id_pre_etiqueta = 100021")).toDouble();
    EXPECT_GT(lote, 1);
    // the lot position follows the highest of the date, over all products
    EXPECT_EQ(Texto(c, QStringLiteral("select sequencia_lote || '/' || peso_limite_lote || '/' || peso_produzido || '/' || total_amostras || '/' || situacao "
                                      "from velta_pcp.lote_separacao where id_lote_separacao = %1").arg(lote)),
              QStringLiteral("7/200/20/4/A"));
    EXPECT_EQ(Texto(c, QStringLiteral("select sequencia_etiqueta || amostra || amostra_automatica || user_separacao_amostra "
                                      "from velta_pcp.pre_etiqueta where id_pre_etiqueta = 100021")),
              QStringLiteral("1S1OPERADOR"));
    EXPECT_EQ(c.Valor(QStringLiteral("select count(*) from velta_pcp.lote_entrada where sequencial_produto = 105")).toDouble(), 1);
    // the lot of this thread has its random list: 2 positions after the first-box sample
    ASSERT_EQ(c.ciclo.lotes.amostrasAleatorias.size(), 2u);
    EXPECT_GE(c.ciclo.lotes.amostrasAleatorias[0], 2);

    // until collected, the pre-label is refused
    c.NovoCiclo(CaixaExportacao(100021));
    ProcessarCaixa(c.caixa);
    EXPECT_EQ(c.dados.vERRO, MensagemErro(18));
}

TEST(Lotes, NovoLote)
{
    struct Caso {
        const char *nome;
        const char *preparo;
        bool novo;
    } casos[] = {
        {"lote cheio exatamente no limite", "update velta_pcp.lote_separacao set peso_limite_lote = 60.3 where id_lote_separacao = 1", true},
        {"lote com espaco", "update velta_pcp.lote_separacao set peso_limite_lote = 60.31 where id_lote_separacao = 1", false},
        {"pausa de 40 minutos com limite de 30",
         "update velta_pec.destino_abate set tempo_parada_lote = 0.0208 where id_destino_abate = 2;"
         "update velta_pcp.pre_etiqueta set data_criacao = sysdate - 40.0 / 1440 where id_pre_etiqueta in (100001, 100002)",
         true},
        {"pausa de 20 minutos com limite de 30",
         "update velta_pec.destino_abate set tempo_parada_lote = 0.0208 where id_destino_abate = 2;"
         "update velta_pcp.pre_etiqueta set data_criacao = sysdate - 20.0 / 1440 where id_pre_etiqueta in (100001, 100002)",
         false},
    };
    for (const auto &caso : casos) {
        CicloTeste c;
        // the pause cases must stay on today's date
        if (AgoraLocal() - SomenteData(AgoraLocal()) < 41.0 / 1440)
            GTEST_SKIP() << "too close to midnight for the pause cases";
        for (const QString &s : QString::fromLatin1(caso.preparo).split(QLatin1Char(';')))
            c.Exec(s);
        c.NovoCiclo(CaixaExportacao(100021));
        ProcessarCaixa(c.caixa);
        const double lote = c.Valor(QStringLiteral("select id_lote_separacao from velta_pcp.pre_etiqueta where id_pre_etiqueta = 100021")).toDouble();
        if (caso.novo) {
            EXPECT_EQ(c.dados.vERRO, MensagemErro(20)) << caso.nome;  // first box of the new lot
            EXPECT_EQ(lote, 2) << caso.nome;
            EXPECT_EQ(Texto(c, QStringLiteral("select situacao from velta_pcp.lote_separacao where id_lote_separacao = 1")), QStringLiteral("F"))
                << caso.nome;
            EXPECT_EQ(Texto(c, QStringLiteral("select sequencia_lote from velta_pcp.lote_separacao where id_lote_separacao = 2")), QStringLiteral("2"))
                << caso.nome;
        } else {
            EXPECT_EQ(lote, 1) << caso.nome;
            EXPECT_EQ(Texto(c, QStringLiteral("select sequencia_etiqueta from velta_pcp.pre_etiqueta where id_pre_etiqueta = 100021")),
                      QStringLiteral("3"))
                << caso.nome;
            EXPECT_TRUE(c.Valor(QStringLiteral("select id_lote_separacao from velta_pcp.lote_separacao where id_lote_separacao = 2")).isNull())
                << caso.nome;
        }
    }
}

TEST(Lotes, ColetaSemSorteioRecusaAsDemaisCaixas)
{
    CicloTeste c;
    c.Exec(QStringLiteral("update velta_pec.destino_abate set coleta_aleatoria_caixa_lote = 0 where id_destino_abate = 2"));
    c.NovoCiclo(CaixaExportacao(100021));
    ProcessarCaixa(c.caixa);
    EXPECT_EQ(c.dados.vERRO, MensagemErro(18));
    // the pre-label joined the lot all the same, and was not recorded
    EXPECT_EQ(Texto(c, QStringLiteral("select id_lote_separacao || '/' || amostra from velta_pcp.pre_etiqueta where id_pre_etiqueta = 100021")),
              QStringLiteral("1/N"));
    EXPECT_EQ(c.Valor(QStringLiteral("select count(*) from velta_pcp.lote_entrada where sequencial_produto = 105")).toDouble(), 1);
}

TEST(Lotes, UltimaCaixaDoLoteEAmostra)
{
    CicloTeste c;
    // 40.3 in the lot, a 20 kg box and an average box of 20.15 do not fit in 80
    c.Exec(QStringLiteral("update velta_pcp.lote_separacao set peso_limite_lote = 80 where id_lote_separacao = 1"));
    c.NovoCiclo(CaixaExportacao(100021));
    ProcessarCaixa(c.caixa);
    EXPECT_EQ(c.dados.vERRO, MensagemErro(20));
    EXPECT_TRUE(c.ciclo.lotes.fechamentoLote);
    EXPECT_EQ(Texto(c, QStringLiteral("select situacao from velta_pcp.lote_separacao where id_lote_separacao = 1")), QStringLiteral("F"));
}

TEST(Lotes, ControlePorOrdem)
{
    struct Caso {
        const char *nome;
        const char *preparo;
        QString erro;
    } casos[] = {
        // order 2006 has 40.3 kg in lots; the destination allows 45.3: 5 kg left for a 20 kg box
        {"ordem sem peso restante", "update velta_pec.destino_abate set qtde_maxima_kg_lote = 45.3 where id_destino_abate = 2",
         MensagemErro(21)},
        {"lote acima da quantidade da ordem",
         "update velta_pcp.item_tabela_pcp set quantidade_produzir = 2 where id_item_tabela_pcp = 3008",  // 2 x 20 kg
         MensagemErro(21)},
        // order 2007 of the same destination was weighed before and lacks 15.5 kg, more than the
        // 10 kg average box of the lot
        {"outra ordem do destino por concluir",
         "update velta_pcp.pre_etiqueta set peso_liquido = 10 where id_pre_etiqueta in (100001, 100002);"
         "update velta_pec.destino_abate set qtde_maxima_kg_lote = 100 where id_destino_abate = 2;"
         "insert into velta_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, id_linha_producao, descricao, situacao, "
         "data_programacao, prioridade_producao, operacao, origem, id_ordem_venda) "
         "values (2007, 1, 1, 'EXPORTACAO 2', 'A', trunc(sysdate), 3, 'P', 'P', 7001);"
         "insert into velta_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, situacao, "
         "tipo_unidade_medida, quantidade_produzir, id_processo, id_ordem_venda) values (3009, 2007, 105, 'A', 'U', 50, 2, 7001);"
         "insert into velta_pcp.lote_separacao (id_lote_separacao, codigo_empresa, data_lote, sequencial_produto, "
         "sequencia_lote, peso_limite_lote, peso_produzido, total_amostras, situacao) "
         "values (5, 1, trunc(sysdate) - 1, 105, 1, 200, 84.5, 4, 'A');"
         "insert into velta_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, sequencial_produto, id_tabela_pcp, "
         "peso_liquido, data_criacao, id_lote_separacao, sequencia_etiqueta, amostra) "
         "values (100040, 1, 105, 2007, 84.5, sysdate - 1, 5, 1, 'N')",
         QStringLiteral("ERROR_0022: Operação não permitida! A O.P ( 2007 ), falta pesar 15,50 Kg, é necessário concluir a mesma!")},
    };
    for (const auto &caso : casos) {
        CicloTeste c;
        c.Exec(QStringLiteral("update velta_pec.destino_abate set controle_lote_por_op = 1 where id_destino_abate = 2"));
        for (const QString &s : QString::fromLatin1(caso.preparo).split(QLatin1Char(';')))
            c.Exec(s);
        const QString loteAntes = Texto(c, QStringLiteral("select peso_produzido from velta_pcp.lote_separacao where id_lote_separacao = 1"));
        c.NovoCiclo(CaixaExportacao(100021));
        ProcessarCaixa(c.caixa);
        EXPECT_EQ(c.dados.vERRO, caso.erro) << caso.nome;
        // nothing written
        EXPECT_TRUE(c.Valor(QStringLiteral("select id_lote_separacao from velta_pcp.pre_etiqueta where id_pre_etiqueta = 100021")).isNull())
            << caso.nome;
        EXPECT_EQ(Texto(c, QStringLiteral("select peso_produzido from velta_pcp.lote_separacao where id_lote_separacao = 1")), loteAntes)
            << caso.nome;
    }
}
