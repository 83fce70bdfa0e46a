// The shared session, statement objects and the Oracle-dialect adapter on the embedded backend.
#include "tests/support/planta_temporaria.h"

#include "platform/db/query.h"
#include "platform/erro.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace velta;
using namespace velta::db;
using velta::teste::PlantaTemporaria;

namespace {

// Runs Oracle-style statements through real sessions and Query objects and checks values, field
// kinds, errors, locking and transactions. The Banco fixture builds a temporary plant with one
// table and one sequence; the tests then reach its database through planta.sessao(), through
// Query, or through Valor, which looks the session up by name. Valor returns the first cell of a
// result that should have one row. It reports a wrong row count with EXPECT, since ASSERT cannot
// be used in a function that returns a value, and gives back a default Variante when there is no
// row.
Variante Valor(const QString &sql, std::vector<Parametro> params = {})
{
    auto r = RegistroBancos::Buscar(QStringLiteral("data_base"))->executar(sql, params);
    EXPECT_EQ(r.linhas.size(), 1u) << sql.toStdString();
    return r.linhas.empty() ? Variante() : r.linhas.front().front();
}

// GoogleTest builds a new fixture object for each test, so a test starts with an empty caixa table
// and the sequence at its initial value, whatever ran before.
class Banco : public ::testing::Test {
protected:
    // As a member it is constructed before SetUp runs and destroyed after the test body, so the
    // sessions used by a test stay within its lifetime.
    PlantaTemporaria planta{PlantaTemporaria::Conteudo::Vazia};
    void SetUp() override
    {
        // The columns cover number, text, date and binary, so the tests can tell the field kinds
        // apart.
        planta.executarEsquema(QStringLiteral("CREATE TABLE velta_pcp.caixa (id NUMBER PRIMARY KEY, nome VARCHAR2(40), "
                                              "peso NUMBER, criado DATE, foto BLOB)"));
        // NOCASE makes the key match sequence names in either case: the row is stored as SQ_CAIXA
        // while the statements mostly write sq_caixa.
        planta.executarEsquema(QStringLiteral("CREATE TABLE velta_pcp.velta_sequence (sequence_name TEXT PRIMARY KEY COLLATE NOCASE, "
                                              "last_value INTEGER NOT NULL DEFAULT 0, increment_by INTEGER NOT NULL DEFAULT 1)"));
        // With a last value of 100 and a step of 1, the first NEXTVAL gives 101.
        planta.executarEsquema(QStringLiteral("INSERT INTO velta_pcp.velta_sequence VALUES ('SQ_CAIXA', 100, 1)"));
    }
};

} // namespace

TEST_F(Banco, ExpressoesOracleNaTabelaDeCasos)
{
    struct Caso {
        const char *sql;
        const char *esperado;
    };
    // Results are compared as text. The '|' makes the padding blanks of RPAD visible, and padding
    // to a shorter length cuts: 'ABCDEF' to 3 gives ABC. TO_CHAR takes its decimal comma from the
    // NLS argument, and TRIM removes the leading blanks of the number format. Adding 1 to a date
    // moves it one day, and subtracting two dates gives a number of days.
    const Caso casos[] = {
        {"select user \"USER\" from dual", "OPERADOR"},
        {"select nvl(null, 'x') from dual", "x"},
        {"select nvl('a', 'x') from dual", "a"},
        {"select rpad('AB', 5) || '|' from dual", "AB   |"},
        {"select lpad('7', 3, '0') from dual", "007"},
        {"select rpad('ABCDEF', 3) from dual", "ABC"},
        {"select trim(to_char(1234.5, '9990D00', 'NLS_NUMERIC_CHARACTERS='',.''')) from dual", "1234,50"},
        {"select to_char(to_date('15/12/2026 06:30', 'DD/MM/YYYY HH24:MI'), 'DD/MM/YYYY HH24:MI') from dual",
         "15/12/2026 06:30"},
        {"select to_char(trunc(to_date('15/12/2026 06:30', 'DD/MM/YYYY HH24:MI')), 'DD/MM/YYYY HH24:MI') from dual",
         "15/12/2026 00:00"},
        {"select to_char(to_date('15/12/2026', 'DD/MM/YYYY') + 1, 'DD/MM/YYYY') from dual", "16/12/2026"},
        {"select to_date('16/12/2026', 'DD/MM/YYYY') - to_date('15/12/2026', 'DD/MM/YYYY') from dual", "1"},
        {"select 'it''s' from dual", "it's"},
        {"select 'SYSDATE' from dual", "SYSDATE"},
    };
    for (const auto &c : casos)
        EXPECT_EQ(Valor(QString::fromUtf8(c.sql)).toString(), QString::fromUtf8(c.esperado)) << c.sql;
}

