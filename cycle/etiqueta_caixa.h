// The label of a recorded box: the lookups of its layout and the label record built from the
// box's values, its product details and what the station gives every label.
#pragma once

#include "core/dados_ciclo.h"
#include "cycle/linhas_caixa.h"
#include "labels/etiqueta.h"

#include <QString>
#include <optional>

namespace velta {

/// The order item's label layout (its reprocessing layout when `reprocesso`); none when the item
/// gives none.
std::optional<double> LerLayoutOrdem(bool reprocesso, const Variante &codigoProduto, const Variante &idTabelaPcp);
/// The label layout of the product's material; 0 when it has none or it is inactive.
double LerLayoutMaterial(const Variante &codigoProduto);

/// The manual process of the station's selected line.
struct TProcessoEtiqueta {
    double idProcesso = 0;
    QString agrupar;
    double processosIrmaos = 0;  ///< more than 1: the line uses production processes
};

/// What the station gives every box label.
struct TEstacaoEtiqueta {
    bool imprimeEmpresa = false;  ///< the factory code is printed in the barcode
    QString codigoFabrica;        ///< of the pre-label's line
    QString portaImpressora;
    qint32 codigoSif = 0;
    QString nomeEstacao;
    /// The company's movement types: production, reprocessing and reclassification (null: none).
    Variante tipoProducao = Variante::Nulo(), tipoReprocessamento = Variante::Nulo(),
             tipoReclassificacao = Variante::Nulo();
    std::optional<TProcessoEtiqueta> processo;
};

/// The box's own label values.
struct TCaixaEtiqueta {
    qint32 quantidade = 1;  ///< copies
    QString numeroCaixa;
    double idLayout = 0;
    Variante validade = Variante::Nulo();  ///< the validity date (null: none)
};

/// The label record of a recorded box (no statement runs).
TEtiqueta EtiquetaDaCaixa(const TDadosCiclo &d, const TDetalhesProduto &s8, const TEstacaoEtiqueta &e,
                          const TCaixaEtiqueta &c);

} // namespace velta
