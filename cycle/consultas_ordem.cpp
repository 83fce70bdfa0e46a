/*
 * Finds the candidate orders for a box with two SQL statements and returns them as a list whose
 * order is the order of preference. Both statements are assembled once from fixed text, with the
 * production-control condition spliced in by CondicaoControleProducao. Each public function binds
 * its parameters, opens its own query and hands it to Candidatas, which copies the rows out.
 * Nothing is kept between calls, and choosing among the candidates is left to the caller.
 */
#include "consultas_ordem.h"

#include "platform/db/query.h"

namespace velta {

namespace {

/// The production-control condition of an order: started, with its latest history row in one of
/// the given situations.
QString CondicaoControleProducao(const QString &situacoes, bool exigeIniciada)
{
    // The text relies on the aliases pa and t of the statement around it. A flag other than 1 lets
    // every order through; a null flag, or no parameters row behind a left join, counts as 0 and
    // does the same.
    QString c = QStringLiteral("   and (nvl(pa.utiliza_controle_producao, 0) <> 1 or (");
    // Passed as true just for the company's default order. The orders of the day and the priority
    // list are filtered on the history situation alone.
    if (exigeIniciada)
        c += QStringLiteral("velta_pcp.pkg_historico_horas_tabela_pcp.situacao_tabela_pcp(t.id_tabela_pcp) = 'Iniciada' and ");
    // The situations go in as SQL text, so the caller supplies the quotes and commas: "'A', 'S'"
    // becomes in ('A', 'S'). The three closing brackets end the list, the inner group and the
    // outer condition.
    c += QStringLiteral("velta_pcp.pkg_historico_horas_tabela_pcp.situacao_historico(t.id_tabela_pcp) in (%1)))\n").arg(situacoes);
    return c;
}

/// the company parameters' default order, then the line's orders
/// programmed for the production day; a product code "0" matches every product.
const QString kSqlOrdemProducaoDefault = QStringLiteral(
    "select to_char(t.id_tabela_pcp, '000000000') id_tabela_pcp, i.id_item_tabela_pcp,\n"
    "       case when t.data_programacao is null then 1 else 0 end generica,\n"
    "       t.id_linha_producao, i.data_etiqueta, 1 consulta, t.prioridade_producao prioridade_ordem,\n"
    "       i.prioridade_producao prioridade_item\n"
    "  from velta_pcp.parametros pa\n"
    "  join velta_pcp.tabela_pcp t on t.id_tabela_pcp = pa.id_tabela_pcp\n"
    "  join velta_pcp.item_tabela_pcp i on i.id_tabela_pcp = t.id_tabela_pcp\n"
    "  join velta_ven.produto pr on pr.sequencial_produto = i.sequencial_produto\n"
    " where pa.codigo_empresa = :codigo_empresa\n"
    "   and t.id_linha_producao = :id_linha_producao\n"
    "   and t.situacao = 'A'\n"
    "   and i.situacao = 'A'\n"
    "   and to_char(pr.codigo_produto) = case when :codigo_produto = '0' then to_char(pr.codigo_produto) else :codigo_produto end\n"
    "   and (:id_processo = 0 or i.id_processo = :id_processo)\n")
    + CondicaoControleProducao(QStringLiteral("'S'"), true)
    + QStringLiteral(
    "union\n"
    "select to_char(t.id_tabela_pcp, '000000000') id_tabela_pcp, i.id_item_tabela_pcp,\n"
    "       case when t.data_programacao is null then 1 else 0 end generica,\n"
    "       t.id_linha_producao, i.data_etiqueta, 2 consulta, t.prioridade_producao prioridade_ordem,\n"
    "       i.prioridade_producao prioridade_item\n"
    "  from velta_pcp.tabela_pcp t\n"
    "  join velta_pcp.item_tabela_pcp i on i.id_tabela_pcp = t.id_tabela_pcp\n"
    "  join velta_ven.produto pr on pr.sequencial_produto = i.sequencial_produto\n"
    "  left join velta_pcp.parametros pa on pa.codigo_empresa = :codigo_empresa\n"
    " where t.id_linha_producao = :id_linha_producao\n"
    "   and trunc(t.data_programacao) = trunc(:data)\n"
    "   and t.situacao = 'A'\n"
    "   and i.situacao = 'A'\n"
    "   and to_char(pr.codigo_produto) = case when :codigo_produto = '0' then to_char(pr.codigo_produto) else :codigo_produto end\n"
    "   and (:id_processo = 0 or i.id_processo = :id_processo)\n")
    + CondicaoControleProducao(QStringLiteral("'A', 'S'"), false)
    + QStringLiteral(" order by consulta, prioridade_ordem, prioridade_item");

/// open orders of the line with an open item of the product, admitted by the
/// line's shift filter, by priority.
const QString kSqlPrioridadeOP = QStringLiteral(
    "select to_char(t.id_tabela_pcp, '000000000') id_tabela_pcp,\n"
    "       case when t.data_programacao is null then 1 else 0 end generica,\n"
    "       t.prioridade_producao prioridade_ordem, i.prioridade_producao prioridade_item,\n"
    "       nvl(i.data_etiqueta, trunc(sysdate)) data_item\n"
    "  from velta_pcp.tabela_pcp t\n"
    "  join velta_pcp.item_tabela_pcp i on i.id_tabela_pcp = t.id_tabela_pcp\n"
    "  join velta_ven.produto pr on pr.sequencial_produto = i.sequencial_produto\n"
    "  left join velta_pcp.parametros pa on pa.codigo_empresa = t.codigo_empresa\n"
    " where t.id_linha_producao = :id_linha_producao\n"
    "   and pr.codigo_produto = :codigo_produto\n"
    "   and t.situacao = 'A'\n"
    "   and i.situacao = 'A'\n"
    "   and (:id_processo = 0 or i.id_processo = :id_processo)\n"
    "   and nvl(velta_pcp.pkg_linha_producao.visualizaOpTurno(t.id_tabela_pcp, t.id_linha_producao, 'I'), 1) = 1\n")
    + CondicaoControleProducao(QStringLiteral("'A', 'S'"), false)
    + QStringLiteral(" order by prioridade_ordem, prioridade_item, data_item");

} // namespace

namespace {

// Keeps the statement's row order, which carries the priority. Both statements join the items, so
// an order with two matching open items yields two rows; the item is not copied, and repeated
// order numbers stay in the list. The number is text from to_char, which reserves a sign position:
// order 123 arrives as " 000000123", with a leading blank.
std::vector<TOrdemCandidata> Candidatas(db::Query &q)
{
    std::vector<TOrdemCandidata> v;
    v.reserve(static_cast<size_t>(q.recordCount()));
    for (q.first(); !q.eof(); q.next())
        v.push_back({q.fieldByName(QStringLiteral("id_tabela_pcp")).valor(), q.fieldByName(QStringLiteral("generica")).asFloat()});
    return v;
}

} // namespace

// The constant column consulta puts the default order (1) ahead of the day's orders (2). It also
// keeps the union from merging them, so a default order programmed for that day can appear twice.
// Both halves require the given line.
std::vector<TOrdemCandidata> OrdensDoDia(double codigoEmpresa, const QString &codigoProduto, TDateTime dia,
                                         qint32 idLinha, double idProcesso)
{
    db::Query q;
    q.setSQL(kSqlOrdemProducaoDefault);
    q.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(codigoEmpresa);
    q.paramByName(QStringLiteral("codigo_produto")).setAsString(codigoProduto);
    // Limits just the second half, and both sides are truncated, so the time of day has no effect.
    // The default order is taken whatever its programmed date.
    q.paramByName(QStringLiteral("data")).setAsDateTime(dia);
    q.paramByName(QStringLiteral("id_linha_producao")).setAsInteger(idLinha);
    q.paramByName(QStringLiteral("id_processo")).setAsFloat(idProcesso);
    q.open();
    return Candidatas(q);
}

// Takes the production-control flag from each order's own company, so no company is passed. A null
// answer from the shift filter counts as admitted.
std::vector<TOrdemCandidata> OrdensPorPrioridade(qint32 idLinha, const QString &codigoProduto, double idProcesso)
{
    db::Query q;
    q.setSQL(kSqlPrioridadeOP);
    q.paramByName(QStringLiteral("id_linha_producao")).setAsInteger(idLinha);
    // The "0" wildcard of OrdensDoDia does not exist in this statement; the code must equal the
    // product's.
    q.paramByName(QStringLiteral("codigo_produto")).setAsString(codigoProduto);
    q.paramByName(QStringLiteral("id_processo")).setAsFloat(idProcesso);
    q.open();
    return Candidatas(q);
}

} // namespace velta