TEST_F(Banco, SysdateEhOHorarioLocal)
{
    Query q;
    q.setSQL(QStringLiteral("SELECT SYSDATE \"Data\" FROM DUAL"));
    q.open();
    // Date values count in days, so 2.0 / 86400 is a tolerance of two seconds. A clock three hours
    // off would differ by 0.125 and fail.
    EXPECT_NEAR(q.fieldByName(QStringLiteral("Data")).asDateTime(), AgoraLocal(), 2.0 / 86400);
}

TEST_F(Banco, ConstrucoesForaDaListaSaoRecusadasPeloNome)
{
    // The refusals must also reach a caller who executes the statement, not just one who adapts
    // its text; the second column is the fragment expected in the message.
    const char *casos[][2] = {
        {"select a.id from velta_pcp.caixa a, velta_pcp.caixa b where a.id = b.id(+)", "(+)"},
        {"select id from velta_pcp.caixa where rownum = 1", "ROWNUM"},
        {"select decode(id, 1, 'a', 'b') from velta_pcp.caixa", "DECODE"},
        {"select velta_pcp.sq_caixa.currval from dual", "CURRVAL"},
        {"select id from velta_pcp.caixa connect by prior id = id", "CONNECT BY"},
    };
    for (const auto &c : casos) {
        try {
            Valor(QString::fromUtf8(c[0]));
            ADD_FAILURE() << "accepted: " << c[0];
        } catch (const ErroBanco &e) {
            EXPECT_TRUE(e.mensagem().contains(QString::fromUtf8(c[1]))) << e.what();
        }
    }
}

