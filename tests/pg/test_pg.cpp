// The PostgreSQL plant against the embedded one: the same schema objects, the same routine results
// for the same calls, the adapter's PostgreSQL text, the connection's password kept out of errors,
// and four stations drawing box numbers at once.
#include "tests/support/planta_temporaria.h"

#include "erpdb/pg/erpdb_pg.h"
#include "platform/db/oracle_sql.h"
#include "platform/db/pg_backend.h"
#include "platform/db/query.h"
#include "platform/erro.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QSet>
#include <atomic>
#include <thread>

using namespace velta;
using namespace velta::db;
using velta::teste::PlantaTemporaria;
using velta::teste::PostgresTemporario;

namespace {

// Takes the first column of the first row. A query without rows also gives an empty Variante, so a
// caller can't tell "no row" from a null value.
Variante Valor(Session &s, const QString &sql, const std::vector<Parametro> &p = {})
{
    const Resultado r = s.executar(sql, p);
    return r.linhas.empty() || r.linhas.front().empty() ? Variante() : r.linhas.front().front();
}

/// The embedded demo plant, next to the PostgreSQL one of the fixture.
struct PlantaSqlite {
    // Declared before sessao because members are destroyed in reverse order: this struct lets go
    // of its session before the temporary directory with the database files is removed.
    QTemporaryDir dir;
    std::shared_ptr<Session> sessao;
    // With demo false the plant is created without the demo content, enough to compare structure.
    // The routine cases need the default, since they query rows such as product 101.
    explicit PlantaSqlite(bool demo = true)
    {
        erpdb::CriarBanco(dir.path(), demo, false);
        sessao = erpdb::AbrirSessao(dir.path(), QStringLiteral("OPERADOR"));
    }
};

// Gives the PostgreSQL columns the same kind names that ColunasSqlite derives from declared types.
// A kind outside the four becomes "?", which the SQLite side can't produce, so it shows up as a
// difference instead of passing unnoticed.
QString Tipo(TipoCampo t)
{
    switch (t) {
    case TipoCampo::Numero:
        return QStringLiteral("numero");
    case TipoCampo::DataHora:
        return QStringLiteral("data");
    case TipoCampo::Texto:
        return QStringLiteral("texto");
    case TipoCampo::Binario:
        return QStringLiteral("binario");
    default:
        return QStringLiteral("?");
    }
}

/// schema.table.column:kind of every column of the embedded plant's files.
QSet<QString> ColunasSqlite(const QString &pasta)
{
    QSet<QString> r;
    // Each schema of the embedded plant is a database file of its own, so its name is both the
    // file name and the first part of the key.
    for (const QString &e : EsquemasErp()) {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(QDir(pasta).absoluteFilePath(e + QStringLiteral(".db")).toUtf8().constData(), &db,
                        SQLITE_OPEN_READONLY, nullptr);
        // the views of each session's own rows call the connection's session key
        sqlite3_create_function_v2(
            db, "velta_sessao", 0, SQLITE_UTF8, nullptr,
            [](sqlite3_context *ctx, int, sqlite3_value **) { sqlite3_result_text(ctx, "teste", -1, SQLITE_STATIC); },
            nullptr, nullptr, nullptr);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT m.name, p.name, upper(p.type) FROM sqlite_master m, pragma_table_info(m.name) p "
                           "WHERE m.type IN ('table', 'view') AND m.name <> 'velta_sequence'",
                           -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            const QString tipo = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 2)));
            // The order matters only for names that match twice: DATE is tested as a prefix, then
            // CHAR and BLOB anywhere in the type, so VARCHAR2(20) is "texto". Whatever is left
            // counts as a number, including a column with no declared type.
            const QString kind = tipo.startsWith(QLatin1String("DATE"))   ? QStringLiteral("data")
                                 : tipo.contains(QLatin1String("CHAR"))  ? QStringLiteral("texto")
                                 : tipo.contains(QLatin1String("BLOB"))  ? QStringLiteral("binario")
                                                                          : QStringLiteral("numero");
            // Only the column name is lowered here. Schema and table go in as stored, so a table
            // created with capitals in its SQLite file would not match its PostgreSQL counterpart.
            r.insert(QStringLiteral("%1.%2.%3:%4")
                         .arg(e, QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))),
                              QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1))).toLower(), kind));
        }
        // The statement must be finalized first: sqlite3_close refuses to close a connection that
        // still has a prepared statement.
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    return r;
}

} // namespace

