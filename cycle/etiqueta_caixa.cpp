/*
 * Finds the layout number of a box's label and builds the label record. Each of the two lookups
 * runs one query by product code, the first for an item of the order's table and the second for
 * the product's material. The record builder runs none: it gathers the cycle's data, the product
 * details, the station's values and the box's own values into one TEtiqueta. It takes the layout
 * number ready-made from the box's values, so any lookup has to come before it.
 */
#include "etiqueta_caixa.h"

#include "rules/regras_puras.h"
#include "platform/db/query.h"
#include "platform/formato.h"

#include <cmath>

namespace velta {

namespace {

/// the order item's label layout (its reprocessing layout when asked), its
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

/// the label layout of the product's material.
const QString kSqlLayout = QStringLiteral(
    "select m.ID_LAYOUT_EXP, le.id_idioma, nvl(le.ATIVO, 0) ATIVO\n"
    "  from velta_ven.produto p\n"
    "  join velta_mat.material m on m.codigo_material = p.codigo_material\n"
    "  left join velta_ven.layout_exp le on le.id_layout_exp = m.id_layout_exp\n"
    " where p.codigo_produto = :CODIGO_PRODUTO");

} // namespace

// The 'S' or 'N' bound here picks the layout column both in the join and in the not-null filter.
// An item with only a normal layout therefore gives no row when the reprocessing one is asked for;
// there is no fallback to the other column.
std::optional<double> LerLayoutOrdem(bool reprocesso, const Variante &codigoProduto, const Variante &idTabelaPcp)
{
    db::Query q;
    q.setSQL(kSqlLayoutOrdem);
    q.paramByName(QStringLiteral("layout_reprocesso")).setAsString(reprocesso ? QStringLiteral("S") : QStringLiteral("N"));
    q.paramByName(QStringLiteral("codigo_produto")).setValue(codigoProduto);
    q.paramByName(QStringLiteral("id_tabela_pcp")).setValue(idTabelaPcp);
    q.open();
    // No row is kept apart from a layout number, so the caller can tell that the item gives none
    // and choose another source.
    if (q.isEmpty())
        return std::nullopt;
    return q.fieldByName(QStringLiteral("ID_LAYOUT_EXP")).asFloat();
}

double LerLayoutMaterial(const Variante &codigoProduto)
{
    db::Query q;
    q.setSQL(kSqlLayout);
    q.paramByName(QStringLiteral("CODIGO_PRODUTO")).setValue(codigoProduto);
    q.open();
    // The left join keeps the row of a material without a layout and nvl turns its missing flag
    // into 0, so a missing layout and an inactive one leave by this same test.
    if (q.fieldByName(QStringLiteral("ATIVO")).asFloat() == 0)
        return 0;
    return q.fieldByName(QStringLiteral("ID_LAYOUT_EXP")).asFloat();
}

TEtiqueta EtiquetaDaCaixa(const TDadosCiclo &d, const TDetalhesProduto &s8, const TEstacaoEtiqueta &e,
                          const TCaixaEtiqueta &c)
{
    // False for operation RE or origin T; the slaughter date, the freezing date and the sex
    // further down then stay null even when the product details have them.
    const bool processoComum = d.Operacao != QLatin1String("RE") && d.Origem != QLatin1String("T");

    TEtiqueta etq;
    etq.imprimeTesteira = true;
    etq.qtdEtiquetas = c.quantidade;
    etq.numeroCaixa = c.numeroCaixa;
    etq.imprimeCodigoFabricaCodBar = e.imprimeEmpresa;
    etq.codigoFabricaCodBar = e.codigoFabrica;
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
    // Text that does not parse as a number gives lot 0 instead of failing the label.
    etq.numeroLote = TryStrToFloat(d.numero_lote, lote) ? lote : 0;
    etq.pesoLiquido = d.Peso_Gravar;
    etq.pesoPadraoReal = d.vPesoPadraoReal;
    // Gross is the net weight to record plus the aggregated tare: 20.0 and 1.5 give 21.5.
    etq.pesoBruto = d.Peso_Gravar + d.taraAgregada;
    // Rounded to the nearest whole piece, where a plain cast would cut: 11.6 gives 12, not 11.
    etq.qtdPcMinima = static_cast<qint32>(std::llround(s8.qtdMinimaPecas));
    etq.qtdPcMaxima = static_cast<qint32>(std::llround(s8.qtdMaximaPecas));
    etq.unidadeMedidaProduto = s8.tipoUnidadeMedida;
    etq.idIdioma = Variante::Numero(d.idioma_padrao);
    etq.idLayoutImpressao = c.idLayout;
    etq.portaImpressora = e.portaImpressora;
    etq.pesoMinimo = d.peso_minimo;
    etq.pesoMaximo = d.peso_maximo;
    etq.codigoSif = QString::number(e.codigoSif);
    etq.idParametroLote = d.parametro_lote;
    etq.tipoEmbalagem = Variante::Numero(1);
    // the label shows reprocessing or reclassification; the stock row keeps production
    const Variante &tipoProducao = e.tipoProducao;
    // Reprocessing is tested first, so a box that is also marked for reclassification is labelled
    // REP. A company without a type for the movement lends its production type, while the text
    // stays REP or RCL.
    if (d.reprocessa || d.operacao_lote == QLatin1String("RP")) {
        etq.especieMovimento = QStringLiteral("REP");
        const Variante &t = e.tipoReprocessamento;
        etq.tipoMovimento = (t.isNull() ? tipoProducao : t).toDouble();
    } else if (d.reclassifica || d.operacao_lote == QLatin1String("RC")) {
        etq.especieMovimento = QStringLiteral("RCL");
        const Variante &t = e.tipoReclassificacao;
        etq.tipoMovimento = (t.isNull() ? tipoProducao : t).toDouble();
    } else {
        // An ordinary box keeps the movement the cycle already worked out; the station's types are
        // not consulted.
        etq.especieMovimento = d.v_especieMovimento;
        etq.tipoMovimento = d.tipo_movimento;
    }
    // the printed tare leaves out the trolley and hook rack
    etq.tara = TaraImpressa(d.p_tara, d.p_pesoCarretilha, d.p_pesoGancheira, d.peso_embalagem_agregado, d.taraAgregada);
    etq.taraEmbalagem = d.tara_embalagem;
    etq.taraCaixa = d.peso_embalagem_externa;
    etq.idLinhaProducao = d.vLinhaProducao;
    etq.dataValidade = c.validade.toDateTime();
    etq.dataAbate = processoComum && !s8.dataAbate.isNull() ? Variante::Data(s8.dataAbate.toDateTime()) : Variante::Nulo();
    const double congelamento = s8.diasCongelamento;
    // Counted from p_data, the date that also goes in as dataImpressa, not from data_producao.
    // Zero or negative freezing days mean no date.
    etq.dataCongelamento = processoComum && congelamento > 0 ? Variante::Data(d.p_data + congelamento) : Variante::Nulo();
    etq.sexo = processoComum ? s8.sexo : Variante::Nulo();
    etq.idOrdemVenda = s8.idOrdemVenda;
    etq.idTabelaPcp = s8.idTabelaPcp;
    etq.idItemTabelaPcp = s8.idItemTabelaPcp;
    etq.sequencialProduto = s8.sequencialProduto.toDouble();
    etq.codigoProduto = s8.codigoProduto.toString();
    // the pieces in the box, as its stock row records them: what the label's QUANTIDADE shows
    const double pecas = d.leitura.quantidadePecas.value_or(0);
    // The range test comes before the cast because converting a double outside the qint32 range is
    // undefined. Negative, oversized or NaN counts give 0, as does a reading without pieces; a
    // fraction is cut, so 12.9 gives 12.
    etq.qtdPC = pecas >= 0 && pecas <= 2147483647.0 ? static_cast<qint32>(pecas) : 0;
    etq.validaPcPrdRastreabilidade = d.utilizaControlePC;
    etq.nomeTerminal = e.nomeEstacao;
    etq.idProcesso = e.processo ? e.processo->idProcesso : 0;
    etq.agruparProcesso = e.processo ? e.processo->agrupar : QString();
    // Without a process this is false, like the zero id and empty grouping above; a count of 1 is
    // false too, and 2 is the first that turns it on.
    etq.utilizaProcessoProducao = e.processo && e.processo->processosIrmaos > 1;
    return etq;
}

} // namespace velta
