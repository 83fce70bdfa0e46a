/*
 * Reads the database rows that the steps of a box share and turns each into a typed record. Each
 * reader opens its own query and copies the first row, so the result outlives the cursor. An empty
 * result becomes an empty optional, and DetalhesOuNulos and LinhaOuNulos let a step read fields
 * without testing for a missing row. The order has to be looked up before the details, which are
 * selected by order and item number.
 */
#include "cycle/linhas_caixa.h"

#include "core/linha_producao.h"
#include "platform/db/query.h"

namespace velta {

namespace {

/// the candidate orders under key 9 admitted by the shift filter, each with
/// the first open item of the product (every open item when the line lets the operator choose).
const QString kSqlOrdemProducao = QStringLiteral(
    "select t.id_tabela_pcp ID_TABELA_PCP, to_char(t.id_tabela_pcp) || ' - ' || t.descricao descricao,\n"
    "       t.operacao, t.prioridade_producao, i.id_item_tabela_pcp ID_ITEM_TABELA_PCP, i.situacao,\n"
    "       i.codigo_almoxarifado, i.prioridade_producao prioridade_item, i.exige_etiqueta_interna\n"
    "  from velta_pcp.tabela_pcp t\n"
    "  left join velta_pcp.linha_producao l on l.id_linha_producao = t.id_linha_producao\n"
    "  left join (select it.id_item_tabela_pcp, it.id_tabela_pcp, it.situacao, it.prioridade_producao,\n"
    "                    it.exige_etiqueta_interna, m.codigo_almoxarifado\n"
    "               from velta_pcp.item_tabela_pcp it\n"
    "               join velta_ven.produto p on p.sequencial_produto = it.sequencial_produto\n"
    "               left join velta_mat.material m on m.codigo_material = p.codigo_material\n"
    "              where p.codigo_produto = :codigo_produto\n"
    "                and nvl(it.situacao, 'A') <> 'C') i\n"
    "    on i.id_tabela_pcp = t.id_tabela_pcp\n"
    "   and (nvl(l.permite_selecionar_op, 0) = 1\n"
    "        or i.id_item_tabela_pcp = (select i2.id_item_tabela_pcp\n"
    "                                     from velta_pcp.item_tabela_pcp i2\n"
    "                                     join velta_ven.produto p2 on p2.sequencial_produto = i2.sequencial_produto\n"
    "                                    where i2.id_tabela_pcp = t.id_tabela_pcp\n"
    "                                      and p2.codigo_produto = :codigo_produto\n"
    "                                      and nvl(i2.situacao, 'A') <> 'C'\n"
    "                                    order by nvl(i2.prioridade_producao, 0), i2.id_item_tabela_pcp\n"
    "                                    fetch first 1 rows only))\n"
    " where t.id_tabela_pcp in (select c.numero from velta.clausula_in c where c.chave = 9)\n"
    "   and nvl(velta_pcp.pkg_linha_producao.visualizaOpTurno(t.id_tabela_pcp, t.id_linha_producao, 'I'), 1) = 1\n"
    " order by t.prioridade_producao, i.prioridade_producao, t.id_tabela_pcp");

/// the product with its sales line, material and label layout, and the
/// order item (when bound), for the origin of the line.
const QString kSqlDetalhesProduto = QStringLiteral(
    "select p.sequencial_produto, p.codigo_produto, p.descricao,\n"
    "       t.id_tabela_pcp, i.id_item_tabela_pcp, nvl(t.id_ordem_venda, i.id_ordem_venda) id_ordem_venda,\n"
    "       t.operacao, i.data_producao, i.data_abate, i.data_etiqueta, i.sexo, i.dias_congelamento,\n"
    "       nvl(i.qtd_minima_pecas, 0) qtd_minima_pecas, nvl(i.qtd_maxima_pecas, 0) qtd_maxima_pecas,\n"
    "       nvl(i.limite_minimo_peso, 0) limite_minimo_peso, nvl(i.limite_maximo_peso, 0) limite_maximo_peso,\n"
    "       nvl(p.peso_bruto, 0) peso_bruto, nvl(p.peso_liquido, 0) peso_liquido,\n"
    "       case when nvl(i.dias_validade, 0) > 0 then i.dias_validade else p.dias_validade end dias_validade,\n"
    "       case when nvl(p.calcula_validade_sobre, 'E') = 'E'\n"
    "            then i.data_etiqueta + case when nvl(i.dias_validade, 0) > 0 then i.dias_validade else p.dias_validade end\n"
    "            else i.data_abate + case when nvl(i.dias_validade, 0) > 0 then i.dias_validade else p.dias_validade end\n"
    "       end data_validade,\n"
    "       i.id_parametro_lote, pl.operacao_lote, pl.numero_lote,\n"
    "       nvl(i.id_idioma, le.id_idioma) id_idioma,\n"
    "       nvl(i.tipo_unidade_medida, 'U') tipo_unidade_medida,\n"
    "       nvl(p.permite_peso_padrao, 0) permite_peso_padrao, p.tipo_peso_padrao,\n"
    "       nvl(p.variacao_peso_padrao_minimo, 0) variacao_peso_padrao_minimo,\n"
    "       nvl(p.variacao_peso_padrao_maximo, 0) variacao_peso_padrao_maximo,\n"
    "       p.tipo_classificacao, nvl(p.utiliza_gancheira, 0) utiliza_gancheira,\n"
    "       nvl(p.tara_gancheira, 0) tara_gancheira, nvl(p.tara_carretilha, 0) tara_carretilha,\n"
    "       nvl(t.origem, li.origem) origem\n"
    "  from velta_ven.produto p\n"
    "  join velta_ven.linha li on li.id_linha = p.id_linha\n"
    "  join velta_mat.material m on m.codigo_material = p.codigo_material\n"
    "  left join velta_ven.layout_exp le on le.id_layout_exp = m.id_layout_exp\n"
    "  left join velta_pcp.item_tabela_pcp i on i.sequencial_produto = p.sequencial_produto\n"
    "                                       and i.id_tabela_pcp = :ordem_producao\n"
    "                                       and i.id_item_tabela_pcp = :id_item_tabela_pcp\n"
    "  left join velta_pcp.tabela_pcp t on t.id_tabela_pcp = i.id_tabela_pcp\n"
    "  left join velta_pcp.parametro_lote pl on pl.id_parametro_lote = i.id_parametro_lote\n"
    " where p.codigo_produto = :codigo_produto\n"
    "   and nvl(t.origem, li.origem) = :origem");

} // namespace

// Both branches yield an existing object, so nothing is copied. The shared null row lasts for the
// whole run, but a reference into detalhes changes or dies when detalhes is assigned or reset, so
// do not hold it from one box to the next.
const TDetalhesProduto &TLinhasCaixa::DetalhesOuNulos() const
{
    static const TDetalhesProduto nulos;
    return detalhes ? *detalhes : nulos;
}

// Works like DetalhesOuNulos. A refused line therefore reads as imprimeEtiquetaErro 0, layout 0
// and an empty factory code instead of stopping the step that asks.
const TLinhaProducao &TLinhasCaixa::LinhaOuNulos() const
{
    static const TLinhaProducao nulos;
    return linha ? *linha : nulos;
}

// Item and order are outer-joined, so a product still comes back when idItem does not belong to
// ordem or to the product: the order and item fields are then null or their defaults, and the
// product's own fields remain. The origin compared is the order's when it has one, else the sales
// line's, and a mismatch gives no row at all.
std::optional<TDetalhesProduto> LerDetalhesProduto(double ordem, double idItem, const QString &codigoProduto,
                                                   const QString &origem)
{
    db::Query q;
    q.setSQL(kSqlDetalhesProduto);
    q.paramByName(QStringLiteral("ORDEM_PRODUCAO")).setAsFloat(ordem);
    q.paramByName(QStringLiteral("ID_ITEM_TABELA_PCP")).setAsFloat(idItem);
    q.paramByName(QStringLiteral("CODIGO_PRODUTO")).setAsString(codigoProduto);
    q.paramByName(QStringLiteral("ORIGEM")).setAsString(origem);
    q.open();
    if (q.isEmpty())
        return std::nullopt;
    // Three short readers, one per conversion: valor keeps a null as null, while numero and texto
    // convert at once. Choose by whether a later step must tell null from 0.
    auto valor = [&q](const char *nome) { return q.fieldByName(QString::fromLatin1(nome)).valor(); };
    auto numero = [&q](const char *nome) { return q.fieldByName(QString::fromLatin1(nome)).asFloat(); };
    auto texto = [&q](const char *nome) { return q.fieldByName(QString::fromLatin1(nome)).asString(); };
    TDetalhesProduto r;
    r.sequencialProduto = valor("sequencial_produto");
    r.codigoProduto = valor("codigo_produto");
    r.idTabelaPcp = valor("id_tabela_pcp");
    r.idItemTabelaPcp = valor("id_item_tabela_pcp");
    r.idOrdemVenda = valor("id_ordem_venda");
    r.operacao = texto("operacao");
    r.dataProducao = valor("data_producao");
    r.dataAbate = valor("data_abate");
    r.dataEtiqueta = valor("data_etiqueta");
    r.sexo = valor("sexo");
    r.diasCongelamento = numero("dias_congelamento");
    // The statement turns null limits into 0, so a 0 in these four fields can also mean that none
    // was set.
    r.qtdMinimaPecas = numero("qtd_minima_pecas");
    r.qtdMaximaPecas = numero("qtd_maxima_pecas");
    r.limiteMinimoPeso = numero("limite_minimo_peso");
    r.limiteMaximoPeso = numero("limite_maximo_peso");
    r.pesoBruto = numero("peso_bruto");
    r.pesoLiquido = numero("peso_liquido");
    // The item's days win only when above 0: with 0 on the item and 90 on the product this is 90.
    // The validity date adds the same days to the label date, or to the slaughter date when
    // calcula_validade_sobre holds something other than 'E'; a label date of 1 March then gives 30
    // May. Without an item the base date is null, and so is the validity.
    r.diasValidade = numero("dias_validade");
    r.dataValidade = valor("data_validade");
    r.idParametroLote = valor("id_parametro_lote");
    r.operacaoLote = texto("operacao_lote");
    r.numeroLote = texto("numero_lote");
    r.idIdioma = numero("id_idioma");
    r.tipoUnidadeMedida = texto("tipo_unidade_medida");
    r.permitePesoPadrao = numero("permite_peso_padrao");
    r.tipoPesoPadrao = texto("tipo_peso_padrao");
    r.variacaoPesoPadraoMinimo = numero("variacao_peso_padrao_minimo");
    r.variacaoPesoPadraoMaximo = numero("variacao_peso_padrao_maximo");
    r.tipoClassificacao = texto("tipo_classificacao");
    r.utilizaGancheira = numero("utiliza_gancheira");
    r.taraGancheira = numero("tara_gancheira");
    r.taraCarretilha = numero("tara_carretilha");
    return r;
}

// Reads only the first row, so the statement's sort makes the choice: order priority, item
// priority, order number. Ascending sorts in Oracle put nulls last, so an order without a priority
// comes after those that have one. Within an order a null item priority counts as 0: items 10, 11
// and 12 with priorities 2, 1 and null give item 12. On a line that lets the operator choose, all
// three rows come back and the outer sort puts 11 first.
std::optional<TOrdemProducao> LerOrdemProducao(const QString &codigoProduto)
{
    db::Query q;
    q.setSQL(kSqlOrdemProducao);
    q.paramByName(QStringLiteral("CODIGO_PRODUTO")).setAsString(codigoProduto);
    q.open();
    if (q.isEmpty())
        return std::nullopt;
    TOrdemProducao r;
    r.idTabelaPcp = q.fieldByName(QStringLiteral("ID_TABELA_PCP")).asFloat();
    // The item is outer-joined: an order with no open item of the product can still come first,
    // and its item id is then null, so test it before using it as a number.
    r.idItemTabelaPcp = q.fieldByName(QStringLiteral("ID_ITEM_TABELA_PCP")).valor();
    r.codigoAlmoxarifado = q.fieldByName(QStringLiteral("codigo_almoxarifado")).asFloat();
    return r;
}

// Binds the line's id alone; whether the line is active and open to the user is settled inside
// kSqlLinhaProducao, and a line it rejects gives no value.
std::optional<TLinhaProducao> LerLinhaProducao(qint32 idLinha)
{
    db::Query q;
    q.setSQL(kSqlLinhaProducao);
    q.paramByName(QStringLiteral("id_linha_producao")).setAsInteger(idLinha);
    q.open();
    if (q.isEmpty())
        return std::nullopt;
    TLinhaProducao r;
    r.tipoProcesso = q.fieldByName(QStringLiteral("tipo_processo")).asString();
    // Kept as read, so a line with no production warehouse stays distinct from warehouse 0.
    r.codigoAlmoxarifadoProducao = q.fieldByName(QStringLiteral("codigo_almoxarifado_producao")).valor();
    r.desativarControlePcProduz = q.fieldByName(QStringLiteral("desativar_controle_pc_produz")).asFloat();
    r.imprimeEtiquetaErro = q.fieldByName(QStringLiteral("imprime_etiqueta_erro")).asInteger();
    r.idLayoutPreEtqErro = q.fieldByName(QStringLiteral("id_layout_pre_etq_erro")).asFloat();
    r.codigoFabrica = q.fieldByName(QStringLiteral("codigo_fabrica")).asString();
    return r;
}

} // namespace velta