// Builds one set of text keys per backend and compares them in both directions, first for columns
// and then for sequences. Routines are checked one way only: each one registered for the embedded
// plant is looked up in the PostgreSQL catalog.
TEST(PlantaPostgres, MesmasTabelasColunasTiposESequenciasQueOBancoEmbutido)
{
    PlantaTemporaria pg(PlantaTemporaria::Conteudo::Esquema);
    PlantaSqlite sqlite(false);

    // each column's kind as the PostgreSQL session reports it when it selects the column
    QSet<QString> colunasPg;
    // information_schema.tables lists views as well as tables, matching the 'table' and 'view'
    // filter on the SQLite side. A new ERP schema has to be added to this list too, or its columns
    // will be reported as only on SQLite.
    const Resultado tabelas = pg.sessao()->executar(QStringLiteral(
        "select table_schema, table_name from information_schema.tables where table_schema in "
        "('velta','velta_pcp','velta_ven','velta_fis','velta_pec','velta_mat') order by 1, 2"));
    // Stops here if the catalog query found almost nothing, since the differences reported below
    // would then only be noise.
    ASSERT_GT(tabelas.linhas.size(), 20u);
    for (const auto &t : tabelas.linhas) {
        // The condition is false for every row, so no data is fetched, but the result still
        // carries the column names and the kinds as the session maps them. That puts the type
        // mapping under test, not just the catalog.
        const Resultado r = pg.sessao()->executar(
            QStringLiteral("select * from %1.%2 where 1 = 0").arg(t[0].toString(), t[1].toString()));
        for (const Coluna &c : r.colunas)
            colunasPg.insert(QStringLiteral("%1.%2.%3:%4").arg(t[0].toString(), t[1].toString(), c.nome.toLower(), Tipo(c.tipo)));
    }
    const QSet<QString> colunasSqlite = ColunasSqlite(sqlite.dir.path());
    // subtract changes the set it is called on, so each direction works on a copy. Two separate
    // differences also tell the reader which backend has the extra column.
    EXPECT_EQ(QSet<QString>(colunasSqlite).subtract(colunasPg), QSet<QString>()) << "only on SQLite";
    EXPECT_EQ(QSet<QString>(colunasPg).subtract(colunasSqlite), QSet<QString>()) << "only on PostgreSQL";
    // The comparison would also hold if both sides misread a kind in the same way, so one known
    // date column is pinned down.
    EXPECT_TRUE(colunasPg.contains(QStringLiteral("velta.clausula_in.data:data")));
    // result columns are named as Oracle names them: unquoted names in capitals, quoted ones as written
    const Resultado nomes = pg.sessao()->executar(QStringLiteral("select 1 peso_liquido, 2 \"MiXto\", 3 \"Com Espaco\" from dual"));
    ASSERT_EQ(nomes.colunas.size(), 3u);
    EXPECT_EQ(nomes.colunas[0].nome, QStringLiteral("PESO_LIQUIDO"));
    EXPECT_EQ(nomes.colunas[1].nome, QStringLiteral("MiXto"));
    EXPECT_EQ(nomes.colunas[2].nome, QStringLiteral("Com Espaco"));

    QSet<QString> seqSqlite, seqPg;
    for (const QString &e : EsquemasErp()) {
        // The embedded plant keeps its sequences as rows of a velta_sequence table in each schema.
        // Their names are lowered to match the unquoted names in the PostgreSQL catalog.
        const Resultado r = sqlite.sessao->executar(QStringLiteral("select sequence_name from %1.velta_sequence").arg(e));
        for (const auto &l : r.linhas)
            seqSqlite.insert(e + QLatin1Char('.') + l[0].toString().toLower());
    }
    // There is no schema filter here, so a sequence created in any other schema of this database,
    // if visible to the session, also breaks the equality below.
    const Resultado rs = pg.sessao()->executar(QStringLiteral(
        "select sequence_schema || '.' || sequence_name from information_schema.sequences"));
    for (const auto &l : rs.linhas)
        seqPg.insert(l[0].toString());
    EXPECT_EQ(seqPg, seqSqlite);
    EXPECT_TRUE(seqPg.contains(QStringLiteral("velta_pcp.sq_numero_caixa")));

    // every routine of the embedded plant has its PL/pgSQL function
    for (const Rotina &r : erpdb::Rotinas().todas()) {
        // The catalog is searched for schema and function joined by a dot, in the form
        // velta.pkg_velta__get_empresa. The count must be exactly 1: 0 means the function was not
        // created, and 2 would mean an overload that could make calls ambiguous.
        const QString f = NomeFuncaoRotinaPostgres(r.nome);
        EXPECT_EQ(Valor(*pg.sessao(), QStringLiteral("select count(*) from pg_proc p join pg_namespace n on n.oid = "
                                                     "p.pronamespace where n.nspname || '.' || p.proname = :f"),
                        {Parametro{QStringLiteral("f"), Variante::Texto(f)}})
                      .toDouble(),
                  1)
            << r.nome.toStdString();
    }
}

