// The fields of a capture record, cut by the record's one layout (TLayoutRegistro of the devices):
// product code, pre-label serial, pieces and weight, and whether a record is the controller's
// resend of the box a pre-label already recorded.
#pragma once

#include "platform/datahora.h"

#include <QString>

namespace velta {

/// Characters 1-9 of the capture record read as a number and written without leading zeros or
/// decimals ("000000012" gives "12"); empty when those characters are blank. Throws velta::Erro
/// when they are not a number.
QString CodigoProdutoDoRegistro(const QString &registro);
/// Characters 10-19 of the capture record: the pre-label serial.
QString SerialDoRegistro(const QString &registro);
/// Characters 23-24: the pieces.
QString PecasDoRegistro(const QString &registro);
/// Character 26 to the end with the first "g" removed: the weight in grams.
QString PesoDoRegistro(const QString &registro);

/// What the database keeps of the box recorded for a pre-label: its capture record, the line of
/// its event row and when that row was written (server time).
struct TCaixaGravada {
    QString registro;
    qint64 linha = 0;
    TDateTime gravadaEm = 0;
};
/// Whether `registro`, captured now on `linha` for a pre-label that already recorded `gravada`,
/// is the controller's resend of that same box (its reply was lost, for instance when the station
/// stopped abruptly): the same product, pre-label, pieces and weight as the recorded record, on
/// the same line, at most `janelaSegundos` after the recording. A window of 0 or less never takes
/// a resend. A record whose fields cannot be compared is no resend.
bool ReenvioDaCaixaGravada(const TCaixaGravada &gravada, const QString &registro, qint64 linha, TDateTime agora,
                           qint64 janelaSegundos);

} // namespace velta
