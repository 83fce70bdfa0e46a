// The rows a box's steps share: the product details of its order item, the first candidate order
// and the line of its pre-label, as typed values read once by their statement and kept with the
// box, so that a later step (tare, weights, lot, recording, labels, event rows) reads a value and
// never a cursor another step left open.
//
// Each column keeps the conversion its readers apply: a number the readers only use as a number is
// a double, a text a QString (null stays a null QString), and a column whose null is tested or
// whose value is bound or shown as it is stays a Variante (null when absent, as an empty result
// reads).
//
// Not here: the statements of the checks that only their own step reads.
#pragma once

#include "platform/variante.h"

#include <QString>
#include <optional>

namespace velta {

/// A product with its sales line, material, label layout and (when bound) order item, for the
/// origin of the line: a row of the product-details statement.
struct TDetalhesProduto {
    Variante sequencialProduto = Variante::Nulo(), codigoProduto = Variante::Nulo();
    Variante idTabelaPcp = Variante::Nulo(), idItemTabelaPcp = Variante::Nulo(), idOrdemVenda = Variante::Nulo();
    QString operacao;
    Variante dataProducao = Variante::Nulo(), dataAbate = Variante::Nulo();
    Variante dataEtiqueta = Variante::Nulo(), dataValidade = Variante::Nulo();
    Variante sexo = Variante::Nulo();
    double diasCongelamento = 0;
    double qtdMinimaPecas = 0, qtdMaximaPecas = 0;
    double limiteMinimoPeso = 0, limiteMaximoPeso = 0;
    double pesoBruto = 0, pesoLiquido = 0;
    double diasValidade = 0;
    Variante idParametroLote = Variante::Nulo();
    QString operacaoLote, numeroLote;
    double idIdioma = 0;
    QString tipoUnidadeMedida;
    double permitePesoPadrao = 0;
    QString tipoPesoPadrao;
    double variacaoPesoPadraoMinimo = 0, variacaoPesoPadraoMaximo = 0;
    QString tipoClassificacao;
    double utilizaGancheira = 0, taraGancheira = 0, taraCarretilha = 0;
};

/// The first candidate order of the product (key 9 of the candidate list) with its open item.
struct TOrdemProducao {
    double idTabelaPcp = 0;
    Variante idItemTabelaPcp = Variante::Nulo();  ///< null when the order has no open item of the product
    double codigoAlmoxarifado = 0;
};

/// The line of a pre-label, when it is an active automated line the user may run.
struct TLinhaProducao {
    QString tipoProcesso;
    Variante codigoAlmoxarifadoProducao = Variante::Nulo();
    double desativarControlePcProduz = 0;
    qint32 imprimeEtiquetaErro = 0;
    double idLayoutPreEtqErro = 0;
    QString codigoFabrica;
};

/// The product details of an order item for the line's origin; none when the product has none.
std::optional<TDetalhesProduto> LerDetalhesProduto(double ordem, double idItem, const QString &codigoProduto,
                                                   const QString &origem);
/// The first candidate order of the product; none when no candidate takes it. Runs on the
/// candidate list the caller filled in the same transaction.
std::optional<TOrdemProducao> LerOrdemProducao(const QString &codigoProduto);
/// The line of a pre-label; none when it is not an active automated line of the user.
std::optional<TLinhaProducao> LerLinhaProducao(qint32 idLinha);

/// What the box's steps read of those rows, kept from one box to the next as the steps leave it.
struct TLinhasCaixa {
    /// Product details of the box's order item; none before the order is known or when the
    /// product has none for the line's origin.
    std::optional<TDetalhesProduto> detalhes;
    /// The order chosen for the box; none when the lookup found none (or did not run).
    std::optional<TOrdemProducao> ordem;
    /// The line statement ran at least once: before that, error labels take the layout of the
    /// window's selected line.
    bool linhaLida = false;
    /// The line of the last pre-label read; none when it was refused.
    std::optional<TLinhaProducao> linha;

    /// The details, or a row of nulls when there are none (what an empty result reads as).
    const TDetalhesProduto &DetalhesOuNulos() const;
    /// The line, or a row of nulls when there is none.
    const TLinhaProducao &LinhaOuNulos() const;
};

} // namespace velta
