#include "verificacao_caixa.h"

#include "platform/formato.h"
#include "rules/regras_puras.h"

namespace velta {

TDatasCaixa DatasDaCaixa(TDateTime diaProducao, std::optional<TDateTime> producaoItem,
                         std::optional<TDateTime> etiquetaItem)
{
    TDatasCaixa r;
    r.producao = producaoItem.value_or(SomenteData(diaProducao));
    r.impressa = etiquetaItem.value_or(r.producao);
    return r;
}

qint32 DecidirCodigoProduto(const QString &codigoProduto)
{
    return codigoProduto.isEmpty() || codigoProduto == QLatin1String("0") ? 1 : 0;
}

qint32 DecidirSerial(const QString &serial)
{
    return serial.isEmpty() || serial == QLatin1String("0000000000") ? 1 : 0;
}

qint32 DecidirPreEtiqueta(const TPreEtiquetaVerificada &p)
{
    if (!p.existe)
        return 4;
    // a sample box waits for its collection; this also replaces a line refusal
    if (p.amostraPendente)
        return 18;
    return p.linhaValida ? 0 : 14;
}

TPesoDoRegistro DecidirPesoDoRegistro(std::optional<double> gramas)
{
    if (!gramas)
        return {2, 0};
    const double kg = *gramas / 1000.0;
    return {kg <= 0 ? 2 : 0, kg};
}

qint32 DecidirPecasDoRegistro(bool linhaInformaPecas, const QString &pecas)
{
    return linhaInformaPecas && (pecas.isEmpty() || pecas == QLatin1String("00")) ? 10 : 0;
}

TTaraCaixa CalcularTaraCaixa(const TEntradaTara &e)
{
    TTaraCaixa t;
    t.embalagemExterna = e.pesoEmbalagem;
    t.taraEmbalagem = e.taraEmbalagem;
    double deducao = 0;
    if (e.utilizaEmbalagemPlastica == 1) {
        t.embalagemAgregada = e.pesoEmbalagemPlastica;
        t.taraAgregada = e.pesoEmbalagem;
        deducao = e.pesoEmbalagem - e.pesoEmbalagemPlastica;
    }
    t.tara = (e.taraEmbalagemPrg > 0 ? e.taraEmbalagemPrg : e.taraTotal) - deducao;
    // carcasses on a trolley (and hook rack): the product's own tare, else the company's
    if (e.tipoClassificacao == QLatin1String("CCO")) {
        t.carretilha = e.taraCarretilhaProduto > 0 ? e.taraCarretilhaProduto : e.taraCarretilhaEmpresa;
        if (e.utilizaGancheira == 1)
            t.gancheira = e.taraGancheiraProduto > 0 ? e.taraGancheiraProduto : e.taraGancheiraEmpresa;
    }
    t.tara = t.tara + t.carretilha + t.gancheira;
    return t;
}

TPecasPeso DecidirPecasEPeso(const TEntradaPecasPeso &e)
{
    TPecasPeso r;
    if (e.pecas < e.pecaMinima) {
        r.codigo = 11;
        return r;
    }
    if (e.pecas > e.pecaMaxima) {
        r.codigo = 12;
        return r;
    }
    // net weight in grams: the scale's resolution, and what the stock row keeps
    r.pesoCalculado = true;
    r.pesoGravar = ArredondarPeso(e.pesoBruto - e.tara);
    if (e.pesoPadrao) {
        r.pesoPadraoReal = r.pesoGravar;
        r.padraoMinimo = e.pesoLiquidoPadrao - e.variacaoMinima;
        r.padraoMaximo = e.pesoLiquidoPadrao + e.variacaoMaxima;
        const double real = ArredondarPeso(r.pesoGravar);
        if (real < ArredondarPeso(r.padraoMinimo) || real > ArredondarPeso(r.padraoMaximo))
            r.codigo = 15;
        else
            r.pesoGravar = e.pesoLiquidoPadrao;
        return r;
    }
    const double liquido = ArredondarPeso(r.pesoGravar);
    if (liquido < ArredondarPeso(e.pesoMinimo))
        r.codigo = 8;
    else if (liquido > ArredondarPeso(e.pesoMaximo))
        r.codigo = 9;
    return r;
}

qint32 DecidirPecasRestantes(double pecas, double restantes)
{
    return pecas > restantes ? 17 : 0;
}

double AlmoxarifadoDaCaixa(double almoxarifadoProcesso, std::optional<double> almoxarifadoLinha,
                           std::optional<double> almoxarifadoOrdem)
{
    if (almoxarifadoProcesso > 0)
        return almoxarifadoProcesso;
    if (almoxarifadoLinha)
        return *almoxarifadoLinha;
    return almoxarifadoOrdem.value_or(0);
}

bool ControlaPecas(const QString &operacaoItem, std::optional<double> controleDestino, double desativadoNaLinha)
{
    return operacaoItem == QLatin1String("P") && controleDestino && *controleDestino == 1 && desativadoNaLinha == 0;
}

bool ValidadePedeDiasDoProduto(const TEntradaValidade &e)
{
    return e.processoComValidade && !e.validadeItem && !(e.diasItem > 0);
}

std::optional<TDateTime> ValidadeDaCaixa(const TEntradaValidade &e)
{
    if (!e.processoComValidade)
        return e.producao + e.diasItem;
    if (e.validadeItem)
        return *e.validadeItem;
    if (e.diasItem > 0)
        return e.producao + e.diasItem;
    if (!e.diasProduto)
        return std::nullopt;
    return e.producao + *e.diasProduto;
}

} // namespace velta
