// The statements of a box's checks, one function each, returning typed rows: the pre-label (used,
// its recorded box, its line and company), the company's inspection number, the order item's
// situation, the piece control of the order's destination, the tare of the product and item, the
// pieces the item may still produce and the product's standard net weight.
//
// Not here: the decisions over those rows (rules/verificacao_caixa.h) and the rows the later steps
// share (cycle/linhas_caixa.h).
#pragma once

#include "platform/datahora.h"
#include "platform/variante.h"

#include <QString>
#include <optional>

namespace velta {

namespace db {
class Query;
}

/// The pre-label's serial has an event row with a stock entry.
bool PreEtiquetaUtilizada(double serial);

/// The box recorded for a pre-label, newest first (a reversed or removed stock entry recorded none).
struct TCaixaGravadaLida {
    QString registro;
    qint64 linha = 0;
    TDateTime gravadaEm = 0;
    qint64 idLoteEntrada = 0;
};
std::optional<TCaixaGravadaLida> CaixaGravadaDaPreEtiqueta(double serial);

/// The pre-label with its line and the line's company.
struct TPreEtiquetaLida {
    qint32 idLinha = 0;
    double codigoEmpresa = 0;
    QString amostra;            ///< "S": the box is a sample
    bool amostraColetada = false;  ///< the sample's collection date is filled
};
std::optional<TPreEtiquetaLida> LerPreEtiqueta(double serial);

/// The company's inspection number.
std::optional<qint32> SifEmpresa(double codigoEmpresa);

/// The order item's situation and process.
struct TSituacaoItem {
    QString situacao;  ///< "C": completed
    double idProcesso = 0;
};
std::optional<TSituacaoItem> SituacaoItem(qint32 idItem);

/// UTILIZA_CONTROLE_PECA of the sales order's destination, or of the domestic-market destination
/// when the order has no sales order (null `idOrdemVenda`).
std::optional<double> ControlePecaDoDestino(const Variante &idOrdemVenda);

/// Packaging of the product and the order item's tares.
struct TTaraProduto {
    double utilizaEmbalagemPlastica = 0, pesoEmbalagemPlastica = 0, pesoEmbalagem = 0;
    double taraEmbalagemPrg = 0, taraEmbalagem = 0, taraTotal = 0;
};
/// The product's tares for a count of pieces (without one, the count is bound as null).
std::optional<TTaraProduto> LerTara(std::optional<double> pecas, const QString &codigoProduto, double idItem);

/// Pieces the order item may still produce from the raw material that entered its order.
double PecasRestantes(const QString &codigoProduto, double idItem);

/// The product's standard net weight (0 without a row).
double PesoLiquidoProduto(const Variante &codigoProduto);

} // namespace velta
