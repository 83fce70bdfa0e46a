#include "datahora.h"

#include <QRegularExpression>
#include <cmath>

namespace velta {

TDateTime CodificarData(int ano, int mes, int dia)
{
    return static_cast<double>(QDate(ano, mes, dia).toJulianDay() - kJulianoBase);
}

TDateTime CodificarHora(int hora, int minuto, int segundo, int milissegundo)
{
    return (((hora * 60.0 + minuto) * 60.0 + segundo) * 1000.0 + milissegundo) / 86400000.0;
}

TDateTime ParaTDateTime(const QDate &d)
{
    return static_cast<double>(d.toJulianDay() - kJulianoBase);
}

TDateTime ParaTDateTime(const QDateTime &dt)
{
    const QTime t = dt.time();
    return ParaTDateTime(dt.date()) + CodificarHora(t.hour(), t.minute(), t.second(), t.msec());
}

namespace {
// Largest day count (either sign) taken for a date: beyond a few million years the count is no
// date, and beyond 9.2e18 it would not even fit the day number.
constexpr double kDiasMaximos = 1e9;
} // namespace

QDateTime ParaQDateTime(TDateTime valor)
{
    // an invalid QDateTime for a day count that is no date
    if (!std::isfinite(valor) || std::abs(valor) > kDiasMaximos)
        return QDateTime();
    const double dia = std::floor(valor);
    qint64 ms = std::llround((valor - dia) * 86400000.0);
    qint64 jd = static_cast<qint64>(dia) + kJulianoBase;
    if (ms >= 86400000) {
        ms -= 86400000;
        ++jd;
    }
    return QDateTime(QDate::fromJulianDay(jd), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

QDate ParaQDate(TDateTime valor)
{
    return ParaQDateTime(valor).date();
}

TDateTime AgoraLocal()
{
    return ParaTDateTime(QDateTime::currentDateTime());
}

TDateTime SomenteData(TDateTime valor)
{
    return ParaTDateTime(ParaQDate(valor));
}

QString FormatarData(TDateTime valor)
{
    return ParaQDate(valor).toString(QStringLiteral("dd/MM/yyyy"));
}

QString FormatarDataHora(TDateTime valor)
{
    const QDateTime dt = ParaQDateTime(valor);
    if (dt.time().msecsSinceStartOfDay() < 1000)
        return dt.date().toString(QStringLiteral("dd/MM/yyyy"));
    return dt.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
}

bool TextoParaDataHora(const QString &texto, TDateTime &resultado)
{
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*(\d{1,2})/(\d{1,2})/(\d{2}|\d{4})(?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?)?\s*$)"));
    const auto m = re.match(texto);
    if (!m.hasMatch())
        return false;
    int ano = m.captured(3).toInt();
    if (m.captured(3).size() == 2)
        ano += ano < 50 ? 2000 : 1900;
    const QDate d(ano, m.captured(2).toInt(), m.captured(1).toInt());
    if (!d.isValid())
        return false;
    int h = 0, mi = 0, s = 0;
    if (m.capturedLength(4) > 0) {
        h = m.captured(4).toInt();
        mi = m.captured(5).toInt();
        s = m.capturedLength(6) > 0 ? m.captured(6).toInt() : 0;
        if (h > 23 || mi > 59 || s > 59)
            return false;
    }
    resultado = ParaTDateTime(d) + CodificarHora(h, mi, s);
    return true;
}

} // namespace velta
