// Recording of a box that passed every check: its write plan (cycle/plano_gravacao.h) from the
// box's values and its lot decision, written in the box's transaction, and the label job that
// prints its label.
#include "core/catalogo_erros.h"
#include "cycle/eventos_producao.h"
#include "cycle/plano_gravacao.h"
#include "cycle/regras_caixa.h"
#include "cycle/regras_puras.h"
#include "cycle/sql_ciclo.h"
#include "host/rotinas_banco.h"
#include "labels/etiqueta.h"
#include "platform/erro.h"
#include "platform/formato.h"

#include <cmath>

namespace velta {

/// Q_Layout_Ordem: the order item's label layout (its reprocessing layout when asked), its
/// language and the layout's active flag.
const QString kSqlLayoutOrdem = QStringLiteral(
    "select le.id_layout_exp ID_LAYOUT_EXP, nvl(i.id_idioma, le.id_idioma) id_idioma, le.ativo\n"
    "  from velta_pcp.item_tabela_pcp i\n"
    "  join velta_ven.produto p on p.sequencial_produto = i.sequencial_produto\n"
    "  join velta_ven.layout_exp le\n"
    "    on le.id_layout_exp = case when :layout_reprocesso = 'S' then i.id_layout_exp_reprocesso else i.id_layout_exp end\n"
    " where p.codigo_produto = :codigo_produto\n"
    "   and i.id_tabela_pcp = :id_tabela_pcp\n"
    "   and case when :layout_reprocesso = 'S' then i.id_layout_exp_reprocesso else i.id_layout_exp end is not null");

/// Q_Layout: the label layout of the product's material.
const QString kSqlLayout = QStringLiteral(
    "select m.ID_LAYOUT_EXP, le.id_idioma, nvl(le.ATIVO, 0) ATIVO\n"
    "  from velta_ven.produto p\n"
    "  join velta_mat.material m on m.codigo_material = p.codigo_material\n"
    "  left join velta_ven.layout_exp le on le.id_layout_exp = m.id_layout_exp\n"
    " where p.codigo_produto = :CODIGO_PRODUTO");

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
    r.registro = d.FRetorno;
    r.numeroOrdem = d.numero_op;
    return r;
}

double TRegrasCaixa::BuscarLayoutEtiqueta()
{
    const TDadosCiclo &d = m_dados;
    const TDetalhesProduto &s8 = linhas.DetalhesOuNulos();
    const Variante codigo = s8.codigoProduto;
    Q_Layout_Ordem.close();
    Q_Layout.close();
    if (d.Operacao != QLatin1String("RE")) {
        const bool reprocesso = Parametro(QStringLiteral("informar_layout_reprocesso")).toDouble() == 1
                                && d.Operacao == QLatin1String("RP");
        Q_Layout_Ordem.paramByName(QStringLiteral("layout_reprocesso")).setAsString(reprocesso ? QStringLiteral("S") : QStringLiteral("N"));
        Q_Layout_Ordem.paramByName(QStringLiteral("codigo_produto")).setValue(codigo);
        Q_Layout_Ordem.paramByName(QStringLiteral("id_tabela_pcp"))
            .setValue(s8.idTabelaPcp);
        Q_Layout_Ordem.open();
    }
    if (Q_Layout_Ordem.active() && !Q_Layout_Ordem.isEmpty())
        return Q_Layout_Ordem.fieldByName(QStringLiteral("ID_LAYOUT_EXP")).asFloat();
    Q_Layout.paramByName(QStringLiteral("CODIGO_PRODUTO")).setValue(codigo);
    Q_Layout.open();
    if (Q_Layout.fieldByName(QStringLiteral("ATIVO")).asFloat() == 0)
        return 0;
    return Q_Layout.fieldByName(QStringLiteral("ID_LAYOUT_EXP")).asFloat();
}