// Runs each case on both sessions, compares the two results as text and then, where one is given,
// with the expected value. A difference between backends is thus reported apart from a wrong
// result common to both.
TEST(PlantaPostgres, RotinasDaoOMesmoResultadoNosDoisBancos)
{
    PlantaTemporaria pg;
    PlantaSqlite sqlite;
    struct Passo {
        const char *sql;
        std::vector<Parametro> parametros;
    };
    // The steps in antes run before consulta on the same session, and their effects stay for the
    // cases that follow. The order of the table therefore matters: table 2001 is "Não Iniciada"
    // until the second case inserts its history row, and "Parada" after it.
    struct Caso {
        std::vector<Passo> antes;
        const char *consulta;
        const char *esperado;  // null: only that both backends agree (a clock- or day-dependent value)
    };
    // Binds the value as text even when the target column is a number or a date, which is what
    // makes the backend convert it.
    const auto texto = [](const char *n, const char *v) { return Parametro{QString::fromLatin1(n), Variante::Texto(QString::fromUtf8(v))}; };
    // Expected texts show two number formats. A numeric result read by the client comes back with
    // a comma, as in 0,7, while a number concatenated inside the SQL has a point: the bound text
    // "12,5" is stored as a number and read back as 12.5. Queries that may give null wrap it in
    // nvl, because a null result fails the test.
    const std::vector<Caso> casos = {
        {{}, "select velta_pcp.pkg_historico_horas_tabela_pcp.situacao_tabela_pcp(2001) from dual", "Não Iniciada"},
        {{{"insert into velta_pcp.historico_horas_tabela_pcp values (1, 2001, sysdate - 1, sysdate - 0.5, 'A')", {}}},
         "select velta_pcp.pkg_historico_horas_tabela_pcp.situacao_tabela_pcp(2001) || '/' || "
         "velta_pcp.pkg_historico_horas_tabela_pcp.situacao_historico(2001) from dual",
         "Parada/A"},
        {{}, "select nvl(velta_pcp.pkg_historico_horas_tabela_pcp.situacao_historico(2002), '-') from dual", "-"},
        {{}, "select velta_pcp.pkg_lote_separacao.etiqueta_lote(1) from dual", nullptr},
        {{}, "select nvl(velta_pcp.pkg_lote_separacao.etiqueta_lote(999), 'nenhum') from dual", "nenhum"},
        {{}, "select velta_ven.peso_bruto_produto(101, 0, 10, 1, 0) from dual", "0,7"},
        {{}, "select velta_ven.peso_bruto_produto(101, 0, 10, 1, 0.9) from dual", "1"},
        {{}, "select velta_ven.peso_bruto_produto(101, 0, null, 1, 0) from dual", "0,6"},
        {{}, "select nvl(velta_ven.peso_bruto_produto(999, 0, 1, 1, 0), -1) from dual", "-1"},
        {{}, "select velta_pcp.pkg_linha_producao.visualizaOpTurno(2001, 1, 'I') from dual", "1"},
        {{}, "select nvl(velta_pcp.pkg_linha_producao.visualizaOpTurno(9999, 1, 'I'), -1) from dual", "-1"},
        {{}, "select velta.pkg_erro.mensagem_erro(:1) mensagem from dual", nullptr},
        {{}, "select velta.pkg_erro.mensagem_erro('ORA-00001: unique constraint (X) violated') from dual",
         "Registro duplicado: já existe um registro com estas informações."},
        {{}, "select velta.pkg_erro.mensagem_erro('falha qualquer') from dual", "falha qualquer"},
        {{{"BEGIN VELTA.SET_NLS_PARAMETERS; END;", {}}, {"BEGIN VELTA.PKG_VELTA.SET_EMPRESA(:empresa); END;", {Parametro{QStringLiteral("empresa"), Variante::Numero(2)}}}},
         "select VELTA.PKG_VELTA.Get_Empresa EMPRESA from dual", "2"},
        {{{" begin \n   velta_ven.pkg_layout_exp.setar_data_utilizacao(:id_layout_exp); \n end; ", {Parametro{QStringLiteral("ID_LAYOUT_EXP"), Variante::Numero(1)}}}},
         "select count(*) from velta_ven.layout_exp where id_layout_exp = 1 and data_utilizacao > sysdate - 0.01", "1"},
        {{{"BEGIN velta_pcp.pkg_parametro_balanca_item.setar_porta_serial_balanca(:p_id_parametro_balanca_item, :p_porta); END;",
           {Parametro{QStringLiteral("p_id_parametro_balanca_item"), Variante::Numero(1)}, texto("p_porta", "COM7")}}},
         "select porta from velta_pcp.parametro_balanca_item where id_parametro_balanca_item = 1", "COM7"},
        {{{"insert into velta_fis.inconsistencia_contabil_pendente (codigo_empresa, chave, descricao_erro) values (1, 'K1', 'sem conta')", {}},
          {"BEGIN  VELTA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;END;", {}}},
         "select (select count(*) from velta_fis.inconsistencia_contabilizacao where chave = 'K1') || '/' || "
         "(select count(*) from velta_fis.inconsistencia_contabil_pendente) from dual",
         "1/0"},
        // a text bound to a number or date column is read with the session's formats
        {{{"INSERT INTO VELTA.CLAUSULA_IN ( CHAVE , \nNUMERO ) \nVALUES ( :CHAVE , :DADOS )",
           {Parametro{QStringLiteral("CHAVE"), Variante::Inteiro(9)}, texto("DADOS", "12,5")}},
          {"INSERT INTO VELTA.CLAUSULA_IN ( CHAVE , \nDATA )\nVALUES ( :CHAVE , :DADOS )",
           {Parametro{QStringLiteral("CHAVE"), Variante::Inteiro(9)}, texto("DADOS", "15/12/2026 06:30")}}},
         "select sum(numero) || ' ' || max(to_char(data, 'DD/MM/YYYY HH24:MI')) from velta.clausula_in where chave = 9",
         "12.5 15/12/2026 06:30"},
    };
    for (const Caso &c : casos) {
        QString resultado[2];
        Session *sessoes[2] = {pg.sessao().get(), sqlite.sessao.get()};
        for (int b = 0; b < 2; ++b) {
            for (const Passo &p : c.antes)
                sessoes[b]->executar(QString::fromUtf8(p.sql), p.parametros);
            // The parameter named 1 goes with every query, although only the one containing :1
            // uses it. The cases thus rely on both backends accepting a parameter that the text
            // doesn't mention.
            const Variante v = Valor(*sessoes[b], QString::fromUtf8(c.consulta),
                                     {Parametro{QStringLiteral("1"), Variante::Texto(QStringLiteral("UNIQUE constraint failed: x"))}});
            resultado[b] = v.isNull() ? QStringLiteral("<null>") : v.toString();
        }
        EXPECT_EQ(resultado[0], resultado[1]) << c.consulta;
        if (c.esperado) {
            EXPECT_EQ(resultado[0], QString::fromUtf8(c.esperado)) << c.consulta;
        }
        // Two nulls would agree with each other, so they are refused explicitly. Since Valor also
        // returns null for an empty result, this catches a query that finds no row on either
        // backend.
        EXPECT_NE(resultado[0], QStringLiteral("<null>")) << c.consulta;
    }
}

