// The Oracle-dialect adapter's text for each target database: one table of statements, the form
// each backend receives, and the constructs both refuse by name.
#include "platform/db/oracle_sql.h"
#include "platform/erro.h"

#include <gtest/gtest.h>

#include <ostream>

// Checks how Oracle statements are rewritten as text for SQLite and PostgreSQL, without opening a
// database. The tests pass through Em, which calls Adaptar with a dialect and a predicate saying
// which package routines exist. They then inspect the returned SqlAdaptado: its text, its kind,
// the steps of a block and the hints about select items. Tables of cases drive most checks, and
// the source statement is streamed on failure to identify the row. PrintTo sits in the namespace
// of QString so that GoogleTest finds it by argument-dependent lookup and prints readable strings.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

using namespace velta;
using namespace velta::db;

namespace {

// The names are in upper case and contains() is case-sensitive, so a call written as Get_Empresa
// is recognised only if the adapter upper-cases the name before asking.
const QStringList kRotinas{QStringLiteral("VELTA.PKG_VELTA.GET_EMPRESA"), QStringLiteral("VELTA.PKG_VELTA.SET_EMPRESA")};

SqlAdaptado Em(const Dialeto &d, const QString &sql)
{
    return Adaptar(sql, d, [](const QString &nome) { return kRotinas.contains(nome); });
}

} // namespace

TEST(Adaptador, MesmoComandoNosDoisDialetos)
{
    struct Caso {
        const char *oracle, *sqlite, *postgres;
    };
    // A repeated bind reuses its number: in the first row both :id become 1 and :outro becomes 2.
    // SQLite loses the FOR UPDATE clause, but the blank before it stays in the expected text. The
    // last row shows what must pass untouched: literals, quoted identifiers, comments and user
    // with an argument; only the final semicolon goes.
    const Caso casos[] = {
        {"select x from t where a = :id and b > :id - :outro", "select x from t where a = ?1 and b > ?1 - ?2",
         "select x from t where a = $1 and b > $1 - $2"},
        {"select velta_pcp.sq_caixa.NEXTVAL from dual", "select nextval('velta_pcp.sq_caixa') from dual",
         "select nextval('velta_pcp.sq_caixa') from dual"},
        {"select VELTA.PKG_VELTA.Get_Empresa EMPRESA from dual", "select velta__pkg_velta__get_empresa() EMPRESA from dual",
         "select velta.pkg_velta__get_empresa() EMPRESA from dual"},
        {"select nvl(a, 0), trunc(sysdate), to_char(d, 'DD'), lpad(c, 3, '0') from t where u = user",
         "select nvl(a, 0), trunc(sysdate()), to_char(d, 'DD'), lpad(c, 3, '0') from t where u = velta_user()",
         "select coalesce(a, 0), velta_trunc(velta_sysdate()), velta_to_char(d, 'DD'), velta_lpad(c, 3, '0') from t where u = "
         "velta_user()"},
        {"delete velta.clausula_in where chave = :c", "delete FROM velta.clausula_in where chave = ?1",
         "delete FROM velta.clausula_in where chave = $1"},
        {"select id from t FETCH FIRST :n ROWS ONLY", "select id from t LIMIT ?1", "select id from t LIMIT $1"},
        {"select id from t where id = :i for update of t.id nowait", "select id from t where id = ?1 ",
         "select id from t where id = $1 for update of t.id nowait"},
        {"select ':x', \"SYSDATE\", user(1) -- :y sysdate\nfrom t;", "select ':x', \"SYSDATE\", user(1) -- :y sysdate\nfrom t",
         "select ':x', \"SYSDATE\", user(1) -- :y sysdate\nfrom t"},
    };
    for (const Caso &c : casos) {
        const QString sql = QString::fromUtf8(c.oracle);
        EXPECT_EQ(Em(DialetoSqlite(), sql).texto, QString::fromUtf8(c.sqlite)) << c.oracle;
        EXPECT_EQ(Em(DialetoPostgres(), sql).texto, QString::fromUtf8(c.postgres)) << c.oracle;
    }
}

