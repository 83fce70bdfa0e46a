// Produced quantity of an order item: after each recorded box the item's boxes (unit "U") or
// kilograms (any other unit) are compared with what it asks for, and the item is completed once
// nothing is missing. The item's row is locked for the box's transaction first, so that stations
// sharing the item count its boxes one after another.
#include "quantidade_produzida.h"

#include "platform/db/query.h"

namespace velta {

namespace {

QString TextoProduzido(const QString &quantidadeProduzida)
{
    return QStringLiteral(
               "SELECT * FROM(\n"
               "select p.codigo_produto, nvl(i.quantidade_produzir, 0) quantidade_produzir,\n"
               "       (select %1 from velta_pcp.lote_entrada l\n"
               "         where l.id_item_tabela_pcp = i.id_item_tabela_pcp and l.producao = 1) quantidade_produzida\n"
               "  from velta_pcp.item_tabela_pcp i\n"
               "  join velta_ven.produto p on i.sequencial_produto = p.sequencial_produto\n"
               " where i.id_item_tabela_pcp = :id_item_tabela_pcp\n"
               "   and p.codigo_produto = :codigo_produto\n"
               ") produzido")
        .arg(quantidadeProduzida);
}

/// boxes recorded for the item.
const QString kSqlProduzidoCaixas = TextoProduzido(QStringLiteral("count(*)"));
/// kilograms recorded for the item.
const QString kSqlProduzidoPeso = TextoProduzido(QStringLiteral("sum(l.peso)"));
/// completes the item.
const QString kSqlConcluiItem = QStringLiteral(
    "update velta_pcp.item_tabela_pcp set situacao = 'C'\n"
    " where id_item_tabela_pcp = :id_item_tabela_pcp\n"
    "   and sequencial_produto = :sequencial_produto");

/// locks the order item's row for the box's transaction.
const QString kSqlReservaItem = QStringLiteral(
    "select situacao from velta_pcp.item_tabela_pcp\n"
    " where id_item_tabela_pcp = :id_item_tabela_pcp\n"
    "   for update");

} // namespace

bool ReservarItemOrdem(std::optional<double> idItem)
{
    if (!idItem)
        return true;
    db::Query q;
    q.setSQL(kSqlReservaItem);
    q.paramByName(QStringLiteral("id_item_tabela_pcp")).setAsFloat(*idItem);
    q.open();
    return q.isEmpty() || q.fieldByName(QStringLiteral("situacao")).asString() != QLatin1String("C");
}

void ConcluirItemProduzido(const TItemProduzido &item)
{
    db::Query q;
    q.setSQL(item.porCaixas ? kSqlProduzidoCaixas : kSqlProduzidoPeso);
    q.paramByName(QStringLiteral("id_item_tabela_pcp")).setAsFloat(item.idItem);
    q.paramByName(QStringLiteral("codigo_produto")).setAsString(item.codigoProduto);
    q.open();
    const double produzido = q.fieldByName(QStringLiteral("quantidade_produzida")).asFloat();
    const double alvo = q.fieldByName(QStringLiteral("quantidade_produzir")).asFloat();
    if (alvo > produzido)
        return;
    db::Query conclui;
    conclui.setSQL(kSqlConcluiItem);
    conclui.paramByName(QStringLiteral("id_item_tabela_pcp")).setAsFloat(item.idItem);
    conclui.paramByName(QStringLiteral("sequencial_produto")).setAsFloat(item.sequencialProduto);
    conclui.execSQL();
}

} // namespace velta
