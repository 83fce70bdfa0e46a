/*
 * Draws the number of a stock-entry row and inserts the row. ProximoLoteEntrada comes first, since
 * its number is a parameter of InserirLoteEntrada, along with the box number, movement species and
 * label date that the caller settles at the write. No transaction is opened or committed here, so
 * the insert stands or falls with the caller's.
 */
#include "lote_entrada.h"

#include "platform/db/query.h"

namespace velta {

namespace {

/// A standard-weight real weight or a process of 0 is written as null.
const QString kSqlInsereLoteEntrada = QStringLiteral(
    "insert into velta_pcp.lote_entrada\n"
    "  (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, peso, tipo_movimento, especie_movimento,\n"
    "   data_validade, quantidade, tipo_embalagem, tara_total, estorno, segunda_via, reprocessamento, reimpressao,\n"
    "   producao, liberado, codigo_almoxarifado, tara_embalagem, tara_caixa, data_etiqueta, usuario_criacao,\n"
    "   id_idioma, data_impressa, sexo, origem, nome_terminal, id_tabela_pcp, id_item_tabela_pcp,\n"
    "   id_parametro_lote, id_linha_producao, codigo_sif, utiliza_processo_producao, peso_recipiente, qtde_vara,\n"
    "   tara_total_vara, id_ordem_venda, data_abate, peso_padrao_real, id_processo)\n"
    "values\n"
    "  (:id_lote_entrada, :numero_caixa, :data_producao, :sequencial_produto, :peso, :tipo_movimento,\n"
    "   :especie_movimento, :data_validade, :quantidade, '1', :tara_total, 0, 0, :reprocessamento, :reimpressao,\n"
    "   1, 0, :codigo_almoxarifado, :tara_embalagem, :tara_caixa, :data_etiqueta, user,\n"
    "   :id_idioma, :data_impressa, :sexo, :origem, :nome_terminal, :id_tabela_pcp, :id_item_tabela_pcp,\n"
    "   :id_parametro_lote, :id_linha_producao, :codigo_sif, 0, 0, 0,\n"
    "   0, :id_ordem_venda, :data_abate,\n"
    "   case when :peso_padrao_real = 0 then null else :peso_padrao_real end,\n"
    "   case when :id_processo = 0 then null else :id_processo end)");

} // namespace

// The number comes from an Oracle sequence, which a rollback does not turn back: a box that fails
// after the draw leaves a gap, so numbers must not be taken as consecutive.
double ProximoLoteEntrada()
{
    db::Query q;
    q.setSQL(QStringLiteral("select velta_pcp.sq_lote_entrada.nextval id_lote_entrada from dual"));
    q.open();
    // Read as a double, which holds whole numbers exactly up to 2^53.
    return q.fieldByName(QStringLiteral("id_lote_entrada")).asFloat();
}

// Every named parameter of the statement is bound here, so a new column needs both a placeholder
// there and a line here. Columns with a fixed value, such as tipo_embalagem '1' or estorno 0, are
// literals in the statement.
void InserirLoteEntrada(const TLinhaLoteEntrada &l, double idLoteEntrada, const QString &numeroCaixa,
                        const QString &especieMovimento, TDateTime dataEtiqueta)
{
    db::Query q;
    q.setSQL(kSqlInsereLoteEntrada);
    auto p = [&q](const char *nome) -> db::Param & { return q.paramByName(QString::fromLatin1(nome)); };
    p("id_lote_entrada").setAsFloat(idLoteEntrada);
    p("numero_caixa").setAsString(numeroCaixa);
    p("data_producao").setAsDateTime(l.dataProducao);
    p("sequencial_produto").setAsFloat(l.sequencialProduto);
    p("peso").setAsFloat(l.peso);
    p("tipo_movimento").setValue(l.tipoMovimento);
    p("especie_movimento").setAsString(especieMovimento);
    p("data_validade").setAsDateTime(l.dataValidade);
    p("quantidade").setAsFloat(l.quantidade);
    p("tara_total").setAsFloat(l.taraTotal);
    p("reprocessamento").setAsInteger(l.reprocessamento ? 1 : 0);
    p("reimpressao").setAsInteger(l.reimpressao ? 1 : 0);
    p("codigo_almoxarifado").setAsFloat(l.codigoAlmoxarifado);
    p("tara_embalagem").setAsFloat(l.taraEmbalagem);
    p("tara_caixa").setAsFloat(l.taraCaixa);
    p("data_etiqueta").setAsDateTime(dataEtiqueta);
    p("id_idioma").setAsFloat(l.idIdioma);
    p("data_impressa").setAsDateTime(l.dataImpressa);
    p("sexo").setAsString(l.sexo);
    p("origem").setAsString(l.origem);
    p("nome_terminal").setAsString(l.nomeTerminal);
    p("id_tabela_pcp").setAsFloat(l.idTabelaPcp);
    p("id_item_tabela_pcp").setAsFloat(l.idItemTabelaPcp);
    p("id_parametro_lote").setAsFloat(l.idParametroLote);
    p("id_linha_producao").setAsInteger(l.idLinhaProducao);
    p("codigo_sif").setAsInteger(l.codigoSif);
    // Bound as a Variante so that a box without a sales order passes null on, not 0.
    p("id_ordem_venda").setValue(l.idOrdemVenda);
    p("data_abate").setAsDateTime(l.dataAbate);
    // The statement names this parameter and id_processo twice each, in the test and in the value;
    // one binding by name has to serve both places.
    p("peso_padrao_real").setAsFloat(l.pesoPadraoReal);
    p("id_processo").setAsFloat(l.idProcesso);
    q.execSQL();
}

} // namespace velta
