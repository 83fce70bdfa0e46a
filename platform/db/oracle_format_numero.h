// Oracle's number format models: TO_CHAR of a number with or without a model, and the decimal and
// group characters of NLS_NUMERIC_CHARACTERS. Pure text and number work for the SQL functions that
// the SQLite connection registers; no database access, no dates (oracle_format_data.h). Errors are
// raised as velta::ErroBanco carrying the text Oracle gives for the same mistake ("ORA-01481:
// invalid number format model", ...), so that callers see one message whichever backend ran the
// statement.
#pragma once

#include <QChar>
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

} // namespace velta::db::oracle
