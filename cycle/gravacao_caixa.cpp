// Recording of a box that passed every check: its write plan (cycle/plano_gravacao.h) from the
// box's values and its lot decision, written in the box's transaction, and the label job that
// prints its label.
#include "core/catalogo_erros.h"
#include "cycle/etiqueta_caixa.h"
#include "cycle/plano_gravacao.h"
#include "cycle/regras_caixa.h"
#include "labels/etiqueta.h"
#include "platform/formato.h"

namespace velta {

std::optional<TPlanoGravacao> TRegrasCaixa::PlanejarCaixa()
{
    std::optional<double> item;
    if (linhas.detalhes && !linhas.detalhes->idItemTabelaPcp.isNull())
        item = linhas.detalhes->idItemTabelaPcp.toDouble();
    if (!ReservarItemOrdem(item))
        return std::nullopt;
    const TCaixaNoLote caixa = CaixaNoLote();
    std::optional<TEscritaLote> lote;
    if (const std::optional<TEntradaLote> entrada = LerEntradaLote(caixa))
        lote = TEscritaLote{caixa, DecidirLoteSeparacao(*entrada, m_estadoLotes, m_aleatorio), entrada->agora};
    return PlanejarGravacao(lote, RegistroDaCaixa());
}

bool TRegrasCaixa::GravarCaixaPlanejada(QString &numeroCaixa)
{
    return GravarEmTransacao([this] { return PlanejarCaixa(); }, m_estacao.Monitoragem,
                             [this, &numeroCaixa](const TPlanoGravacao &plano, const TGravacaoFeita &gravada) {
                                 if (plano.recusa)
                                     m_dados.Falhar(plano.recusa);
                                 if (!plano.registro)
                                     return;
                                 m_dados.vIdLoteEntrada = gravada.idLoteEntrada;
                                 m_dados.v_especieMovimento = gravada.especieMovimento;
                                 numeroCaixa = gravada.numeroCaixa;
                             });
}

TCaixaNoLote TRegrasCaixa::CaixaNoLote() const
{
    const TDadosCiclo &d = m_dados;
    TCaixaNoLote c;
    c.ordem = linhas.DetalhesOuNulos().idTabelaPcp.toDouble();
    c.produto = linhas.DetalhesOuNulos().sequencialProduto.toDouble();
    c.idPreEtiqueta = StrToFloat(d.FNumeroCaixa.trimmed());
    c.linha = d.vLinhaProducao;
    c.dataProducao = d.data_producao.toDateTime();
    c.peso = d.Peso_Gravar;
    c.tara = d.p_tara;
    c.pecas = StrToFloat(d.FPecas);
    c.empresa = d.vEmpresa;
    return c;
}

TRegistroCaixa TRegrasCaixa::RegistroDaCaixa() const
{
    const TDadosCiclo &d = m_dados;
    const TDetalhesProduto &s8 = linhas.DetalhesOuNulos();
    TRegistroCaixa r;
    r.validadeDefinida = !d.data_Validade.isNull();
    r.codigoProduto = d.FCodigoProduto;
    TLinhaLoteEntrada &l = r.entrada;
    l.dataProducao = d.data_producao.toDateTime();
    l.sequencialProduto = StrToFloat(d.FSequencialProduto);
    l.peso = d.Peso_Gravar;
    l.tipoMovimento = Parametro(QStringLiteral("producao"));
    l.dataValidade = r.validadeDefinida ? d.data_Validade.toDateTime() : 0;
    l.quantidade = StrToFloat(d.FPecas);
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
    l.nomeTerminal = m_estacao.nomeEstacao;
    l.idTabelaPcp = s8.idTabelaPcp.toDouble();
    l.idItemTabelaPcp = s8.idItemTabelaPcp.toDouble();
    l.idParametroLote = d.parametro_lote;
    l.idLinhaProducao = d.vLinhaProducao;
    l.codigoSif = m_estacao.codigoSIF;
    l.idOrdemVenda = s8.idOrdemVenda;
    l.dataAbate = SomenteData(d.data_abate.toDateTime());
    l.pesoPadraoReal = d.vPesoPadraoReal;
    l.idProcesso = d.vIdProcesso;
    r.item.idItem = l.idItemTabelaPcp;
    r.item.porCaixas = s8.tipoUnidadeMedida == QLatin1String("U");
    r.item.codigoProduto = d.FCodigoProduto;
    r.item.sequencialProduto = s8.sequencialProduto.toDouble();
    r.idPreEtiqueta = StrToFloat(d.FNumeroCaixa.trimmed());
    r.registro = d.leitura.registro;
    r.numeroOrdem = d.numero_op;
    return r;
}

double TRegrasCaixa::BuscarLayoutEtiqueta()
{
    const TDadosCiclo &d = m_dados;
    const TDetalhesProduto &s8 = linhas.DetalhesOuNulos();
    if (d.Operacao != QLatin1String("RE")) {
        const bool reprocesso = Parametro(QStringLiteral("informar_layout_reprocesso")).toDouble() == 1
                                && d.Operacao == QLatin1String("RP");
        if (const std::optional<double> layout = LerLayoutOrdem(reprocesso, s8.codigoProduto, s8.idTabelaPcp))
            return *layout;
    }
    return LerLayoutMaterial(s8.codigoProduto);
}

TEtiqueta TRegrasCaixa::MontarEtiquetaCaixa(qint32 quantidade, const QString &numeroCaixa)
{
    TEstacaoEtiqueta e;
    e.imprimeEmpresa = Parametro(QStringLiteral("imprime_empresa")).toDouble() == 1;
    e.codigoFabrica = linhas.LinhaOuNulos().codigoFabrica;
    e.portaImpressora = m_estacao.portaImpressora;
    e.codigoSif = m_estacao.codigoSIF.load();
    e.nomeEstacao = m_estacao.nomeEstacao;
    e.tipoProducao = Parametro(QStringLiteral("producao"));
    e.tipoReprocessamento = Parametro(QStringLiteral("REPROCESSAMENTO"));
    e.tipoReclassificacao = Parametro(QStringLiteral("RECLASSIFICACAO"));
    if (const std::optional<TProcessoLinha> &processo = m_estacao.processo)
        e.processo = TProcessoEtiqueta{processo->idProcesso, processo->agrupar, processo->processosDoGrupo};
    // the layout lookup runs before the validity date's, as the label's fields are filled
    const double layout = BuscarLayoutEtiqueta();
    const Variante validade = CalcularDataValidade();
    return EtiquetaDaCaixa(m_dados, linhas.DetalhesOuNulos(), e, {quantidade, numeroCaixa, layout, validade});
}

void TRegrasCaixa::GravarCaixa(qint32 quantidade, const QString &numeroCaixa)
{
    if (m_dados.FCodigoProduto.trimmed().isEmpty())
        return;
    // A label that was not printed (the operator dismissed its message, the job gave up or
    // failed) is a label failure of the recorded box, never a silent one.
    bool impressa = false;
    try {
        const TEtiqueta etq = MontarEtiquetaCaixa(quantidade, numeroCaixa);
        impressa = ExecutarEtiqueta(etq, true);
    } catch (...) {
        impressa = false;
    }
    if (!impressa) {
        m_dados.Falhar(9992);
        GravarFalhaEtiqueta();
    }
}

} // namespace velta