TEST_F(Banco, ParametrosPorNomeRepetidosETipados)
{
    Query ins;
    // SQL is filled line by line, so the statement must still parse with a line break between the
    // column list and VALUES.
    ins.SQL << QStringLiteral("insert into velta_pcp.caixa (id, nome, peso, criado)")
            << QStringLiteral("values (:id, :nome, :peso, :criado)");
    // The parameter is written :id in the statement and set here as ID, so the lookup ignores
    // case.
    ins.paramByName(QStringLiteral("ID")).setAsInteger(1);
    ins.paramByName(QStringLiteral("nome")).setAsString(QStringLiteral("Caixa á"));
    // 20.125 has an exact binary form, so reading it back can be compared without rounding doubts.
    ins.paramByName(QStringLiteral("peso")).setAsFloat(20.125);
    ins.paramByName(QStringLiteral("criado")).setAsDateTime(CodificarData(2026, 12, 15) + CodificarHora(6, 0, 0));
    ins.execSQL();
    EXPECT_EQ(ins.rowsAffected(), 1);

    Query q;
    // One assignment to x fills all three places: the condition becomes id = 1 and peso > 1 - 1,
    // which the row with weight 20.125 meets.
    q.setSQL(QStringLiteral("select id, nome, peso, criado, foto from velta_pcp.caixa where id = :x and peso > :x - :x"));
    q.paramByName(QStringLiteral("x")).setAsFloat(1);
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.fieldByName(QStringLiteral("NOME")).asString(), QStringLiteral("Caixa á"));
    EXPECT_DOUBLE_EQ(q.fieldByName(QStringLiteral("peso")).asFloat(), 20.125);
    // The text form of a number uses a decimal comma, whereas asFloat gives the plain value.
    EXPECT_EQ(q.fieldByName(QStringLiteral("peso")).asString(), QStringLiteral("20,125"));
    EXPECT_EQ(q.fieldByName(QStringLiteral("criado")).tipo(), TipoCampo::DataHora);
    EXPECT_EQ(q.fieldByName(QStringLiteral("criado")).asString(), QStringLiteral("15/12/2026 06:00:00"));
    EXPECT_EQ(q.fieldByName(QStringLiteral("id")).tipo(), TipoCampo::Numero);
    EXPECT_EQ(q.fieldByName(QStringLiteral("nome")).tipo(), TipoCampo::Texto);
    // The field has no value in this row, so its kind must come from the column and not from the
    // data.
    EXPECT_EQ(q.fieldByName(QStringLiteral("foto")).tipo(), TipoCampo::Binario);
    EXPECT_TRUE(q.fieldByName(QStringLiteral("foto")).isNull());
    EXPECT_THROW(q.fieldByName(QStringLiteral("nada")), Erro);
    // open() already stands on the first row; with a single row, the first next() returns false
    // and leaves the query at eof.
    EXPECT_FALSE(q.next());
    EXPECT_TRUE(q.eof());

    // a text key compares with a number column, and empty text binds as null as on Oracle
    Query t;
    // A parameter name may be just a digit. The count is 1 only when both conditions hold, so it
    // checks the text-to-number comparison and the empty-text rule together.
    t.setSQL(QStringLiteral("select count(*) n from velta_pcp.caixa where id = :1 and :vazio is null"));
    t.paramByName(QStringLiteral("1")).setAsString(QStringLiteral("1"));
    t.paramByName(QStringLiteral("vazio")).setAsString(QString());
    t.open();
    EXPECT_EQ(t.fieldByName(QStringLiteral("n")).asInteger(), 1);
}

TEST_F(Banco, ErroDoBancoChegaInalteradoEAConsultaContinuaUsavel)
{
    Query q;
    q.setSQL(QStringLiteral("insert into velta_pcp.caixa (id) values (1)"));
    q.execSQL();
    try {
        // The same object runs again with the same text, so the second insert breaks the primary
        // key.
        q.execSQL();
        // FAIL returns from the test at once, so the steps below do not run on a wrong state.
        FAIL() << "duplicate accepted";
    } catch (const ErroBanco &e) {
#ifdef VELTA_TESTE_PG
        EXPECT_EQ(e.mensagem(), QStringLiteral("duplicate key value violates unique constraint \"caixa_pkey\""));
#else
        // The comparison is for equality, not for a fragment: the backend's message must arrive
        // with nothing added around it.
        EXPECT_EQ(e.mensagem(), QStringLiteral("UNIQUE constraint failed: caixa.id"));
#endif
    }
    Query faltando;
    faltando.setSQL(QStringLiteral("select * from velta_pcp.nao_existe"));
    EXPECT_THROW(faltando.open(), ErroBanco);
    // A failed open() must not leave the query looking active with no result behind it.
    EXPECT_FALSE(faltando.active());
    // This reuses the object whose last execution failed. One affected row also shows that the
    // failed duplicate left the first row in place.
    q.setSQL(QStringLiteral("delete velta_pcp.caixa where id = 1"));  // DELETE without FROM
    q.execSQL();
    EXPECT_EQ(q.rowsAffected(), 1);
}

TEST_F(Banco, SequenciaComESemEsquema)
{
    EXPECT_EQ(Valor(QStringLiteral("SELECT velta_pcp.sq_caixa.NEXTVAL SEQUENCIAL FROM DUAL")).toDouble(), 101);
    // The name without a schema reaches the same sequence, so the count goes on from 101 to 102.
    EXPECT_EQ(Valor(QStringLiteral("SELECT SQ_CAIXA.NEXTVAL SEQUENCIAL FROM DUAL")).toDouble(), 102);
    // An unknown sequence is an error and is not created on demand. It also leaves sq_caixa alone,
    // so the insert below draws 103.
    EXPECT_THROW(Valor(QStringLiteral("SELECT velta_pcp.sq_outra.NEXTVAL FROM DUAL")), ErroBanco);
    Query ins;
    ins.setSQL(QStringLiteral("insert into velta_pcp.caixa (id) values (velta_pcp.sq_caixa.nextval)"));
    ins.execSQL();
    EXPECT_EQ(Valor(QStringLiteral("select max(id) from velta_pcp.caixa")).toDouble(), 103);
}

