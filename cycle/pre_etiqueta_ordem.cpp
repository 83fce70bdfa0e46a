// Pre-label checks and the production order of a box: is the pre-label new, known, on an active
// automated line and not a pending sample; which open order and order item of the line take the
// product; and the product and order details the later steps need (limits, lot, dates).
#include "core/catalogo_erros.h"
#include "cycle/campos_registro.h"
#include "cycle/consultas_verificacao.h"
#include "cycle/regras_caixa.h"
#include "cycle/sql_ciclo.h"
#include "host/rotinas_banco.h"
#include "platform/db/session.h"
#include "platform/erro.h"
#include "platform/formato.h"
#include "rules/regras_puras.h"
#include "rules/verificacao_caixa.h"

#include <cmath>

namespace velta {

namespace {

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
    const std::optional<TCaixaGravadaLida> lida = CaixaGravadaDaPreEtiqueta(SerialComoNumero(d.FNumeroCaixa));
    if (!lida)
        return false;
    const TCaixaGravada gravada{lida->registro, lida->linha, lida->gravadaEm};
    // the line this station runs (the pre-label's own line is known only after this check)
    const qint64 linha = m_estacao.Q_Empresa.active() && !m_estacao.Q_Empresa.isEmpty()
        ? m_estacao.Q_Empresa.fieldByName(QStringLiteral("id_linha_producao")).asInteger()
        : d.vLinhaProducao;
    if (!ReenvioDaCaixaGravada(gravada, d.FRetorno, linha, DataHoraServidor(), janelaReenvioSegundos))
        return false;
    m_estacao.Monitoragem(
        QStringLiteral("Reenvio da caixa já gravada (pré-etiqueta %1, lote de entrada %2, gravada em %3): respondida como "
                       "gravada, nada gravado nem impresso de novo")
            .arg(d.FNumeroCaixa.trimmed(), QString::number(lida->idLoteEntrada),
                 ParaQDateTime(gravada.gravadaEm).toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"))));
    return true;
}

void TRegrasCaixa::VerificarPreEtiqueta()
{
    TDadosCiclo &d = m_dados;
    // product code
    d.FCodigoProduto = CodigoProdutoDoRegistro(d.FRetorno);
    if (const qint32 codigo = DecidirCodigoProduto(d.FCodigoProduto)) {
        d.Falhar(codigo);
        return;
    }
    // pre-label serial
    d.FNumeroCaixa = SerialDoRegistro(d.FRetorno);
    if (const qint32 codigo = DecidirSerial(d.FNumeroCaixa)) {
        d.Falhar(codigo);
        return;
    }
    // a pre-label that already recorded a box
    if (PreEtiquetaUtilizada(Q_Aux, SerialComoNumero(d.FNumeroCaixa))) {
        if (ReenvioDeCaixaGravada())
            d.caixaReenviada = true;
        else
            d.Falhar(5);
        return;
    }
    // the pre-label exists; its line and company; the line must be an active automated line the
    // user may run
    TPreEtiquetaVerificada verificada;
    const std::optional<TPreEtiquetaLida> pre = LerPreEtiqueta(StrToFloat(d.FNumeroCaixa.trimmed()));
    if (pre) {
        verificada.existe = true;
        d.vLinhaProducao = pre->idLinha;
        d.vEmpresa = pre->codigoEmpresa;
        verificada.amostraPendente = pre->amostra == QLatin1String("S") && !pre->amostraColetada;
        // a failing read leaves no line behind, not the previous box's
        linhas.linhaLida = false;
        linhas.linha.reset();
        linhas.linha = LerLinhaProducao(d.vLinhaProducao);
        linhas.linhaLida = true;
        verificada.linhaValida = linhas.linha.has_value();
        if (linhas.linha)
            d.vImprimiEtiquetaErro = linhas.linha->imprimeEtiquetaErro;
    }
    if (const qint32 codigo = DecidirPreEtiqueta(verificada)) {
        d.Falhar(codigo);
        return;
    }
    // inspection number of the company
    m_estacao.codigoSIF = SifEmpresa(d.vEmpresa).value_or(0);
}

void TRegrasCaixa::DefinirProcessoEOrdem()
{
    TDadosCiclo &d = m_dados;
    const TLinhaProducao &linha = linhas.LinhaOuNulos();
    d.Operacao = linha.tipoProcesso;
    d.v_origem = d.Operacao;
    d.Origem = OrigemDoProcesso(d.Operacao, d.Origem);

    // Warehouse: the window's process, else the line's production warehouse; without either, the
    // material warehouse of this box's own order item (taken once the order is known, below).
    bool almoxarifadoDaOrdem = false;
    const db::Query &processo = m_estacao.Q_Processo;
    const double almoxProcesso = processo.active() && !processo.isEmpty()
                                     ? processo.fieldByName(QStringLiteral("CODIGO_ALMOXARIFADO")).asFloat()
                                     : 0;
    if (almoxProcesso > 0)
        d.codigo_almoxarifado = almoxProcesso;
    else if (!linha.codigoAlmoxarifadoProducao.isNull())
        d.codigo_almoxarifado = linha.codigoAlmoxarifadoProducao.toDouble();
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
        d.codigo_almoxarifado = linhas.ordem ? linhas.ordem->codigoAlmoxarifado : 0;
}

void TRegrasCaixa::ValidarOrdemProducao(const QString &codigo)
{
    TDadosCiclo &d = m_dados;
    if (codigo == QLatin1String("0") || codigo.isEmpty())
        return;
    BuscarOrdemProducao(codigo);
    linhas.detalhes.reset();

    const double ordem = linhas.ordem ? linhas.ordem->idTabelaPcp : 0;
    if (ordem == 0) {
        d.Falhar(6);
        return;
    }
    d.numero_op = FloatToStr(ordem);
    d.LimparErro();
    linhas.detalhes = LerDetalhesProduto(ordem, linhas.ordem->idItemTabelaPcp.toDouble(), codigo, d.Origem);
    const TDetalhesProduto &s8 = linhas.DetalhesOuNulos();

    // a completed item takes no more boxes
    {
        const TSituacaoItem item =
            SituacaoItem(static_cast<qint32>(std::llround(s8.idItemTabelaPcp.toDouble()))).value_or(TSituacaoItem{});
        if (item.situacao == QLatin1String("C")) {
            d.Falhar(16);
            return;
        }
        d.vIdProcesso = item.idProcesso;
    }

    d.idioma_padrao = s8.idIdioma;
    d.FSequencialProduto = s8.sequencialProduto.toString();

    // A product without details for the line's origin would go on with the previous box's limits,
    // lot and dates; it is refused as a product without a production order for this line instead.
    if (!linhas.detalhes) {
        d.Falhar(6);
        return;
    }
    const bool processoComum = d.Operacao != QLatin1String("RE") && d.Operacao != QLatin1String("T");
    if (processoComum && !s8.idParametroLote.isNull()) {
        d.parametro_lote = s8.idParametroLote.toDouble();
        d.operacao_lote = s8.operacaoLote;
        d.numero_lote = s8.numeroLote;
    }
    const TLimitesPeso limites = LimitesPeso(s8.limiteMinimoPeso, s8.limiteMaximoPeso, s8.pesoBruto);
    d.peso_maximo = limites.maximo;
    d.peso_minimo = limites.minimo;
    d.peca_minima = s8.qtdMinimaPecas;
    d.peca_maxima = s8.qtdMaximaPecas;
    DefinirDatasProducao();
    d.data_Validade = CalcularDataValidade();
    d.sexo = s8.sexo.toString();

    CalcularTara();

    // Piece control of the order's destination; a failing lookup just leaves it off.
    d.utilizaControlePC = false;
    if (s8.operacao == QLatin1String("P")) {
        try {
            const std::optional<double> controle = ControlePecaDoDestino(s8.idOrdemVenda);
            if (controle)
                d.utilizaControlePC = *controle == 1 && linhas.LinhaOuNulos().desativarControlePcProduz == 0;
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
        linhas.ordem.reset();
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

    const double idProcesso = m_estacao.Q_Processo.active() && !m_estacao.Q_Processo.isEmpty()
                                  ? m_estacao.Q_Processo.fieldByName(QStringLiteral("id_processo")).asFloat()
                                  : 0;
    s5.paramByName(QStringLiteral("data")).setAsDateTime(m_diaProducao);
    s5.paramByName(QStringLiteral("id_linha_producao")).setAsInteger(d.vLinhaProducao);
    s5.paramByName(QStringLiteral("id_processo")).setAsFloat(idProcesso);

    // The candidate list under key 9 is shared by the session: filling and reading it is one unit,
    // so another thread's lookup cannot mix its candidates in.
    db::Transacao transacao;
    s5.open();
    const bool tipoI = linhas.LinhaOuNulos().tipoProcesso == QLatin1String("I");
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
    linhas.ordem.reset();
    linhas.ordem = LerOrdemProducao(d.FCodigoProduto);
    transacao.confirmar();
    if (!linhas.ordem)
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
    const TDetalhesProduto &s8 = linhas.DetalhesOuNulos();
    d.tipo_movimento = Parametro(QStringLiteral("producao")).toDouble();
    d.data_producao = Variante::Data(SomenteData(m_diaProducao));
    if (!s8.dataProducao.isNull())
        d.data_producao = Variante::Data(s8.dataProducao.toDateTime());
    d.data_abate = s8.dataAbate.isNull() ? Variante::Data(DataHoraServidor()) : Variante::Data(s8.dataAbate.toDateTime());
    if (!s8.dataEtiqueta.isNull())
        d.data_impressa = Variante::Data(s8.dataEtiqueta.toDateTime());
    else if (!s8.dataProducao.isNull())
        d.data_impressa = Variante::Data(s8.dataProducao.toDateTime());
    else
        d.data_impressa = d.data_producao;
    d.p_data = d.data_producao.toDateTime();
}

Variante TRegrasCaixa::CalcularDataValidade() const
{
    const TDadosCiclo &d = m_dados;
    if (!linhas.detalhes)
        return Variante::Nulo();
    const TDetalhesProduto &s8 = *linhas.detalhes;
    const double dias = s8.diasValidade;
    if (d.Operacao != QLatin1String("RE") && d.Origem != QLatin1String("T")) {
        if (!s8.dataValidade.isNull())
            return Variante::Data(s8.dataValidade.toDateTime());
        if (dias > 0)
            return Variante::Data(d.p_data + dias);
        const Variante diasProduto = BuscarValorCampo(QStringLiteral("VELTA_VEN.PRODUTO"), QStringLiteral("DIAS_VALIDADE"),
                                                      QStringLiteral("CODIGO_PRODUTO"),
                                                      s8.codigoProduto);
        if (diasProduto.isNull())
            return Variante::Nulo();
        return Variante::Data(d.p_data + diasProduto.toDouble());
    }
    return Variante::Data(d.p_data + dias);
}

} // namespace velta
