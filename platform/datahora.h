// Date-time values of the station: a double counting days since 30 December 1899, the time of
// day as the fraction (one day = 1.0). Text forms use the station's fixed "dd/mm/yyyy" date format.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

namespace velta {

using TDateTime = double;

/// Day count of 30 December 1899 as a Julian day number (QDate::toJulianDay).
inline constexpr qint64 kJulianoBase = 2415019;

TDateTime CodificarData(int ano, int mes, int dia);
TDateTime CodificarHora(int hora, int minuto, int segundo, int milissegundo = 0);
TDateTime ParaTDateTime(const QDateTime &dt);
TDateTime ParaTDateTime(const QDate &d);
/// Local date-time of a day count; the fraction is rounded to the millisecond.
QDateTime ParaQDateTime(TDateTime valor);
QDate ParaQDate(TDateTime valor);
/// Local clock of this computer.
TDateTime AgoraLocal();
/// Whole day part (midnight), also for dates before 1899 (negative values).
TDateTime SomenteData(TDateTime valor);

/// "dd/mm/yyyy".
QString FormatarData(TDateTime valor);
/// "dd/mm/yyyy", followed by " hh:mm:ss" when the time is not midnight.
QString FormatarDataHora(TDateTime valor);
/// Reads "dd/mm/yyyy" with an optional " hh:mm[:ss]"; false when the text is not a date.
bool TextoParaDataHora(const QString &texto, TDateTime &resultado);

} // namespace velta
