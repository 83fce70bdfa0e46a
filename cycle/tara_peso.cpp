/*
 * Turns the weight and piece count of a capture record into the weight to be recorded, or refuses
 * the box with an error code. The functions keep no state of their own: they pass values on
 * through the box's cycle data, while rule functions elsewhere make the decisions. The weight and
 * pieces must be read first, then the tare worked out, because the final check uses all three.
 */
#include "tara_peso.h"

#include "cycle/consultas_verificacao.h"
#include "platform/formato.h"
#include "rules/verificacao_caixa.h"

namespace velta {

void LerPeso(TCaixaEmCurso &c)
{
    TDadosCiclo &d = c.dados;
    const TPesoDoRegistro peso = DecidirPesoDoRegistro(d.leitura.gramas);
    // Stored before the code is looked at, so a refused box still carries the weight it was read
    // with.
    d.Peso_Gravar = peso.kg;
    if (peso.codigo)
        d.Falhar(peso.codigo);
}

void LerPecas(TCaixaEmCurso &c)
{
    TDadosCiclo &d = c.dados;
    d.FPecas = d.leitura.pecas;
    if (const qint32 codigo = DecidirPecasDoRegistro(d.Fornecedor() == TFornecedor::Asuan, d.FPecas))
        d.Falhar(codigo);
}

void CalcularTara(TCaixaEmCurso &c)
{
    TDadosCiclo &d = c.dados;
    // Cleared before the early return, so a box without product details gets a tare of 0 and not
    // the previous box's.
    d.p_pesoCarretilha = 0;
    d.p_pesoGancheira = 0;
    d.peso_embalagem_externa = 0;
    d.tara_embalagem = 0;
    d.taraAgregada = 0;
    d.peso_embalagem_agregado = 0;
    d.p_tara = 0;
    if (!c.ciclo.linhas.detalhes)
        return;
    const TDetalhesProduto &s8 = *c.ciclo.linhas.detalhes;
    // without a count of pieces the previous box's count stays
    if (!d.FPecas.isEmpty() && d.FPecas != QLatin1String("0"))
        c.ciclo.pecasTara = d.leitura.QuantidadePecas();
    // After a box of 12 pieces, one reporting "0" is looked up with 12. When no tare row is found
    // the packaging values stay at their defaults, but the trolley and hook rack values below
    // still enter the calculation.
    const TTaraProduto lida = LerTara(c.ciclo.pecasTara, s8.codigoProduto.toString(),
                                      c.ciclo.linhas.ordem ? c.ciclo.linhas.ordem->idItemTabelaPcp.toDouble() : 0)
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
    e.taraCarretilhaEmpresa = c.ciclo.ParametrosOuNulos().taraCarretilha;
    e.taraGancheiraEmpresa = c.ciclo.ParametrosOuNulos().taraGancheira;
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

void VerificarPecasEPeso(TCaixaEmCurso &c)
{
    TDadosCiclo &d = c.dados;
    const TDetalhesProduto &s8 = c.ciclo.linhas.DetalhesOuNulos();
    TEntradaPecasPeso e;
    e.pecas = d.leitura.QuantidadePecas();
    e.pecaMinima = d.peca_minima;
    e.pecaMaxima = d.peca_maxima;
    // Peso_Gravar is the gross weight here and is overwritten below, so a second call for the same
    // box would take the net weight as gross.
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
    // Returning here keeps the first refusal's code from being replaced by the remaining-pieces
    // check.
    if (r.codigo) {
        d.Falhar(r.codigo);
        return;
    }

    // remaining pieces of a piece-controlled destination
    if (!d.FCodigoProduto.trimmed().isEmpty() && d.utilizaControlePC) {
        // The item id comes from the product details, whereas CalcularTara takes it from the
        // chosen order.
        const double restantes = PecasRestantes(d.FCodigoProduto.trimmed(), s8.idItemTabelaPcp.toDouble());
        if (const qint32 codigo = DecidirPecasRestantes(e.pecas, restantes))
            d.Falhar(codigo);
    }
}

double SugerePesoPadrao(const Variante &codigoProduto)
{
    // No exception leaves this function, so a caller cannot tell a failed lookup from a weight of
    // 0.
    try {
        return PesoLiquidoProduto(codigoProduto);
    } catch (...) {
        return 0;
    }
}

} // namespace velta