TEST_F(Banco, FetchFirstForUpdateESetRole)
{
    for (int i = 1; i <= 5; ++i)
        planta.sessao()->executar(QStringLiteral("insert into velta_pcp.caixa (id) values (:i)"),
                                  {Parametro{QStringLiteral("i"), Variante::Inteiro(i)}});
    Query q;
    // The limit applies after the sort: of ids 1 to 5 in descending order, 5 and 4 remain.
    q.setSQL(QStringLiteral("select id from velta_pcp.caixa order by id desc FETCH FIRST 2 ROWS ONLY"));
    q.open();
    EXPECT_EQ(q.recordCount(), 2);
    EXPECT_EQ(q.fieldByName(QStringLiteral("id")).asInteger(), 5);
    // a locking read inside a transaction (the row stays locked until the end of the transaction)
    for (const char *sql : {"select id from velta_pcp.caixa where id = :i for update",
                            "select id from velta_pcp.caixa where id = :i FOR UPDATE NOWAIT"}) {
        // The transaction is declared before the query, so the locking read runs inside it, and
        // each pass ends its own before the next begins.
        Transacao t;
        Query f;
        f.setSQL(QString::fromLatin1(sql));
        f.paramByName(QStringLiteral("i")).setAsInteger(3);
        f.open();
        EXPECT_EQ(f.recordCount(), 1) << sql;
        EXPECT_EQ(f.fieldByName(QStringLiteral("id")).asInteger(), 3) << sql;
        // Leaving the scope without this call would undo the transaction instead of committing it.
        t.confirmar();
    }
    Query r;
    // The adapter turns this command into one with no effect, so execSQL must accept it quietly on
    // a backend without such roles.
    r.setSQL(QStringLiteral("SET ROLE VELTA_USER IDENTIFIED BY segredo"));
    EXPECT_NO_THROW(r.execSQL());
}

TEST_F(Banco, NomeDoBancoSemDiferencaDeCaixa)
{
    // The name is looked up without regard to case, so these spellings lead to the same session.
    for (const char *nome : {"Data_Base", "data_base", "DATA_BASE"}) {
        Query q{QString::fromLatin1(nome)};
        q.setSQL(QStringLiteral("select 1 from dual"));
        EXPECT_NO_THROW(q.open()) << nome;
    }
    // Constructing a query with an unknown name is allowed; the lookup fails only when the query
    // is opened.
    Query q{QStringLiteral("Outro_Banco")};
    q.setSQL(QStringLiteral("select 1 from dual"));
    EXPECT_THROW(q.open(), ErroBanco);
    // the name set later is the one looked up, in any case and with blanks around it
    q.setDatabaseName(QStringLiteral(" data_BASE "));
    EXPECT_NO_THROW(q.open());
    // The query has just been opened successfully, yet the new name must be looked up again.
    // Falling back to the earlier session would hide the wrong name.
    q.setDatabaseName(QStringLiteral("Outro_Banco"));
    EXPECT_THROW(q.open(), ErroBanco);
}

