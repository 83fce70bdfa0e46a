// The tables of Oracle's TO_CHAR, TO_DATE and TRUNC that both plants must follow: the formatter's
// own tests run them on the functions, the SQL tests as statements on the embedded plant and on
// PostgreSQL.
#pragma once

#include "platform/datahora.h"

#include <QDate>
#include <vector>

namespace velta::teste::formatos {

/// TO_CHAR(number, model) with the decimal comma and the period as group separator.
struct CasoNumero {
    double valor;
    const char *modelo;
    const char *esperado;
};

inline const std::vector<CasoNumero> &CasosToCharNumero()
{
    static const std::vector<CasoNumero> casos = {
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
    return casos;
}

/// TO_CHAR(number) without a model, decimal comma (the model column is empty).
inline const std::vector<CasoNumero> &CasosToCharNumeroSemModelo()
{
    static const std::vector<CasoNumero> casos = {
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
    return casos;
}

/// Thursday 5 December 2024, 14:03:09: the date of the TO_CHAR(date, model) elements.
inline double Quinta()
{
    return CodificarData(2024, 12, 5) + CodificarHora(14, 3, 9);
}

struct CasoData {
    const char *modelo;
    const char *esperado;
};

/// TO_CHAR(Quinta(), model).
inline const std::vector<CasoData> &CasosToCharData()
{
    static const std::vector<CasoData> casos = {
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
    return casos;
}

/// TO_CHAR(date, model) with FM, which turns the padding off and on for the elements after it.
struct CasoFm {
    double data;
    const char *modelo;
    const char *esperado;
};

inline const std::vector<CasoFm> &CasosFm()
{
    static const double sexta = CodificarData(2031, 3, 7) + CodificarHora(8, 4, 5);
    static const std::vector<CasoFm> casos = {
        {sexta, "DD/MM/YYYY HH24:MI:SS", "07/03/2031 08:04:05"},
        {sexta, "FMDD/MM/YYYY HH24:MI:SS", "7/3/2031 8:4:5"},
        // A second FM turns the padding back on for the elements after it.
        {sexta, "FMDD/FMMM/YYYY", "7/03/2031"},
        {sexta, "FMDay, Month DD", "Friday, March 7"},
        {sexta, "Day, Month DD", "Friday   , March     07"},
        {CodificarData(99, 1, 2), "YYYY FMYYYY", "0099 99"},
    };
    return casos;
}

/// TO_DATE(text, model) read on the day `hoje`: the parts the model leaves out are its year and
/// month, day 1, midnight. The RR rows hold while the current year is before 2050.
struct CasoToDate {
    const char *texto;
    const char *modelo;
    double esperado;
};

inline std::vector<CasoToDate> CasosToDate(const QDate &hoje)
{
    const int a = hoje.year(), m = hoje.month();
    const auto Data = [](int ano, int mes, int dia, int h = 0, int mi = 0, int s = 0) {
        return CodificarData(ano, mes, dia) + CodificarHora(h, mi, s);
    };
    return {
        {"05/12/2024 14:03:09", "DD/MM/YYYY HH24:MI:SS", Data(2024, 12, 5, 14, 3, 9)},
        {"5/1/2024", "DD/MM/YYYY", Data(2024, 1, 5)},
        {"  05/12/2024  ", "dd/mm/yyyy", Data(2024, 12, 5)},
        // Time fields at the end may be left out.
        {"05/12/2024", "DD/MM/YYYY HH24:MI:SS", Data(2024, 12, 5)},
        {"05/12/2024 10", "DD/MM/YYYY HH24:MI:SS", Data(2024, 12, 5, 10)},
        // Any punctuation matches the model's, and punctuation may be left out with full-width numbers.
        {"05.12-2024", "DD/MM/YYYY", Data(2024, 12, 5)},
        {"05122024", "DD/MM/YYYY", Data(2024, 12, 5)},
        {"20241205143000", "YYYYMMDDHH24MISS", Data(2024, 12, 5, 14, 30)},
        // Month names: MM takes a name too, MON the full name, any letter case.
        {"05-DEC-2024", "DD-MM-YYYY", Data(2024, 12, 5)},
        {"05 December 2024", "DD MON YYYY", Data(2024, 12, 5)},
        {"05-dec-24", "DD-Mon-YY", Data(2024, 12, 5)},
        {"Thursday, 05 December 2024", "Day, DD Month YYYY", Data(2024, 12, 5)},
        {"XII/2024", "RM/YYYY", Data(2024, 12, 1)},
        {"2024-12-05T14:03", "YYYY-MM-DD\"T\"HH24:MI", Data(2024, 12, 5, 14, 3)},
        // 12-hour clock.
        {"02:03 PM", "HH:MI AM", Data(a, m, 1, 14, 3)},
        {"12:00 AM", "HH:MI AM", Data(a, m, 1, 0, 0)},
        {"12:30 p.m.", "HH12:MI A.M.", Data(a, m, 1, 12, 30)},
        // Missing parts: current year and month, day 1, midnight.
        {"15", "DD", Data(a, m, 15)},
        {"2023", "YYYY", Data(2023, m, 1)},
        {"03/2023", "MM/YYYY", Data(2023, 3, 1)},
        // Two-digit years.
        {"49", "RR", Data(2049, m, 1)},
        {"50", "RR", Data(1950, m, 1)},
        {"50", "YY", Data(2050, m, 1)},
        // YY keeps the current century for any two digits (PostgreSQL's own YY reads 70-99 in the 1900s).
        {"70", "YY", Data(a / 100 * 100 + 70, m, 1)},
        {"99", "YY", Data(a / 100 * 100 + 99, m, 1)},
        {"1999", "RR", Data(1999, m, 1)},
        {"24", "RRRR", Data(2024, m, 1)},
        {"5", "Y", Data(a / 10 * 10 + 5, m, 1)},
        {"-0044", "SYYYY", Data(-44, m, 1)},
        {"2024", "YY", Data(2024, m, 1)},
        {"240102", "YYMMDD", Data(2024, 1, 2)},
        // Day of year, Julian day, seconds of the day.
        {"340 2024", "DDD YYYY", Data(2024, 12, 5)},
        {"032", "DDD", Data(a, 2, 1)},
        {"2460650", "J", Data(2024, 12, 5)},
        {"50589", "SSSSS", Data(a, m, 1, 14, 3, 9)},
        {"2460650 50589", "J SSSSS", Data(2024, 12, 5, 14, 3, 9)},
        {"0044-03-15 BC", "YYYY-MM-DD BC", Data(-44, 3, 15)},
        {"2,024", "Y,YYY", Data(2024, m, 1)},
    };
}

/// TO_DATE(text, model) refused with Oracle's error: the code its message starts with.
struct CasoToDateInvalido {
    const char *texto;
    const char *modelo;
    const char *codigo;
};

inline const std::vector<CasoToDateInvalido> &CasosToDateInvalidos()
{
    static const std::vector<CasoToDateInvalido> casos = {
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
    return casos;
}

/// TRUNC(date, model) of Quinta(): the start of its day, month, year, hour or minute.
struct CasoTrunc {
    const char *modelo;
    double esperado;
};

inline std::vector<CasoTrunc> CasosTrunc()
{
    return {
        {"DD", CodificarData(2024, 12, 5)},
        {"ddd", CodificarData(2024, 12, 5)},
        {"J", CodificarData(2024, 12, 5)},
        {"MM", CodificarData(2024, 12, 1)},
        {" mon ", CodificarData(2024, 12, 1)},
        {"MONTH", CodificarData(2024, 12, 1)},
        {"YYYY", CodificarData(2024, 1, 1)},
        {"YEAR", CodificarData(2024, 1, 1)},
        {"YY", CodificarData(2024, 1, 1)},
        {"HH", CodificarData(2024, 12, 5) + CodificarHora(14, 0, 0)},
        {"HH24", CodificarData(2024, 12, 5) + CodificarHora(14, 0, 0)},
        {"MI", CodificarData(2024, 12, 5) + CodificarHora(14, 3, 0)},
    };
}

} // namespace velta::teste::formatos
