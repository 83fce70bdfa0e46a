/*
 * Calls the Oracle-style formatting functions directly, with no database: numbers to text, the NLS
 * text that sets the decimal and group characters, dates to text, and text to dates. Rows come
 * from the shared tables and from cases written here. Refusals are run through CodigoErro, which
 * turns a thrown ErroBanco into its code, so a missing error shows up as a plain text mismatch.
 * Dates travel as day counts in a double, and parsed ones are compared through TextoData, to the
 * second. The last test feeds the output of ToCharData back into ToDate with the same model.
 */
#include "tabelas_oracle_format.h"

#include "platform/db/oracle_format_data.h"
#include "platform/db/oracle_format_numero.h"

#include "platform/datahora.h"
#include "platform/erro.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <cmath>
#include <ostream>

// This inline function also exists in tests/platform/test_formatos_sql.cpp; if both are linked
// into one program, C++ requires the two bodies to stay identical.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

using namespace velta::db::oracle;
using velta::CodificarData;
using velta::CodificarHora;
using namespace velta::teste::formatos;

// The decimal character comes first and the group character second: 1234.5 is 1.234,5 with
// kVirgula and 1,234.5 with kPonto. Swapping the two members would still compile.
const NlsNumerico kVirgula{QLatin1Char(','), QLatin1Char('.')};
const NlsNumerico kPonto{QLatin1Char('.'), QLatin1Char(',')};

// The "ORA-nnnnn" code of the error a call raises, or a marker when it raises none.
template <class F>
QString CodigoErro(F &&chamada)
{
    try {
        chamada();
    } catch (const velta::ErroBanco &e) {
        // "ORA-" and five digits make nine characters, as in ORA-01481; the rest of the message is
        // left out of the comparison.
        return e.mensagem().left(9);
    }
    return QStringLiteral("<no error>");
}