TEST_F(Banco, RotinasEmBlocosEExpressoes)
{
    // the stand-in's company routines: package state per session
    Query q;
    q.setSQL(QStringLiteral("BEGIN VELTA.PKG_VELTA.SET_EMPRESA(:empresa); END;"));
    q.paramByName(QStringLiteral("empresa")).setAsFloat(2);
    q.execSQL();
    EXPECT_EQ(Valor(QStringLiteral("select VELTA.PKG_VELTA.Get_Empresa EMPRESA from dual")).toDouble(), 2);
    auto outra = planta.outraSessao();
    // The company set through the first session is not visible here: a session that has not called
    // SET_EMPRESA reads null.
    EXPECT_TRUE(outra->executar(QStringLiteral("select VELTA.PKG_VELTA.GET_EMPRESA from dual")).linhas[0][0].isNull());

    // a block runs its calls and DELETEs in order and as one unit
    planta.sessao()->executar(QStringLiteral("insert into velta_pcp.caixa (id) values (1)"));
    // The text has double blanks, and END directly after a semicolon, so splitting into steps
    // cannot depend on neat spacing.
    q.setSQL(QStringLiteral("BEGIN  VELTA.PKG_VELTA.SET_EMPRESA(3);  DELETE velta_pcp.caixa;END;"));
    q.execSQL();
    EXPECT_EQ(Valor(QStringLiteral("select count(*) from velta_pcp.caixa")).toDouble(), 0);
    // The literal 3 replaces the 2 bound earlier, which shows that the call step ran as well as
    // the DELETE.
    EXPECT_EQ(Valor(QStringLiteral("select VELTA.PKG_VELTA.GET_EMPRESA from dual")).toDouble(), 3);

    planta.sessao()->executar(QStringLiteral("insert into velta_pcp.caixa (id) values (1)"));
    // This block and the next begin with a DELETE that would empty the table and then hold
    // something that must fail: an unknown routine here, a missing table there. The final count of
    // 1 proves that the DELETE stayed in neither case.
    q.setSQL(QStringLiteral("BEGIN DELETE velta_pcp.caixa; velta.pkg_nao.existe(1); END;"));
    EXPECT_THROW(q.execSQL(), ErroBanco);
    q.setSQL(QStringLiteral("BEGIN DELETE velta_pcp.caixa; insert into velta_pcp.nada values (1); END;"));
    EXPECT_THROW(q.execSQL(), ErroBanco);
    EXPECT_EQ(Valor(QStringLiteral("select count(*) from velta_pcp.caixa")).toDouble(), 1);
}

TEST_F(Banco, SessaoCompartilhadaPorVariasThreadsSemPerderLinhas)
{
    constexpr int kThreads = 6;
    constexpr int kPorThread = 150;
    std::atomic<int> falhas{0};
    std::vector<std::thread> threads;
    // Created before the threads start and captured by reference, so it must outlive them; the
    // joins below ensure that.
    auto segunda = planta.outraSessao();  // a second station on the same folder
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the threads are running; the
        // other variables are shared by reference.
        threads.emplace_back([&, t] {
            try {
                for (int i = 0; i < kPorThread; ++i) {
                    // Odd threads write through the second session and even ones through the
                    // shared one, so the sessions compete for the same table and sequence.
                    Query ins = t % 2 ? Query(segunda) : Query(QStringLiteral("Data_Base"));
                    ins.setSQL(QStringLiteral("insert into velta_pcp.caixa (id, nome) values (velta_pcp.sq_caixa.nextval, :n)"));
                    ins.paramByName(QStringLiteral("n")).setAsString(QStringLiteral("t%1").arg(t));
                    ins.execSQL();
                    // This reads through the default session even when the insert went through the
                    // second one, so a row committed by one session must be visible to the other
                    // at once.
                    Query sel;
                    sel.setSQL(QStringLiteral("select count(*) n from velta_pcp.caixa where nome = :n"));
                    sel.paramByName(QStringLiteral("n")).setAsString(QStringLiteral("t%1").arg(t));
                    sel.open();
                    // A thread counts only rows with its own name, so after insert i the result
                    // must be exactly i + 1 whatever the others are doing.
                    if (sel.fieldByName(QStringLiteral("n")).asInteger() != i + 1)
                        ++falhas;
                }
            } catch (const std::exception &e) {
                // An exception leaving a thread function would end the whole process through
                // std::terminate, so it is recorded here instead.
                ADD_FAILURE() << e.what();
                ++falhas;
            }
        });
    }
    // The threads use local variables by reference, so they must end before the counter is read
    // and before the test returns.
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(falhas.load(), 0);
    // 6 threads with 150 inserts give 900 rows.
    EXPECT_EQ(Valor(QStringLiteral("select count(*) from velta_pcp.caixa")).toDouble(), kThreads * kPorThread);
    // Distinct ids equal to the row count mean that the sequence gave no number twice, even across
    // the two sessions.
    EXPECT_EQ(Valor(QStringLiteral("select count(distinct id) from velta_pcp.caixa")).toDouble(), kThreads * kPorThread);
}

