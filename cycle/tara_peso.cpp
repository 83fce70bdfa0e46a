// Tare and weight rules of a box: the reported gross weight becomes the net weight that is stocked
// and printed, checked against the item's or product's limits or replaced by the standard weight,
// and the pieces are checked against the item's limits and the raw material still available.
#include "core/catalogo_erros.h"
#include "cycle/regras_caixa.h"
#include "cycle/regras_puras.h"
#include "cycle/sql_ciclo.h"
#include "platform/formato.h"

namespace velta {

/// Q_Tara: packaging of the product and the order item's tares; :p_qtd_pc takes the pieces.
const QString kSqlTara = QStringLiteral(
    "select nvl(e.utiliza_embalagem_plastica, 0) utiliza_embalagem_plastica,\n"
    "       nvl(e.peso_embalagem_plastica, 0) peso_embalagem_plastica,\n"
    "       nvl(case when nvl(i.tara_ordem_producao, 0) <> 0 then i.tara_ordem_producao else e.peso end, 0) peso_embalagem,\n"
    "       nvl(i.tara_embalagem, 0) + nvl(i.tara_ordem_producao, 0) tara_embalagem_prg,\n"
    "       nvl(case when i.tara_embalagem is not null then i.tara_embalagem\n"
    "                else velta_ven.peso_bruto_produto(p.sequencial_produto, 0, :p_qtd_pc, 1, i.tara_ordem_producao)\n"
    "                     - nvl(case when nvl(i.tara_ordem_producao, 0) <> 0 then i.tara_ordem_producao else e.peso end, 0)\n"
    "           end, 0) tara_embalagem,\n"
    "       nvl(velta_ven.peso_bruto_produto(p.sequencial_produto, 0, :p_qtd_pc, 1, 0), 0) tara_total,\n"
    "       e.quantidade_embalagem, e.embalagem_individual, e.embalagem_coletiva\n"
    "  from velta_ven.produto p\n"
    "  left join velta_ven.embalagem e on e.id_embalagem = p.id_embalagem\n"
    "  left join velta_pcp.item_tabela_pcp i on i.sequencial_produto = p.sequencial_produto\n"
    "                                       and i.id_item_tabela_pcp = :id_item_tabela_pcp\n"
    " where p.codigo_produto = :codigo_produto");

/// Q_ValidarEtiqueta: pieces the order item may still produce from the raw material that
/// entered its order (heads in times the item's traceability factor, minus the pieces out).
const QString kSqlValidarEtiqueta = QStringLiteral(
    "select round(x.pecas_entrada - (x.saida_produto + x.saida_grupo + x.composicao), 2) QUANTIDADE_PC_RESTANTE\n"
    "  from (select\n"
    "         (  case when l.tipo_processo = 'D' then\n"
    "              (select count(*) from velta_pec.pesagem_desossa pd\n"
    "                 join velta_ven.produto pp on pp.sequencial_produto = pd.sequencial_produto\n"
    "                where pd.id_tabela_pcp = t.id_tabela_pcp\n"
    "                  and pp.id_grupo in (select g.id_grupo_materia_prima from velta_pcp.grupo_materia_prima g\n"
    "                                       where g.id_grupo = p.id_grupo))\n"
    "            + (select count(*) from velta_pec.pesagem_desossa pd\n"
    "                 join velta_ven.produto pp on pp.sequencial_produto = pd.sequencial_produto\n"
    "                where pd.id_tabela_pcp = t.id_tabela_pcp\n"
    "                  and not exists (select 1 from velta_pcp.grupo_materia_prima g\n"
    "                                   where g.id_grupo_materia_prima = pp.id_grupo))\n"
    "            else 0 end\n"
    "          + case when l.tipo_processo = 'M' then\n"
    "              (select count(*)\n"
    "                 from velta_pec.carcaca_pesagem cp\n"
    "                 join velta_pec.lote_abate la on la.id_lote_abate = cp.id_lote_abate\n"
    "                 join velta_pec.ordem_compra_gado oc on oc.id_ordem_compra_gado = la.id_ordem_compra_gado\n"
    "                 join velta_pec.abate a on a.id_abate = cp.id_abate\n"
    "                 join velta_pec.destino_abate da\n"
    "                   on (nvl(i.id_ordem_venda, t.id_ordem_venda) is not null\n"
    "                       and da.id_destino_abate = (select ov.id_destino_abate from velta_ven.ordem_venda ov\n"
    "                                                   where ov.id_ordem_venda = nvl(i.id_ordem_venda, t.id_ordem_venda)))\n"
    "                   or (nvl(i.id_ordem_venda, t.id_ordem_venda) is null\n"
    "                       and da.mercado_interno = 1 and da.tipo_destino = 'D')\n"
    "                where la.codigo_empresa = t.codigo_empresa\n"
    "                  and trunc(la.data_abate) = trunc(t.data_programacao)\n"
    "                  and cp.id_item_tabela_pcp = i.id_item_tabela_pcp\n"
    "                  and ((da.modelo_rastreabilidade = 'N' and cp.resultado_classificacao in ('EX', 'NR'))\n"
    "                       or (da.modelo_rastreabilidade in ('S', 'B') and cp.resultado_classificacao = 'EX')))\n"
    "            else 0 end\n"
    "         ) * nvl(i.fator_rastreabilidade_desossa, 1) pecas_entrada,\n"
    "         nvl((select sum(le.quantidade) from velta_pcp.lote_entrada le\n"
    "               where le.id_tabela_pcp = t.id_tabela_pcp and le.sequencial_produto = p.sequencial_produto), 0) saida_produto,\n"
    "         round(nvl((select sum(le.quantidade / case when nvl(i2.fator_rastreabilidade_desossa, 1) = 0 then 1\n"
    "                                                    else nvl(i2.fator_rastreabilidade_desossa, 1) end)\n"
    "                      from velta_pcp.lote_entrada le\n"
    "                      join velta_ven.produto p2 on p2.sequencial_produto = le.sequencial_produto\n"
    "                      left join velta_pcp.item_tabela_pcp i2 on i2.id_item_tabela_pcp = le.id_item_tabela_pcp\n"
    "                     where le.id_tabela_pcp = t.id_tabela_pcp\n"
    "                       and p2.id_grupo = p.id_grupo\n"
    "                       and p2.sequencial_produto <> p.sequencial_produto), 0)\n"
    "               * nvl(i.fator_rastreabilidade_desossa, 1), 2) saida_grupo,\n"
    "         nvl((select max(s.total) from (select le.sequencial_produto, sum(le.quantidade) total\n"
    "                                          from velta_pcp.lote_entrada le\n"
    "                                          join velta_ven.produto p3 on p3.sequencial_produto = le.sequencial_produto\n"
    "                                         where le.id_tabela_pcp = t.id_tabela_pcp\n"
    "                                           and p3.id_grupo in (select f.id_grupo from velta_pcp.familia_composicao_produto f\n"
    "                                                                where f.sequencial_produto = p.sequencial_produto)\n"
    "                                         group by le.sequencial_produto) s), 0)\n"
    "         + nvl((select sum(le.quantidade) from velta_pcp.lote_entrada le\n"
    "                 where le.id_tabela_pcp = t.id_tabela_pcp\n"
    "                   and le.sequencial_produto in (select f.sequencial_produto from velta_pcp.familia_composicao_produto f\n"
    "                                                  where f.id_grupo = p.id_grupo)), 0) composicao\n"
    "          from velta_pcp.item_tabela_pcp i\n"
    "          join velta_pcp.tabela_pcp t on t.id_tabela_pcp = i.id_tabela_pcp\n"
    "          join velta_ven.produto p on p.sequencial_produto = i.sequencial_produto\n"
    "          left join velta_pcp.linha_producao l on l.id_linha_producao = t.id_linha_producao\n"
    "         where i.id_item_tabela_pcp = :ID_ITEM_TABELA_PCP\n"
    "           and p.codigo_produto = :CODIGO_PRODUTO) x");

/// the product's standard net weight.
const QString kSqlPesoLiquidoProduto =
    QStringLiteral("select P.PESO_LIQUIDO from VELTA_VEN.PRODUTO P where CODIGO_PRODUTO = :CODIGO_PRODUTO");

void TRegrasCaixa::LerPeso()
{
    TDadosCiclo &d = m_dados;
    if (!d.leitura.gramas) {
        d.Peso_Gravar = 0;
        d.Falhar(2);
        return;
    }
    d.Peso_Gravar = *d.leitura.gramas / 1000.0;
    if (d.Peso_Gravar <= 0)
        d.Falhar(2);
}

void TRegrasCaixa::LerPecas()
{
    TDadosCiclo &d = m_dados;
    d.FPecas = d.leitura.pecas;
    if (d.Fornecedor() == TFornecedor::Asuan && (d.FPecas.isEmpty() || d.FPecas == QLatin1String("00")))
        d.Falhar(10);
}

void TRegrasCaixa::CalcularTara()
{
    TDadosCiclo &d = m_dados;
    d.p_pesoCarretilha = 0;
    d.p_pesoGancheira = 0;
    d.peso_embalagem_externa = 0;
    d.tara_embalagem = 0;
    d.taraAgregada = 0;
    d.peso_embalagem_agregado = 0;
    d.p_tara = 0;
    Q_Tara.close();
    const db::Query &s8 = Q_DetalhesProduto;
    if (!s8.active())
        return;
    // without a count of pieces the previous binding stays
    if (!d.FPecas.isEmpty() && d.FPecas != QLatin1String("0"))
        Q_Tara.paramByName(QStringLiteral("p_qtd_pc")).setAsFloat(StrToFloat(d.FPecas));
    Q_Tara.paramByName(QStringLiteral("codigo_produto")).setAsString(s8.fieldByName(QStringLiteral("CODIGO_PRODUTO")).asString());
    Q_Tara.paramByName(QStringLiteral("id_item_tabela_pcp"))
        .setAsFloat(Q_OrdemProducao.active() ? Q_OrdemProducao.fieldByName(QStringLiteral("id_item_tabela_pcp")).asFloat() : 0);
    Q_Tara.open();

    d.vUtilizaEmbalagemPlastica = Q_Tara.fieldByName(QStringLiteral("utiliza_embalagem_plastica")).asFloat();
    d.peso_embalagem_externa = Q_Tara.fieldByName(QStringLiteral("PESO_EMBALAGEM")).asFloat();
    d.tara_embalagem = Q_Tara.fieldByName(QStringLiteral("tara_embalagem")).asFloat();
    double deducao = 0;
    if (d.vUtilizaEmbalagemPlastica == 1) {
        d.peso_embalagem_agregado = Q_Tara.fieldByName(QStringLiteral("peso_embalagem_plastica")).asFloat();
        d.taraAgregada = d.peso_embalagem_externa;
        deducao = d.peso_embalagem_externa - d.peso_embalagem_agregado;
    }
    const double taraPrg = Q_Tara.fieldByName(QStringLiteral("tara_embalagem_prg")).asFloat();
    d.p_tara = (taraPrg > 0 ? taraPrg : Q_Tara.fieldByName(QStringLiteral("TARA_TOTAL")).asFloat()) - deducao;

    // carcasses on a trolley (and hook rack): the product's own tare, else the company's
    if (s8.fieldByName(QStringLiteral("tipo_classificacao")).asString() == QLatin1String("CCO")) {
        d.p_pesoCarretilha = Parametro(QStringLiteral("tara_carretilha")).toDouble();
        const double carretilhaProduto = s8.fieldByName(QStringLiteral("tara_carretilha")).asFloat();
        if (carretilhaProduto > 0)
            d.p_pesoCarretilha = carretilhaProduto;
        if (s8.fieldByName(QStringLiteral("utiliza_gancheira")).asFloat() == 1) {
            d.p_pesoGancheira = Parametro(QStringLiteral("tara_gancheira")).toDouble();
            const double gancheiraProduto = s8.fieldByName(QStringLiteral("tara_gancheira")).asFloat();
            if (gancheiraProduto > 0)
                d.p_pesoGancheira = gancheiraProduto;
        }
    }
    d.p_tara = d.p_tara + d.p_pesoCarretilha + d.p_pesoGancheira;
}

void TRegrasCaixa::VerificarPecasEPeso()
{
    TDadosCiclo &d = m_dados;
    const db::Query &s8 = Q_DetalhesProduto;
    const double pecas = StrToFloat(d.FPecas);
    if (pecas < d.peca_minima)
        d.Falhar(11);
    if (SemErro() && pecas > d.peca_maxima)
        d.Falhar(12);
    if (!SemErro())
        return;

    // net weight in grams: the scale's resolution, and what the stock row keeps
    d.Peso_Gravar = ArredondarPeso(d.Peso_Gravar - d.p_tara);
    if (s8.fieldByName(QStringLiteral("permite_peso_padrao")).asFloat() == 1
        && s8.fieldByName(QStringLiteral("tipo_peso_padrao")).asString() == QLatin1String("V")) {
        const double pesoLiquido = s8.fieldByName(QStringLiteral("peso_liquido")).asFloat();
        d.vPesoPadraoReal = d.Peso_Gravar;
        d.pesopadraoMinimo = pesoLiquido - s8.fieldByName(QStringLiteral("variacao_peso_padrao_minimo")).asFloat();
        d.pesopadraoMaximo = pesoLiquido + s8.fieldByName(QStringLiteral("variacao_peso_padrao_maximo")).asFloat();
        // compared in grams, so that 20.6 - 0.5 and 20.1 read from the scale meet at the band's edge
        const double real = ArredondarPeso(d.Peso_Gravar);
        if (real < ArredondarPeso(d.pesopadraoMinimo) || real > ArredondarPeso(d.pesopadraoMaximo))
            d.Falhar(15);
        else
            d.Peso_Gravar = pesoLiquido;
    } else {
        const double liquido = ArredondarPeso(d.Peso_Gravar);
        if (liquido < ArredondarPeso(d.peso_minimo))
            d.Falhar(8);
        else if (liquido > ArredondarPeso(d.peso_maximo))
            d.Falhar(9);
    }
    if (!SemErro())
        return;

    // remaining pieces of a piece-controlled destination
    if (!d.FCodigoProduto.trimmed().isEmpty() && d.utilizaControlePC) {
        Q_ValidarEtiqueta.close();
        Q_ValidarEtiqueta.paramByName(QStringLiteral("CODIGO_PRODUTO")).setAsString(d.FCodigoProduto.trimmed());
        Q_ValidarEtiqueta.paramByName(QStringLiteral("ID_ITEM_TABELA_PCP"))
            .setAsFloat(s8.fieldByName(QStringLiteral("id_item_tabela_pcp")).asFloat());
        Q_ValidarEtiqueta.open();
        if (pecas > Q_ValidarEtiqueta.fieldByName(QStringLiteral("QUANTIDADE_PC_RESTANTE")).asFloat())
            d.Falhar(17);
    }
}

double TRegrasCaixa::SugerePesoPadrao(const Variante &codigoProduto)
{
    try {
        db::Query t3;
        t3.setSQL(kSqlPesoLiquidoProduto);
        t3.paramByName(QStringLiteral("CODIGO_PRODUTO")).setValue(codigoProduto);
        t3.open();
        return t3.fieldByName(QStringLiteral("PESO_LIQUIDO")).asFloat();
    } catch (...) {
        return 0;
    }
}

} // namespace velta
