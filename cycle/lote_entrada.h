// The stock-entry row of a recorded box (velta_pcp.lote_entrada): its values, the draw of its
// number and its insert.
#pragma once

#include "platform/datahora.h"
#include "platform/variante.h"

#include <QString>

namespace velta {

/// What the box's checks decided for its stock-entry row. The row's number, box number, movement
/// species and label date are drawn when it is written.
struct TLinhaLoteEntrada {
    TDateTime dataProducao = 0;
    double sequencialProduto = 0;
    double peso = 0;
    Variante tipoMovimento = Variante::Nulo();  ///< the company's production movement type
    TDateTime dataValidade = 0;
    double quantidade = 0;  ///< pieces
    double taraTotal = 0;
    bool reprocessamento = false, reimpressao = false;
    double codigoAlmoxarifado = 0, taraEmbalagem = 0, taraCaixa = 0, idIdioma = 0;
    TDateTime dataImpressa = 0;
    QString sexo, origem, nomeTerminal;
    double idTabelaPcp = 0, idItemTabelaPcp = 0, idParametroLote = 0;
    qint32 idLinhaProducao = 0, codigoSif = 0;
    Variante idOrdemVenda = Variante::Nulo();
    TDateTime dataAbate = 0;     ///< written without its time
    double pesoPadraoReal = 0;   ///< 0 is written as null
    double idProcesso = 0;       ///< 0 is written as null
};

/// Draws the next stock-entry number.
double ProximoLoteEntrada();
/// Inserts the row under its number with its box number, movement species and label date.
void InserirLoteEntrada(const TLinhaLoteEntrada &linha, double idLoteEntrada, const QString &numeroCaixa,
                        const QString &especieMovimento, TDateTime dataEtiqueta);

} // namespace velta
