// The tare and weight steps of a box: the reported gross weight becomes the net weight that is
// stocked and printed, checked against the item's or product's limits or replaced by the standard
// weight, and the pieces are checked against the item's limits and the raw material still
// available. The steps read (cycle/consultas_verificacao), decide (rules/verificacao_caixa) and
// set the box's data.
#include "cycle/consultas_verificacao.h"
#include "cycle/regras_caixa.h"
#include "platform/formato.h"
#include "rules/verificacao_caixa.h"

namespace velta {

void TRegrasCaixa::LerPeso()
{
    TDadosCiclo &d = m_dados;
    const TPesoDoRegistro peso = DecidirPesoDoRegistro(d.leitura.gramas);
    d.Peso_Gravar = peso.kg;
    if (peso.codigo)
        d.Falhar(peso.codigo);
}

void TRegrasCaixa::LerPecas()
{
    TDadosCiclo &d = m_dados;
    d.FPecas = d.leitura.pecas;
    if (const qint32 codigo = DecidirPecasDoRegistro(d.Fornecedor() == TFornecedor::Asuan, d.FPecas))
        d.Falhar(codigo);
}

void TRegrasCaixa::CalcularTara()
{
    TDadosCiclo &d = m_dados;
    d.p_pesoCarretilha = 0;
    d.p_pesoGancheira = 0;
    d.peso_embalagem_externa = 0;
    d.tara_embalagem = 0;
    d.taraAgregada = 0;
    d.peso_embalagem_agregado = 0;
    d.p_tara = 0;
    if (!linhas.detalhes)
        return;
    const TDetalhesProduto &s8 = *linhas.detalhes;
    // without a count of pieces the previous binding stays
    std::optional<double> pecas;
    if (!d.FPecas.isEmpty() && d.FPecas != QLatin1String("0"))
        pecas = StrToFloat(d.FPecas);
    const TTaraProduto lida = LerTara(Q_Tara, pecas, s8.codigoProduto.toString(),
                                      linhas.ordem ? linhas.ordem->idItemTabelaPcp.toDouble() : 0)
                                  .value_or(TTaraProduto{});

    TEntradaTara e;
    e.utilizaEmbalagemPlastica = lida.utilizaEmbalagemPlastica;
    e.pesoEmbalagemPlastica = lida.pesoEmbalagemPlastica;
    e.pesoEmbalagem = lida.pesoEmbalagem;
    e.taraEmbalagemPrg = lida.taraEmbalagemPrg;
    e.taraEmbalagem = lida.taraEmbalagem;
    e.taraTotal = lida.taraTotal;
    e.tipoClassificacao = s8.tipoClassificacao;
    e.taraCarretilhaProduto = s8.taraCarretilha;
    e.utilizaGancheira = s8.utilizaGancheira;
    e.taraGancheiraProduto = s8.taraGancheira;
    e.taraCarretilhaEmpresa = Parametro(QStringLiteral("tara_carretilha")).toDouble();
    e.taraGancheiraEmpresa = Parametro(QStringLiteral("tara_gancheira")).toDouble();
    const TTaraCaixa t = CalcularTaraCaixa(e);

    d.vUtilizaEmbalagemPlastica = lida.utilizaEmbalagemPlastica;
    d.peso_embalagem_externa = t.embalagemExterna;
    d.tara_embalagem = t.taraEmbalagem;
    d.peso_embalagem_agregado = t.embalagemAgregada;
    d.taraAgregada = t.taraAgregada;
    d.p_pesoCarretilha = t.carretilha;
    d.p_pesoGancheira = t.gancheira;
    d.p_tara = t.tara;
}

void TRegrasCaixa::VerificarPecasEPeso()
{
    TDadosCiclo &d = m_dados;
    const TDetalhesProduto &s8 = linhas.DetalhesOuNulos();
    TEntradaPecasPeso e;
    e.pecas = StrToFloat(d.FPecas);
    e.pecaMinima = d.peca_minima;
    e.pecaMaxima = d.peca_maxima;
    e.pesoBruto = d.Peso_Gravar;
    e.tara = d.p_tara;
    e.pesoMinimo = d.peso_minimo;
    e.pesoMaximo = d.peso_maximo;
    e.pesoPadrao = s8.permitePesoPadrao == 1 && s8.tipoPesoPadrao == QLatin1String("V");
    e.pesoLiquidoPadrao = s8.pesoLiquido;
    e.variacaoMinima = s8.variacaoPesoPadraoMinimo;
    e.variacaoMaxima = s8.variacaoPesoPadraoMaximo;
    const TPecasPeso r = DecidirPecasEPeso(e);
    if (r.pesoCalculado) {
        d.Peso_Gravar = r.pesoGravar;
        if (e.pesoPadrao) {
            d.vPesoPadraoReal = r.pesoPadraoReal;
            d.pesopadraoMinimo = r.padraoMinimo;
            d.pesopadraoMaximo = r.padraoMaximo;
        }
    }
    if (r.codigo) {
        d.Falhar(r.codigo);
        return;
    }

    // remaining pieces of a piece-controlled destination
    if (!d.FCodigoProduto.trimmed().isEmpty() && d.utilizaControlePC) {
        const double restantes = PecasRestantes(d.FCodigoProduto.trimmed(), s8.idItemTabelaPcp.toDouble());
        if (const qint32 codigo = DecidirPecasRestantes(e.pecas, restantes))
            d.Falhar(codigo);
    }
}

double TRegrasCaixa::SugerePesoPadrao(const Variante &codigoProduto)
{
    try {
        return PesoLiquidoProduto(codigoProduto);
    } catch (...) {
        return 0;
    }
}

} // namespace velta
