// Numbers as text in the station's number format: the Brazilian one, decimal separator ","
// and thousands separator ".". Equipment texts that use "." as decimal point are turned
// into this format with PontoParaVirgula before they are read.
#pragma once

#include <QString>

namespace velta {

inline constexpr QChar kSeparadorDecimal = QLatin1Char(',');
inline constexpr QChar kSeparadorMilhar = QLatin1Char('.');

/// Shortest text of a number with up to 15 significant digits ("1234,5", "0,125", "-3", "1E20").
QString FloatToStr(double valor);
/// Reads a number written in the station's format ("1234,5", "-0,5", "12"); false otherwise.
bool TryStrToFloat(const QString &texto, double &valor);
/// As TryStrToFloat; throws velta::Erro "'<texto>' is not a valid floating point value" when it fails.
double StrToFloat(const QString &texto);
/// Reads a whole number; false when the text is not one.
bool TryStrToInt(const QString &texto, qint64 &valor);
/// Replaces every "." with ",".
QString PontoParaVirgula(QString texto);

/// Formats a number with a picture of "0" (digit), "#" (optional digit), "." (decimal separator),
/// "," (thousands grouping) and literal text in quotes; up to three sections "positive;negative;zero".
/// FormatFloat("#,##0.00", 15.5) == "15,50"; FormatFloat(",0.000", 1234.5) == "1.234,500".
QString FormatFloat(const QString &picture, double valor);

} // namespace velta