TEST(AdaptadorPostgres, TextoGerado)
{
    // The adapter recognises routine calls by this list. Its names are in capitals, while the SQL
    // may use any case: Get_Empresa below still becomes get_empresa().
    const QStringList rotinas{QStringLiteral("VELTA.PKG_VELTA.GET_EMPRESA"), QStringLiteral("VELTA.PKG_VELTA.SET_EMPRESA")};
    // Pairs of Oracle text and expected PostgreSQL text. A repeated parameter keeps its number, so
    // :id is $1 both times and :outro is $2. Text inside single or double quotes stays untouched,
    // even if it looks like a parameter or SYSDATE, and a final semicolon is dropped.
    const char *casos[][2] = {
        {"select x from t where a = :id and b > :id - :outro", "select x from t where a = $1 and b > $1 - $2"},
        {"select velta_pcp.sq_caixa.NEXTVAL from dual", "select nextval('velta_pcp.sq_caixa') from dual"},
        {"select VELTA.PKG_VELTA.Get_Empresa EMPRESA from dual", "select velta.pkg_velta__get_empresa() EMPRESA from dual"},
        {"select nvl(a, 0), trunc(sysdate), to_char(d, 'DD'), lpad(c, 3, '0') from t where u = user",
         "select coalesce(a, 0), velta_trunc(velta_sysdate()), velta_to_char(d, 'DD'), velta_lpad(c, 3, '0') from t where u = velta_user()"},
        {"delete velta.clausula_in where chave = :c", "delete FROM velta.clausula_in where chave = $1"},
        {"select id from t order by id FETCH FIRST 2 ROWS ONLY", "select id from t order by id LIMIT 2"},
        {"select ':x', \"SYSDATE\" from t;", "select ':x', \"SYSDATE\" from t"},
    };
    for (const auto &c : casos)
        EXPECT_EQ(AdaptarParaPostgres(QString::fromUtf8(c[0]), rotinas).texto, QString::fromUtf8(c[1])) << c[0];

    // A block is not sent as one text: each statement becomes a step, and a routine call becomes a
    // SELECT of its function. The size is asserted first because the next line indexes the steps.
    const SqlAdaptado bloco = AdaptarParaPostgres(QStringLiteral("BEGIN VELTA.PKG_VELTA.SET_EMPRESA(:e); DELETE velta.x; END;"), rotinas);
    ASSERT_EQ(bloco.passos.size(), 2u);
    EXPECT_EQ(bloco.passos[0].texto, QStringLiteral("SELECT velta.pkg_velta__set_empresa($1)"));
    // Oracle's role statement has no counterpart to run, so the adapter marks it Nenhum rather
    // than raising an error.
    EXPECT_EQ(AdaptarParaPostgres(QStringLiteral("SET ROLE VELTA_USER IDENTIFIED BY x"), rotinas).tipo, SqlAdaptado::Tipo::Nenhum);
    // A routine outside the list must be refused while adapting, before anything reaches the
    // server, and the error must name it in capitals whatever case the SQL used.
    try {
        AdaptarParaPostgres(QStringLiteral("BEGIN velta.pkg_nao.existe(1); END;"), rotinas);
        ADD_FAILURE() << "unknown routine accepted";
    } catch (const ErroBanco &e) {
        EXPECT_TRUE(e.mensagem().contains(QStringLiteral("VELTA.PKG_NAO.EXISTE"))) << e.what();
    }
}

