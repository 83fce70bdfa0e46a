// Separation lots and sample boxes: the boxes of one product and production date are grouped in
// lots of limited weight for destinations that ask for it; some boxes of each lot (first, last,
// order-closing and random ones) are set aside as samples and refused until collected.
// Destinations with lot control per order also keep an order from being overweighed and make
// the line finish one order before it weighs another of the same destination.
#include "core/catalogo_erros.h"
#include "cycle/regras_caixa.h"
#include "cycle/regras_puras.h"
#include "cycle/sql_ciclo.h"
#include "host/rotinas_banco.h"
#include "platform/formato.h"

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

/// the highest lot position of a production date.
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

struct TLote {
    double id = 0, limite = 0, produzido = 0, totalAmostras = 0;
};

TLote LerLote(db::Query &l2, double sequencialProduto, double idLote, TDateTime data)
{
    l2.close();
    l2.paramByName(QStringLiteral("sequencial_produto")).setAsFloat(sequencialProduto);
    l2.paramByName(QStringLiteral("id_lote_separacao")).setAsFloat(idLote);
    l2.paramByName(QStringLiteral("data_producao")).setAsDateTime(data);
    l2.open();
    TLote c;
    c.id = l2.fieldByName(QStringLiteral("ID_LOTE_SEPARACAO")).asFloat();
    c.limite = l2.fieldByName(QStringLiteral("PESO_LIMITE_LOTE")).asFloat();
    c.produzido = l2.fieldByName(QStringLiteral("PESO_PRODUZIDO")).asFloat();
    c.totalAmostras = l2.fieldByName(QStringLiteral("TOTAL_AMOSTRAS")).asFloat();
    return c;
}

void AbrirPreEtiquetas(db::Query &l4, double sequencialProduto, double idPreEtiqueta, double idTabelaPcp, TDateTime data)
{
    l4.close();
    l4.paramByName(QStringLiteral("SEQUENCIAL_PRODUTO")).setAsFloat(sequencialProduto);
    l4.paramByName(QStringLiteral("ID_PRE_ETIQUETA")).setAsFloat(idPreEtiqueta);
    l4.paramByName(QStringLiteral("ID_TABELA_PCP")).setAsFloat(idTabelaPcp);
    l4.paramByName(QStringLiteral("DATA_PRODUCAO")).setAsDateTime(data);
    l4.open();
}

} // namespace

bool TRegrasCaixa::SequenciaSorteada(double posicao) const
{
    return std::any_of(m_amostrasAleatorias.begin(), m_amostrasAleatorias.end(),
                       [posicao](qint32 p) { return p == posicao; });
}

