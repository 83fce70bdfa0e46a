// The Oracle-dialect adapter's text for each target database: one table of statements, the form
// each backend receives, and the constructs both refuse by name.
#include "platform/db/oracle_sql.h"
#include "platform/erro.h"

#include <gtest/gtest.h>

#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

using namespace velta;
using namespace velta::db;

namespace {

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
        const SqlAdaptado bloco = Em(*d, QStringLiteral("BEGIN VELTA.PKG_VELTA.SET_EMPRESA(:e); NULL; DELETE velta.x; END;"));
        ASSERT_EQ(bloco.tipo, SqlAdaptado::Tipo::Bloco);
        ASSERT_EQ(bloco.passos.size(), 2u);
        EXPECT_EQ(bloco.passos[0].texto, QStringLiteral("SELECT %1(%2)").arg(d->funcaoRotina(QStringLiteral("VELTA.PKG_VELTA.SET_EMPRESA")), d->marcaBind + QStringLiteral("1")));
        EXPECT_EQ(bloco.passos[1].texto.trimmed(), QStringLiteral("DELETE FROM velta.x"));
        EXPECT_FALSE(bloco.passos[0].somenteLeitura);
        EXPECT_EQ(Em(*d, QStringLiteral("SET ROLE VELTA_USER IDENTIFIED BY x")).tipo, SqlAdaptado::Tipo::Nenhum);
        EXPECT_TRUE(Em(*d, QStringLiteral("select 1 from dual")).somenteLeitura);
        EXPECT_FALSE(Em(*d, QStringLiteral("select s.nextval from dual")).somenteLeitura);
    }
}

TEST(Adaptador, ConstrucoesForaDaListaRecusadasPeloNomeEmAmbos)
{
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
                ADD_FAILURE() << "accepted: " << c[0];
            } catch (const ErroBanco &e) {
                EXPECT_TRUE(e.mensagem().contains(QString::fromUtf8(c[1]))) << e.what();
            }
        }
    }
}