TEST(Adaptador, BlocosEComandosSemEfeito)
{
    for (const Dialeto *d : {&DialetoSqlite(), &DialetoPostgres()}) {
        SCOPED_TRACE(d->onde.toStdString());
        // NULL does nothing and yields no step, so the three statements of this block give two
        // steps.
        const SqlAdaptado bloco = Em(*d, QStringLiteral("BEGIN VELTA.PKG_VELTA.SET_EMPRESA(:e); NULL; DELETE velta.x; END;"));
        // These two checks are ASSERTs because the lines below index passos.
        ASSERT_EQ(bloco.tipo, SqlAdaptado::Tipo::Bloco);
        ASSERT_EQ(bloco.passos.size(), 2u);
        // The expected call is built from the dialect's own routine name and bind mark, so one
        // line serves both backends.
        EXPECT_EQ(bloco.passos[0].texto, QStringLiteral("SELECT %1(%2)").arg(d->funcaoRotina(QStringLiteral("VELTA.PKG_VELTA.SET_EMPRESA")), d->marcaBind + QStringLiteral("1")));
        EXPECT_EQ(bloco.passos[1].texto.trimmed(), QStringLiteral("DELETE FROM velta.x"));
        // A routine call is sent as a SELECT yet may change state, so it must not be marked
        // read-only.
        EXPECT_FALSE(bloco.passos[0].somenteLeitura);
        EXPECT_EQ(Em(*d, QStringLiteral("SET ROLE VELTA_USER IDENTIFIED BY x")).tipo, SqlAdaptado::Tipo::Nenhum);
        EXPECT_TRUE(Em(*d, QStringLiteral("select 1 from dual")).somenteLeitura);
        // NEXTVAL advances the sequence, which makes this SELECT a write, unlike the plain one
        // above.
        EXPECT_FALSE(Em(*d, QStringLiteral("select s.nextval from dual")).somenteLeitura);
    }
}

TEST(Adaptador, ConstrucoesForaDaListaRecusadasPeloNomeEmAmbos)
{
    // The second column is a fragment the error message must contain. Unknown routines are
    // reported in upper case though written in lower case; a block without END and a text holding
    // just a comment give Oracle-style error codes.
    const char *casos[][2] = {
        {"select a.id from t a, t b where a.id = b.id(+)", "(+)"},
        {"select id from t where rownum = 1", "ROWNUM"},
        {"select decode(id, 1, 'a', 'b') from t", "DECODE"},
        {"select s.currval from dual", "CURRVAL"},
        {"select id from t connect by prior id = id", "CONNECT BY"},
        {"select id from t fetch first rows only", "FETCH"},
        {"DECLARE x number; BEGIN NULL; END;", "DECLARE"},
        {"BEGIN velta.pkg_nao.existe(1); END;", "VELTA.PKG_NAO.EXISTE"},
        {"select velta.pkg_nao.existe(1) from dual", "VELTA.PKG_NAO.EXISTE"},
        {"BEGIN NULL;", "PLS-00103"},
        {"  -- nada\n", "ORA-00900"},
    };
    for (const Dialeto *d : {&DialetoSqlite(), &DialetoPostgres()}) {
        for (const auto &c : casos) {
            try {
                Em(*d, QString::fromUtf8(c[0]));
                // Reaching this line means nothing was thrown; ADD_FAILURE records it and lets the
                // remaining rows run.
                ADD_FAILURE() << "accepted: " << c[0];
            } catch (const ErroBanco &e) {
                EXPECT_TRUE(e.mensagem().contains(QString::fromUtf8(c[1]))) << e.what();
            }
        }
    }
}