void TRegrasCaixa::ProcessarLoteSeparacao()
{
    TDadosCiclo &d = m_dados;
    const db::Query &s8 = Q_DetalhesProduto;
    const double ordem = s8.fieldByName(QStringLiteral("id_tabela_pcp")).asFloat();
    const double produto = s8.fieldByName(QStringLiteral("sequencial_produto")).asFloat();
    const TDateTime data = d.data_producao.toDateTime();
    const double W = d.Peso_Gravar;

    // the destination's settings
    db::Query &l1 = Q_DestinoOP;
    l1.close();
    l1.paramByName(QStringLiteral("id_tabela_pcp")).setAsFloat(ordem);
    l1.paramByName(QStringLiteral("sequencial_produto")).setAsFloat(produto);
    l1.open();
    if (l1.isEmpty() || l1.fieldByName(QStringLiteral("UTILIZA_SEPARACAO_LOTE")).asFloat() != 1)
        return;
    auto destino = [&l1](const char *coluna) { return l1.fieldByName(QString::fromLatin1(coluna)).asFloat(); };

    // Stations weighing the same product share its lots: the product's row is locked until the
    // box's transaction ends, so each station reads the lot as the previous box left it.
    Q_Aux.close();
    Q_Aux.setSQL(kSqlBloqueiaLotesProduto);
    Q_Aux.clearParams();
    Q_Aux.paramByName(QStringLiteral("sequencial_produto")).setAsFloat(produto);
    Q_Aux.open();
    Q_Aux.close();
    const double quantidadeProduzir = destino("QUANTIDADE_PRODUZIR");

    // the current lot and its samples
    TLote C = LerLote(Q_LoteSeparacao, produto, 0, data);
    Q_PreEtiquetaQtdAmostra.close();
    Q_PreEtiquetaQtdAmostra.paramByName(QStringLiteral("id_lote_separacao")).setAsFloat(C.id);
    Q_PreEtiquetaQtdAmostra.open();
    const double Q = Q_PreEtiquetaQtdAmostra.fieldByName(QStringLiteral("QTD_AMOSTRAS")).asFloat();

    // the latest box of the order's latest lot of the day
    AbrirPreEtiquetas(Q_PreEtiqueta, produto, 0, ordem, data);
    const double M = Q_PreEtiqueta.fieldByName(QStringLiteral("MEDIA_PESO_LIQUIDO")).asFloat();
    const double totalLote = Q_PreEtiqueta.fieldByName(QStringLiteral("TOTAL_PESO_LIQUIDO")).asFloat();
    const double ultimaSequencia = Q_PreEtiqueta.fieldByName(QStringLiteral("ULTIMA_SEQUENCIA")).asFloat();
    const TDateTime ultimaCriacao = Q_PreEtiqueta.fieldByName(QStringLiteral("DATA_CRIACAO")).asDateTime();

    // order control
    if (destino("CONTROLE_LOTE_POR_OP") == 1) {
        if (C.id != 0 && ArredondarPeso(totalLote + W) > ArredondarPeso(quantidadeProduzir)) {
            d.vERRO = MensagemErro(21);
            return;
        }
        db::Query &l5 = Q_BuscaOPAtiva;
        l5.close();
        l5.paramByName(QStringLiteral("id_destino_abate")).setAsFloat(destino("ID_DESTINO_ABATE"));
        l5.paramByName(QStringLiteral("id_linha_producao")).setAsFloat(d.vLinhaProducao);
        l5.paramByName(QStringLiteral("sequencial_produto")).setAsFloat(produto);
        l5.paramByName(QStringLiteral("data_producao")).setAsDateTime(data);
        l5.open();
        for (l5.first(); !l5.eof(); l5.next())
            if (l5.fieldByName(QStringLiteral("ID_TABELA_PCP")).asFloat() == ordem
                && ArredondarPeso(l5.fieldByName(QStringLiteral("RESTANTE")).asFloat() - W) < 0) {
                d.vERRO = MensagemErro(21);
                return;
            }
        for (l5.first(); !l5.eof(); l5.next()) {
            const double outra = l5.fieldByName(QStringLiteral("ID_TABELA_PCP")).asFloat();
            const double restante = l5.fieldByName(QStringLiteral("RESTANTE")).asFloat();
            if (restante - M > 0 && l5.fieldByName(QStringLiteral("peso_liquido")).asFloat() > 0 && outra != ordem) {
                d.vERRO = MensagemErro0022(FloatToStr(outra), restante);
                return;
            }
        }
    }

    // a full lot (the limit included) or a pause too long opens a new lot
    const double T = totalLote + W;
    const TDateTime agora = DataHoraServidor();
    double loteDaCaixa = 0;
    double posicao = 0;
    if (ArredondarPeso(T) >= ArredondarPeso(C.limite) || agora - ultimaCriacao > destino("TEMPO_PARADA_LOTE")) {
        // close the current lot, open the next one of the day
        Q_Aux.close();
        Q_Aux.SQL = kSqlFechaLote;
        Q_Aux.clearParams();
        Q_Aux.paramByName(QStringLiteral("ID_LOTE_SEPARACAO")).setAsFloat(C.id);
        Q_Aux.execSQL();
        Q_Aux.setSQL(kSqlSequenciaLote);
        Q_Aux.clearParams();
        Q_Aux.paramByName(QStringLiteral("data_lote")).setAsDateTime(data);
        Q_Aux.open();
        const double S = Q_Aux.fieldByName(QStringLiteral("sequencia_lote")).asFloat();
        const double N = ProximoValorSequencia(QStringLiteral("VELTA_PCP.SQ_LOTE_SEPARACAO"));
        db::Query &l8 = Q_InsereLoteSeparacao;
        l8.paramByName(QStringLiteral("id_lote_separacao")).setAsFloat(N);
        l8.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(d.vEmpresa);
        l8.paramByName(QStringLiteral("data_lote")).setAsDateTime(data);
        l8.paramByName(QStringLiteral("sequencial_produto")).setAsFloat(produto);
        l8.paramByName(QStringLiteral("sequencia_lote")).setAsFloat(S + 1);
        l8.paramByName(QStringLiteral("peso_limite_lote"))
            .setAsFloat(destino("CONTROLE_LOTE_POR_OP") == 1 ? quantidadeProduzir : destino("QTDE_MAXIMA_KG_LOTE"));
        l8.paramByName(QStringLiteral("peso_produzido")).setAsFloat(W);
        l8.paramByName(QStringLiteral("total_amostras"))
            .setAsFloat(destino("COLETA_PRIMEIRA_CAIXA_LOTE") + destino("COLETA_ULTIMA_CAIXA_LOTE")
                        + destino("QTDE_CAIXA_COLETA_LOTE"));
        l8.paramByName(QStringLiteral("situacao")).setAsString(QStringLiteral("A"));
        l8.execSQL();
        posicao = 1;
        loteDaCaixa = N;
        C = LerLote(Q_LoteSeparacao, produto, N, data);
        m_amostrasAleatorias = SortearAmostras(static_cast<qint32>(destino("COLETA_PRIMEIRA_CAIXA_LOTE")),
                                               static_cast<qint32>(destino("QTDE_CAIXA_COLETA_LOTE")), C.limite,
                                               destino("PESO_LIQUIDO_PRODUTO"), m_aleatorio);
        // the first box of a new lot is its last one only when an average box would not fit after it
        m_fechamentoLote = ArredondarPeso(W + M) > ArredondarPeso(C.limite);
    } else {
        // continue the current lot
        loteDaCaixa = C.id;
        posicao = ultimaSequencia + 1;
        m_fechamentoLote = ArredondarPeso(totalLote + W + M) > ArredondarPeso(C.limite);
        Q_Aux.close();
        Q_Aux.setSQL(kSqlAtualizaLote);
        Q_Aux.clearParams();
        Q_Aux.paramByName(QStringLiteral("PESO_PRODUZIDO")).setAsFloat(C.produzido + W);
        Q_Aux.paramByName(QStringLiteral("SITUACAO")).setAsString(m_fechamentoLote ? QStringLiteral("F") : QStringLiteral("A"));
        Q_Aux.paramByName(QStringLiteral("ID_LOTE_SEPARACAO")).setAsFloat(C.id);
        Q_Aux.execSQL();
    }

    // the pre-label joins the lot, possibly as a sample box
    db::Query &l10 = Q_AlteraPreEtiqueta;
    l10.paramByName(QStringLiteral("peso_liquido")).setAsFloat(W);
    l10.paramByName(QStringLiteral("tara")).setAsFloat(d.p_tara);
    l10.paramByName(QStringLiteral("pecas")).setAsFloat(StrToFloat(d.FPecas));
    l10.paramByName(QStringLiteral("id_lote_separacao")).setAsFloat(loteDaCaixa);
    l10.paramByName(QStringLiteral("data_criacao")).setAsDateTime(agora);
    l10.paramByName(QStringLiteral("sequencia_etiqueta")).setAsFloat(posicao);
    l10.paramByName(QStringLiteral("id_tabela_pcp")).setAsFloat(ordem);

    const double serial = StrToFloat(d.FNumeroCaixa.trimmed());
    AbrirPreEtiquetas(Q_PreEtiqueta, produto, serial, 0, data);
    const db::Query &propria = Q_PreEtiqueta;
    QString amostra = QStringLiteral("N");
    double amostraAutomatica = propria.fieldByName(QStringLiteral("AMOSTRA_AUTOMATICA")).asFloat();
    Variante dataSeparacao = propria.fieldByName(QStringLiteral("DATA_SEPARACAO_AMOSTRA")).isNull()
                                 ? Variante::Nulo()
                                 : Variante::Data(propria.fieldByName(QStringLiteral("DATA_SEPARACAO_AMOSTRA")).asDateTime());
    QString usuarioSeparacao = propria.fieldByName(QStringLiteral("USER_SEPARACAO_AMOSTRA")).asString();

    if (destino("UTILIZA_COLETA_LOTE") == 1) {
        bool caixaAmostra = false;
        if (destino("COLETA_PRIMEIRA_CAIXA_LOTE") == 1 && posicao == 1)
            caixaAmostra = true;
        else if (destino("COLETA_ULTIMA_CAIXA_LOTE") == 1 && m_fechamentoLote)
            caixaAmostra = true;
        else if (C.produzido + M >= quantidadeProduzir)
            caixaAmostra = true;
        else if (destino("COLETA_ALEATORIA_CAIXA_LOTE") != 1)
            d.vERRO = MensagemErro(18);
        else if (SequenciaSorteada(posicao))
            caixaAmostra = true;
        if (caixaAmostra) {
            amostra = QStringLiteral("S");
            amostraAutomatica = 1;
            dataSeparacao = Variante::Data(agora);
            usuarioSeparacao = BuscarUsuarioBanco();
            d.vERRO = MensagemErro(20);
        }
    }
    const bool ultima = C.totalAmostras <= Q || C.produzido + M >= quantidadeProduzir
                        || propria.fieldByName(QStringLiteral("TOTAL_PESO_LIQUIDO")).asFloat() + W > C.limite;
    l10.paramByName(QStringLiteral("amostra")).setAsString(amostra);
    l10.paramByName(QStringLiteral("amostra_automatica")).setAsFloat(amostraAutomatica);
    l10.paramByName(QStringLiteral("data_separacao_amostra")).setValue(dataSeparacao);
    l10.paramByName(QStringLiteral("user_separacao_amostra")).setAsString(usuarioSeparacao);
    l10.paramByName(QStringLiteral("ultima_etiqueta_lote")).setAsInteger(ultima ? 1 : 0);
    l10.paramByName(QStringLiteral("id_pre_etiqueta")).setAsFloat(serial);
    l10.execSQL();
}

} // namespace velta