QString TextoData(double valor)
{
    return velta::ParaQDateTime(valor).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// Needs at least three arguments, so a call with one day count still picks the overload above. Day
// and time add up because the time is a fraction of a day.
QString TextoData(int a, int m, int d, int h = 0, int mi = 0, int s = 0)
{
    return TextoData(CodificarData(a, m, d) + CodificarHora(h, mi, s));
}

// ---------------------------------------------------------------------------------------------------------
// TO_CHAR(number, model)
// ---------------------------------------------------------------------------------------------------------

TEST(OracleToCharNumero, ModelosComNlsVirgula)
{
    const auto &casos = CasosToCharNumero();
    for (const auto &c : casos) {
        SCOPED_TRACE(std::string(c.modelo) + " <- " + std::to_string(c.valor));
        EXPECT_EQ(ToCharNumero(c.valor, QString::fromLatin1(c.modelo), kVirgula), QString::fromLatin1(c.esperado));
    }
}

TEST(OracleToCharNumero, DEGSeguemONls)
{
    EXPECT_EQ(ToCharNumero(1234567.891, QStringLiteral("FM9G999G990D00"), kPonto), QStringLiteral("1,234,567.89"));
    // The literal period and comma do not change with the NLS characters.
    EXPECT_EQ(ToCharNumero(1234.5, QStringLiteral("FM9,990.00"), kVirgula), QStringLiteral("1,234.50"));
    EXPECT_EQ(ToCharNumero(1234.5, QStringLiteral("FM9,990.00"), kPonto), QStringLiteral("1,234.50"));
}

TEST(OracleToCharNumero, ModeloVazioDaNulo)
{
    EXPECT_TRUE(ToCharNumero(5, QString(), kVirgula).isNull());
}

TEST(OracleToCharNumero, NaoNumericoDaSustenidos)
{
    // The signs fill the width of the model plus the sign position: three characters in 999 and in
    // 9D9, plus one, give four.
    EXPECT_EQ(ToCharNumero(INFINITY, QStringLiteral("999"), kVirgula), QStringLiteral("####"));
    EXPECT_EQ(ToCharNumero(NAN, QStringLiteral("9D9"), kVirgula), QStringLiteral("####"));
}

TEST(OracleToCharNumero, ModelosInvalidos)
{
    const char *modelos[] = {
        "99X",        // unknown element
        "9D9D9",      // two decimal characters
        "9G999.99",   // NLS group with a literal period
        "$99,999D99", // literal comma with an NLS decimal
        "MI99",       // MI only at the end
        "S99S",       // S at both ends
        "99MI9",      // nothing after MI
        ",999",       // group separator first
        "9.9,99",     // group separator after the decimal
        "99 99",      // blank
        "FM",         // no digit
        "9G9EEEE",    // EEEE with a group separator
        "EEEE",       // EEEE without digits
        "99FM",       // FM only in front
        "TM8",
    };
    // The value is a plain 1, so the refusals come from the model and not from a number too large
    // for it.
    for (const char *m : modelos) {
        SCOPED_TRACE(m);
        EXPECT_EQ(CodigoErro([&] { ToCharNumero(1, QString::fromLatin1(m), kVirgula); }), QStringLiteral("ORA-01481"));
    }
}

// ---------------------------------------------------------------------------------------------------------
// NLS_NUMERIC_CHARACTERS
// ---------------------------------------------------------------------------------------------------------

TEST(OracleNls, LeCaracteresNumericos)
{
    // These two characters occur in none of the texts below, so finding them in the result proves
    // that the default was kept.
    const NlsNumerico padrao{QLatin1Char('#'), QLatin1Char('|')};
    NlsNumerico n = LerNlsNumerico(QStringLiteral("NLS_NUMERIC_CHARACTERS=',.'"), padrao);
    EXPECT_EQ(n.decimal, QLatin1Char(','));
    EXPECT_EQ(n.grupo, QLatin1Char('.'));

    n = LerNlsNumerico(QStringLiteral("  nls_numeric_characters = '.,' "), padrao);
    EXPECT_EQ(n.decimal, QLatin1Char('.'));
    EXPECT_EQ(n.grupo, QLatin1Char(','));

    // Other parameters of the same text are accepted and left alone.
    n = LerNlsNumerico(QStringLiteral("NLS_CURRENCY='R$' NLS_NUMERIC_CHARACTERS='. '"), padrao);
    EXPECT_EQ(n.decimal, QLatin1Char('.'));
    EXPECT_EQ(n.grupo, QLatin1Char(' '));

    n = LerNlsNumerico(QString(), padrao);
    EXPECT_EQ(n.decimal, QLatin1Char('#'));
    EXPECT_EQ(n.grupo, QLatin1Char('|'));
}

TEST(OracleNls, TextoInvalido)
{
    const char *textos[] = {
        "NLS_NUMERIC_CHARACTERS='..'", // same character twice
        "NLS_NUMERIC_CHARACTERS='1,'", // digit
        "NLS_NUMERIC_CHARACTERS='-,'", // sign
        "NLS_NUMERIC_CHARACTERS=','",  // one character
        "NLS_NUMERIC_CHARACTERS ',.'", // no '='
        "NLS_NUMERIC_CHARACTERS=',.",  // quote not closed
        "NLS_FOO=',.'",                // unknown parameter
    };
    for (const char *t : textos) {
        SCOPED_TRACE(t);
        EXPECT_EQ(CodigoErro([&] { LerNlsNumerico(QString::fromLatin1(t), kVirgula); }), QStringLiteral("ORA-12702"));
    }
}

TEST(OracleNls, ParametroAplicadoAoModelo)
{
    // The parsed characters win over the default, otherwise the result would be 1.234,50. Without
    // FM the model keeps one position for the sign, which is the leading blank here.
    const NlsNumerico n = LerNlsNumerico(QStringLiteral("NLS_NUMERIC_CHARACTERS='.,'"), kVirgula);
    EXPECT_EQ(ToCharNumero(1234.5, QStringLiteral("9G990D00"), n), QStringLiteral(" 1,234.50"));
}

// ---------------------------------------------------------------------------------------------------------
// TO_CHAR(number) without a model
// ---------------------------------------------------------------------------------------------------------

TEST(OracleToCharNumeroSemModelo, TextoDoNumero)
{
    const auto &casos = CasosToCharNumeroSemModelo();
    for (const auto &c : casos) {
        SCOPED_TRACE(std::to_string(c.valor));
        EXPECT_EQ(ToCharNumeroSemModelo(c.valor, kVirgula), QString::fromLatin1(c.esperado));
    }
    EXPECT_EQ(ToCharNumeroSemModelo(-1.5, kPonto), QStringLiteral("-1.5"));
}

// ---------------------------------------------------------------------------------------------------------
// TO_CHAR(date, model)
// ---------------------------------------------------------------------------------------------------------

class OracleToCharData : public ::testing::Test {
protected:
    const double quinta = Quinta();
};

TEST_F(OracleToCharData, Elementos)
{
    const auto &casos = CasosToCharData();
    for (const auto &c : casos) {
        SCOPED_TRACE(c.modelo);
        EXPECT_EQ(ToCharData(quinta, QString::fromLatin1(c.modelo)), QString::fromLatin1(c.esperado));
    }
}

TEST_F(OracleToCharData, FmAlternaOPreenchimento)
{
    for (const auto &c : CasosFm()) {
        SCOPED_TRACE(c.modelo);
        EXPECT_EQ(ToCharData(c.data, QString::fromLatin1(c.modelo)), QString::fromLatin1(c.esperado));
    }
}

TEST_F(OracleToCharData, MeiaNoiteEMeioDia)
{
    // The 12-hour clock writes hour 0 as 12, so midnight reads 12 with HH and 00 with HH24. Half a
    // day, 0.5, is noon, 12 on both.
    EXPECT_EQ(ToCharData(CodificarData(2024, 1, 1), QStringLiteral("HH:MI AM HH24")), QStringLiteral("12:00 AM 00"));
    EXPECT_EQ(ToCharData(CodificarData(2024, 1, 1) + 0.5, QStringLiteral("HH12:MI PM HH24")),
              QStringLiteral("12:00 PM 12"));
    // The time of day is the fraction of the day count, to the second.
    EXPECT_EQ(ToCharData(CodificarData(2024, 1, 1) + CodificarHora(23, 59, 59), QStringLiteral("HH24:MI:SS")),
              QStringLiteral("23:59:59"));
}

TEST_F(OracleToCharData, DiaForaDosAnosDoOracleRecusado)
{
    // Oracle's calendar runs from 4712 BC to the end of 9999. The first two values are far outside
    // what an integer can hold, and converting such a double to an integer is undefined in C++.
    // The fourth is the first day past the upper end; 31/12/9999 itself is still accepted below.
    for (const double v : {5.6e264, -5.6e264, 1e12, CodificarData(9999, 12, 31) + 1.0, CodificarData(-4714, 12, 31)}) {
        SCOPED_TRACE(v);
        EXPECT_EQ(CodigoErro([&] { ToCharData(v, QStringLiteral("DD/MM/YYYY")); }), QStringLiteral("ORA-01841"));
    }
    EXPECT_EQ(ToCharData(CodificarData(9999, 12, 31), QStringLiteral("DD/MM/YYYY")), QStringLiteral("31/12/9999"));
}

TEST_F(OracleToCharData, ModeloInvalido)
{
    for (const char *m : {"DD/XX", "DD/MM/YYYY 2", "\"open", "YYYYQQQ9"}) {
        SCOPED_TRACE(m);
        EXPECT_EQ(CodigoErro([&] { ToCharData(quinta, QString::fromLatin1(m)); }), QStringLiteral("ORA-01821"));
    }
    EXPECT_TRUE(ToCharData(quinta, QString()).isNull());
}

// ---------------------------------------------------------------------------------------------------------
// TO_DATE(text, model)
// ---------------------------------------------------------------------------------------------------------

class OracleToDate : public ::testing::Test {
protected:
    // A fixed day keeps the rows with missing parts independent of the clock. CasosToDate builds
    // its expected values from the same day that Ler passes to ToDate.
    const QDate hoje{2024, 7, 20};
    QString Ler(const char *texto, const char *modelo) const
    {
        return TextoData(ToDate(QString::fromUtf8(texto), QString::fromUtf8(modelo), hoje));
    }
};

TEST_F(OracleToDate, TextosValidos)
{
    const auto casos = CasosToDate(hoje);
    for (const auto &c : casos) {
        SCOPED_TRACE(std::string(c.texto) + " / " + c.modelo);
        EXPECT_EQ(Ler(c.texto, c.modelo), TextoData(c.esperado));
    }
}

TEST_F(OracleToDate, SeculoDoRRSegueOAnoCorrente)
{
    // RR weighs the two digits against those of the current year. In 2060 (upper half) 10 falls in
    // the lower half and goes to the next century, 2110, while 70 stays in 2070; in 2024 (lower
    // half) 70 goes back to 1970. The month left out is the month of the day passed in, with day
    // 1, hence July in the last line.
    const QDate em2060(2060, 1, 1);
    EXPECT_EQ(TextoData(ToDate(QStringLiteral("10"), QStringLiteral("RR"), em2060)), TextoData(2110, 1, 1));
    EXPECT_EQ(TextoData(ToDate(QStringLiteral("70"), QStringLiteral("RR"), em2060)), TextoData(2070, 1, 1));
    EXPECT_EQ(TextoData(ToDate(QStringLiteral("70"), QStringLiteral("RR"), hoje)), TextoData(1970, 7, 1));
}

TEST_F(OracleToDate, TextosInvalidos)
{
    for (const auto &c : CasosToDateInvalidos()) {
        SCOPED_TRACE(std::string(c.texto) + " / " + c.modelo);
        EXPECT_EQ(CodigoErro([&] { Ler(c.texto, c.modelo); }), QString::fromLatin1(c.codigo));
    }
}

TEST_F(OracleToDate, TextoVazioDaNaN)
{
    // NaN stands for the null date in a double; it is unequal even to itself, so the check needs
    // isnan.
    EXPECT_TRUE(std::isnan(ToDate(QString(), QStringLiteral("DD/MM/YYYY"), hoje)));
}

TEST_F(OracleToDate, IdaEVoltaComToChar)
{
    // The instants cover an afternoon, single-digit parts, a leap day at midnight and the hour
    // after noon, where the 12-hour models depend on their AM or P.M. marker.
    const double datas[] = {
        CodificarData(2024, 12, 5) + CodificarHora(14, 3, 9),
        CodificarData(2031, 3, 7) + CodificarHora(8, 4, 5),
        CodificarData(2000, 2, 29) + CodificarHora(0, 0, 0),
        CodificarData(1999, 9, 30) + CodificarHora(12, 59, 1),
    };
    // Each model has to name the whole date and the time to the second, because a part left out
    // would be filled with a default or from hoje and the trip back could miss d. J with SSSSS
    // does so with a day number and the seconds since midnight: 14:03:09 is 50589.
    const char *modelos[] = {
        "DD/MM/YYYY HH24:MI:SS",
        "FMDD/MM/YYYY HH24:MI:SS",
        "YYYYMMDDHH24MISS",
        "DD-Mon-YYYY HH:MI:SS AM",
        "Month DD YYYY HH24:MI:SS",
        "FMDay, DD \"de\" Month YYYY HH24\"h\"MI:SS",
        "DDD YYYY HH12:MI:SS P.M.",
        "J SSSSS",
        "YYYY-MM-DD\"T\"HH24:MI:SS",
    };
    for (const double d : datas) {
        for (const char *m : modelos) {
            const QString modelo = QString::fromLatin1(m);
            const QString texto = ToCharData(d, modelo);
            SCOPED_TRACE(texto.toStdString() + " / " + m);
            EXPECT_EQ(TextoData(ToDate(texto, modelo, hoje)), TextoData(d));
        }
    }
}

} // namespace
