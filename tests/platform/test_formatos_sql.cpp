// The TO_CHAR, TO_DATE and TRUNC tables as statements on the plant: every row of the formatter's
// tables read back through SQL, on the embedded plant and (in the pg run) through the PostgreSQL
// routines, against the same expected values.
#include "tabelas_oracle_format.h"

#include "tests/support/planta_temporaria.h"

#include "platform/datahora.h"
#include "platform/db/query.h"
#include "platform/erro.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <ostream>

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to sit in the namespace of
// QString; the macros open Qt's own namespace when Qt was built with one.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

using namespace velta;
using namespace velta::db;
using namespace velta::teste::formatos;
using velta::teste::PlantaTemporaria;

namespace {

// GoogleTest builds a new fixture for each test, so each one gets its own PlantaTemporaria object.
// The helpers turn a one-value query into a Variante or a text and build the named bind
// parameters.
class FormatosSql : public ::testing::Test {
protected:
    PlantaTemporaria planta{PlantaTemporaria::Conteudo::Vazia};

    Variante Valor(const QString &sql, const std::vector<Parametro> &params)
    {
        const Resultado r = planta.sessao()->executar(sql, params);
        EXPECT_EQ(r.linhas.size(), 1u) << sql.toStdString();
        // The row count above is checked without stopping the test, so the return still has to
        // cope with no rows: it gives a null Variante, and the test is already marked as failed by
        // then.
        return r.linhas.empty() || r.linhas.front().empty() ? Variante() : r.linhas.front().front();
    }
    QString Texto(const QString &sql, const std::vector<Parametro> &params)
    {
        const Variante v = Valor(sql, params);
        return v.isNull() ? QStringLiteral("<null>") : v.toString();
    }
    /// A day count as its text to the second (the plants keep dates to the millisecond).
    static QString TextoData(const Variante &v)
    {
        return v.isNull() ? QStringLiteral("<null>")
                          : ParaQDateTime(v.toDouble()).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    static Parametro Numero(const char *nome, double v) { return Parametro{QString::fromLatin1(nome), Variante::Numero(v)}; }
    // Numero and Data both carry a double; the kind of the Variante is what makes :d a date for
    // TO_CHAR and :v a number.
    static Parametro Data(const char *nome, double v) { return Parametro{QString::fromLatin1(nome), Variante::Data(v)}; }
    static Parametro Texto(const char *nome, const char *v)
    {
        return Parametro{QString::fromLatin1(nome), Variante::Texto(QString::fromUtf8(v))};
    }
};

} // namespace

TEST_F(FormatosSql, ToCharDeNumeros)
{
    // The model and the NLS text are bound as values, so one statement serves the whole table and
    // no quote in them needs doubling, unlike in the literal statements further down.
    const QString sql = QStringLiteral("select to_char(:v, :m, :nls) from dual");
    for (const CasoNumero &c : CasosToCharNumero()) {
        SCOPED_TRACE(std::string(c.modelo) + " <- " + std::to_string(c.valor));
        EXPECT_EQ(Texto(sql, {Numero("v", c.valor), Texto("m", c.modelo), Texto("nls", "NLS_NUMERIC_CHARACTERS=',.'")}),
                  QString::fromLatin1(c.esperado));
    }
    // the NLS characters of the statement, for D and G only
    EXPECT_EQ(Texto(QStringLiteral("select to_char(1234567.891, 'FM9G999G990D00', 'NLS_NUMERIC_CHARACTERS=''.,''') from dual"), {}),
              QStringLiteral("1,234,567.89"));
    // FM drops the blank kept for the sign, and the 0 positions fill the missing decimal: 1234.5
    // becomes 1,234.50.
    EXPECT_EQ(Texto(QStringLiteral("select to_char(1234.5, 'FM9,990.00', 'NLS_NUMERIC_CHARACTERS=''.,''') from dual"), {}),
              QStringLiteral("1,234.50"));
}

TEST_F(FormatosSql, ToCharDeNumerosSemModelo)
{
    for (const CasoNumero &c : CasosToCharNumeroSemModelo()) {
        SCOPED_TRACE(std::to_string(c.valor));
        EXPECT_EQ(Texto(QStringLiteral("select to_char(:v) from dual"), {Numero("v", c.valor)}), QString::fromLatin1(c.esperado));
    }
}

TEST_F(FormatosSql, ToCharDeDatas)
{
    const QString sql = QStringLiteral("select to_char(:d, :m) from dual");
    for (const CasoData &c : CasosToCharData()) {
        SCOPED_TRACE(c.modelo);
        EXPECT_EQ(Texto(sql, {Data("d", Quinta()), Texto("m", c.modelo)}), QString::fromUtf8(c.esperado));
    }
    for (const CasoFm &c : CasosFm()) {
        SCOPED_TRACE(c.modelo);
        EXPECT_EQ(Texto(sql, {Data("d", c.data), Texto("m", c.modelo)}), QString::fromUtf8(c.esperado));
    }
}

TEST_F(FormatosSql, ToDateNoDiaDoServidor)
{
    // the parts a model leaves out come from the server's day
    const QDate hoje = ParaQDateTime(Valor(QStringLiteral("select sysdate from dual"), {}).toDouble()).date();
    // The expected dates are built from this day, so an unreadable server date has to stop the
    // test here instead of failing row after row.
    ASSERT_TRUE(hoje.isValid());
    const QString sql = QStringLiteral("select to_date(:t, :m) from dual");
    for (const CasoToDate &c : CasosToDate(hoje)) {
        SCOPED_TRACE(std::string(c.texto) + " / " + c.modelo);
        EXPECT_EQ(TextoData(Valor(sql, {Texto("t", c.texto), Texto("m", c.modelo)})), TextoData(Variante::Data(c.esperado)));
    }
    // Oracle takes an empty text as null, so this gives a null date and no error, unlike the
    // malformed texts of the next test.
    EXPECT_TRUE(Valor(QStringLiteral("select to_date('', 'DD/MM/YYYY') from dual"), {}).isNull());
}

TEST_F(FormatosSql, ToDateRecusaTextosEModelosInvalidos)
{
    // a text or model Oracle refuses fails the statement with Oracle's error, never a date
    const QString sql = QStringLiteral("select to_date(:t, :m) from dual");
    for (const CasoToDateInvalido &c : CasosToDateInvalidos()) {
        SCOPED_TRACE(std::string(c.texto) + " / " + c.modelo);
        // An accepted row is reported with the date it produced and the loop goes on. The message
        // is compared by its start because more text may follow the code.
        try {
            const Resultado r = planta.sessao()->executar(sql, {Texto("t", c.texto), Texto("m", c.modelo)});
            ADD_FAILURE() << "accepted: " << (r.linhas.empty() || r.linhas.front().empty()
                                                  ? std::string("<no row>")
                                                  : TextoData(r.linhas.front().front()).toStdString());
        } catch (const ErroBanco &e) {
            EXPECT_TRUE(e.mensagem().startsWith(QString::fromLatin1(c.codigo))) << e.what();
        }
    }
}

TEST_F(FormatosSql, TruncDeDatas)
{
    const QString sql = QStringLiteral("select trunc(:d, :m) from dual");
    for (const CasoTrunc &c : CasosTrunc()) {
        SCOPED_TRACE(c.modelo);
        EXPECT_EQ(TextoData(Valor(sql, {Data("d", Quinta()), Texto("m", c.modelo)})), TextoData(Variante::Data(c.esperado)));
    }
    // Without a model TRUNC cuts to the day, so the time of Quinta() becomes 00:00:00 on 5
    // December 2024.
    EXPECT_EQ(TextoData(Valor(QStringLiteral("select trunc(:d) from dual"), {Data("d", Quinta())})),
              TextoData(Variante::Data(CodificarData(2024, 12, 5))));
    // Seconds are not a unit TRUNC accepts. The error leaves Valor before its row check, so the
    // refusal itself adds no failure.
    try {
        Valor(sql, {Data("d", Quinta()), Texto("m", "SS")});
        ADD_FAILURE() << "TRUNC to the second accepted";
    } catch (const ErroBanco &e) {
        EXPECT_TRUE(e.mensagem().startsWith(QStringLiteral("ORA-01898"))) << e.what();
    }
}
