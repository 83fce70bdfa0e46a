// The decisions of a box's checks, as functions of the values the checks read: the record's codes,
// the pre-label's state, the weight and pieces of the record, the dates, the tare, the piece and
// weight limits, the warehouse, the piece control, the validity date and the pieces still
// available. Each returns the catalogue code of its refusal (0: the box passes) or the value it
// derives; the steps of cycle/ read the inputs and keep the outcome.
#pragma once

#include "platform/datahora.h"

#include <QString>
#include <optional>

namespace velta {

/// The dates of a box: produced on the order item's production date, else on the production day;
/// printed with the item's label date, else with that production date.
struct TDatasCaixa {
    TDateTime producao = 0, impressa = 0;
};
TDatasCaixa DatasDaCaixa(TDateTime diaProducao, std::optional<TDateTime> producaoItem,
                         std::optional<TDateTime> etiquetaItem);

/// The record's product code: ERROR_0001 when it is empty or zero.
qint32 DecidirCodigoProduto(const QString &codigoProduto);
/// The record's pre-label serial: ERROR_0001 when it is empty or all zeros.
qint32 DecidirSerial(const QString &serial);

/// What the checks found of a new (unused) pre-label.
struct TPreEtiquetaVerificada {
    bool existe = false;           ///< the pre-label and its line's company were found
    bool linhaValida = false;      ///< its line is an active automated line of the user
    bool amostraPendente = false;  ///< a sample box whose collection is not recorded
};
/// ERROR_0004 for an unknown pre-label; ERROR_0018 for a pending sample, also on a line that is
/// not valid; ERROR_0014 for a line that is not valid.
qint32 DecidirPreEtiqueta(const TPreEtiquetaVerificada &p);

/// The weight of the record (grams, none when its field is no number) as kg; ERROR_0002 when it is
/// none or not above zero.
struct TPesoDoRegistro {
    qint32 codigo = 0;
    double kg = 0;
};
TPesoDoRegistro DecidirPesoDoRegistro(std::optional<double> gramas);

/// The pieces part of the record: ERROR_0010 when a line that reports pieces (Asuan) sent none.
qint32 DecidirPecasDoRegistro(bool linhaInformaPecas, const QString &pecas);

/// What the tare of a box is made of: the packaging row, the product's classification and own
/// trolley / hook-rack tares, and the company's defaults for those.
struct TEntradaTara {
    double utilizaEmbalagemPlastica = 0, pesoEmbalagemPlastica = 0, pesoEmbalagem = 0;
    double taraEmbalagemPrg = 0, taraEmbalagem = 0, taraTotal = 0;
    QString tipoClassificacao;
    double taraCarretilhaProduto = 0, utilizaGancheira = 0, taraGancheiraProduto = 0;
    double taraCarretilhaEmpresa = 0, taraGancheiraEmpresa = 0;
};
struct TTaraCaixa {
    double tara = 0;                 ///< the whole tare deducted from the gross weight
    double carretilha = 0, gancheira = 0;
    double embalagemExterna = 0;     ///< the outer packaging's weight
    double taraEmbalagem = 0;
    double taraAgregada = 0, embalagemAgregada = 0;  ///< plastic packaging: outer weight and plastic part
};
/// The programmed tare of the item when there is one, else the product's total tare, less the
/// plastic packaging's outer part; plus trolley and hook rack for carcasses ("CCO"), the product's
/// own when above 0, else the company's.
TTaraCaixa CalcularTaraCaixa(const TEntradaTara &e);

/// The piece and weight limits of a box.
struct TEntradaPecasPeso {
    double pecas = 0, pecaMinima = 0, pecaMaxima = 0;
    double pesoBruto = 0, tara = 0;
    double pesoMinimo = 0, pesoMaximo = 0;
    bool pesoPadrao = false;  ///< the product takes a standard weight within a band ("V")
    double pesoLiquidoPadrao = 0, variacaoMinima = 0, variacaoMaxima = 0;
};
struct TPecasPeso {
    qint32 codigo = 0;
    bool pesoCalculado = false;  ///< the pieces passed, so the values below were worked out
    double pesoGravar = 0;       ///< the net weight kept: the scale's, or the standard weight
    double pesoPadraoReal = 0, padraoMinimo = 0, padraoMaximo = 0;  ///< with a standard weight only
};
/// ERROR_0011 / ERROR_0012 for pieces below / above the item's limits; then the net weight in
/// grams' resolution: within the standard band it becomes the standard weight (ERROR_0015 outside
/// it), otherwise it must lie within the limits (ERROR_0008 below, ERROR_0009 above). The band and
/// the limits are compared in grams, so that values like 20.6 - 0.5 meet 20.1 at the edge.
TPecasPeso DecidirPecasEPeso(const TEntradaPecasPeso &e);

/// The warehouse a box is stocked in: the station's manual process's when above 0, else the line's
/// production warehouse when the line gives one, else the material warehouse of the box's order
/// item (0 without an order).
double AlmoxarifadoDaCaixa(double almoxarifadoProcesso, std::optional<double> almoxarifadoLinha,
                           std::optional<double> almoxarifadoOrdem);

/// A box's pieces are controlled when its order item is a production ("P") for a destination that
/// controls pieces (1) and its line does not turn that control off (0); a destination that gave no
/// answer leaves it off.
bool ControlaPecas(const QString &operacaoItem, std::optional<double> controleDestino, double desativadoNaLinha);

/// What a box's validity date is made of.
struct TEntradaValidade {
    bool processoComValidade = true;        ///< neither a reprocessing ("RE") nor a transfer ("T") origin
    std::optional<TDateTime> validadeItem;  ///< the order item's own validity date
    double diasItem = 0;                    ///< the item's validity days
    std::optional<double> diasProduto;      ///< the product's validity days (none: it gives none)
    TDateTime producao = 0;                 ///< the box's production date
};
/// The product's own validity days are needed: a common process whose item gives neither a date
/// nor days above 0 (only then are they read).
bool ValidadePedeDiasDoProduto(const TEntradaValidade &e);
/// The validity date: for a common process the item's date, else production plus the item's days
/// when above 0, else plus the product's days (none when the product gives none); for a
/// reprocessing or transfer, production plus the item's days whatever they are.
std::optional<TDateTime> ValidadeDaCaixa(const TEntradaValidade &e);

/// ERROR_0017 when a piece-controlled box holds more pieces than the item may still produce.
qint32 DecidirPecasRestantes(double pecas, double restantes);

} // namespace velta