TEST(ConexaoPostgres, SenhaNuncaApareceNosErrosENaConexaoDosParametros)
{
    PostgresTemporario *pg = PostgresTemporario::Instancia();
    ASSERT_NE(pg, nullptr);
    // the cluster trusts local connections: an unknown database makes the connection fail
    const QString comSenha = pg->conninfoTcp(QStringLiteral("nao_existe")) + QStringLiteral(" password='Segr3do!x'");
    // Finding the database name in the message shows that the real connection error got through.
    // Without that check, an empty message would pass the password check as well.
    try {
        Session::AbrirPostgres(comSenha, QString());
        ADD_FAILURE() << "connected to a missing database";
    } catch (const ErroBanco &e) {
        EXPECT_TRUE(e.mensagem().contains(QStringLiteral("nao_existe"))) << e.what();
        EXPECT_FALSE(e.mensagem().contains(QStringLiteral("Segr3do"))) << e.what();
    }
    // a malformed conninfo that libpq echoes back
    try {
        // The last word, port, has no equals sign, so libpq rejects the string while parsing it
        // and no connection is attempted.
        Session::AbrirPostgres(QStringLiteral("host=127.0.0.1 password=Segr3do!x port"), QString());
        ADD_FAILURE() << "malformed conninfo accepted";
    } catch (const ErroBanco &e) {
        EXPECT_FALSE(e.mensagem().contains(QStringLiteral("Segr3do"))) << e.what();
    }

    // The server may be host:port/database, a bare host, a conninfo or a URI. Empty user and
    // password add no key, and a given user replaces the one in the conninfo: user=x becomes
    // OPERADOR. Quote and backslash in a password are escaped, so a'b\c is written as a\'b\\c.
    const struct {
        const char *servidor, *usuario, *senha, *esperado;
    } casos[] = {
        {"127.0.0.1:5433/erp", "OPERADOR", "a'b\\c", "host='127.0.0.1' port='5433' dbname='erp' user='OPERADOR' password='a\\'b\\\\c'"},
        {"servidor", "", "", "host='servidor'"},
        {"host=s dbname=erp user=x", "OPERADOR", "", "dbname='erp' host='s' user='OPERADOR'"},
        {"postgresql://s:5432/erp", "u", "p", "dbname='erp' host='s' port='5432' user='u' password='p'"},
    };
    for (const auto &c : casos) {
        EXPECT_EQ(ConninfoDeParametros(QString::fromUtf8(c.servidor), QString::fromUtf8(c.usuario), QString::fromUtf8(c.senha))
                      .toStdString(),
                  c.esperado)
            << c.servidor;
    }

    // the session opened from the parameters reaches the plant and sees the ERP user as USER
    PlantaTemporaria planta(PlantaTemporaria::Conteudo::Vazia);
    // Rebuilds the host:port/database form from the fixture's strings. The port is the text
    // between "port=" and the next space, while the database name is everything after "dbname=",
    // so conninfo() must end with that key.
    const QString servidor = QStringLiteral("127.0.0.1:%1/%2")
                                 .arg(pg->conninfoTcp().section(QStringLiteral("port="), 1).section(QLatin1Char(' '), 0, 0))
                                 .arg(planta.conninfo().section(QStringLiteral("dbname="), 1));
    // Two users are involved: velta logs in to the database, and the second argument is the ERP
    // user that USER must return, in capitals even though it is given in lower case.
    auto s = Session::AbrirPostgres(ConninfoDeParametros(servidor, QStringLiteral("velta"), QString()), QStringLiteral("operador"));
    EXPECT_EQ(Valor(*s, QStringLiteral("select user \"USER\" from dual")).toString(), QStringLiteral("OPERADOR"));
}

