/*
 * Reads what a box's checks need from the database, one statement per function, and turns the row
 * into a plain struct or number. Each function uses its own local query, so the calls share no
 * state and may come in any order. Most lookups return an empty optional when there is no row,
 * while the remaining pieces and the net weight come back as bare numbers. Much of the arithmetic,
 * above all for tares and remaining pieces, is done inside the SQL, so a change of rule usually
 * belongs in the statement.
 */
#include "consultas_verificacao.h"

#include "platform/db/query.h"

namespace velta {

namespace {

/// event rows of the serial that recorded a box.
const QString kSqlPreEtiquetaUtilizada = QStringLiteral(
    "select id_lote_entrada from velta_pcp.producao_automatica\n"
    "where id_pre_etiqueta = :id_pre_etiqueta\n"
    "and id_lote_entrada is not null");

/// the box recorded for a pre-label: its event row's record, line and time, newest first; a
/// stock entry that is gone or reversed recorded nothing.
const QString kSqlCaixaGravadaDaPreEtiqueta = QStringLiteral(
    "select pa.string_plc, pa.id_linha_producao, pa.data_criacao, pa.id_lote_entrada\n"
    "  from velta_pcp.producao_automatica pa\n"
    "  join velta_pcp.lote_entrada le on le.id_lote_entrada = pa.id_lote_entrada\n"
    " where pa.id_pre_etiqueta = :id_pre_etiqueta\n"
    "   and nvl(le.estorno, 0) = 0\n"
    " order by pa.data_criacao desc, pa.id_producao_automatica desc");

/// the pre-label, its line and the line's company.
const QString kSqlPreEtiqueta = QStringLiteral(
    "select pe.id_pre_etiqueta, pe.id_linha_producao, pe.amostra, pe.data_coleta_amostra, l.codigo_empresa\n"
    "  from velta_pcp.pre_Etiqueta pe, velta_pcp.linha_producao l\n"
    " where l.id_linha_producao = pe.id_linha_producao\n"
    "   and pe.id_pre_etiqueta = :id_pre_etiqueta");

/// the company's inspection number.
const QString kSqlSifEmpresa =
    QStringLiteral("select e.sif from velta_fis.empresa e where e.codigo_empresa = :codigo_empresa");

/// situation and process of the order item.
const QString kSqlSituacaoItem = QStringLiteral(
    "select i.situacao, i.quantidade_produzida, i.id_processo\n"
    "  from velta_pcp.item_tabela_pcp i, velta_ven.produto p\n"
    " where i.sequencial_produto = p.sequencial_produto\n"
    "   and i.id_item_tabela_pcp = :id_item_tabela_pcp");

/// piece control of the sales order's destination, or of the domestic-market destination.
const QString kSqlDestinoOrdemVenda = QStringLiteral(
    "SELECT DA.UTILIZA_CONTROLE_PECA, DA.DATA_PRODUCAO_DATA_ABATE\n"
    "  FROM VELTA_PEC.DESTINO_ABATE DA\n"
    "  JOIN VELTA_VEN.ORDEM_VENDA OV ON OV.ID_DESTINO_ABATE = DA.ID_DESTINO_ABATE\n"
    " WHERE OV.ID_ORDEM_VENDA = :ID_ORDEM_VENDA");
// Takes no parameter, unlike the sales order statement. Both select the same columns, so the
// reading code does not depend on which one ran.
const QString kSqlDestinoMercadoInterno = QStringLiteral(
    "SELECT DA.UTILIZA_CONTROLE_PECA, DA.DATA_PRODUCAO_DATA_ABATE\n"
    "  FROM VELTA_PEC.DESTINO_ABATE DA\n"
    " WHERE DA.MERCADO_INTERNO = 1\n"
    "   AND DA.TIPO_DESTINO = 'D'");

/// packaging of the product and the order item's tares; :p_qtd_pc takes the pieces.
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

/// pieces the order item may still produce from the raw material that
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

} // namespace

// Looks at the event row alone and does not check whether the stock entry still stands. If the
// only event row points to an entry with estorno = 1, this returns true while
// CaixaGravadaDaPreEtiqueta returns nothing, so the two are not interchangeable.
bool PreEtiquetaUtilizada(double serial)
{
    db::Query q;
    q.setSQL(kSqlPreEtiquetaUtilizada);
    q.paramByName(QStringLiteral("id_pre_etiqueta")).setAsFloat(serial);
    q.open();
    return !q.isEmpty();
}

// The inner join drops event rows whose stock entry no longer exists, and the estorno condition
// drops reversed ones, with null counting as not reversed. What remains is sorted newest first,
// and equal times are settled by the higher event id, so the first row is the answer.
std::optional<TCaixaGravadaLida> CaixaGravadaDaPreEtiqueta(double serial)
{
    db::Query q;
    q.setSQL(kSqlCaixaGravadaDaPreEtiqueta);
    q.paramByName(QStringLiteral("id_pre_etiqueta")).setAsFloat(serial);
    q.open();
    // Empty covers three cases alike: an unknown serial, a serial without a recorded box, and one
    // whose entries were all removed or reversed.
    if (q.isEmpty())
        return std::nullopt;
    TCaixaGravadaLida r;
    r.registro = q.fieldByName(QStringLiteral("string_plc")).asString();
    // The id passes through a double on its way to 64 bits, which is exact up to 2^53. The same
    // holds for idLoteEntrada below.
    r.linha = static_cast<qint64>(q.fieldByName(QStringLiteral("id_linha_producao")).asFloat());
    r.gravadaEm = q.fieldByName(QStringLiteral("data_criacao")).asDateTime();
    r.idLoteEntrada = static_cast<qint64>(q.fieldByName(QStringLiteral("id_lote_entrada")).asFloat());
    return r;
}

// The company comes from the line, not from the pre-label itself. Because the two tables are
// joined on the line, a pre-label without an existing line gives the same empty result as an
// unknown serial.
std::optional<TPreEtiquetaLida> LerPreEtiqueta(double serial)
{
    db::Query q;
    q.setSQL(kSqlPreEtiqueta);
    q.paramByName(QStringLiteral("id_pre_etiqueta")).setAsFloat(serial);
    q.open();
    if (q.isEmpty())
        return std::nullopt;
    TPreEtiquetaLida r;
    r.idLinha = q.fieldByName(QStringLiteral("id_linha_producao")).asInteger();
    r.codigoEmpresa = q.fieldByName(QStringLiteral("codigo_empresa")).asFloat();
    r.amostra = q.fieldByName(QStringLiteral("amostra")).asString();
    // Just the presence of the date matters here; the date itself is not handed on.
    r.amostraColetada = !q.fieldByName(QStringLiteral("data_coleta_amostra")).isNull();
    return r;
}

// An empty optional means that the company has no row, not that its number is missing.
std::optional<qint32> SifEmpresa(double codigoEmpresa)
{
    db::Query q;
    q.setSQL(kSqlSifEmpresa);
    q.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(codigoEmpresa);
    q.open();
    if (q.isEmpty())
        return std::nullopt;
    return q.fieldByName(QStringLiteral("sif")).asInteger();
}

// The join to the product adds no column to the result, but it means an item whose product does
// not exist is reported as not found.
std::optional<TSituacaoItem> SituacaoItem(qint32 idItem)
{
    db::Query q;
    q.setSQL(kSqlSituacaoItem);
    q.paramByName(QStringLiteral("id_item_tabela_pcp")).setAsInteger(idItem);
    q.open();
    if (q.isEmpty())
        return std::nullopt;
    TSituacaoItem r;
    r.situacao = q.fieldByName(QStringLiteral("situacao")).asString();
    r.idProcesso = q.fieldByName(QStringLiteral("id_processo")).asFloat();
    return r;
}

// Null and "not found" are different cases. A null sales order selects the domestic-market
// destination, whereas a given sales order that does not exist or has no destination returns an
// empty optional and does not fall back to the domestic one. The statement behind PecasRestantes
// picks its destination by the same rule, so the two should change together.
std::optional<double> ControlePecaDoDestino(const Variante &idOrdemVenda)
{
    db::Query q;
    // The parameter exists in just one of the two statements, so it is bound inside the branch
    // that sets that text.
    if (!idOrdemVenda.isNull()) {
        q.setSQL(kSqlDestinoOrdemVenda);
        q.paramByName(QStringLiteral("ID_ORDEM_VENDA")).setAsFloat(idOrdemVenda.toDouble());
    } else {
        q.setSQL(kSqlDestinoMercadoInterno);
    }
    q.open();
    if (q.isEmpty())
        return std::nullopt;
    return q.fieldByName(QStringLiteral("UTILIZA_CONTROLE_PECA")).asFloat();
}

// The item is left-joined, so an item that is unknown or belongs to another product still gives a
// row, with the tares of the product alone. The result is empty only when the product code has no
// row.
std::optional<TTaraProduto> LerTara(std::optional<double> pecas, const QString &codigoProduto, double idItem)
{
    db::Query tara;
    tara.setSQL(kSqlTara);
    // A missing count is bound as null rather than 0, so the database's weight function can tell
    // "no count" from "zero pieces". If that function answers null, the nvl around it turns the
    // tare into 0.
    tara.paramByName(QStringLiteral("p_qtd_pc")).setValue(pecas ? Variante::Numero(*pecas) : Variante::Nulo());
    tara.paramByName(QStringLiteral("codigo_produto")).setAsString(codigoProduto);
    tara.paramByName(QStringLiteral("id_item_tabela_pcp")).setAsFloat(idItem);
    tara.open();
    if (tara.isEmpty())
        return std::nullopt;
    // The six columns read through this are all guarded by nvl in the statement, so a product
    // without packaging gives zeros and no null arrives here.
    auto numero = [&tara](const char *nome) { return tara.fieldByName(QString::fromLatin1(nome)).asFloat(); };
    TTaraProduto r;
    r.utilizaEmbalagemPlastica = numero("utiliza_embalagem_plastica");
    r.pesoEmbalagemPlastica = numero("peso_embalagem_plastica");
    // The item's tara_ordem_producao replaces the packaging's own weight unless it is null or 0.
    // With 0.5 on the item and 0.8 on the packaging this is 0.5; with 0 on the item it is 0.8.
    r.pesoEmbalagem = numero("PESO_EMBALAGEM");
    // The plain sum of the item's two tares, null counting as 0: 0.2 and 0.5 give 0.7. The
    // packaging's own weight never enters it.
    r.taraEmbalagemPrg = numero("tara_embalagem_prg");
    // Here the item's value wins whenever it is not null, so a stored 0 is kept as 0. Otherwise it
    // is the computed weight for the pieces minus pesoEmbalagem: with 0.7 computed and 0.5 for the
    // packaging, 0.2 remains.
    r.taraEmbalagem = numero("tara_embalagem");
    // Computed by the same database function but with 0 in place of the item's order tare, so the
    // item's settings do not affect it.
    r.taraTotal = numero("TARA_TOTAL");
    return r;
}

// Pieces in are heads times the item's factor; pieces out are this product's entries, the group's
// other products converted through their own factors, and the composition. With 10 heads and
// factor 2, 20 came in. If 6 of this product went out, plus 8 of another in the group with factor
// 4, those 8 count as 8 / 4 * 2 = 4, leaving 20 - 6 - 4 = 10. The result may be negative.
double PecasRestantes(const QString &codigoProduto, double idItem)
{
    db::Query q;
    // How heads are counted depends on the line's tipo_processo. For 'D' it counts weighings whose
    // group is a raw material of the product's group, plus weighings whose group is nobody's raw
    // material. For 'M' it counts carcasses assigned to the item, slaughtered on the order's
    // programmed day, whose classification the destination accepts. With other types nothing comes
    // in, so the result is just the pieces out, subtracted from 0.
    q.setSQL(kSqlValidarEtiqueta);
    q.paramByName(QStringLiteral("CODIGO_PRODUTO")).setAsString(codigoProduto);
    // Item and product code must belong together, as the statement filters on both. The
    // composition part takes the largest single-product total among the groups listed for this
    // product, so totals of 3 and 5 count as 5, not 8. To that it adds the full output of products
    // that list this product's group.
    q.paramByName(QStringLiteral("ID_ITEM_TABELA_PCP")).setAsFloat(idItem);
    q.open();
    return q.fieldByName(QStringLiteral("QUANTIDADE_PC_RESTANTE")).asFloat();
}

// The code is bound as it comes, null included. An SQL comparison with null matches no row, so a
// null code ends up like an unknown product.
double PesoLiquidoProduto(const Variante &codigoProduto)
{
    db::Query q;
    q.setSQL(kSqlPesoLiquidoProduto);
    q.paramByName(QStringLiteral("CODIGO_PRODUTO")).setValue(codigoProduto);
    q.open();
    return q.fieldByName(QStringLiteral("PESO_LIQUIDO")).asFloat();
}

} // namespace velta
