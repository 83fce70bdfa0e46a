// The day's figures of a line for the window beside its grid: boxes recorded and their net
// kilograms, boxes refused, the time of the last outcome, and the refusals by reason with their
// texts. Read from the day's event rows with two statements (both plants).
#pragma once

#include "platform/datahora.h"

#include <QDateTime>
#include <QString>
#include <vector>

namespace velta {

struct TRecusaMotivo {
    QString codigo;  ///< "ERROR_0005"
    int quantidade = 0;
    QString texto;   ///< the reason's text ("Código com etiqueta de caixa gerada (Caixa já utilizada)")
};

struct TFigurasDia {
    int gravadas = 0;
    double quilosLiquidos = 0;
    int recusadas = 0;
    QDateTime ultimaCaixa;  ///< invalid when the line has no row that day
    std::vector<TRecusaMotivo> motivos;  ///< most frequent first
};

/// The figures of line `idLinha` on the day of `dia`.
TFigurasDia LerFigurasDia(TDateTime dia, double idLinha);

/// The reason's text of an event message: the catalogue's text of its code, else the message
/// without its "ERROR_nnnn: " prefix.
QString TextoMotivo(const QString &codigo, const QString &mensagem);

} // namespace velta
