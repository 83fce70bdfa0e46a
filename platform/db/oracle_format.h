// Oracle's TO_CHAR / TO_DATE format models, for the SQL functions that the SQLite connection registers.
// Pure text and number work: no database access. Errors are raised as velta::ErroBanco carrying the text
// Oracle gives for the same mistake ("ORA-01481: invalid number format model", ...), so that callers see
// one message whichever backend ran the statement.
#pragma once

#include <QChar>
#include <QDate>
#include <QString>

namespace velta::db::oracle {

// Decimal and group characters from an NLS parameter text such as "NLS_NUMERIC_CHARACTERS=',.'"
// (the first char is the decimal, the second the group). Empty text: the session default given.
// Other parameters Oracle accepts in that text (NLS_CURRENCY, NLS_ISO_CURRENCY, NLS_DATE_LANGUAGE)
// are accepted and ignored; anything else raises "ORA-12702: invalid NLS parameter string ...".
struct NlsNumerico {
    QChar decimal = QLatin1Char(',');
    QChar grupo = QLatin1Char('.');
};
NlsNumerico LerNlsNumerico(const QString &nlsParam, NlsNumerico padrao);

// TO_CHAR(number, model [, nls]). Elements: 9 0 , . D G FM S MI PR $ B EEEE, and TM / TM9 as a whole
// model. Without FM the text has the model's width plus one position for the sign (two for PR);
// a value that does not fit gives that many '#'. An empty model gives a null QString (Oracle: NULL).
// Throws velta::ErroBanco "ORA-01481: invalid number format model" for a model it does not understand.
QString ToCharNumero(double valor, const QString &modelo, NlsNumerico nls);

// TO_CHAR(number) without a model: Oracle's text of a number (no trailing zeros, decimal char from nls,
// no zero before the decimal: 0.5 gives ",5"). Texts longer than 40 characters switch to scientific
// notation as Oracle does.
QString ToCharNumeroSemModelo(double valor, NlsNumerico nls);

// TO_CHAR(date, model). Dates are day counts since 30 December 1899 (platform/datahora.h). Names are
// English (NLS_DATE_LANGUAGE AMERICAN) and follow the letter case of the element ("Mon" -> "Dec").
// Throws "ORA-01821: date format not recognized" for an unknown element. Empty model: null QString.
QString ToCharData(double dataHora, const QString &modelo);

// TO_DATE(text, model). Missing year and month come from the current date, a missing day is 1, a missing
// time is midnight. Throws velta::ErroBanco with Oracle's message for text that does not match
// ("ORA-01858: ...", "ORA-01843: not a valid month", "ORA-01839: date not valid for month specified", ...).
// An empty text or model gives NaN (Oracle: NULL; SQLite stores a NaN result as NULL).
double ToDate(const QString &texto, const QString &modelo);
// Same, with the day that supplies the missing year and month and the century of YY / RR.
double ToDate(const QString &texto, const QString &modelo, const QDate &hoje);

} // namespace velta::db::oracle
