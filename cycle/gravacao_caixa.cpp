/*
 * Records a box that passed its checks and then prints its label. GravarCaixaPlanejada hands
 * PlanejarCaixa to GravarEmTransacao; the plan reserves the order item, reads and decides the
 * separation lot, and joins that with values copied from dados, the product details and the
 * station. The outcome comes back into dados and numeroCaixa, which the label needs, so printing
 * has to follow recording. A label failure does not undo the recorded box: it is noted as error
 * 9992 with an event row.
 */
#include "gravacao_caixa.h"

#include "core/catalogo_erros.h"
#include "cycle/etiqueta_caixa.h"
#include "cycle/falha_caixa.h"
#include "cycle/ordem_producao.h"
#include "cycle/trabalho_etiqueta.h"
#include "labels/etiqueta.h"
#include "platform/formato.h"

namespace velta {

namespace {

/// The box as its lot step reads and writes it.
TCaixaNoLote CaixaNoLote(const TCaixaEmCurso &c)
{
    const TDadosCiclo &d = c.dados;
    TCaixaNoLote caixa;
    caixa.ordem = c.ciclo.linhas.DetalhesOuNulos().idTabelaPcp.toDouble();
    caixa.produto = c.ciclo.linhas.DetalhesOuNulos().sequencialProduto.toDouble();
    // At this point FNumeroCaixa still holds the pre-label's number; the box number of the
    // recorded row is drawn at the write and comes back through numeroCaixa.
    caixa.idPreEtiqueta = StrToFloat(d.FNumeroCaixa.trimmed());
    caixa.linha = d.vLinhaProducao;
    caixa.dataProducao = d.data_producao.toDateTime();
    caixa.peso = d.Peso_Gravar;
    caixa.tara = d.p_tara;
    caixa.pecas = d.leitura.QuantidadePecas();
    caixa.empresa = d.vEmpresa;
    return caixa;
}

/// The recording of the box from its values.
TRegistroCaixa RegistroDaCaixa(const TCaixaEmCurso &c)
{
    const TDadosCiclo &d = c.dados;
    const TDetalhesProduto &s8 = c.ciclo.linhas.DetalhesOuNulos();
    TRegistroCaixa r;
    r.validadeDefinida = !d.data_Validade.isNull();
    r.codigoProduto = d.FCodigoProduto;
    TLinhaLoteEntrada &l = r.entrada;
    l.dataProducao = d.data_producao.toDateTime();
    l.sequencialProduto = StrToFloat(d.FSequencialProduto);
    l.peso = d.Peso_Gravar;
    l.tipoMovimento = c.ciclo.ParametrosOuNulos().producao;
    l.dataValidade = r.validadeDefinida ? d.data_Validade.toDateTime() : 0;
    l.quantidade = d.leitura.QuantidadePecas();
    l.taraTotal = d.p_tara;
    l.reprocessamento = d.reprocessa;
    l.reimpressao = d.reimpressao;
    l.codigoAlmoxarifado = d.codigo_almoxarifado;
    l.taraEmbalagem = d.tara_embalagem;
    l.taraCaixa = d.peso_embalagem_externa;
    l.idIdioma = d.idioma_padrao;
    l.dataImpressa = d.data_impressa.toDateTime();
    l.sexo = d.sexo;
    l.origem = d.Origem;
    l.nomeTerminal = c.estacao.nomeEstacao;
    l.idTabelaPcp = s8.idTabelaPcp.toDouble();
    l.idItemTabelaPcp = s8.idItemTabelaPcp.toDouble();
    l.idParametroLote = d.parametro_lote;
    l.idLinhaProducao = d.vLinhaProducao;
    l.codigoSif = c.estacao.codigoSIF;
    l.idOrdemVenda = s8.idOrdemVenda;
    l.dataAbate = SomenteData(d.data_abate.toDateTime());
    l.pesoPadraoReal = d.vPesoPadraoReal;
    l.idProcesso = d.vIdProcesso;
    r.item.idItem = l.idItemTabelaPcp;
    // The details statement turns a null unit into 'U', so an item without a unit counts by boxes.
    // With no details row the unit is a null string and this is false.
    r.item.porCaixas = s8.tipoUnidadeMedida == QLatin1String("U");
    r.item.codigoProduto = d.FCodigoProduto;
    r.item.sequencialProduto = s8.sequencialProduto.toDouble();
    r.idPreEtiqueta = StrToFloat(d.FNumeroCaixa.trimmed());
    r.registro = d.leitura.registro;
    r.numeroOrdem = d.numero_op;
    return r;
}

} // namespace

std::optional<TPlanoGravacao> PlanejarCaixa(TCaixaEmCurso &c)
{
    std::optional<double> item;
    if (c.ciclo.linhas.detalhes && !c.ciclo.linhas.detalhes->idItemTabelaPcp.isNull())
        item = c.ciclo.linhas.detalhes->idItemTabelaPcp.toDouble();
    // The order item is locked before LerEntradaLote locks the product row. Keep this order: two
    // stations that took the same two locks in opposite orders could block each other.
    if (!ReservarItemOrdem(item))
        return std::nullopt;
    const TCaixaNoLote caixa = CaixaNoLote(c);
    std::optional<TEscritaLote> lote;
    // No entry means that no destination was found or that it does not separate lots; the plan is
    // then made without a lot. The time read with the lot is passed on, so decision and write
    // share one moment.
    if (const std::optional<TEntradaLote> entrada = LerEntradaLote(caixa))
        lote = TEscritaLote{caixa, DecidirLoteSeparacao(*entrada, c.ciclo.lotes, c.ciclo.aleatorio), entrada->agora};
    return PlanejarGravacao(lote, RegistroDaCaixa(c));
}

bool GravarCaixaPlanejada(TCaixaEmCurso &c, QString &numeroCaixa)
{
    return GravarEmTransacao([&c] { return PlanejarCaixa(c); }, c.estacao.Monitoragem,
                             [&c, &numeroCaixa](const TPlanoGravacao &plano, const TGravacaoFeita &gravada) {
                                 // The two tests are separate because a refused plan can still
                                 // have written its lot step. Without registro there is no
                                 // stock-entry row, so dados keeps its old ids and numeroCaixa
                                 // stays as the caller passed it.
                                 if (plano.recusa)
                                     c.dados.Falhar(plano.recusa);
                                 if (!plano.registro)
                                     return;
                                 c.dados.vIdLoteEntrada = gravada.idLoteEntrada;
                                 c.dados.v_especieMovimento = gravada.especieMovimento;
                                 numeroCaixa = gravada.numeroCaixa;
                             });
}

double BuscarLayoutEtiqueta(TCaixaEmCurso &c)
{
    const TDadosCiclo &d = c.dados;
    const TDetalhesProduto &s8 = c.ciclo.linhas.DetalhesOuNulos();
    if (d.Operacao != QLatin1String("RE")) {
        // The reprocessing layout needs both the parameter at 1 and operation "RP": with the
        // parameter at 0, an "RP" box asks for the order's ordinary layout. Operation "RE" skips
        // the order and goes straight to the material.
        const bool reprocesso = c.ciclo.ParametrosOuNulos().informarLayoutReprocesso == 1
                                && d.Operacao == QLatin1String("RP");
        if (const std::optional<double> layout = LerLayoutOrdem(reprocesso, s8.codigoProduto, s8.idTabelaPcp))
            return *layout;
    }
    return LerLayoutMaterial(s8.codigoProduto);
}

TEtiqueta MontarEtiquetaCaixa(TCaixaEmCurso &c, qint32 quantidade, const QString &numeroCaixa)
{
    TEstacaoEtiqueta e;
    e.imprimeEmpresa = c.ciclo.ParametrosOuNulos().imprimeEmpresa == 1;
    e.codigoFabrica = c.ciclo.linhas.LinhaOuNulos().codigoFabrica;
    e.portaImpressora = c.ciclo.linhaIniciada.portaImpressora;
    e.codigoSif = c.estacao.codigoSIF.load();
    e.nomeEstacao = c.estacao.nomeEstacao;
    e.tipoProducao = c.ciclo.ParametrosOuNulos().producao;
    e.tipoReprocessamento = c.ciclo.ParametrosOuNulos().reprocessamento;
    e.tipoReclassificacao = c.ciclo.ParametrosOuNulos().reclassificacao;
    if (const std::optional<TProcessoLinha> &processo = c.ciclo.linhaIniciada.processo)
        e.processo = TProcessoEtiqueta{processo->idProcesso, processo->agrupar, processo->processosDoGrupo};
    // the layout lookup runs before the validity date's, as the label's fields are filled
    const double layout = BuscarLayoutEtiqueta(c);
    const Variante validade = CalcularDataValidade(c);
    return EtiquetaDaCaixa(c.dados, c.ciclo.linhas.DetalhesOuNulos(), e, {quantidade, numeroCaixa, layout, validade});
}

void ImprimirEtiquetaCaixa(TCaixaEmCurso &c, qint32 quantidade, const QString &numeroCaixa)
{
    if (c.dados.FCodigoProduto.trimmed().isEmpty())
        return;
    // A label that was not printed (the operator dismissed its message, the job gave up or
    // failed) is a label failure of the recorded box, never a silent one.
    bool impressa = false;
    // The box is already recorded here, so an exception from building the label or from its job
    // must not escape as a failure of the box; it counts as not printed.
    try {
        const TEtiqueta etq = MontarEtiquetaCaixa(c, quantidade, numeroCaixa);
        impressa = ExecutarEtiquetaDaCaixa(c, etq, true);
    } catch (...) {
        impressa = false;
    }
    if (!impressa) {
        // The error goes into dados before GravarFalhaEtiqueta gets c, so 9992 is already set when
        // the row is written. This runs outside the try block: an exception from it reaches the
        // caller.
        c.dados.Falhar(9992);
        GravarFalhaEtiqueta(c);
    }
}

} // namespace velta