TEST(Adaptador, OrdemDosNulosComoNoOracle)
{
    // SQLite sorts nulls as the smallest values, the reverse of Oracle, so ascending keys need
    // NULLS LAST and descending ones NULLS FIRST. A key that already states its null order is
    // kept. The addition must land before LIMIT, a closing parenthesis or a trailing comment, and
    // not inside a literal.
    const char *casos[][2] = {
        {"select id from t order by a, b desc, c nulls first", "select id from t order by a NULLS LAST, b desc NULLS FIRST, c nulls first"},
        {"select id from t order by t.a asc FETCH FIRST 1 ROWS ONLY", "select id from t order by t.a asc NULLS LAST LIMIT 1"},
        {"select id, row_number() over (order by nvl(a, 0) desc) from t order by 1 for update",
         "select id, row_number() over (order by nvl(a, 0) desc NULLS FIRST) from t order by 1 NULLS LAST "},
        {"select x from (select a x from t order by a) order by x -- fim", "select x from (select a x from t order by a NULLS LAST) order by x NULLS LAST -- fim"},
        {"select 'order by a' from t", "select 'order by a' from t"},
    };
    for (const auto &c : casos) {
        // The PostgreSQL check below looks for upper-case NULLS, so the lower-case "nulls first"
        // copied from the source does not trip it.
        EXPECT_EQ(Em(DialetoSqlite(), QString::fromUtf8(c[0])).texto, QString::fromUtf8(c[1])) << c[0];
        // PostgreSQL orders nulls as Oracle does
        EXPECT_FALSE(Em(DialetoPostgres(), QString::fromUtf8(c[0])).texto.contains(QStringLiteral("NULLS"))) << c[0];
    }
}

TEST(Adaptador, TipoENomeDosItensDaListaDeSelecao)
{
    const SqlAdaptado a = Em(DialetoSqlite(), QStringLiteral(
        "select distinct :Validade, trunc(sysdate) hoje, nvl(c.criado, sysdate) as \"Criado\", (trunc(c.criado) + 1), "
        "peso \"x\"\"y\", count(*), sysdate - c.criado, trunc(c.peso, 2), to_date(:t, 'DD/MM/YYYY'), c.\"Nome\" "
        "from velta_pcp.caixa c join t on t.id = c.id where c.id = :id order by 1"));
    // DISTINCT is not part of the first item, and commas inside function calls do not split items,
    // which leaves ten.
    ASSERT_EQ(a.dicas.size(), 10u);
    EXPECT_EQ(a.dicas[0].binds, std::vector<QString>{QStringLiteral("VALIDADE")});
    EXPECT_TRUE(a.dicas[1].data);
    EXPECT_TRUE(a.dicas[2].data);
    // The SYSDATE argument already marks the item as a date; the index also points to c.criado in
    // referencias.
    EXPECT_EQ(a.dicas[2].referencias, std::vector<int>{0});
    EXPECT_FALSE(a.dicas[3].data);
    // Here the column's type has to decide, so data stays false. The index is 0 again because a
    // column used twice is listed once.
    EXPECT_EQ(a.dicas[3].referencias, std::vector<int>{0});
    // A bare column, a count and a difference of two dates (a number of days) need no hint.
    for (const size_t i : {4, 5, 6}) {
        EXPECT_FALSE(a.dicas[i].data) << i;
        EXPECT_TRUE(a.dicas[i].binds.empty() && a.dicas[i].referencias.empty()) << i;
    }
    EXPECT_EQ(a.dicas[7].referencias, std::vector<int>{1});  // a number column stays a number
    EXPECT_TRUE(a.dicas[8].data);
    EXPECT_EQ(a.referencias, (QStringList{QStringLiteral("c.criado"), QStringLiteral("c.peso")}));
    // The lookup query keeps FROM and JOIN but drops WHERE and ORDER BY, so it needs no value for
    // :id.
    EXPECT_EQ(a.consultaReferencias, QStringLiteral("SELECT c.criado, c.peso from velta_pcp.caixa c join t on t.id = c.id"));
    // The doubled quote inside a quoted name is reduced to one.
    EXPECT_EQ(a.nomesAspas, (QStringList{QStringLiteral("Criado"), QStringLiteral("x\"y"), QStringLiteral("Nome")}));
    EXPECT_EQ(NomeResultado(a, QStringLiteral("Criado")), QStringLiteral("Criado"));
    // An unquoted name comes back in upper case, as Oracle reports it.
    EXPECT_EQ(NomeResultado(a, QStringLiteral("hoje")), QStringLiteral("HOJE"));

    // with a '*' the items no longer match the columns one to one
    EXPECT_TRUE(Em(DialetoSqlite(), QStringLiteral("select c.*, sysdate from t c")).dicas.empty());
    EXPECT_TRUE(Em(DialetoSqlite(), QStringLiteral("insert into t select sysdate from dual")).dicas.empty());
}