// Each thread plays one station with its own session, drawing a number and inserting its row in
// one transaction, 120 times. The rows are counted from the fixture's session after the threads
// have ended.
TEST(ConcorrenciaPostgres, QuatroEstacoesNumeramCaixasSemDuplicarNemPerder)
{
    PlantaTemporaria planta;
    constexpr int kEstacoes = 4;
    constexpr int kCaixas = 120;
    const double antes = Valor(*planta.sessao(), QStringLiteral("select count(*) from velta_pcp.lote_entrada")).toDouble();
    std::vector<std::shared_ptr<Session>> sessoes;
    for (int e = 0; e < kEstacoes; ++e) {
        // Query and Transacao find their session by name, so each station gets a separate session
        // under its own name. Sharing one would put all the threads on the same connection and
        // leave nothing concurrent to test. Registration finishes before the first thread starts.
        sessoes.push_back(planta.outraSessao());
        RegistroBancos::Registrar(QStringLiteral("Estacao%1").arg(e), sessoes.back());
    }
    std::atomic<int> falhas{0};
    std::vector<std::thread> threads;
    for (int e = 0; e < kEstacoes; ++e) {
        // The station number is captured by value because the loop changes e while the threads
        // run. The other captures are references, valid because the threads are joined before the
        // function returns.
        threads.emplace_back([&, e] {
            const QString banco = QStringLiteral("Estacao%1").arg(e);
            // An exception leaving a thread's function would end the whole program, so it is
            // caught here and recorded as a failure. The station then stops at its first error,
            // and the counts below fall short as well.
            try {
                for (int i = 0; i < kCaixas; ++i) {
                    // a box number and its stock row land together, as a station records a box
                    Transacao t(banco);
                    // Both queries name the same database as the transaction, so the number is
                    // drawn and the row inserted on the session that t controls.
                    Query n(banco);
                    n.setSQL(QStringLiteral("SELECT VELTA_PCP.SQ_NUMERO_CAIXA.NEXTVAL SEQUENCIAL FROM DUAL"));
                    n.open();
                    const double numero = n.fieldByName(QStringLiteral("SEQUENCIAL")).asFloat();
                    Query ins(banco);
                    // The lot id comes from its own sequence inside the insert, while the box
                    // number was read beforehand and is padded to eight digits: 42 is stored as
                    // 00000042.
                    ins.SQL << QStringLiteral("insert into velta_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao)")
                            << QStringLiteral("values (velta_pcp.sq_lote_entrada.nextval, lpad(:numero, 8, '0'), trunc(sysdate))");
                    ins.paramByName(QStringLiteral("numero")).setAsFloat(numero);
                    ins.execSQL();
                    // Reached only when the insert succeeded; an exception earlier in the pass
                    // skips the confirmation.
                    t.confirmar();
                }
            } catch (const std::exception &ex) {
                ADD_FAILURE() << ex.what();
                ++falhas;
            }
        });
    }
    // All threads must have ended before the names are removed, since a running station still
    // looks its session up by name on each pass.
    for (auto &t : threads)
        t.join();
    for (int e = 0; e < kEstacoes; ++e)
        RegistroBancos::Remover(QStringLiteral("Estacao%1").arg(e));
    EXPECT_EQ(falhas.load(), 0);
    // The filter picks the rows written by the stations. With 4 stations of 120 boxes, all three
    // counts must be 480: a lower first count means lost rows, and a lower second or third means a
    // repeated box number or lot id.
    const Resultado r = planta.sessao()->executar(QStringLiteral(
        "select count(*), count(distinct numero_caixa), count(distinct id_lote_entrada) from velta_pcp.lote_entrada "
        "where numero_caixa is not null and id_lote_entrada > 1"));
    const double novas = kEstacoes * kCaixas;
    EXPECT_EQ(r.linhas[0][0].toDouble(), novas);
    EXPECT_EQ(r.linhas[0][1].toDouble(), novas);
    EXPECT_EQ(r.linhas[0][2].toDouble(), novas);
    // Counts the whole table without the filter, so a station row that the filter passed over, or
    // a row that vanished from the initial content, would still be noticed.
    EXPECT_EQ(Valor(*planta.sessao(), QStringLiteral("select count(*) from velta_pcp.lote_entrada")).toDouble(), antes + novas);
}
