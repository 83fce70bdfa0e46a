// Pre-label checks and the production order of a box: is the pre-label new, known, on an active
// automated line and not a pending sample; which open order and order item of the line take the
// product; and the product and order details the later steps need (limits, lot, dates).
#include "core/catalogo_erros.h"
#include "cycle/regras_caixa.h"
#include "cycle/regras_puras.h"
#include "cycle/sql_ciclo.h"
#include "host/rotinas_banco.h"
#include "platform/db/session.h"
#include "platform/erro.h"
#include "platform/formato.h"

namespace velta {

namespace {

/// event rows of the serial that recorded a box.
const QStringList kSqlPreEtiquetaUtilizada = {
    QStringLiteral("select id_lote_entrada from velta_pcp.producao_automatica"),
    QStringLiteral("where id_pre_etiqueta = :id_pre_etiqueta"),
    QStringLiteral("and id_lote_entrada is not null"),
};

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
const QString kSqlDestinoMercadoInterno = QStringLiteral(
    "SELECT DA.UTILIZA_CONTROLE_PECA, DA.DATA_PRODUCAO_DATA_ABATE\n"
    "  FROM VELTA_PEC.DESTINO_ABATE DA\n"
    " WHERE DA.MERCADO_INTERNO = 1\n"
    "   AND DA.TIPO_DESTINO = 'D'");

/// The production-control condition of an order: started, with its latest history row in one of
/// the given situations.
QString CondicaoControleProducao(const QString &situacoes, bool exigeIniciada)
{
    QString c = QStringLiteral("   and (nvl(pa.utiliza_controle_producao, 0) <> 1 or (");
    if (exigeIniciada)
        c += QStringLiteral("velta_pcp.pkg_historico_horas_tabela_pcp.situacao_tabela_pcp(t.id_tabela_pcp) = 'Iniciada' and ");
    c += QStringLiteral("velta_pcp.pkg_historico_horas_tabela_pcp.situacao_historico(t.id_tabela_pcp) in (%1)))\n").arg(situacoes);
    return c;
}

} // namespace

/// Q_OrdemProducaoDefault: the company parameters' default order, then the line's orders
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

/// Q_Prioridade_OP: open orders of the line with an open item of the product, admitted by the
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

/// Q_OrdemProducao: the candidate orders under key 9 admitted by the shift filter, each with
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

/// Q_DetalhesProduto: the product with its sales line, material and label layout, and the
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

Variante TRegrasCaixa::Parametro(const QString &coluna) const
{
    const db::Query &q = m_estacao.Q_Parametros;
    if (!q.active() || q.isEmpty())
        return Variante::Nulo();
    return q.fieldByName(coluna).valor();
}

bool TRegrasCaixa::ReenvioDeCaixaGravada()
{
    const TDadosCiclo &d = m_dados;
    // Only a controller that waits for the station's reply (Torfresma) sends a box again when
    // that reply was lost; a used pre-label read again elsewhere is shown as such.
    if (janelaReenvioSegundos <= 0 || d.Fornecedor() != TFornecedor::Torfresma)
        return false;
    db::Query q;
    q.setSQL(kSqlCaixaGravadaDaPreEtiqueta);
    q.paramByName(QStringLiteral("id_pre_etiqueta")).setAsFloat(d.leitura.idPreEtiqueta.value_or(0));
    q.open();
    if (q.isEmpty())
        return false;
    TCaixaGravada gravada;
    gravada.registro = q.fieldByName(QStringLiteral("string_plc")).asString();
    gravada.linha = static_cast<qint64>(q.fieldByName(QStringLiteral("id_linha_producao")).asFloat());
    gravada.gravadaEm = q.fieldByName(QStringLiteral("data_criacao")).asDateTime();
    // the line this station runs (the pre-label's own line is known only after this check)
    const qint64 linha = m_estacao.Q_Empresa.active() && !m_estacao.Q_Empresa.isEmpty()
        ? m_estacao.Q_Empresa.fieldByName(QStringLiteral("id_linha_producao")).asInteger()
        : d.vLinhaProducao;
    if (!ReenvioDaCaixaGravada(gravada, d.leitura, linha, DataHoraServidor(), janelaReenvioSegundos))
        return false;
    m_estacao.Monitoragem(
        QStringLiteral("Reenvio da caixa já gravada (pré-etiqueta %1, lote de entrada %2, gravada em %3): respondida como "
                       "gravada, nada gravado nem impresso de novo")
            .arg(d.FNumeroCaixa.trimmed(),
                 QString::number(static_cast<qint64>(q.fieldByName(QStringLiteral("id_lote_entrada")).asFloat())),
                 ParaQDateTime(gravada.gravadaEm).toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"))));
    return true;
}

void TRegrasCaixa::VerificarPreEtiqueta()
{
    TDadosCiclo &d = m_dados;
    m_s2ComLinha = false;
    // product code
    if (!d.leitura.falhaProduto.isEmpty())
        throw Erro(d.leitura.falhaProduto);
    d.FCodigoProduto = d.leitura.produto;
    if (d.FCodigoProduto.isEmpty() || d.FCodigoProduto == QLatin1String("0")) {
        d.Falhar(1);
        return;
    }
    // pre-label serial
    d.FNumeroCaixa = d.leitura.serial;
    if (d.FNumeroCaixa.isEmpty() || d.FNumeroCaixa == QLatin1String("0000000000")) {
        d.Falhar(1);
        return;
    }
    // a pre-label that already recorded a box
    Q_Aux.close();
    Q_Aux.SQL = kSqlPreEtiquetaUtilizada;
    Q_Aux.clearParams();
    Q_Aux.paramByName(QStringLiteral("id_pre_etiqueta")).setAsFloat(d.leitura.idPreEtiqueta.value_or(0));
    Q_Aux.open();
    if (!Q_Aux.isEmpty()) {
        if (ReenvioDeCaixaGravada())
            d.caixaReenviada = true;
        else
            d.Falhar(5);
        return;
    }
    // the pre-label exists; its line and company
    db::Query s2;
    s2.setSQL(kSqlPreEtiqueta);
    if (!d.leitura.idPreEtiqueta)
        throw Erro(d.leitura.falhaSerial);
    s2.paramByName(QStringLiteral("id_pre_etiqueta")).setAsFloat(*d.leitura.idPreEtiqueta);
    s2.open();
    if (s2.isEmpty()) {
        d.Falhar(4);
    } else {
        m_s2ComLinha = true;
        d.vLinhaProducao = s2.fieldByName(QStringLiteral("id_linha_producao")).asInteger();
        d.vEmpresa = s2.fieldByName(QStringLiteral("codigo_empresa")).asFloat();
    }
    // the line must be an active automated line the user may run
    if (SemErro()) {
        Q_LinhaProducao.close();
        Q_LinhaProducao.paramByName(QStringLiteral("id_linha_producao")).setAsInteger(d.vLinhaProducao);
        Q_LinhaProducao.open();
        if (Q_LinhaProducao.isEmpty())
            d.Falhar(14);
        else
            d.vImprimiEtiquetaErro = Q_LinhaProducao.fieldByName(QStringLiteral("imprime_etiqueta_erro")).asInteger();
    }
    // a sample box waits for its collection; this also replaces a line refusal
    if (m_s2ComLinha && s2.fieldByName(QStringLiteral("amostra")).asString() == QLatin1String("S")
        && s2.fieldByName(QStringLiteral("data_coleta_amostra")).isNull()
        && (SemErro() || d.vCodigoErro == 14))
        d.Falhar(18);
    // inspection number of the company
    if (SemErro()) {
        db::Query s4;
        s4.setSQL(kSqlSifEmpresa);
        s4.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(d.vEmpresa);
        s4.open();
        m_estacao.codigoSIF = s4.isEmpty() ? 0 : s4.fieldByName(QStringLiteral("sif")).asInteger();
    }
}

void TRegrasCaixa::DefinirProcessoEOrdem()
{
    TDadosCiclo &d = m_dados;
    d.Operacao = Q_LinhaProducao.fieldByName(QStringLiteral("Tipo_Processo")).asString();
    d.v_origem = d.Operacao;
    d.Origem = OrigemDoProcesso(d.Operacao, d.Origem);

    // Warehouse: the window's process, else the line's production warehouse; without either, the
    // material warehouse of this box's own order item (taken once the order is known, below).
    bool almoxarifadoDaOrdem = false;
    const double almoxProcesso = m_estacao.processo ? m_estacao.processo->codigoAlmoxarifado : 0;
    const db::Campo almoxLinha = Q_LinhaProducao.fieldByName(QStringLiteral("codigo_almoxarifado_producao"));
    if (almoxProcesso > 0)
        d.codigo_almoxarifado = almoxProcesso;
    else if (!almoxLinha.isNull())
        d.codigo_almoxarifado = almoxLinha.asFloat();
    else
        almoxarifadoDaOrdem = true;

    d.producao = false;
    d.reprocessa = false;
    d.reimpressao = false;
    if (d.utiliza_rendimento.isNull() || d.utiliza_rendimento.toString().isEmpty()) {
        const Variante v = BuscarConfiguracaoSistema(QStringLiteral("utiliza_rendimento"));
        d.utiliza_rendimento = v.isNull() ? Variante::Numero(0) : v;
    }
    ValidarOrdemProducao(d.FCodigoProduto);
    if (almoxarifadoDaOrdem)
        d.codigo_almoxarifado = Q_OrdemProducao.active()
                                    ? Q_OrdemProducao.fieldByName(QStringLiteral("codigo_almoxarifado")).asFloat()
                                    : 0;
}

void TRegrasCaixa::ValidarOrdemProducao(const QString &codigo)
{
    TDadosCiclo &d = m_dados;
    if (codigo == QLatin1String("0") || codigo.isEmpty())
        return;
    BuscarOrdemProducao(codigo);
    Q_DetalhesProduto.close();

    const double ordem = Q_OrdemProducao.active() && !Q_OrdemProducao.isEmpty()
                             ? Q_OrdemProducao.fieldByName(QStringLiteral("ID_TABELA_PCP")).asFloat()
                             : 0;
    if (ordem == 0) {
        Q_DetalhesProduto.paramByName(QStringLiteral("ORDEM_PRODUCAO")).setAsFloat(0);
        d.Falhar(6);
        return;
    }
    Q_DetalhesProduto.paramByName(QStringLiteral("ORDEM_PRODUCAO")).setAsFloat(ordem);
    d.numero_op = FloatToStr(ordem);
    d.LimparErro();
    Q_DetalhesProduto.paramByName(QStringLiteral("ID_ITEM_TABELA_PCP"))
        .setAsFloat(Q_OrdemProducao.fieldByName(QStringLiteral("ID_ITEM_TABELA_PCP")).asFloat());
    Q_DetalhesProduto.paramByName(QStringLiteral("CODIGO_PRODUTO")).setAsString(codigo);
    Q_DetalhesProduto.paramByName(QStringLiteral("ORIGEM")).setAsString(d.Origem);
    Q_DetalhesProduto.open();

    // a completed item takes no more boxes
    {
        db::Query s9;
        s9.setSQL(kSqlSituacaoItem);
        s9.paramByName(QStringLiteral("id_item_tabela_pcp"))
            .setAsInteger(Q_DetalhesProduto.fieldByName(QStringLiteral("id_item_tabela_pcp")).asInteger());
        s9.open();
        if (s9.fieldByName(QStringLiteral("situacao")).asString() == QLatin1String("C")) {
            d.Falhar(16);
            return;
        }
        d.vIdProcesso = s9.fieldByName(QStringLiteral("id_processo")).asFloat();
    }

    d.idioma_padrao = Q_DetalhesProduto.fieldByName(QStringLiteral("id_idioma")).asFloat();
    d.FSequencialProduto = Q_DetalhesProduto.fieldByName(QStringLiteral("sequencial_produto")).asString();

    // A product without details for the line's origin would go on with the previous box's limits,
    // lot and dates; it is refused as a product without a production order for this line instead.
    if (Q_DetalhesProduto.isEmpty()) {
        d.Falhar(6);
        return;
    }
    const db::Query &s8 = Q_DetalhesProduto;
    const bool processoComum = d.Operacao != QLatin1String("RE") && d.Operacao != QLatin1String("T");
    if (processoComum && !s8.fieldByName(QStringLiteral("id_parametro_lote")).isNull()) {
        d.parametro_lote = s8.fieldByName(QStringLiteral("id_parametro_lote")).asFloat();
        d.operacao_lote = s8.fieldByName(QStringLiteral("operacao_lote")).asString();
        d.numero_lote = s8.fieldByName(QStringLiteral("numero_lote")).asString();
    }
    const TLimitesPeso limites = LimitesPeso(s8.fieldByName(QStringLiteral("limite_minimo_peso")).asFloat(),
                                             s8.fieldByName(QStringLiteral("limite_maximo_peso")).asFloat(),
                                             s8.fieldByName(QStringLiteral("peso_bruto")).asFloat());
    d.peso_maximo = limites.maximo;
    d.peso_minimo = limites.minimo;
    d.peca_minima = s8.fieldByName(QStringLiteral("qtd_minima_pecas")).asFloat();
    d.peca_maxima = s8.fieldByName(QStringLiteral("qtd_maxima_pecas")).asFloat();
    DefinirDatasProducao();
    d.data_Validade = CalcularDataValidade();
    d.sexo = s8.fieldByName(QStringLiteral("sexo")).asString();

    CalcularTara();

    // Piece control of the order's destination; a failing lookup just leaves it off.
    d.utilizaControlePC = false;
    if (s8.fieldByName(QStringLiteral("OPERACAO")).asString() == QLatin1String("P")) {
        try {
            db::Query s10;
            const db::Campo ordemVenda = s8.fieldByName(QStringLiteral("ID_ORDEM_VENDA"));
            if (!ordemVenda.isNull()) {
                s10.setSQL(kSqlDestinoOrdemVenda);
                s10.paramByName(QStringLiteral("ID_ORDEM_VENDA")).setAsFloat(ordemVenda.asFloat());
            } else {
                s10.setSQL(kSqlDestinoMercadoInterno);
            }
            s10.open();
            if (!s10.isEmpty())
                d.utilizaControlePC =
                    s10.fieldByName(QStringLiteral("UTILIZA_CONTROLE_PECA")).asFloat() == 1
                    && Q_LinhaProducao.fieldByName(QStringLiteral("DESATIVAR_CONTROLE_PC_PRODUZ")).asFloat() == 0;
        } catch (const Erro &) {
            d.utilizaControlePC = false;
        }
    }
}

void TRegrasCaixa::BuscarOrdemProducao(const QString &codigo)
{
    TDadosCiclo &d = m_dados;
    if (d.Operacao == QLatin1String("RE")) {
        // no order lookup exists for this process type; the previous box's order must not be reused
        Q_OrdemProducao.close();
        return;
    }
    Q_Prioridade_OP.close();
    Q_OrdemProducaoDefault.close();
    db::Query &s5 = Q_OrdemProducaoDefault;
    s5.paramByName(QStringLiteral("codigo_empresa"))
        .setAsFloat(m_estacao.Q_Empresa.fieldByName(QStringLiteral("codigo_empresa")).asFloat());
    s5.paramByName(QStringLiteral("codigo_produto"))
        .setAsString(!d.FCodigoProduto.isEmpty() && !codigo.isEmpty() ? codigo : QStringLiteral("0"));

    m_estacao.Q_Parametros.close();
    m_estacao.Q_Parametros.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(d.vEmpresa);
    m_estacao.Q_Parametros.open();
    m_diaProducao = DiaProducao(DataHoraServidor(), Parametro(QStringLiteral("hora_transacao")).toString(),
                                Parametro(QStringLiteral("hora_inicio_dia")).toString());

    const double idProcesso = m_estacao.processo ? m_estacao.processo->idProcesso : 0;
    s5.paramByName(QStringLiteral("data")).setAsDateTime(m_diaProducao);
    s5.paramByName(QStringLiteral("id_linha_producao")).setAsInteger(d.vLinhaProducao);
    s5.paramByName(QStringLiteral("id_processo")).setAsFloat(idProcesso);

    // The candidate list under key 9 is shared by the session: filling and reading it is one unit,
    // so another thread's lookup cannot mix its candidates in.
    db::Transacao transacao;
    s5.open();
    const bool tipoI = Q_LinhaProducao.fieldByName(QStringLiteral("tipo_processo")).asString() == QLatin1String("I");
    if (!s5.isEmpty() && !s5.fieldByName(QStringLiteral("id_tabela_pcp")).isNull() && !tipoI) {
        d.generica = s5.fieldByName(QStringLiteral("generica")).asFloat();
        LimparClausulaIn(9);
        for (s5.first(); !s5.eof(); s5.next())
            InserirClausulaIn(9, Variante::Numero(StrToFloat(s5.fieldByName(QStringLiteral("id_tabela_pcp")).asString().trimmed())));
    } else {
        db::Query &s6 = Q_Prioridade_OP;
        s6.close();
        s6.paramByName(QStringLiteral("id_linha_producao")).setAsInteger(d.vLinhaProducao);
        s6.paramByName(QStringLiteral("codigo_produto")).setAsString(d.FCodigoProduto);
        s6.paramByName(QStringLiteral("id_processo")).setAsFloat(idProcesso);
        s6.open();
        if (!s6.isEmpty() && !s6.fieldByName(QStringLiteral("id_tabela_pcp")).isNull())
            d.generica = s6.fieldByName(QStringLiteral("generica")).asFloat();
        else
            BuscarOrdemPrioridade();
        LimparClausulaIn(9);
        for (s6.first(); !s6.eof(); s6.next())
            InserirClausulaIn(9, Variante::Numero(StrToFloat(s6.fieldByName(QStringLiteral("id_tabela_pcp")).asString().trimmed())));
    }
    Q_OrdemProducao.close();
    Q_OrdemProducao.paramByName(QStringLiteral("CODIGO_PRODUTO")).setAsString(d.FCodigoProduto);
    Q_OrdemProducao.open();
    transacao.confirmar();
    if (Q_OrdemProducao.isEmpty())
        d.Falhar(6);
}

void TRegrasCaixa::BuscarOrdemPrioridade()
{
    db::Query &s6 = Q_Prioridade_OP;
    s6.close();
    s6.paramByName(QStringLiteral("codigo_produto")).setAsString(m_dados.FCodigoProduto.trimmed());
    s6.open();
    if (!s6.isEmpty() && !s6.fieldByName(QStringLiteral("id_tabela_pcp")).isNull())
        m_dados.generica = s6.fieldByName(QStringLiteral("generica")).asFloat();
}

void TRegrasCaixa::DefinirDatasProducao()
{
    TDadosCiclo &d = m_dados;
    const db::Query &s8 = Q_DetalhesProduto;
    d.tipo_movimento = Parametro(QStringLiteral("producao")).toDouble();
    d.data_producao = Variante::Data(SomenteData(m_diaProducao));
    if (s8.active() && !s8.fieldByName(QStringLiteral("data_producao")).isNull())
        d.data_producao = Variante::Data(s8.fieldByName(QStringLiteral("data_producao")).asDateTime());
    const db::Campo abate = s8.fieldByName(QStringLiteral("DATA_ABATE"));
    d.data_abate = abate.isNull() ? Variante::Data(DataHoraServidor()) : Variante::Data(abate.asDateTime());
    if (s8.active() && !s8.fieldByName(QStringLiteral("data_etiqueta")).isNull())
        d.data_impressa = Variante::Data(s8.fieldByName(QStringLiteral("data_etiqueta")).asDateTime());
    else if (s8.active() && !s8.fieldByName(QStringLiteral("data_producao")).isNull())
        d.data_impressa = Variante::Data(s8.fieldByName(QStringLiteral("data_producao")).asDateTime());
    else
        d.data_impressa = d.data_producao;
    d.p_data = d.data_producao.toDateTime();
}

Variante TRegrasCaixa::CalcularDataValidade() const
{
    const TDadosCiclo &d = m_dados;
    const db::Query &s8 = Q_DetalhesProduto;
    if (!s8.active() || s8.isEmpty())
        return Variante::Nulo();
    const double dias = s8.fieldByName(QStringLiteral("dias_validade")).asFloat();
    if (d.Operacao != QLatin1String("RE") && d.Origem != QLatin1String("T")) {
        const db::Campo validade = s8.fieldByName(QStringLiteral("data_validade"));
        if (!validade.isNull())
            return Variante::Data(validade.asDateTime());
        if (dias > 0)
            return Variante::Data(d.p_data + dias);
        const Variante diasProduto = BuscarValorCampo(QStringLiteral("VELTA_VEN.PRODUTO"), QStringLiteral("DIAS_VALIDADE"),
                                                      QStringLiteral("CODIGO_PRODUTO"),
                                                      s8.fieldByName(QStringLiteral("CODIGO_PRODUTO")).valor());
        if (diasProduto.isNull())
            return Variante::Nulo();
        return Variante::Data(d.p_data + diasProduto.toDouble());
    }
    return Variante::Data(d.p_data + dias);
}

} // namespace velta
