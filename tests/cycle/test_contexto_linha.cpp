// The context of a selected line as the window and the tests fill it: the line's row, its
// manual-output process, its company's parameters and the terminal's printer port, read from the
// plant as typed values; the all-lines entry; a line the operator may not run; a company without
// parameters and parameters left null.
#include "apoio_ciclo.h"
#include "cycle/contexto_linha.h"
#include "platform/erro.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace velta;
using velta::teste::CicloTeste;

TEST(ContextoLinha, LinhaProcessoEParametrosDaEmpresa)
{
    CicloTeste c;
    // values of their own in every column read, so that a column taken for another shows
    c.Exec(QStringLiteral("update velta_pcp.linha_producao set imprime_etiqueta_erro = 0, id_layout_pre_etq_erro = 7 "
                          "where id_linha_producao = 3"));
    c.Exec(QStringLiteral("update velta_pcp.parametros set hora_inicio_dia = '05:30', producao = 11, reprocessamento = 13, "
                          "reclassificacao = 14, tara_carretilha = 2.25, tara_gancheira = 1.75, informar_layout_reprocesso = 1 "
                          "where codigo_empresa = 1"));
    c.SelecionarLinha(3);

    ASSERT_TRUE(c.estacao.linha);
    const TLinhaSelecionada &l = *c.estacao.linha;
    EXPECT_EQ(l.idLinhaProducao, 3);
    EXPECT_EQ(l.codigoEmpresa, 1.0);
    EXPECT_EQ(l.descricao, QStringLiteral("LINHA 03 - APLIPACK"));
    EXPECT_FALSE(l.TodasAsLinhas());
    EXPECT_EQ(l.fornecedorEsteira, QStringLiteral("Aplipack"));
    EXPECT_EQ(l.imprimeEtiquetaErro, 0);
    EXPECT_EQ(l.idLayoutPreEtqErro, 7.0);

    EXPECT_EQ(c.estacao.idLinhaProcesso, 3.0);
    ASSERT_TRUE(c.estacao.processo);
    EXPECT_EQ(c.estacao.processo->idProcesso, 2.0);
    EXPECT_EQ(c.estacao.processo->agrupar, QStringLiteral("EMBALAGEM"));

    ASSERT_TRUE(c.estacao.parametros);
    const TParametrosEmpresa &p = *c.estacao.parametros;
    EXPECT_EQ(p.codigoEmpresa, 1.0);
    EXPECT_EQ(p.horaInicioDia, QStringLiteral("05:30"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d$")).match(p.horaTransacao).hasMatch()) << p.horaTransacao.toStdString();
    EXPECT_EQ(p.producao.toDouble(), 11.0);
    EXPECT_EQ(p.reprocessamento.toDouble(), 13.0);
    EXPECT_EQ(p.reclassificacao.toDouble(), 14.0);
    EXPECT_EQ(p.taraCarretilha, 2.25);
    EXPECT_EQ(p.taraGancheira, 1.75);
    EXPECT_EQ(p.informarLayoutReprocesso, 1.0);
    EXPECT_EQ(p.imprimeEmpresa, 1.0);  // the company's box-number settings
    EXPECT_EQ(c.estacao.portaImpressora, c.arquivoImpressora());

    ASSERT_TRUE(c.estacao.primeiraLinhaAplipack);
    EXPECT_EQ(c.estacao.primeiraLinhaAplipack->porta, 9201);
    ASSERT_TRUE(c.estacao.primeiraLinhaTorfresma);
    EXPECT_EQ(c.estacao.primeiraLinhaTorfresma->porta, 9202);
}

TEST(ContextoLinha, TodasAsLinhasELinhaForaDoOperador)
{
    CicloTeste c;
    c.SelecionarLinha(0);
    ASSERT_TRUE(c.estacao.linha);
    EXPECT_TRUE(c.estacao.linha->TodasAsLinhas());
    EXPECT_EQ(c.estacao.linha->idLinhaProducao, 0);
    EXPECT_EQ(c.estacao.linha->codigoEmpresa, 1.0);
    EXPECT_EQ(c.estacao.linha->fornecedorEsteira, QString());
    EXPECT_EQ(c.estacao.linha->imprimeEtiquetaErro, 1);
    EXPECT_EQ(c.estacao.linha->idLayoutPreEtqErro, 0.0);
    EXPECT_EQ(c.estacao.parametros->codigoEmpresa, 1.0);

    // the inactive line is not in the operator's list
    try {
        c.SelecionarLinha(6);
        ADD_FAILURE() << "line 6 was opened";
    } catch (const Erro &e) {
        EXPECT_EQ(e.mensagem(), QStringLiteral("A linha 6 não está entre as linhas do operador."));
    }
}

TEST(ContextoLinha, EmpresaSemParametrosEColunasNulas)
{
    CicloTeste c;
    EXPECT_FALSE(LerParametrosEmpresa(3));  // no such company

    c.Exec(QStringLiteral("update velta_pcp.parametros set hora_inicio_dia = NULL, producao = NULL, tara_carretilha = NULL "
                          "where codigo_empresa = 2"));
    const std::optional<TParametrosEmpresa> p = LerParametrosEmpresa(2);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->codigoEmpresa, 2.0);
    EXPECT_TRUE(p->producao.isNull());  // bound as null into the stock row, never as 0
    EXPECT_EQ(p->reprocessamento.toDouble(), 3.0);
    EXPECT_EQ(p->horaInicioDia, QString());
    EXPECT_EQ(p->taraCarretilha, 0.0);
    EXPECT_EQ(p->taraGancheira, 1.5);
    EXPECT_EQ(p->imprimeEmpresa, 0.0);

    // without a row the steps read nulls, as they did from an empty statement
    c.ciclo.parametros.reset();
    EXPECT_TRUE(c.ciclo.ParametrosOuNulos().producao.isNull());
    EXPECT_EQ(c.ciclo.ParametrosOuNulos().taraCarretilha, 0.0);
}
