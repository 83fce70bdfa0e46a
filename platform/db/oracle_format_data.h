// Oracle's date format models: TO_CHAR of a date and TO_DATE. Dates are day counts since 30
// December 1899 (platform/datahora.h). Pure text and date work for the SQL functions that the
// SQLite connection registers; no database access, no number models (oracle_format_numero.h).
// Errors are raised as velta::ErroBanco carrying the text Oracle gives for the same mistake
// ("ORA-01821: date format not recognized", ...).
#pragma once

#include <QDate>
#include <QString>

namespace velta::db::oracle {

// TO_CHAR(date, model). Names are English (NLS_DATE_LANGUAGE AMERICAN) and follow the letter case of
// the element ("Mon" -> "Dec"). Throws "ORA-01821: date format not recognized" for an unknown element.
// Empty model or a value that is not a number: null QString. A day count outside Oracle's years
// (-4713 to 9999) raises "ORA-01841: (full) year must be between -4713 and +9999, and not be 0".
QString ToCharData(double dataHora, const QString &modelo);

// TO_DATE(text, model). Missing year and month come from the current date, a missing day is 1, a missing
// time is midnight. Throws velta::ErroBanco with Oracle's message for text that does not match
// ("ORA-01858: ...", "ORA-01843: not a valid month", "ORA-01839: date not valid for month specified", ...).
// An empty text or model gives NaN (Oracle: NULL; SQLite stores a NaN result as NULL).
double ToDate(const QString &texto, const QString &modelo);
// Same, with the day that supplies the missing year and month and the century of YY / RR.
double ToDate(const QString &texto, const QString &modelo, const QDate &hoje);

} // namespace velta::db::oracle