TEST_F(Banco, TransacaoConfirmadaOuDesfeitaPorInteiro)
{
    {
        Transacao t;
        planta.sessao()->executar(QStringLiteral("insert into velta_pcp.caixa (id) values (1)"));
        planta.sessao()->executar(QStringLiteral("insert into velta_pcp.caixa (id) values (2)"));
        // a failing statement undoes only itself; the transaction goes on
        EXPECT_THROW(planta.sessao()->executar(QStringLiteral("insert into velta_pcp.caixa (id) values (1)")), ErroBanco);
        // The commit comes after a statement has failed, so the count of 2 below shows that the
        // error did not cancel the two earlier inserts.
        t.confirmar();
    }
    EXPECT_EQ(Valor(QStringLiteral("select count(*) from velta_pcp.caixa")).toDouble(), 2);
    {
        Transacao t;
        planta.sessao()->executar(QStringLiteral("insert into velta_pcp.caixa (id) values (3)"));
        // The same thread can go on using the session while its transaction is open. The test
        // makes no claim about the sequence value after the undo.
        Valor(QStringLiteral("select velta_pcp.sq_caixa.nextval from dual"));
        // leaves the scope without confirming: nothing of it stays
    }
    EXPECT_EQ(Valor(QStringLiteral("select count(*) from velta_pcp.caixa")).toDouble(), 2);

    // another thread's statement waits for the transaction instead of landing inside it
    std::atomic<bool> outroTerminou{false};
    // Declared outside the block so that it can be joined after the transaction ends. Joining
    // inside would wait forever, since this thread's insert waits for that same transaction.
    std::thread outro;
    {
        Transacao t;
        planta.sessao()->executar(QStringLiteral("insert into velta_pcp.caixa (id) values (10)"));
        outro = std::thread([&] {
            planta.sessao()->executar(QStringLiteral("insert into velta_pcp.caixa (id) values (11)"));
            outroTerminou = true;
        });
        // The pause gives the other thread time to reach its insert, so the flag is read while
        // that insert should be waiting.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(outroTerminou.load());
        // undone: row 10 goes, row 11 of the other thread must still land afterwards
    }
    outro.join();
    // One row from 10 upwards, with 11 as the highest id, means that the undo removed row 10 and
    // did not take the other thread's row with it.
    EXPECT_EQ(Valor(QStringLiteral("select count(*) from velta_pcp.caixa where id >= 10")).toDouble(), 1);
    EXPECT_EQ(Valor(QStringLiteral("select max(id) from velta_pcp.caixa")).toDouble(), 11);
}