TEtiqueta TRegrasCaixa::MontarEtiquetaCaixa(qint32 quantidade, const QString &numeroCaixa)
{
    const TDadosCiclo &d = m_dados;
    const TDetalhesProduto &s8 = linhas.DetalhesOuNulos();
    const db::Query &processo = m_estacao.Q_Processo;
    const bool comProcesso = processo.active() && !processo.isEmpty();
    const bool processoComum = d.Operacao != QLatin1String("RE") && d.Origem != QLatin1String("T");

    TEtiqueta etq;
    etq.imprimeTesteira = true;
    etq.qtdEtiquetas = quantidade;
    etq.numeroCaixa = numeroCaixa;
    etq.imprimeCodigoFabricaCodBar = Parametro(QStringLiteral("imprime_empresa")).toDouble() == 1;
    etq.codigoFabricaCodBar = linhas.LinhaOuNulos().codigoFabrica;
    etq.codigoCliente = Variante::Nulo();
    etq.codigoProdutoSimilar = Variante::Nulo();
    etq.sequencialProdutoSimilar = Variante::Nulo();
    etq.idLocalProducao = Variante::Nulo();
    etq.dataProducao = d.data_producao.toDateTime();
    etq.dataImpressa = d.p_data;
    etq.OrdemProducaoGenerica = d.generica == 0;
    etq.utilizaRendimento = d.utiliza_rendimento.toDouble() == 1;
    etq.origemProcessoLinha = d.v_origem;
    etq.operacaoProcessoTela = d.Operacao;
    double lote = 0;
    etq.numeroLote = TryStrToFloat(d.numero_lote, lote) ? lote : 0;
    etq.pesoLiquido = d.Peso_Gravar;
    etq.pesoPadraoReal = d.vPesoPadraoReal;
    etq.pesoBruto = d.Peso_Gravar + d.taraAgregada;
    etq.qtdPcMinima = static_cast<qint32>(std::llround(s8.qtdMinimaPecas));
    etq.qtdPcMaxima = static_cast<qint32>(std::llround(s8.qtdMaximaPecas));
    etq.unidadeMedidaProduto = s8.tipoUnidadeMedida;
    etq.idIdioma = Variante::Numero(d.idioma_padrao);
    etq.idLayoutImpressao = BuscarLayoutEtiqueta();
    etq.portaImpressora = m_estacao.Q_ParametrosProducao.fieldByName(QStringLiteral("PORTA_IMPRESSORA_1")).asString();
    etq.pesoMinimo = d.peso_minimo;
    etq.pesoMaximo = d.peso_maximo;
    etq.codigoSif = QString::number(m_estacao.codigoSIF.load());
    etq.idParametroLote = d.parametro_lote;
    etq.tipoEmbalagem = Variante::Numero(1);
    // the label shows reprocessing or reclassification; the stock row keeps production
    const Variante tipoProducao = Parametro(QStringLiteral("producao"));
    if (d.reprocessa || d.operacao_lote == QLatin1String("RP")) {
        etq.especieMovimento = QStringLiteral("REP");
        const Variante t = Parametro(QStringLiteral("REPROCESSAMENTO"));
        etq.tipoMovimento = (t.isNull() ? tipoProducao : t).toDouble();
    } else if (d.reclassifica || d.operacao_lote == QLatin1String("RC")) {
        etq.especieMovimento = QStringLiteral("RCL");
        const Variante t = Parametro(QStringLiteral("RECLASSIFICACAO"));
        etq.tipoMovimento = (t.isNull() ? tipoProducao : t).toDouble();
    } else {
        etq.especieMovimento = d.v_especieMovimento;
        etq.tipoMovimento = d.tipo_movimento;
    }
    // the printed tare leaves out the trolley and hook rack
    etq.tara = TaraImpressa(d.p_tara, d.p_pesoCarretilha, d.p_pesoGancheira, d.peso_embalagem_agregado, d.taraAgregada);
    etq.taraEmbalagem = d.tara_embalagem;
    etq.taraCaixa = d.peso_embalagem_externa;
    etq.idLinhaProducao = d.vLinhaProducao;
    etq.dataValidade = CalcularDataValidade().toDateTime();
    etq.dataAbate = processoComum && !s8.dataAbate.isNull() ? Variante::Data(s8.dataAbate.toDateTime()) : Variante::Nulo();
    const double congelamento = s8.diasCongelamento;
    etq.dataCongelamento = processoComum && congelamento > 0 ? Variante::Data(d.p_data + congelamento) : Variante::Nulo();
    etq.sexo = processoComum ? s8.sexo : Variante::Nulo();
    etq.idOrdemVenda = s8.idOrdemVenda;
    etq.idTabelaPcp = s8.idTabelaPcp;
    etq.idItemTabelaPcp = s8.idItemTabelaPcp;
    etq.sequencialProduto = s8.sequencialProduto.toDouble();
    etq.codigoProduto = s8.codigoProduto.toString();
    // the pieces in the box, as its stock row records them: what the label's QUANTIDADE shows
    double pecas = 0;
    etq.qtdPC = TryStrToFloat(d.FPecas, pecas) && pecas >= 0 && pecas <= 2147483647.0 ? static_cast<qint32>(pecas) : 0;
    etq.validaPcPrdRastreabilidade = d.utilizaControlePC;
    etq.nomeTerminal = m_estacao.nomeEstacao;
    etq.idProcesso = comProcesso ? processo.fieldByName(QStringLiteral("ID_PROCESSO")).asFloat() : 0;
    etq.agruparProcesso = comProcesso ? processo.fieldByName(QStringLiteral("AGRUPAR")).asString() : QString();
    etq.utilizaProcessoProducao =
        comProcesso && processo.fieldByName(QStringLiteral("POSSUI_PROCESSO_IRMAO")).asFloat() > 1;
    return etq;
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
