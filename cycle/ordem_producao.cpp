/*
 * Settles which production order a box belongs to and fills the box's data (c.dados) from that
 * order. DefinirProcessoEOrdem is the entry: it sets process type and origin first, because the
 * order search and the details query read them, then calls ValidarOrdemProducao. That one has
 * BuscarOrdemProducao leave the order in c.ciclo.linhas.ordem, reads its details into
 * c.ciclo.linhas.detalhes, and derives limits, dates, validity, tare and piece control from them.
 * A refusal is recorded with d.Falhar and an early return, so callers see it in the box's data and
 * not as an exception.
 */
#include "ordem_producao.h"

#include "cycle/consultas_ordem.h"
#include "cycle/contexto_linha.h"
#include "cycle/consultas_verificacao.h"
#include "cycle/tara_peso.h"
#include "shared/rotinas_banco.h"
#include "platform/db/session.h"
#include "platform/erro.h"
#include "platform/formato.h"
#include "rules/regras_puras.h"
#include "rules/verificacao_caixa.h"

#include <cmath>

namespace velta {

void DefinirProcessoEOrdem(TCaixaEmCurso &c)
{
    TDadosCiclo &d = c.dados;
    const TLinhaProducao &linha = c.ciclo.linhas.LinhaOuNulos();
    d.Operacao = linha.tipoProcesso;
    d.v_origem = d.Operacao;
    // The origin the box data already holds goes in with the process type. This must precede the
    // validation, which reads the product details by origin.
    d.Origem = OrigemDoProcesso(d.Operacao, d.Origem);

    // the warehouse: the window's process, the line, or this box's own order item (known below)
    const double almoxProcesso = c.ciclo.linhaIniciada.processo ? c.ciclo.linhaIniciada.processo->codigoAlmoxarifado : 0;
    // A line without a warehouse is passed as nullopt, not as 0; for the process, 0 stands for
    // none.
    const std::optional<double> almoxLinha = linha.codigoAlmoxarifadoProducao.isNull()
        ? std::nullopt
        : std::optional<double>(linha.codigoAlmoxarifadoProducao.toDouble());

    d.producao = false;
    d.reprocessa = false;
    d.reimpressao = false;
    // Looked up only while the box data has no value. A missing setting is stored as 0, so the
    // next box does not query it again.
    if (d.utiliza_rendimento.isNull() || d.utiliza_rendimento.toString().isEmpty()) {
        const Variante v = BuscarConfiguracaoSistema(QStringLiteral("utiliza_rendimento"));
        d.utiliza_rendimento = v.isNull() ? Variante::Numero(0) : v;
    }
    // The warehouse below needs the order found here. A refusal does not stop it: without an
    // order, AlmoxarifadoDaCaixa chooses from the process and the line alone.
    ValidarOrdemProducao(c, d.FCodigoProduto);
    const std::optional<TOrdemProducao> &ordem = c.ciclo.linhas.ordem;
    d.codigo_almoxarifado =
        AlmoxarifadoDaCaixa(almoxProcesso, almoxLinha, ordem ? std::optional<double>(ordem->codigoAlmoxarifado) : std::nullopt);
}

void ValidarOrdemProducao(TCaixaEmCurso &c, const QString &codigo)
{
    TDadosCiclo &d = c.dados;
    // Without a product code nothing is touched: order, details and error stay as they were.
    if (codigo == QLatin1String("0") || codigo.isEmpty())
        return;
    BuscarOrdemProducao(c, codigo);
    // Dropped before the order is checked, so a box refused below does not keep the previous
    // product's details.
    c.ciclo.linhas.detalhes.reset();

    // No order and an order with id 0 are treated alike. This also covers process RE, for which
    // the search returns without an order and without recording an error.
    const double ordem = c.ciclo.linhas.ordem ? c.ciclo.linhas.ordem->idTabelaPcp : 0;
    if (ordem == 0) {
        d.Falhar(6);
        return;
    }
    d.numero_op = FloatToStr(ordem);
    d.LimparErro();
    c.ciclo.linhas.detalhes = LerDetalhesProduto(ordem, c.ciclo.linhas.ordem->idItemTabelaPcp.toDouble(), codigo, d.Origem);
    const TDetalhesProduto &s8 = c.ciclo.linhas.DetalhesOuNulos();

    // a completed item takes no more boxes
    {
        // The id arrives as a double and is rounded, not cut: 1233.9999 gives 1234. An item that
        // is not found yields a default TSituacaoItem and does not fail here.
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
    if (!c.ciclo.linhas.detalhes) {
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
    // Dates come before validity: CalcularDataValidade counts from d.p_data, which
    // DefinirDatasProducao sets. Swapped, it would use the date left by the previous box.
    DefinirDatasProducao(c);
    d.data_Validade = CalcularDataValidade(c);
    d.sexo = s8.sexo.toString();

    CalcularTara(c);

    // piece control of the order's destination; a failing lookup just leaves it off
    std::optional<double> controleDestino;
    if (s8.operacao == QLatin1String("P")) {
        try {
            controleDestino = ControlePecaDoDestino(s8.idOrdemVenda);
        } catch (const Erro &) {
            controleDestino.reset();
        }
    }
    d.utilizaControlePC = ControlaPecas(s8.operacao, controleDestino, c.ciclo.linhas.LinhaOuNulos().desativarControlePcProduz);
}

// The order is found in two steps: the candidates' ids are written to the list under key 9, then
// LerOrdemProducao picks the box's order with the product code. The day's candidates are
// preferred; those by priority serve when there are none or the line's process is I.
void BuscarOrdemProducao(TCaixaEmCurso &c, const QString &codigo)
{
    TDadosCiclo &d = c.dados;
    if (d.Operacao == QLatin1String("RE")) {
        // no order lookup exists for this process type; the previous box's order must not be reused
        c.ciclo.linhas.ordem.reset();
        return;
    }
    const std::optional<TLinhaSelecionada> &linhaIniciada = c.ciclo.linhaIniciada.linha;
    const double codigoEmpresa = linhaIniciada ? linhaIniciada->codigoEmpresa : 0;
    // If either code is empty, the day's search runs with "0": an empty FCodigoProduto with codigo
    // "1234" still searches "0".
    const QString codigoDoDia = !d.FCodigoProduto.isEmpty() && !codigo.isEmpty() ? codigo : QStringLiteral("0");

    // Read before DiaProducao, which needs its two hours. The resulting day selects the candidates
    // here and later feeds DefinirDatasProducao.
    c.ciclo.parametros = LerParametrosEmpresa(d.vEmpresa);
    c.ciclo.diaProducao = DiaProducao(DataHoraServidor(), c.ciclo.ParametrosOuNulos().horaTransacao,
                                c.ciclo.ParametrosOuNulos().horaInicioDia);

    const double idProcesso = c.ciclo.linhaIniciada.processo ? c.ciclo.linhaIniciada.processo->idProcesso : 0;

    // The candidate list under key 9 is shared by the session: filling and reading it is one unit,
    // so another thread's lookup cannot mix its candidates in.
    db::Transacao transacao;
    const std::vector<TOrdemCandidata> doDia = OrdensDoDia(codigoEmpresa, codigoDoDia, c.ciclo.diaProducao, d.vLinhaProducao, idProcesso);
    const bool tipoI = c.ciclo.linhas.LinhaOuNulos().tipoProcesso == QLatin1String("I");
    auto listarCandidatas = [](const std::vector<TOrdemCandidata> &candidatas) {
        // Cleared even when there is nothing to insert, so an empty search cannot pick up
        // candidates of an earlier box.
        LimparClausulaIn(9);
        for (const TOrdemCandidata &candidata : candidatas)
            InserirClausulaIn(9, Variante::Numero(StrToFloat(candidata.idTabelaPcp.toString().trimmed())));
    };
    // A first row with a null id counts as nothing found.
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
    // Emptied first, so that if the read throws, the previous box's order is not left in place.
    c.ciclo.linhas.ordem.reset();
    c.ciclo.linhas.ordem = LerOrdemProducao(d.FCodigoProduto);
    transacao.confirmar();
    if (!c.ciclo.linhas.ordem)
        d.Falhar(6);
}

void DefinirDatasProducao(TCaixaEmCurso &c)
{
    TDadosCiclo &d = c.dados;
    const TDetalhesProduto &s8 = c.ciclo.linhas.DetalhesOuNulos();
    d.tipo_movimento = c.ciclo.ParametrosOuNulos().producao.toDouble();
    // Null item dates are passed as nullopt, leaving DatasDaCaixa to work from the production day.
    const std::optional<TDateTime> producaoItem =
        s8.dataProducao.isNull() ? std::nullopt : std::optional<TDateTime>(s8.dataProducao.toDateTime());
    // without the item's slaughter date, the server's time (read only then)
    d.data_abate = s8.dataAbate.isNull() ? Variante::Data(DataHoraServidor()) : Variante::Data(s8.dataAbate.toDateTime());
    const std::optional<TDateTime> etiquetaItem =
        s8.dataEtiqueta.isNull() ? std::nullopt : std::optional<TDateTime>(s8.dataEtiqueta.toDateTime());
    const TDatasCaixa datas = DatasDaCaixa(c.ciclo.diaProducao, producaoItem, etiquetaItem);
    d.data_producao = Variante::Data(datas.producao);
    d.data_impressa = Variante::Data(datas.impressa);
    d.p_data = datas.producao;
}

// Needs d.p_data, Operacao and Origem already set for this box.
Variante CalcularDataValidade(const TCaixaEmCurso &c)
{
    const TDadosCiclo &d = c.dados;
    if (!c.ciclo.linhas.detalhes)
        return Variante::Nulo();
    const TDetalhesProduto &s8 = *c.ciclo.linhas.detalhes;
    TEntradaValidade e;
    e.processoComValidade = d.Operacao != QLatin1String("RE") && d.Origem != QLatin1String("T");
    if (!s8.dataValidade.isNull())
        e.validadeItem = s8.dataValidade.toDateTime();
    e.diasItem = s8.diasValidade;
    e.producao = d.p_data;
    // The rule itself says whether the product's own days matter; only then is the product table
    // queried. ValidadeDaCaixa decides afterwards, with or without them.
    if (ValidadePedeDiasDoProduto(e)) {
        const Variante dias = BuscarValorCampo(QStringLiteral("VELTA_VEN.PRODUTO"), QStringLiteral("DIAS_VALIDADE"),
                                               QStringLiteral("CODIGO_PRODUTO"), s8.codigoProduto);
        if (!dias.isNull())
            e.diasProduto = dias.toDouble();
    }
    const std::optional<TDateTime> validade = ValidadeDaCaixa(e);
    return validade ? Variante::Data(*validade) : Variante::Nulo();
}

} // namespace velta
