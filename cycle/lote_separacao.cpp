// Reads and writes of the separation lots (the statements are those of this file only).
#include "lote_separacao.h"

#include "shared/rotinas_banco.h"
#include "platform/db/query.h"
#include "platform/erro.h"

namespace velta {

namespace {

/// the lot and sample settings of the destination of the order item's sales
/// order, with the item's quantity in kg and the product's net weight.
const QString kSqlDestinoOP = QStringLiteral(
    "select da.id_destino_abate ID_DESTINO_ABATE, nvl(da.utiliza_separacao_lote, 0) UTILIZA_SEPARACAO_LOTE,\n"
    "       nvl(da.qtde_maxima_kg_lote, 0) QTDE_MAXIMA_KG_LOTE, nvl(da.tempo_parada_lote, 0) TEMPO_PARADA_LOTE,\n"
    "       nvl(da.coleta_primeira_caixa_lote, 0) COLETA_PRIMEIRA_CAIXA_LOTE,\n"
    "       nvl(da.coleta_ultima_caixa_lote, 0) COLETA_ULTIMA_CAIXA_LOTE,\n"
    "       nvl(da.utiliza_coleta_lote, 0) UTILIZA_COLETA_LOTE,\n"
    "       nvl(da.coleta_aleatoria_caixa_lote, 0) COLETA_ALEATORIA_CAIXA_LOTE,\n"
    "       nvl(da.qtde_caixa_coleta_lote, 0) QTDE_CAIXA_COLETA_LOTE,\n"
    "       nvl(da.controle_lote_por_op, 0) CONTROLE_LOTE_POR_OP,\n"
    "       case when i.tipo_unidade_medida = 'P' then nvl(i.quantidade_produzir, 0)\n"
    "            else nvl(i.quantidade_produzir, 0) * nvl(p.peso_liquido, 0) end QUANTIDADE_PRODUZIR,\n"
    "       nvl(p.peso_liquido, 0) PESO_LIQUIDO_PRODUTO, p.id_grupo FAMILIA\n"
    "  from velta_pcp.item_tabela_pcp i\n"
    "  join velta_pcp.tabela_pcp t on t.id_tabela_pcp = i.id_tabela_pcp\n"
    "  join velta_ven.produto p on p.sequencial_produto = i.sequencial_produto\n"
    "  join velta_ven.ordem_venda ov on ov.id_ordem_venda = nvl(i.id_ordem_venda, t.id_ordem_venda)\n"
    "  join velta_pec.destino_abate da on da.id_destino_abate = ov.id_destino_abate\n"
    " where i.id_tabela_pcp = :id_tabela_pcp\n"
    "   and i.sequencial_produto = :sequencial_produto");

/// the latest lot of the product on the date when :id_lote_separacao is 0,
/// and the lot of that number.
const QString kSqlLoteSeparacao = QStringLiteral(
    "select ls.* from velta_pcp.lote_separacao ls\n"
    " where (:id_lote_separacao = 0\n"
    "        and ls.id_lote_separacao = (select max(l2.id_lote_separacao) from velta_pcp.lote_separacao l2\n"
    "                                     where trunc(l2.data_lote) = trunc(:data_producao)\n"
    "                                       and l2.sequencial_produto = :sequencial_produto))\n"
    "    or ls.id_lote_separacao = :id_lote_separacao");

/// sample pre-labels of a lot.
const QString kSqlPreEtiquetaQtdAmostra = QStringLiteral(
    "select count(*) QTD_AMOSTRAS from velta_pcp.pre_etiqueta\n"
    " where id_lote_separacao = :id_lote_separacao\n"
    "   and amostra = 'S'");

/// pre-labels in lots, of items with a sales order, created on the production
/// day, with the totals of their lot; latest lot and latest position first. Each filter is off
/// when its parameter is 0.
const QString kSqlPreEtiquetaLote = QStringLiteral(
    "select pe.id_pre_etiqueta, pe.id_lote_separacao, pe.sequencia_etiqueta, pe.DATA_CRIACAO, pe.peso_liquido,\n"
    "       pe.AMOSTRA_AUTOMATICA, pe.DATA_SEPARACAO_AMOSTRA, pe.USER_SEPARACAO_AMOSTRA, ls.sequencia_lote,\n"
    "       (select sum(p2.peso_liquido) from velta_pcp.pre_etiqueta p2\n"
    "         where p2.id_lote_separacao = pe.id_lote_separacao) TOTAL_PESO_LIQUIDO,\n"
    "       (select max(p2.sequencia_etiqueta) from velta_pcp.pre_etiqueta p2\n"
    "         where p2.id_lote_separacao = pe.id_lote_separacao) ULTIMA_SEQUENCIA,\n"
    "       (select sum(nvl(p2.amostra_automatica, 0)) from velta_pcp.pre_etiqueta p2\n"
    "         where p2.id_lote_separacao = pe.id_lote_separacao) TOTAL_AMOSTRA_AUTOMATICA,\n"
    "       (select round(sum(p2.peso_liquido) / count(*), 2) from velta_pcp.pre_etiqueta p2\n"
    "         where p2.id_lote_separacao = pe.id_lote_separacao) MEDIA_PESO_LIQUIDO\n"
    "  from velta_pcp.pre_etiqueta pe\n"
    "  join velta_pcp.lote_separacao ls on ls.id_lote_separacao = pe.id_lote_separacao\n"
    "  join velta_pcp.item_tabela_pcp i on i.id_tabela_pcp = pe.id_tabela_pcp\n"
    "                                  and i.sequencial_produto = pe.sequencial_produto\n"
    "  join velta_pcp.tabela_pcp t on t.id_tabela_pcp = i.id_tabela_pcp\n"
    " where nvl(i.id_ordem_venda, t.id_ordem_venda) is not null\n"
    "   and (:SEQUENCIAL_PRODUTO = 0 or pe.sequencial_produto = :SEQUENCIAL_PRODUTO)\n"
    "   and (:ID_PRE_ETIQUETA = 0 or pe.id_pre_etiqueta = :ID_PRE_ETIQUETA)\n"
    "   and (:ID_TABELA_PCP = 0 or pe.id_tabela_pcp = :ID_TABELA_PCP)\n"
    "   and trunc(pe.data_criacao) = trunc(:DATA_PRODUCAO)\n"
    " order by ls.sequencia_lote desc, pe.sequencia_etiqueta desc");

/// the line's orders of the day for the product and destination whose last lot
/// label is not printed yet, with the weight already in lots and what the destination still allows.
const QString kSqlBuscaOPAtiva = QStringLiteral(
    "select t.ID_TABELA_PCP,\n"
    "       nvl((select sum(pe.peso_liquido) from velta_pcp.pre_etiqueta pe\n"
    "             where pe.id_tabela_pcp = t.id_tabela_pcp and pe.sequencial_produto = :sequencial_produto\n"
    "               and pe.id_lote_separacao is not null), 0) peso_liquido,\n"
    "       nvl(da.qtde_maxima_kg_lote, 0)\n"
    "       - nvl((select sum(pe.peso_liquido) from velta_pcp.pre_etiqueta pe\n"
    "               where pe.id_tabela_pcp = t.id_tabela_pcp and pe.sequencial_produto = :sequencial_produto\n"
    "                 and pe.id_lote_separacao is not null), 0) RESTANTE\n"
    "  from velta_pcp.tabela_pcp t\n"
    "  join velta_pcp.item_tabela_pcp i on i.id_tabela_pcp = t.id_tabela_pcp\n"
    "                                  and i.sequencial_produto = :sequencial_produto\n"
    "  join velta_ven.ordem_venda ov on ov.id_ordem_venda = nvl(i.id_ordem_venda, t.id_ordem_venda)\n"
    "  join velta_pec.destino_abate da on da.id_destino_abate = ov.id_destino_abate\n"
    " where t.id_linha_producao = :id_linha_producao\n"
    "   and trunc(t.data_programacao) = trunc(:data_producao)\n"
    "   and da.id_destino_abate = :id_destino_abate\n"
    "   and not exists (select 1 from velta_pcp.pre_etiqueta px\n"
    "                    where px.id_tabela_pcp = t.id_tabela_pcp\n"
    "                      and px.sequencial_produto = :sequencial_produto\n"
    "                      and px.ultima_etiqueta_lote = 1)\n"
    " order by t.id_tabela_pcp");

/// locks the lots of a product (through its product row) for the box's transaction.
const QString kSqlBloqueiaLotesProduto = QStringLiteral(
    "select sequencial_produto from velta_ven.produto where sequencial_produto = :sequencial_produto for update");

/// closes a lot.
const QStringList kSqlFechaLote = {
    QStringLiteral("UPDATE VELTA_PCP.LOTE_SEPARACAO SET SITUACAO = 'F'"),
    QStringLiteral("WHERE ID_LOTE_SEPARACAO = :ID_LOTE_SEPARACAO"),
};

/// the highest lot position of a production date (positions are unique per date: a lot whose
/// position another station took in the meantime is inserted again with the next one).
const QString kSqlSequenciaLote = QStringLiteral(
    "select max(l.sequencia_lote) sequencia_lote from velta_pcp.lote_separacao l where l.data_lote = :data_lote");

/// a new lot.
const QString kSqlInsereLoteSeparacao = QStringLiteral(
    "insert into velta_pcp.lote_separacao\n"
    "  (id_lote_separacao, codigo_empresa, data_lote, sequencial_produto, sequencia_lote, peso_limite_lote,\n"
    "   peso_produzido, total_amostras, situacao)\n"
    "values\n"
    "  (:id_lote_separacao, :codigo_empresa, :data_lote, :sequencial_produto, :sequencia_lote, :peso_limite_lote,\n"
    "   :peso_produzido, :total_amostras, :situacao)");

/// the lot's produced weight and situation.
const QString kSqlAtualizaLote = QStringLiteral(
    "update VELTA_PCP.LOTE_SEPARACAO set PESO_PRODUZIDO = :PESO_PRODUZIDO, SITUACAO = :SITUACAO\n"
    " where ID_LOTE_SEPARACAO = :ID_LOTE_SEPARACAO");

/// the pre-label's weight, lot, position and sample marks.
const QString kSqlAlteraPreEtiqueta = QStringLiteral(
    "update velta_pcp.pre_etiqueta\n"
    "   set peso_liquido = :peso_liquido, tara = :tara, pecas = :pecas, id_lote_separacao = :id_lote_separacao,\n"
    "       data_criacao = :data_criacao, sequencia_etiqueta = :sequencia_etiqueta, amostra = :amostra,\n"
    "       amostra_automatica = :amostra_automatica, user_separacao_amostra = :user_separacao_amostra,\n"
    "       data_separacao_amostra = :data_separacao_amostra, ultima_etiqueta_lote = :ultima_etiqueta_lote,\n"
    "       id_tabela_pcp = :id_tabela_pcp\n"
    " where id_pre_etiqueta = :id_pre_etiqueta");

/// Tries to give a new lot a position of its date: a position is unique per date, and a station
/// that opens a lot at the same moment as another may read the same highest position; its insert
/// is then refused by the unique index (the statement alone is undone) and it reads again.
constexpr int kTentativasPosicaoLote = 20;

// Reads a column of the current row as a number. The callers count on a null or an empty result
// reading as 0, which is what makes a missing lot appear as lot 0.
double Numero(const db::Query &q, const char *coluna)
{
    return q.fieldByName(QString::fromLatin1(coluna)).asFloat();
}

// Opens the shared pre-label statement in the caller's query, so the cursor lives as long as the
// caller's q. A 0 for product, pre-label or order switches that filter off; the day, the need for
// a lot and the need for a sales order still apply. The sort puts the highest position of the
// latest lot first, so callers read just the first row.
void AbrirPreEtiquetas(db::Query &q, double produto, double idPreEtiqueta, double ordem, TDateTime data)
{
    q.setSQL(kSqlPreEtiquetaLote);
    q.paramByName(QStringLiteral("SEQUENCIAL_PRODUTO")).setAsFloat(produto);
    q.paramByName(QStringLiteral("ID_PRE_ETIQUETA")).setAsFloat(idPreEtiqueta);
    q.paramByName(QStringLiteral("ID_TABELA_PCP")).setAsFloat(ordem);
    q.paramByName(QStringLiteral("DATA_PRODUCAO")).setAsDateTime(data);
    q.open();
}

/// Inserts a new lot with the next free position of its date.
void InserirLote(double idLote, const TCaixaNoLote &caixa, const TDecisaoLote &r)
{
    db::Query l8;
    l8.setSQL(kSqlInsereLoteSeparacao);
    l8.paramByName(QStringLiteral("id_lote_separacao")).setAsFloat(idLote);
    l8.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(caixa.empresa);
    l8.paramByName(QStringLiteral("data_lote")).setAsDateTime(caixa.dataProducao);
    l8.paramByName(QStringLiteral("sequencial_produto")).setAsFloat(caixa.produto);
    l8.paramByName(QStringLiteral("peso_limite_lote")).setAsFloat(r.pesoLimite);
    l8.paramByName(QStringLiteral("peso_produzido")).setAsFloat(r.pesoProduzido);
    l8.paramByName(QStringLiteral("total_amostras")).setAsFloat(r.totalAmostras);
    l8.paramByName(QStringLiteral("situacao")).setAsString(r.situacao);
    // Reads the highest position and tries the next one, up to 20 times. If the day's highest is
    // 4, it tries 5; when another station has just taken 5, the insert fails, the next round reads
    // 5 and tries 6.
    for (int tentativa = 1;; ++tentativa) {
        db::Query posicao;
        posicao.setSQL(kSqlSequenciaLote);
        posicao.paramByName(QStringLiteral("data_lote")).setAsDateTime(caixa.dataProducao);
        posicao.open();
        // The maximum over no rows is one row with null, read as 0, so the first lot of a date
        // gets position 1.
        const double S = Numero(posicao, "sequencia_lote");
        l8.paramByName(QStringLiteral("sequencia_lote")).setAsFloat(S + 1);
        try {
            l8.execSQL();
            return;
        } catch (const ErroConexaoBanco &) {
            // Handlers are tried in order, so this one has to stand above the general one: a lost
            // connection leaves at once instead of using up the tries.
            throw;
        } catch (const ErroBanco &) {
            // another station took the position since it was read; a failure of another kind
            // fails again on every try and ends the box once the tries are spent
            if (tentativa == kTentativasPosicaoLote)
                throw;
        }
    }
}

} // namespace

// Inner joins lead from the order item to its sales order and that order's destination, so an item
// without either gives no row and d keeps its defaults. The item's own sales order comes before
// the one of the production order.
TDestinoLote LerDestinoLote(double ordem, double produto)
{
    db::Query l1;
    l1.setSQL(kSqlDestinoOP);
    l1.paramByName(QStringLiteral("id_tabela_pcp")).setAsFloat(ordem);
    l1.paramByName(QStringLiteral("sequencial_produto")).setAsFloat(produto);
    l1.open();
    TDestinoLote d;
    if (l1.isEmpty())
        return d;
    d.encontrado = true;
    d.idDestino = Numero(l1, "ID_DESTINO_ABATE");
    d.utilizaSeparacao = Numero(l1, "UTILIZA_SEPARACAO_LOTE") == 1;
    d.qtdeMaximaKgLote = Numero(l1, "QTDE_MAXIMA_KG_LOTE");
    d.tempoParadaLote = Numero(l1, "TEMPO_PARADA_LOTE");
    d.coletaPrimeira = Numero(l1, "COLETA_PRIMEIRA_CAIXA_LOTE");
    d.coletaUltima = Numero(l1, "COLETA_ULTIMA_CAIXA_LOTE");
    d.utilizaColeta = Numero(l1, "UTILIZA_COLETA_LOTE") == 1;
    d.coletaAleatoria = Numero(l1, "COLETA_ALEATORIA_CAIXA_LOTE") == 1;
    d.qtdeCaixaColeta = Numero(l1, "QTDE_CAIXA_COLETA_LOTE");
    d.controlePorOrdem = Numero(l1, "CONTROLE_LOTE_POR_OP") == 1;
    // Already in kilograms: the statement takes the quantity as it is for unit 'P' and otherwise
    // multiplies it by the product's net weight, so 50 units of 20 kg give 1000.
    d.quantidadeProduzir = Numero(l1, "QUANTIDADE_PRODUZIR");
    d.pesoLiquidoProduto = Numero(l1, "PESO_LIQUIDO_PRODUTO");
    return d;
}

// Locks the product's row with "for update", standing in for its lots, which also works on a day
// that has no lot row yet to lock. The lock lasts until the transaction ends, so a second station
// with the same product waits here and then reads what the first one wrote.
void BloquearLotesProduto(double produto)
{
    db::Query q;
    q.setSQL(kSqlBloqueiaLotesProduto);
    q.paramByName(QStringLiteral("sequencial_produto")).setAsFloat(produto);
    q.open();
}

// Finds the product's latest lot of the day along with its count of marked sample boxes. With no
// lot yet, each field reads as 0 and the count runs on lot 0.
TLoteAtual LerLoteAtual(double produto, TDateTime data)
{
    db::Query l2;
    l2.setSQL(kSqlLoteSeparacao);
    l2.paramByName(QStringLiteral("sequencial_produto")).setAsFloat(produto);
    // 0 selects the branch that looks for the highest lot number of the product on that date;
    // another value would fetch just that lot, whatever its product or date.
    l2.paramByName(QStringLiteral("id_lote_separacao")).setAsFloat(0);
    l2.paramByName(QStringLiteral("data_producao")).setAsDateTime(data);
    l2.open();
    TLoteAtual c;
    c.id = Numero(l2, "ID_LOTE_SEPARACAO");
    c.limite = Numero(l2, "PESO_LIMITE_LOTE");
    c.produzido = Numero(l2, "PESO_PRODUZIDO");
    c.totalAmostras = Numero(l2, "TOTAL_AMOSTRAS");
    db::Query l3;
    l3.setSQL(kSqlPreEtiquetaQtdAmostra);
    l3.paramByName(QStringLiteral("id_lote_separacao")).setAsFloat(c.id);
    l3.open();
    c.amostrasMarcadas = Numero(l3, "QTD_AMOSTRAS");
    return c;
}

// Takes the order's latest box of the day that is in a lot. The total, the mean and the last
// position belong to that box's whole lot, including boxes of other orders in it: boxes of 10, 11
// and 12 kg give a total of 33 and a mean of 11.
TUltimaCaixaOrdem LerUltimaCaixaOrdem(double produto, double ordem, TDateTime data)
{
    db::Query l4;
    AbrirPreEtiquetas(l4, produto, 0, ordem, data);
    TUltimaCaixaOrdem u;
    u.mediaPesoLiquido = Numero(l4, "MEDIA_PESO_LIQUIDO");
    u.totalPesoLiquido = Numero(l4, "TOTAL_PESO_LIQUIDO");
    u.ultimaSequencia = Numero(l4, "ULTIMA_SEQUENCIA");
    u.dataCriacao = l4.fieldByName(QStringLiteral("DATA_CRIACAO")).asDateTime();
    return u;
}

// Finds the box's own pre-label when it already sits in a lot and was created that day, as on a
// second pass of the same box. A pre-label not yet in a lot fails the join and gives no row, so
// total, mark and user read as empty. idPreEtiqueta has to be nonzero, or the filter is off and
// the product's latest box is returned.
TPreEtiquetaNoLote LerPreEtiquetaNoLote(double produto, double idPreEtiqueta, TDateTime data)
{
    db::Query l4;
    AbrirPreEtiquetas(l4, produto, idPreEtiqueta, 0, data);
    TPreEtiquetaNoLote p;
    p.totalPesoLiquido = Numero(l4, "TOTAL_PESO_LIQUIDO");
    p.amostraAutomatica = Numero(l4, "AMOSTRA_AUTOMATICA");
    // Tested for null first so that a missing separation date is not turned into a date value; the
    // field then keeps its default.
    if (!l4.fieldByName(QStringLiteral("DATA_SEPARACAO_AMOSTRA")).isNull())
        p.dataSeparacao = Variante::Data(l4.fieldByName(QStringLiteral("DATA_SEPARACAO_AMOSTRA")).asDateTime());
    p.usuarioSeparacao = l4.fieldByName(QStringLiteral("USER_SEPARACAO_AMOSTRA")).asString();
    return p;
}

// Lists the line's orders of that day for the product and destination, by ascending number,
// leaving out those with a box already marked as last of its lot. The remainder is the
// destination's maximum minus the weight already in lots: with 1000 kg allowed and 640 in lots it
// is 360, and it goes below 0 once the maximum is passed.
std::vector<TOrdemAtiva> LerOrdensAtivas(double destino, qint32 linha, double produto, TDateTime data)
{
    db::Query l5;
    l5.setSQL(kSqlBuscaOPAtiva);
    l5.paramByName(QStringLiteral("id_destino_abate")).setAsFloat(destino);
    l5.paramByName(QStringLiteral("id_linha_producao")).setAsFloat(linha);
    l5.paramByName(QStringLiteral("sequencial_produto")).setAsFloat(produto);
    l5.paramByName(QStringLiteral("data_producao")).setAsDateTime(data);
    l5.open();
    std::vector<TOrdemAtiva> ordens;
    // The braces fill TOrdemAtiva by position, so number, weight and remainder have to stay in the
    // order of the struct's members.
    for (l5.first(); !l5.eof(); l5.next())
        ordens.push_back({Numero(l5, "ID_TABELA_PCP"), Numero(l5, "peso_liquido"), Numero(l5, "RESTANTE")});
    return ordens;
}

// Gathers what DecidirLoteSeparacao needs. It must run inside the box's transaction, and the
// resulting write must follow in the same one, because the figures hold only while the product
// lock is held.
std::optional<TEntradaLote> LerEntradaLote(const TCaixaNoLote &caixa)
{
    TEntradaLote e;
    e.ordem = caixa.ordem;
    e.peso = caixa.peso;
    e.destino = LerDestinoLote(caixa.ordem, caixa.produto);
    // Boxes without lot separation leave before the lock, so they do not wait for other stations
    // with the same product.
    if (!e.destino.encontrado || !e.destino.utilizaSeparacao)
        return std::nullopt;
    // The lot, last box and active orders must be read after this lock. Read before it, two
    // stations could both see the lot at 980 kg, each add a box of 20 kg and both store 1000,
    // losing one box from the total.
    BloquearLotesProduto(caixa.produto);
    e.lote = LerLoteAtual(caixa.produto, caixa.dataProducao);
    e.ultimaCaixa = LerUltimaCaixaOrdem(caixa.produto, caixa.ordem, caixa.dataProducao);
    // Only destinations that control lots by order need the list; for the others ordensAtivas
    // stays empty.
    if (e.destino.controlePorOrdem)
        e.ordensAtivas = LerOrdensAtivas(e.destino.idDestino, caixa.linha, caixa.produto, caixa.dataProducao);
    e.propria = LerPreEtiquetaNoLote(caixa.produto, caixa.idPreEtiqueta, caixa.dataProducao);
    // Read last, so that a long wait for the lock does not leave the time out of date.
    e.agora = DataHoraServidor();
    return e;
}

// Writes the decision in two steps: the lot is opened or updated, then the pre-label is attached
// to it. The lot's weight is taken from the decision and not read again, so the lock taken by
// LerEntradaLote must still be held.
void GravarLoteSeparacao(const TEscritaLote &escrita)
{
    const TCaixaNoLote &caixa = escrita.caixa;
    const TDecisaoLote &r = escrita.decisao;
    double loteDaCaixa = r.loteAtual;
    if (r.acao == TDecisaoLote::Acao::NovoLote) {
        // close the current lot (none: no row changes), open the next one of the day
        db::Query fecha;
        fecha.SQL = kSqlFechaLote;
        fecha.paramByName(QStringLiteral("ID_LOTE_SEPARACAO")).setAsFloat(r.loteAtual);
        fecha.execSQL();
        loteDaCaixa = ProximoValorSequencia(QStringLiteral("VELTA_PCP.SQ_LOTE_SEPARACAO"));
        InserirLote(loteDaCaixa, caixa, r);
    } else {
        db::Query atualiza;
        atualiza.setSQL(kSqlAtualizaLote);
        // The stored weight is replaced, not added to, so pesoProduzido has to be the lot's full
        // new total: with 980 kg stored and a new box of 20 kg, it must arrive as 1000.
        atualiza.paramByName(QStringLiteral("PESO_PRODUZIDO")).setAsFloat(r.pesoProduzido);
        atualiza.paramByName(QStringLiteral("SITUACAO")).setAsString(r.situacao);
        atualiza.paramByName(QStringLiteral("ID_LOTE_SEPARACAO")).setAsFloat(r.loteAtual);
        atualiza.execSQL();
    }

    // the pre-label joins the lot, possibly as a sample box
    db::Query l10;
    l10.setSQL(kSqlAlteraPreEtiqueta);
    l10.paramByName(QStringLiteral("peso_liquido")).setAsFloat(caixa.peso);
    l10.paramByName(QStringLiteral("tara")).setAsFloat(caixa.tara);
    l10.paramByName(QStringLiteral("pecas")).setAsFloat(caixa.pecas);
    l10.paramByName(QStringLiteral("id_lote_separacao")).setAsFloat(loteDaCaixa);
    // Uses the time read in LerEntradaLote. The pre-label statement filters on the day of this
    // column, so it also decides on which day later boxes find this one.
    l10.paramByName(QStringLiteral("data_criacao")).setAsDateTime(escrita.agora);
    l10.paramByName(QStringLiteral("sequencia_etiqueta")).setAsFloat(r.posicao);
    l10.paramByName(QStringLiteral("id_tabela_pcp")).setAsFloat(caixa.ordem);
    l10.paramByName(QStringLiteral("amostra")).setAsString(r.amostra ? QStringLiteral("S") : QStringLiteral("N"));
    l10.paramByName(QStringLiteral("amostra_automatica")).setAsFloat(r.amostraAutomatica);
    l10.paramByName(QStringLiteral("data_separacao_amostra")).setValue(r.dataSeparacao);
    // A sample box takes the user from BuscarUsuarioBanco; another box stores the user carried by
    // the decision.
    l10.paramByName(QStringLiteral("user_separacao_amostra"))
        .setAsString(r.amostra ? BuscarUsuarioBanco() : r.usuarioSeparacao);
    // A 1 here takes the order out of LerOrdensAtivas for this product.
    l10.paramByName(QStringLiteral("ultima_etiqueta_lote")).setAsInteger(r.ultimaEtiqueta ? 1 : 0);
    l10.paramByName(QStringLiteral("id_pre_etiqueta")).setAsFloat(caixa.idPreEtiqueta);
    l10.execSQL();
}

} // namespace velta