TEST_F(Banco, DatasDeParametrosEDeExpressoesVoltamComoDatas)
{
    // The single row has a weight of 2.5 and a date with a time part, so truncation shows in both
    // kinds of value.
    planta.sessao()->executar(QStringLiteral("insert into velta_pcp.caixa (id, peso, criado) values (1, 2.5, :c)"),
                              {Parametro{QStringLiteral("c"), Variante::Data(CodificarData(2026, 12, 14) + CodificarHora(6, 30, 0))}});
    Query q;
    q.SQL << QStringLiteral("select :DATA_VALIDADE validade, trunc(sysdate) hoje, sysdate + 1 - 0.5 depois,")
          << QStringLiteral("  to_date('15/12/2026', 'DD/MM/YYYY') lida, nvl(c.criado, sysdate) criado_ou_agora,")
          << QStringLiteral("  trunc(c.criado) dia, (nvl(:nada, criado)) sem_nada, trunc(criado, 'MM') mes,")
          << QStringLiteral("  :numero numero, trunc(peso) peso, sysdate - criado dias, to_char(criado, 'DD') texto")
          << QStringLiteral("from velta_pcp.caixa c");
    q.paramByName(QStringLiteral("data_validade")).setAsDateTime(CodificarData(2026, 12, 15));
    // With this parameter null, NVL falls through to the column, and the result must still be
    // known as a date.
    q.paramByName(QStringLiteral("nada")).clear();
    // A plain number bound in the select list must stay a number, although the date bound to the
    // first item comes back as a date.
    q.paramByName(QStringLiteral("numero")).setAsFloat(46371);
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    // A date at midnight prints without a time, others with one: TRUNC turns 14/12/2026 06:30:00
    // into 14/12/2026, and the 'MM' form into 01/12/2026. TRUNC of the weight 2.5 gives the number
    // 2, and the difference of two dates is a number, not a date.
    const struct {
        const char *campo;
        TipoCampo tipo;
        const char *texto;  // null: only the kind (a clock-dependent value)
    } casos[] = {
        {"validade", TipoCampo::DataHora, "15/12/2026"},
        {"hoje", TipoCampo::DataHora, nullptr},
        {"depois", TipoCampo::DataHora, nullptr},
        {"lida", TipoCampo::DataHora, "15/12/2026"},
        {"criado_ou_agora", TipoCampo::DataHora, "14/12/2026 06:30:00"},
        {"dia", TipoCampo::DataHora, "14/12/2026"},
        {"sem_nada", TipoCampo::DataHora, "14/12/2026 06:30:00"},
        {"mes", TipoCampo::DataHora, "01/12/2026"},
        {"numero", TipoCampo::Numero, "46371"},
        {"peso", TipoCampo::Numero, "2"},
        {"dias", TipoCampo::Numero, nullptr},
        {"texto", TipoCampo::Texto, "14"},
    };
    for (const auto &c : casos) {
        const Campo f = q.fieldByName(QString::fromLatin1(c.campo));
        EXPECT_EQ(f.tipo(), c.tipo) << c.campo;
        if (c.texto) {
            EXPECT_EQ(f.asString(), QString::fromUtf8(c.texto)) << c.campo;
        }
    }
    // Both sides have lost their time part and are whole days, so exact equality can be used here.
    EXPECT_EQ(q.fieldByName(QStringLiteral("hoje")).asDateTime(), SomenteData(AgoraLocal()));

    // the smallest and largest of a date column are dates too, whatever the aggregate holds
    Query a;
    // The aliases c.criado and criado name the same column, with and without the table alias, and
    // both must be recognised inside the aggregate. With one row, the smallest and largest date
    // are equal.
    a.setSQL(QStringLiteral("select min(c.criado) primeiro, max(criado) ultimo, max(trunc(c.criado)) dia, "
                            "min(peso) menor_peso, count(*) n from velta_pcp.caixa c"));
    a.open();
    const struct {
        const char *campo;
        TipoCampo tipo;
        const char *texto;
    } agregados[] = {
        {"primeiro", TipoCampo::DataHora, "14/12/2026 06:30:00"},
        {"ultimo", TipoCampo::DataHora, "14/12/2026 06:30:00"},
        {"dia", TipoCampo::DataHora, "14/12/2026"},
        {"menor_peso", TipoCampo::Numero, nullptr},
        {"n", TipoCampo::Numero, "1"},
    };
    for (const auto &c : agregados) {
        const Campo f = a.fieldByName(QString::fromLatin1(c.campo));
        EXPECT_EQ(f.tipo(), c.tipo) << c.campo;
        if (c.texto) {
            EXPECT_EQ(f.asString(), QString::fromUtf8(c.texto)) << c.campo;
        }
    }
    // a date bound where the value is not a date stays what it is
    q.paramByName(QStringLiteral("data_validade")).setAsString(QStringLiteral("lote 7"));
    // Opening again runs the statement with the new value, while nada and numero keep what was set
    // before.
    q.open();
    EXPECT_EQ(q.fieldByName(QStringLiteral("validade")).asString(), QStringLiteral("lote 7"));
}

