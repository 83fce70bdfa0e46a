#include "platform/db/oracle_format_data.h"
#include "platform/db/oracle_format_numero.h"

#include "platform/datahora.h"
#include "platform/erro.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <cmath>
#include <ostream>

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

const NlsNumerico kVirgula{QLatin1Char(','), QLatin1Char('.')};
const NlsNumerico kPonto{QLatin1Char('.'), QLatin1Char(',')};

// The "ORA-nnnnn" code of the error a call raises, or a marker when it raises none.
template <class F>
QString CodigoErro(F &&chamada)
{
    try {
        chamada();
    } catch (const velta::ErroBanco &e) {
        return e.mensagem().left(9);
    }
    return QStringLiteral("<no error>");
}

QString TextoData(double valor)
{
    return velta::ParaQDateTime(valor).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString TextoData(int a, int m, int d, int h = 0, int mi = 0, int s = 0)
{
    return TextoData(CodificarData(a, m, d) + CodificarHora(h, mi, s));
}

// ---------------------------------------------------------------------------------------------------------
// TO_CHAR(number, model)
// ---------------------------------------------------------------------------------------------------------

struct CasoNumero {
    double valor;
    const char *modelo;
    const char *esperado;
};

TEST(OracleToCharNumero, ModelosComNlsVirgula)
{
    const CasoNumero casos[] = {
        // Without FM: model width plus a sign position; FM drops the padding.
        {1234.5, "9990D00", " 1234,50"},
        {1234.5, "FM9990D00", "1234,50"},
        {1234.5, "fm9990d00", "1234,50"},
        {-1234.5, "9990D00", "-1234,50"},
        {5, "99", "  5"},
        {-5, "99", " -5"},
        {5, "FM99", "5"},
        // Zero and values below one.
        {0, "9", " 0"},
        {0, "9999", "    0"},
        {0, "99.99", "   .00"},
        {0.1, "99.99", "   .10"},
        {-0.2, "99.99", "  -.20"},
        {0, "90.99", "  0.00"},
        {-0.2, "90.99", " -0.20"},
        {0.5, "FM90D00", "0,50"},
        // FM also drops trailing zeros at '9' positions after the decimal, never at '0' positions.
        {0, "FM99.99", "0."},
        {1, "FM999.99", "1."},
        {1.5, "FM999.99", "1.5"},
        {123.0, "FM999.009", "123.00"},
        {123.45, "FM999.009", "123.45"},
        {123.456, "999.999", " 123.456"},
        {-123.456, "999.999", "-123.456"},
        {1.5, "999.999", "   1.500"},
        // B: blank for a zero integer part.
        {0, "B9999", "     "},
        {1, "B9999", "    1"},
        {0, "B90.99", "      "},
        {0.5, "B90.99", "   .50"},
        // Group separators: NLS for G, literal for ','; blank where no digit is printed on their left.
        {1234567.891, "9G999G990D00", " 1.234.567,89"},
        {1234567.891, "9,999,990.00", " 1,234,567.89"},
        {-1234567, "999,999,999", "  -1,234,567"},
        {123, "9,999", "   123"},
        {123, "FM9,999", "123"},
        {123, "0,000", " 0,123"},
        // Rounding half away from zero, on the decimal value the double stands for.
        {2.675, "9.99", " 2.68"},
        {0.125, "9.99", "  .13"},
        {-2.5, "9", "-3"},
        {0.1 + 0.2, "FM0.00000000000000000", "0.30000000000000000"},
        {-0.004, "FM0.00", "-0.00"},
        // Too large for the model: '#' for the whole width, also with FM.
        {9.999, "9.99", "#####"},
        {12345, "999", "####"},
        {12345, "FM999", "####"},
        {12345, "9990D00PR", "#########"},
        // Sign elements.
        {-5, "99MI", " 5-"},
        {5, "99MI", " 5 "},
        {5, "FM99MI", "5"},
        {-5, "99PR", " <5>"},
        {5, "99PR", "  5 "},
        {-5, "FM99PR", "<5>"},
        {5, "S999", "  +5"},
        {-5, "S999", "  -5"},
        {-5, "999S", "  5-"},
        {1234567890, "9999999999S", "1234567890+"},
        // Dollar sign, anchored to the number like the sign.
        {-1234.5, "$9,999.99", "-$1,234.50"},
        {5, "$9,999.99", "     $5.00"},
        {5, "FM$9,999.99", "$5."},
        {5, "FM$9,990.00", "$5.00"},
        // Scientific notation.
        {123.456, "9.9EEEE", "  1.2E+02"},
        {1e123, "9.9EEEE", " 1.0E+123"},
        {123.456, "FM9.9EEEE", "1.2E+02"},
        {-0.00012, "9.99EEEE", " -1.20E-04"},
        {0, "9.9EEEE", "  0.0E+00"},
        {9.96, "9.9EEEE", "  1.0E+01"},
        // TM: the text without a model.
        {1234.5, "TM9", "1234,5"},
    };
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
    const NlsNumerico n = LerNlsNumerico(QStringLiteral("NLS_NUMERIC_CHARACTERS='.,'"), kVirgula);
    EXPECT_EQ(ToCharNumero(1234.5, QStringLiteral("9G990D00"), n), QStringLiteral(" 1,234.50"));
}

// ---------------------------------------------------------------------------------------------------------
// TO_CHAR(number) without a model
// ---------------------------------------------------------------------------------------------------------

TEST(OracleToCharNumeroSemModelo, TextoDoNumero)
{
    const CasoNumero casos[] = {
        {0, "", "0"},
        {-0.0, "", "0"},
        {0.5, "", ",5"},
        {-0.5, "", "-,5"},
        {1234.5, "", "1234,5"},
        {100, "", "100"},
        {1e-5, "", ",00001"},
        {0.1 + 0.2, "", ",3"},
        {123456789012345.0, "", "123456789012345"},
        {1e20, "", "100000000000000000000"},
        {1e50, "", "1,0000000000000000000000000000000000E+50"},
        {-2.5e-50, "", "-2,500000000000000000000000000000000E-50"},
    };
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
    // Thursday 5 December 2024, 14:03:09.
    const double quinta = CodificarData(2024, 12, 5) + CodificarHora(14, 3, 9);
};

TEST_F(OracleToCharData, Elementos)
{
    const struct {
        const char *modelo;
        const char *esperado;
    } casos[] = {
        {"DD/MM/YYYY HH24:MI:SS", "05/12/2024 14:03:09"},
        {"dd/mm/yyyy hh24:mi:ss", "05/12/2024 14:03:09"},
        {"YYYYMMDD", "20241205"},
        {"HH:MI:SS AM", "02:03:09 PM"},
        {"HH12 a.m.", "02 p.m."},
        {"HH Pm", "02 Pm"},
        {"Mon MON mon", "Dec DEC dec"},
        {"Month|MONTH|month", "December |DECEMBER |december "},
        {"DAY|Day|Dy|dy", "THURSDAY |Thursday |Thu|thu"},
        {"D DDD J", "5 340 2460650"},
        {"YYYY YYY YY Y RR RRRR Y,YYY", "2024 024 24 4 24 2024 2,024"},
        {"Q WW W IW IYYY CC", "4 49 1 49 2024 21"},
        {"SSSSS", "50589"},
        {"RM|rm", "XII |xii "},
        {"AD B.C.", "AD A.D."},
        {"\"Dia\" DD, \"de\" YYYY; HH24\"h\"MI", "Dia 05, de 2024; 14h03"},
        {"DD-MM.YYYY", "05-12.2024"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.modelo);
        EXPECT_EQ(ToCharData(quinta, QString::fromLatin1(c.modelo)), QString::fromLatin1(c.esperado));
    }
}

TEST_F(OracleToCharData, FmAlternaOPreenchimento)
{
    const double data = CodificarData(2031, 3, 7) + CodificarHora(8, 4, 5);
    EXPECT_EQ(ToCharData(data, QStringLiteral("DD/MM/YYYY HH24:MI:SS")), QStringLiteral("07/03/2031 08:04:05"));
    EXPECT_EQ(ToCharData(data, QStringLiteral("FMDD/MM/YYYY HH24:MI:SS")), QStringLiteral("7/3/2031 8:4:5"));
    // A second FM turns the padding back on for the elements after it.
    EXPECT_EQ(ToCharData(data, QStringLiteral("FMDD/FMMM/YYYY")), QStringLiteral("7/03/2031"));
    EXPECT_EQ(ToCharData(data, QStringLiteral("FMDay, Month DD")), QStringLiteral("Friday, March 7"));
    EXPECT_EQ(ToCharData(data, QStringLiteral("Day, Month DD")), QStringLiteral("Friday   , March     07"));
    EXPECT_EQ(ToCharData(CodificarData(99, 1, 2), QStringLiteral("YYYY FMYYYY")), QStringLiteral("0099 99"));
}

TEST_F(OracleToCharData, MeiaNoiteEMeioDia)
{
    EXPECT_EQ(ToCharData(CodificarData(2024, 1, 1), QStringLiteral("HH:MI AM HH24")), QStringLiteral("12:00 AM 00"));
    EXPECT_EQ(ToCharData(CodificarData(2024, 1, 1) + 0.5, QStringLiteral("HH12:MI PM HH24")),
              QStringLiteral("12:00 PM 12"));
    // The time of day is the fraction of the day count, to the second.
    EXPECT_EQ(ToCharData(CodificarData(2024, 1, 1) + CodificarHora(23, 59, 59), QStringLiteral("HH24:MI:SS")),
              QStringLiteral("23:59:59"));
}

TEST_F(OracleToCharData, DiaForaDosAnosDoOracleRecusado)
{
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
    const QDate hoje{2024, 7, 20};
    QString Ler(const char *texto, const char *modelo) const
    {
        return TextoData(ToDate(QString::fromUtf8(texto), QString::fromUtf8(modelo), hoje));
    }
};

TEST_F(OracleToDate, TextosValidos)
{
    const struct {
        const char *texto;
        const char *modelo;
        QString esperado;
    } casos[] = {
        {"05/12/2024 14:03:09", "DD/MM/YYYY HH24:MI:SS", TextoData(2024, 12, 5, 14, 3, 9)},
        {"5/1/2024", "DD/MM/YYYY", TextoData(2024, 1, 5)},
        {"  05/12/2024  ", "dd/mm/yyyy", TextoData(2024, 12, 5)},
        // Time fields at the end may be left out.
        {"05/12/2024", "DD/MM/YYYY HH24:MI:SS", TextoData(2024, 12, 5)},
        {"05/12/2024 10", "DD/MM/YYYY HH24:MI:SS", TextoData(2024, 12, 5, 10)},
        // Any punctuation matches the model's, and punctuation may be left out with full-width numbers.
        {"05.12-2024", "DD/MM/YYYY", TextoData(2024, 12, 5)},
        {"05122024", "DD/MM/YYYY", TextoData(2024, 12, 5)},
        {"20241205143000", "YYYYMMDDHH24MISS", TextoData(2024, 12, 5, 14, 30)},
        // Month names: MM takes a name too, MON the full name, any letter case.
        {"05-DEC-2024", "DD-MM-YYYY", TextoData(2024, 12, 5)},
        {"05 December 2024", "DD MON YYYY", TextoData(2024, 12, 5)},
        {"05-dec-24", "DD-Mon-YY", TextoData(2024, 12, 5)},
        {"Thursday, 05 December 2024", "Day, DD Month YYYY", TextoData(2024, 12, 5)},
        {"XII/2024", "RM/YYYY", TextoData(2024, 12, 1)},
        {"2024-12-05T14:03", "YYYY-MM-DD\"T\"HH24:MI", TextoData(2024, 12, 5, 14, 3)},
        // 12-hour clock.
        {"02:03 PM", "HH:MI AM", TextoData(2024, 7, 1, 14, 3)},
        {"12:00 AM", "HH:MI AM", TextoData(2024, 7, 1, 0, 0)},
        {"12:30 p.m.", "HH12:MI A.M.", TextoData(2024, 7, 1, 12, 30)},
        // Missing parts: current year and month, day 1, midnight.
        {"15", "DD", TextoData(2024, 7, 15)},
        {"2023", "YYYY", TextoData(2023, 7, 1)},
        {"03/2023", "MM/YYYY", TextoData(2023, 3, 1)},
        // Two-digit years.
        {"49", "RR", TextoData(2049, 7, 1)},
        {"50", "RR", TextoData(1950, 7, 1)},
        {"50", "YY", TextoData(2050, 7, 1)},
        {"1999", "RR", TextoData(1999, 7, 1)},
        {"2024", "YY", TextoData(2024, 7, 1)},
        {"240102", "YYMMDD", TextoData(2024, 1, 2)},
        // Day of year, Julian day, seconds of the day.
        {"340 2024", "DDD YYYY", TextoData(2024, 12, 5)},
        {"2460650", "J", TextoData(2024, 12, 5)},
        {"50589", "SSSSS", TextoData(2024, 7, 1, 14, 3, 9)},
        {"2460650 50589", "J SSSSS", TextoData(2024, 12, 5, 14, 3, 9)},
        {"0044-03-15 BC", "YYYY-MM-DD BC", TextoData(-44, 3, 15)},
        {"2,024", "Y,YYY", TextoData(2024, 7, 1)},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(std::string(c.texto) + " / " + c.modelo);
        EXPECT_EQ(Ler(c.texto, c.modelo), c.esperado);
    }
}

TEST_F(OracleToDate, SeculoDoRRSegueOAnoCorrente)
{
    const QDate em2060(2060, 1, 1);
    EXPECT_EQ(TextoData(ToDate(QStringLiteral("10"), QStringLiteral("RR"), em2060)), TextoData(2110, 1, 1));
    EXPECT_EQ(TextoData(ToDate(QStringLiteral("70"), QStringLiteral("RR"), em2060)), TextoData(2070, 1, 1));
    EXPECT_EQ(TextoData(ToDate(QStringLiteral("70"), QStringLiteral("RR"), hoje)), TextoData(1970, 7, 1));
}

TEST_F(OracleToDate, TextosInvalidos)
{
    const struct {
        const char *texto;
        const char *modelo;
        const char *codigo;
    } casos[] = {
        {"31/02/2024", "DD/MM/YYYY", "ORA-01839"},
        {"29/02/2023", "DD/MM/YYYY", "ORA-01839"},
        {"31/04", "DD/MM", "ORA-01839"},
        {"32/01/2024", "DD/MM/YYYY", "ORA-01847"},
        {"00/01/2024", "DD/MM/YYYY", "ORA-01847"},
        {"05/13/2024", "DD/MM/YYYY", "ORA-01843"},
        {"05/XYZ/2024", "DD/MON/YYYY", "ORA-01843"},
        {"05/XYZ/2024", "DD/MM/YYYY", "ORA-01843"},
        {"ab/12/2024", "DD/MM/YYYY", "ORA-01858"},
        {"05/12/2024 24:00", "DD/MM/YYYY HH24:MI", "ORA-01850"},
        {"05/12/2024 13:00", "DD/MM/YYYY HH:MI", "ORA-01849"},
        {"05/12/2024 10:60", "DD/MM/YYYY HH24:MI", "ORA-01851"},
        {"10:00:61", "HH24:MI:SS", "ORA-01852"},
        {"05/12/2024 xyz", "DD/MM/YYYY", "ORA-01830"},
        {"05/12/20245", "DD/MM/YYYY", "ORA-01830"},
        {"05/12", "DD/MM/YYYY", "ORA-01840"},
        {"Day 05", "\"Dia\" DD", "ORA-01861"},
        {"05/12/0000", "DD/MM/YYYY", "ORA-01841"},
        {"10:00 XM", "HH:MI AM", "ORA-01855"},
        {"Funday", "DAY", "ORA-01846"},
        {"367 2024", "DDD YYYY", "ORA-01848"},
        {"366 2023", "DDD YYYY", "ORA-01848"},
        {"5/12/2024", "FXDD/MM/YYYY", "ORA-01862"},
        {"05-12-2024", "FXDD/MM/YYYY", "ORA-01861"},
        // Model errors, raised whatever the text.
        {"05/12/2024", "DD/XX/YYYY", "ORA-01821"},
        {"05 05", "DD DD", "ORA-01810"},
        {"2024 2024", "YYYY YY", "ORA-01812"},
        {"12 DEC", "MM MON", "ORA-01816"},
        {"10 PM", "HH24 AM", "ORA-01818"},
        {"21", "CC", "ORA-01820"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(std::string(c.texto) + " / " + c.modelo);
        EXPECT_EQ(CodigoErro([&] { Ler(c.texto, c.modelo); }), QString::fromLatin1(c.codigo));
    }
}

TEST_F(OracleToDate, TextoVazioDaNaN)
{
    EXPECT_TRUE(std::isnan(ToDate(QString(), QStringLiteral("DD/MM/YYYY"), hoje)));
}

TEST_F(OracleToDate, IdaEVoltaComToChar)
{
    const double datas[] = {
        CodificarData(2024, 12, 5) + CodificarHora(14, 3, 9),
        CodificarData(2031, 3, 7) + CodificarHora(8, 4, 5),
        CodificarData(2000, 2, 29) + CodificarHora(0, 0, 0),
        CodificarData(1999, 9, 30) + CodificarHora(12, 59, 1),
    };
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
