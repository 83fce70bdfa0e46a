// The steps of the pre-label checks and the production order of a box: is the pre-label new,
// known, on an active automated line and not a pending sample; which open order and order item of
// the line take the product; and the product and order details the later steps need (limits,
// lot, dates). Each step reads (cycle/consultas_verificacao, cycle/consultas_ordem,
// cycle/linhas_caixa), decides (rules/) and sets the box's data.
#include "cycle/consultas_ordem.h"
#include "cycle/consultas_verificacao.h"
#include "cycle/regras_caixa.h"
#include "shared/rotinas_banco.h"
#include "platform/db/session.h"
#include "platform/erro.h"
#include "platform/formato.h"
#include "rules/regras_puras.h"
#include "rules/verificacao_caixa.h"

#include <cmath>

namespace velta {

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
    const std::optional<TCaixaGravadaLida> lida = CaixaGravadaDaPreEtiqueta(d.leitura.idPreEtiqueta.value_or(0));
    if (!lida)
        return false;
    const TCaixaGravada gravada{lida->registro, lida->linha, lida->gravadaEm};
    // the line this station runs (the pre-label's own line is known only after this check)
    const qint64 linha = m_estacao.Q_Empresa.active() && !m_estacao.Q_Empresa.isEmpty()
        ? m_estacao.Q_Empresa.fieldByName(QStringLiteral("id_linha_producao")).asInteger()
        : d.vLinhaProducao;
    if (!ReenvioDaCaixaGravada(gravada, d.leitura, linha, DataHoraServidor(), janelaReenvioSegundos))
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
    // product code (a field that is no number fails the box here, as a general failure)
    if (!d.leitura.falhaProduto.isEmpty())
        throw Erro(d.leitura.falhaProduto);
    d.FCodigoProduto = d.leitura.produto;
    if (const qint32 codigo = DecidirCodigoProduto(d.FCodigoProduto)) {
        d.Falhar(codigo);
        return;
    }
    // pre-label serial
    d.FNumeroCaixa = d.leitura.serial;
    if (const qint32 codigo = DecidirSerial(d.FNumeroCaixa)) {
        d.Falhar(codigo);
        return;
    }
    // a pre-label that already recorded a box
    if (PreEtiquetaUtilizada(d.leitura.idPreEtiqueta.value_or(0))) {
        if (ReenvioDeCaixaGravada())
            d.caixaReenviada = true;
        else
            d.Falhar(5);
        return;
    }
    // the pre-label exists; its line and company; the line must be an active automated line the
    // user may run
    TPreEtiquetaVerificada verificada;
    if (!d.leitura.idPreEtiqueta)
        throw Erro(d.leitura.falhaSerial);
    const std::optional<TPreEtiquetaLida> pre = LerPreEtiqueta(*d.leitura.idPreEtiqueta);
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
    const double almoxProcesso = m_estacao.processo ? m_estacao.processo->codigoAlmoxarifado : 0;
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
    const double codigoEmpresa = m_estacao.Q_Empresa.fieldByName(QStringLiteral("codigo_empresa")).asFloat();
    const QString codigoDoDia = !d.FCodigoProduto.isEmpty() && !codigo.isEmpty() ? codigo : QStringLiteral("0");

    m_estacao.Q_Parametros.close();
    m_estacao.Q_Parametros.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(d.vEmpresa);
    m_estacao.Q_Parametros.open();
    m_diaProducao = DiaProducao(DataHoraServidor(), Parametro(QStringLiteral("hora_transacao")).toString(),
                                Parametro(QStringLiteral("hora_inicio_dia")).toString());

    const double idProcesso = m_estacao.processo ? m_estacao.processo->idProcesso : 0;

    // The candidate list under key 9 is shared by the session: filling and reading it is one unit,
    // so another thread's lookup cannot mix its candidates in.
    db::Transacao transacao;
    const std::vector<TOrdemCandidata> doDia = OrdensDoDia(codigoEmpresa, codigoDoDia, m_diaProducao, d.vLinhaProducao, idProcesso);
    const bool tipoI = linhas.LinhaOuNulos().tipoProcesso == QLatin1String("I");
    auto listarCandidatas = [](const std::vector<TOrdemCandidata> &candidatas) {
        LimparClausulaIn(9);
        for (const TOrdemCandidata &c : candidatas)
            InserirClausulaIn(9, Variante::Numero(StrToFloat(c.idTabelaPcp.toString().trimmed())));
    };
    auto achou = [](const std::vector<TOrdemCandidata> &candidatas) {
        return !candidatas.empty() && !candidatas.front().idTabelaPcp.isNull();
    };
    if (achou(doDia) && !tipoI) {
        d.generica = doDia.front().generica;
        listarCandidatas(doDia);
    } else {
        std::vector<TOrdemCandidata> porPrioridade = OrdensPorPrioridade(d.vLinhaProducao, d.FCodigoProduto, idProcesso);
        if (achou(porPrioridade)) {
            d.generica = porPrioridade.front().generica;
        } else {
            // once more with the product code trimmed; these are the candidates listed then
            porPrioridade = OrdensPorPrioridade(d.vLinhaProducao, d.FCodigoProduto.trimmed(), idProcesso);
            if (achou(porPrioridade))
                d.generica = porPrioridade.front().generica;
        }
        listarCandidatas(porPrioridade);
    }
    linhas.ordem.reset();
    linhas.ordem = LerOrdemProducao(d.FCodigoProduto);
    transacao.confirmar();
    if (!linhas.ordem)
        d.Falhar(6);
}

void TRegrasCaixa::DefinirDatasProducao()
{
    TDadosCiclo &d = m_dados;
    const TDetalhesProduto &s8 = linhas.DetalhesOuNulos();
    d.tipo_movimento = Parametro(QStringLiteral("producao")).toDouble();
    const std::optional<TDateTime> producaoItem =
        s8.dataProducao.isNull() ? std::nullopt : std::optional<TDateTime>(s8.dataProducao.toDateTime());
    // without the item's slaughter date, the server's time (read only then)
    d.data_abate = s8.dataAbate.isNull() ? Variante::Data(DataHoraServidor()) : Variante::Data(s8.dataAbate.toDateTime());
    const std::optional<TDateTime> etiquetaItem =
        s8.dataEtiqueta.isNull() ? std::nullopt : std::optional<TDateTime>(s8.dataEtiqueta.toDateTime());
    const TDatasCaixa datas = DatasDaCaixa(m_diaProducao, producaoItem, etiquetaItem);
    d.data_producao = Variante::Data(datas.producao);
    d.data_impressa = Variante::Data(datas.impressa);
    d.p_data = datas.producao;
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