TEST_F(Banco, NomesDeResultadoComoOOracleOsDa)
{
    planta.sessao()->executar(QStringLiteral("insert into velta_pcp.caixa (id, nome) values (1, 'a')"));
    Query q;
    // Unquoted names and aliases come back in upper case, so Peso_Liquido becomes PESO_LIQUIDO;
    // quoted ones keep their spelling, so "id" stays in lower case.
    q.setSQL(QStringLiteral("select c.nome, Peso as Peso_Liquido, 1 \"MiXto\", id \"id\" from velta_pcp.caixa c"));
    q.open();
    QStringList nomes;
    for (int i = 0; i < q.fieldCount(); ++i)
        nomes << q.fields(i).nome();
    EXPECT_EQ(nomes, (QStringList{QStringLiteral("NOME"), QStringLiteral("PESO_LIQUIDO"), QStringLiteral("MiXto"),
                                  QStringLiteral("id")}));
}

TEST_F(Banco, NulosNoFimDaOrdemCrescenteENoInicioDaDecrescente)
{
    // The weights are 2 for id 1, -1 for id 2 and 1 for id 3; id 4, inserted below, has none.
    for (const auto &[id, peso] : {std::pair{1, 2.0}, std::pair{2, -1.0}, std::pair{3, 1.0}})
        planta.sessao()->executar(QStringLiteral("insert into velta_pcp.caixa (id, peso) values (:i, :p)"),
                                  {Parametro{QStringLiteral("i"), Variante::Inteiro(id)}, Parametro{QStringLiteral("p"), Variante::Numero(peso)}});
    planta.sessao()->executar(QStringLiteral("insert into velta_pcp.caixa (id) values (4)"));
    // Ascending, the weights -1, 1, 2, null give ids 2 3 1 4. With nvl(peso, 0) descending, id 4
    // counts as 0 and follows 1 and 3, and the limit cuts off id 2. The last row prints 4 - id in
    // the order 4 1 3 2, hence 0 3 1 2.
    const char *casos[][2] = {
        {"select id from velta_pcp.caixa order by peso", "2 3 1 4"},
        {"select id from velta_pcp.caixa order by peso asc, id", "2 3 1 4"},
        {"select id from velta_pcp.caixa c order by c.peso desc", "4 1 3 2"},
        {"select id from velta_pcp.caixa order by peso nulls first", "4 2 3 1"},
        {"select id from velta_pcp.caixa order by peso desc nulls last", "1 3 2 4"},
        {"select id from velta_pcp.caixa order by nvl(peso, 0) desc, id FETCH FIRST 3 ROWS ONLY", "1 3 4"},
        {"select id from (select id, peso from velta_pcp.caixa order by peso) x order by 1 desc", "4 3 2 1"},
        {"select (select max(id) from velta_pcp.caixa) - id from velta_pcp.caixa order by peso desc, 1", "0 3 1 2"},
    };
    for (const auto &c : casos) {
        QStringList ids;
        for (const auto &l : RegistroBancos::Buscar(QStringLiteral("Data_Base"))->executar(QString::fromLatin1(c[0])).linhas)
            ids << l.front().toString();
        EXPECT_EQ(ids.join(QLatin1Char(' ')), QString::fromLatin1(c[1])) << c[0];
    }
}

TEST_F(Banco, DiaForaDoAlcanceDasDatasRecusado)
{
    // A day number this large fits in a double but in no built-in integer type, and converting it
    // would be undefined behaviour in C++. It must therefore end as a database error, for positive
    // and negative values alike.
    for (const char *sql : {"select to_char(5.6e264, 'DD/MM/YYYY') from dual", "select trunc(5.6e264, 'MM') from dual",
                            "select to_char(-5.6e264, 'YYYY') from dual"})
        EXPECT_THROW(Valor(QString::fromLatin1(sql)), ErroBanco) << sql;
}
