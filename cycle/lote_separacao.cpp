// Separation lots and sample boxes, their reads and writes: the boxes of one product and
// production date are grouped in lots of limited weight for destinations that ask for it; some
// boxes of each lot (first, last, order-closing and random ones) are set aside as samples and
// refused until collected. What the box's lot is, is decided by DecidirLoteSeparacao
// (cycle/decisao_lote.*) from what this file reads; this file writes the outcome.
#include "core/catalogo_erros.h"
#include "cycle/regras_caixa.h"
#include "cycle/sql_ciclo.h"
#include "host/rotinas_banco.h"
#include "platform/erro.h"
#include "platform/formato.h"
#include "rules/decisao_lote.h"
#include "rules/regras_puras.h"

#include <algorithm>

namespace velta {

/// Q_DestinoOP: the lot and sample settings of the destination of the order item's sales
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

/// Q_LoteSeparacao: the latest lot of the product on the date when :id_lote_separacao is 0,
/// and the lot of that number.
const QString kSqlLoteSeparacao = QStringLiteral(
    "select ls.* from velta_pcp.lote_separacao ls\n"
    " where (:id_lote_separacao = 0\n"
    "        and ls.id_lote_separacao = (select max(l2.id_lote_separacao) from velta_pcp.lote_separacao l2\n"
    "                                     where trunc(l2.data_lote) = trunc(:data_producao)\n"
    "                                       and l2.sequencial_produto = :sequencial_produto))\n"
    "    or ls.id_lote_separacao = :id_lote_separacao");

/// Q_PreEtiquetaQtdAmostra: sample pre-labels of a lot.
const QString kSqlPreEtiquetaQtdAmostra = QStringLiteral(
    "select count(*) QTD_AMOSTRAS from velta_pcp.pre_etiqueta\n"
    " where id_lote_separacao = :id_lote_separacao\n"
    "   and amostra = 'S'");

/// Q_PreEtiqueta: pre-labels in lots, of items with a sales order, created on the production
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

/// Q_BuscaOPAtiva: the line's orders of the day for the product and destination whose last lot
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

/// Q_InsereLoteSeparacao.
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

/// Q_AlteraPreEtiqueta: the pre-label's weight, lot, position and sample marks.
const QString kSqlAlteraPreEtiqueta = QStringLiteral(
    "update velta_pcp.pre_etiqueta\n"
    "   set peso_liquido = :peso_liquido, tara = :tara, pecas = :pecas, id_lote_separacao = :id_lote_separacao,\n"
    "       data_criacao = :data_criacao, sequencia_etiqueta = :sequencia_etiqueta, amostra = :amostra,\n"
    "       amostra_automatica = :amostra_automatica, user_separacao_amostra = :user_separacao_amostra,\n"
    "       data_separacao_amostra = :data_separacao_amostra, ultima_etiqueta_lote = :ultima_etiqueta_lote,\n"
    "       id_tabela_pcp = :id_tabela_pcp\n"
    " where id_pre_etiqueta = :id_pre_etiqueta");

namespace {

/// Tries to give a new lot a position of its date: a position is unique per date, and a station
/// that opens a lot at the same moment as another may read the same highest position; its insert
/// is then refused by the unique index (the statement alone is undone) and it reads again.
constexpr int kTentativasPosicaoLote = 20;

double Numero(const db::Query &q, const char *coluna)
{
    return q.fieldByName(QString::fromLatin1(coluna)).asFloat();
}

TDestinoLote LerDestino(db::Query &l1, double ordem, double produto)
{
    l1.close();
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
    d.quantidadeProduzir = Numero(l1, "QUANTIDADE_PRODUZIR");
    d.pesoLiquidoProduto = Numero(l1, "PESO_LIQUIDO_PRODUTO");
    return d;
}

TLoteAtual LerLote(db::Query &l2, db::Query &l3, double produto, TDateTime data)
{
    l2.close();
    l2.paramByName(QStringLiteral("sequencial_produto")).setAsFloat(produto);
    l2.paramByName(QStringLiteral("id_lote_separacao")).setAsFloat(0);
    l2.paramByName(QStringLiteral("data_producao")).setAsDateTime(data);
    l2.open();
    TLoteAtual c;
    c.id = Numero(l2, "ID_LOTE_SEPARACAO");
    c.limite = Numero(l2, "PESO_LIMITE_LOTE");
    c.produzido = Numero(l2, "PESO_PRODUZIDO");
    c.totalAmostras = Numero(l2, "TOTAL_AMOSTRAS");
    l3.close();
    l3.paramByName(QStringLiteral("id_lote_separacao")).setAsFloat(c.id);
    l3.open();
    c.amostrasMarcadas = Numero(l3, "QTD_AMOSTRAS");
    return c;
}

void AbrirPreEtiquetas(db::Query &l4, double produto, double idPreEtiqueta, double ordem, TDateTime data)
{
    l4.close();
    l4.paramByName(QStringLiteral("SEQUENCIAL_PRODUTO")).setAsFloat(produto);
    l4.paramByName(QStringLiteral("ID_PRE_ETIQUETA")).setAsFloat(idPreEtiqueta);
    l4.paramByName(QStringLiteral("ID_TABELA_PCP")).setAsFloat(ordem);
    l4.paramByName(QStringLiteral("DATA_PRODUCAO")).setAsDateTime(data);
    l4.open();
}

TUltimaCaixaOrdem LerUltimaCaixa(db::Query &l4, double produto, double ordem, TDateTime data)
{
    AbrirPreEtiquetas(l4, produto, 0, ordem, data);
    TUltimaCaixaOrdem u;
    u.mediaPesoLiquido = Numero(l4, "MEDIA_PESO_LIQUIDO");
    u.totalPesoLiquido = Numero(l4, "TOTAL_PESO_LIQUIDO");
    u.ultimaSequencia = Numero(l4, "ULTIMA_SEQUENCIA");
    u.dataCriacao = l4.fieldByName(QStringLiteral("DATA_CRIACAO")).asDateTime();
    return u;
}

TPreEtiquetaNoLote LerPreEtiqueta(db::Query &l4, double produto, double serial, TDateTime data)
{
    AbrirPreEtiquetas(l4, produto, serial, 0, data);
    TPreEtiquetaNoLote p;
    p.totalPesoLiquido = Numero(l4, "TOTAL_PESO_LIQUIDO");
    p.amostraAutomatica = Numero(l4, "AMOSTRA_AUTOMATICA");
    if (!l4.fieldByName(QStringLiteral("DATA_SEPARACAO_AMOSTRA")).isNull())
        p.dataSeparacao = Variante::Data(l4.fieldByName(QStringLiteral("DATA_SEPARACAO_AMOSTRA")).asDateTime());
    p.usuarioSeparacao = l4.fieldByName(QStringLiteral("USER_SEPARACAO_AMOSTRA")).asString();
    return p;
}

std::vector<TOrdemAtiva> LerOrdensAtivas(db::Query &l5, const TDestinoLote &destino, qint32 linha, double produto,
                                         TDateTime data)
{
    l5.close();
    l5.paramByName(QStringLiteral("id_destino_abate")).setAsFloat(destino.idDestino);
    l5.paramByName(QStringLiteral("id_linha_producao")).setAsFloat(linha);
    l5.paramByName(QStringLiteral("sequencial_produto")).setAsFloat(produto);
    l5.paramByName(QStringLiteral("data_producao")).setAsDateTime(data);
    l5.open();
    std::vector<TOrdemAtiva> ordens;
    for (l5.first(); !l5.eof(); l5.next())
        ordens.push_back({Numero(l5, "ID_TABELA_PCP"), Numero(l5, "peso_liquido"), Numero(l5, "RESTANTE")});
    return ordens;
}

} // namespace

bool TRegrasCaixa::SequenciaSorteada(double posicao) const
{
    return std::any_of(m_estadoLotes.amostrasAleatorias.begin(), m_estadoLotes.amostrasAleatorias.end(),
                       [posicao](qint32 p) { return p == posicao; });
}

void TRegrasCaixa::ProcessarLoteSeparacao()
{
    TDadosCiclo &d = m_dados;
    const double ordem = linhas.DetalhesOuNulos().idTabelaPcp.toDouble();
    const double produto = linhas.DetalhesOuNulos().sequencialProduto.toDouble();
    const TDateTime data = d.data_producao.toDateTime();
    const double serial = StrToFloat(d.FNumeroCaixa.trimmed());

    TEntradaLote e;
    e.ordem = ordem;
    e.peso = d.Peso_Gravar;
    e.destino = LerDestino(Q_DestinoOP, ordem, produto);
    if (!e.destino.encontrado || !e.destino.utilizaSeparacao)
        return;

    // Stations weighing the same product share its lots: the product's row is locked until the
    // box's transaction ends, so each station reads the lot as the previous box left it.
    Q_Aux.close();
    Q_Aux.setSQL(kSqlBloqueiaLotesProduto);
    Q_Aux.clearParams();
    Q_Aux.paramByName(QStringLiteral("sequencial_produto")).setAsFloat(produto);
    Q_Aux.open();
    Q_Aux.close();

    e.lote = LerLote(Q_LoteSeparacao, Q_PreEtiquetaQtdAmostra, produto, data);
    e.ultimaCaixa = LerUltimaCaixa(Q_PreEtiqueta, produto, ordem, data);
    if (e.destino.controlePorOrdem)
        e.ordensAtivas = LerOrdensAtivas(Q_BuscaOPAtiva, e.destino, d.vLinhaProducao, produto, data);
    e.propria = LerPreEtiqueta(Q_PreEtiqueta, produto, serial, data);
    e.agora = DataHoraServidor();

    const TDecisaoLote r = DecidirLoteSeparacao(e, m_estadoLotes, m_aleatorio);
    using Acao = TDecisaoLote::Acao;
    if (r.acao == Acao::Nenhuma)
        return;
    if (r.acao == Acao::Recusada) {
        d.Falhar(r.erro);
        return;
    }

    double loteDaCaixa = r.loteAtual;
    if (r.acao == Acao::NovoLote) {
        // close the current lot (none: no row changes), open the next one of the day
        Q_Aux.close();
        Q_Aux.SQL = kSqlFechaLote;
        Q_Aux.clearParams();
        Q_Aux.paramByName(QStringLiteral("ID_LOTE_SEPARACAO")).setAsFloat(r.loteAtual);
        Q_Aux.execSQL();
        loteDaCaixa = ProximoValorSequencia(QStringLiteral("VELTA_PCP.SQ_LOTE_SEPARACAO"));
        InserirLote(loteDaCaixa, produto, data, r);
    } else {
        Q_Aux.close();
        Q_Aux.setSQL(kSqlAtualizaLote);
        Q_Aux.clearParams();
        Q_Aux.paramByName(QStringLiteral("PESO_PRODUZIDO")).setAsFloat(r.pesoProduzido);
        Q_Aux.paramByName(QStringLiteral("SITUACAO")).setAsString(r.situacao);
        Q_Aux.paramByName(QStringLiteral("ID_LOTE_SEPARACAO")).setAsFloat(r.loteAtual);
        Q_Aux.execSQL();
    }

    // the pre-label joins the lot, possibly as a sample box
    db::Query &l10 = Q_AlteraPreEtiqueta;
    l10.paramByName(QStringLiteral("peso_liquido")).setAsFloat(e.peso);
    l10.paramByName(QStringLiteral("tara")).setAsFloat(d.p_tara);
    l10.paramByName(QStringLiteral("pecas")).setAsFloat(StrToFloat(d.FPecas));
    l10.paramByName(QStringLiteral("id_lote_separacao")).setAsFloat(loteDaCaixa);
    l10.paramByName(QStringLiteral("data_criacao")).setAsDateTime(e.agora);
    l10.paramByName(QStringLiteral("sequencia_etiqueta")).setAsFloat(r.posicao);
    l10.paramByName(QStringLiteral("id_tabela_pcp")).setAsFloat(ordem);
    l10.paramByName(QStringLiteral("amostra")).setAsString(r.amostra ? QStringLiteral("S") : QStringLiteral("N"));
    l10.paramByName(QStringLiteral("amostra_automatica")).setAsFloat(r.amostraAutomatica);
    l10.paramByName(QStringLiteral("data_separacao_amostra")).setValue(r.dataSeparacao);
    l10.paramByName(QStringLiteral("user_separacao_amostra"))
        .setAsString(r.amostra ? BuscarUsuarioBanco() : r.usuarioSeparacao);
    l10.paramByName(QStringLiteral("ultima_etiqueta_lote")).setAsInteger(r.ultimaEtiqueta ? 1 : 0);
    l10.paramByName(QStringLiteral("id_pre_etiqueta")).setAsFloat(serial);
    l10.execSQL();
    if (r.erro)
        d.Falhar(r.erro);
}

void TRegrasCaixa::InserirLote(double idLote, double produto, TDateTime data, const TDecisaoLote &r)
{
    db::Query &l8 = Q_InsereLoteSeparacao;
    l8.paramByName(QStringLiteral("id_lote_separacao")).setAsFloat(idLote);
    l8.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(m_dados.vEmpresa);
    l8.paramByName(QStringLiteral("data_lote")).setAsDateTime(data);
    l8.paramByName(QStringLiteral("sequencial_produto")).setAsFloat(produto);
    l8.paramByName(QStringLiteral("peso_limite_lote")).setAsFloat(r.pesoLimite);
    l8.paramByName(QStringLiteral("peso_produzido")).setAsFloat(r.pesoProduzido);
    l8.paramByName(QStringLiteral("total_amostras")).setAsFloat(r.totalAmostras);
    l8.paramByName(QStringLiteral("situacao")).setAsString(r.situacao);
    for (int tentativa = 1;; ++tentativa) {
        Q_Aux.close();
        Q_Aux.setSQL(kSqlSequenciaLote);
        Q_Aux.clearParams();
        Q_Aux.paramByName(QStringLiteral("data_lote")).setAsDateTime(data);
        Q_Aux.open();
        const double S = Q_Aux.fieldByName(QStringLiteral("sequencia_lote")).asFloat();
        Q_Aux.close();
        l8.paramByName(QStringLiteral("sequencia_lote")).setAsFloat(S + 1);
        try {
            l8.execSQL();
            return;
        } catch (const ErroConexaoBanco &) {
            throw;
        } catch (const ErroBanco &) {
            // another station took the position since it was read; a failure of another kind
            // fails again on every try and ends the box once the tries are spent
            if (tentativa == kTentativasPosicaoLote)
                throw;
        }
    }
}

} // namespace velta
