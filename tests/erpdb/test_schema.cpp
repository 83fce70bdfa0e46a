// The ERP stand-in's schema and demo plant, built from erpdb/sql in a temporary folder exactly as a
// plant is created: six files attached under the schema names to an in-memory main database that
// holds `dual`, the six schema scripts, then the demo plant. Checked: the column manifest, the type
// conventions the database layer relies on, the conversions of text bound into dates and numbers,
// the indexes behind each lookup the stations make, and the facts a station needs to run every
// equipment mode on the demo plant.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each name does triple duty: it is the schema name in ATTACH, the stem of the .db file in the
// temporary folder and the stem of the script in erpdb/sql. The list order is also the order in
// which the scripts run.
const std::vector<std::string> kEsquemas = {"velta",     "velta_pcp", "velta_ven",
                                            "velta_fis", "velta_pec", "velta_mat"};

// Today's day count since 30/12/1899, as the demo plant dates its rows.
const char *const kHoje = "CAST(julianday('now','localtime') - 2415018.5 AS INTEGER)";

// The result ends in a slash, so callers append a bare file name.
std::string PastaSql()
{
    // VELTA_SOURCE_DIR must be a string literal supplied by the build; the tests read the scripts
    // from the source tree, not from a copy beside the binary.
    return std::string(VELTA_SOURCE_DIR) + "/erpdb/sql/";
}

// A missing file throws instead of giving empty text, because an empty script would run without
// error and leave a schema without its tables.
std::string LerArquivo(const std::string &caminho)
{
    // Binary mode hands the bytes to SQLite unchanged, so accented text in the scripts and line
    // ends are not translated.
    std::ifstream f(caminho, std::ios::binary);
    if (!f)
        throw std::runtime_error("arquivo não encontrado: " + caminho);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

using Valor = std::optional<std::string>;
using Linha = std::vector<Valor>;

// Rows come back as text whatever their storage class, with nullopt for NULL. Column names are
// filled even when no row comes, and a test that cares about the stored type must select typeof()
// beside the value.
struct Resultado {
    std::vector<std::string> colunas;
    std::vector<Linha> linhas;
};

// A plant in a temporary folder, removed with the object.
class Banco {
public:
    // Builds the plant in a fixed order: folder, connection, `dual`, attached files, schema
    // scripts, demo rows. It either finishes with everything committed or throws with the
    // connection closed and the folder removed.
    explicit Banco(bool comDemo)
    {
        // mkdtemp overwrites the six X characters in place, hence a modifiable std::string and not
        // a literal. The unique name keeps tests that run at the same time out of each other's
        // files.
        std::string modelo = (fs::temp_directory_path() / "velta_erpdb_XXXXXX").string();
        if (!mkdtemp(modelo.data()))
            throw std::runtime_error("mkdtemp falhou");
        // The folder is stored only once it exists, so from here on Liberar has something to
        // remove; the throw above leaves nothing behind.
        m_pasta = modelo;
        try {
            if (sqlite3_open(":memory:", &m_db) != SQLITE_OK)
                throw std::runtime_error("sqlite3_open falhou");
            // the key of the connection's own session rows, which every connection of the plant supplies
            sqlite3_create_function_v2(
                m_db, "velta_sessao", 0, SQLITE_UTF8, nullptr,
                [](sqlite3_context *ctx, int, sqlite3_value **) { sqlite3_result_text(ctx, "teste", -1, SQLITE_STATIC); },
                nullptr, nullptr, nullptr);
            // `dual` goes into the in-memory main database, where an unqualified `FROM dual` finds
            // it while the plant's tables are reached through their schema names.
            Executar("CREATE TABLE main.dual (dummy VARCHAR2(1)); INSERT INTO main.dual VALUES ('X');");
            // ATTACH creates the file when it is absent, so this loop is also what makes the six
            // empty databases. It comes before BEGIN so that the one transaction spans them.
            for (const std::string &esquema : kEsquemas)
                Executar("ATTACH DATABASE '" + (m_pasta / (esquema + ".db")).string() + "' AS " + esquema);
            // One transaction around the scripts avoids a disk sync per statement. The scripts
            // must therefore hold no BEGIN or COMMIT of their own: SQLite refuses a nested BEGIN,
            // and an inner COMMIT would make the one below fail.
            Executar("BEGIN");
            for (const std::string &esquema : kEsquemas)
                Executar(LerArquivo(PastaSql() + esquema + ".sql"), esquema + ".sql");
            // The demo rows go in last because they need the tables of the schema scripts.
            if (comDemo)
                Executar(LerArquivo(PastaSql() + "demo.sql"), "demo.sql");
            Executar("COMMIT");
        } catch (...) {
            // A constructor that throws gets no destructor call, so the connection and folder have
            // to be released here before the exception goes on.
            Liberar();
            throw;
        }
    }
    ~Banco() { Liberar(); }
    // A copy would close the same connection and delete the same folder twice.
    Banco(const Banco &) = delete;
    Banco &operator=(const Banco &) = delete;

    // The connection stays owned by this object: callers may prepare statements and register
    // functions on it but must not close it, and must finalise their statements before the object
    // goes.
    sqlite3 *db() const { return m_db; }

    // Runs one or many statements separated by semicolons, stops at the first that fails and
    // throws. `origem` goes in front of the message so that a failure in a long script names its
    // file. It is const because the handle does not change, though the database does.
    void Executar(const std::string &sql, const std::string &origem = "SQL") const
    {
        char *erro = nullptr;
        if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &erro) != SQLITE_OK) {
            // The text is copied before it is freed: `erro` is SQLite's own allocation, and the
            // exception outlives it.
            const std::string msg = erro ? erro : sqlite3_errmsg(m_db);
            sqlite3_free(erro);
            throw std::runtime_error(origem + ": " + msg);
        }
    }

    // Compiles and runs a single statement; text after the first one would be ignored. Parameters
    // are left unbound and so read as NULL, which is enough for the plans asked for in
    // ConsultasDasEstacoesUsamIndices.
    Resultado Consultar(const std::string &sql) const
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sqlite3_errmsg(m_db)) + " em: " + sql);
        Resultado r;
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            r.colunas.emplace_back(sqlite3_column_name(st, c));
        // Declared outside the loop because its last value tells a normal end (SQLITE_DONE) from
        // an error part way through the rows.
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            Linha linha;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                // The type is asked before the text, since sqlite3_column_text may convert the
                // value and leave the type undefined. The text is read up to its first zero byte,
                // so a blob has to be fetched through db() instead, as the logo test does.
                if (sqlite3_column_type(st, c) == SQLITE_NULL)
                    linha.emplace_back(std::nullopt);
                else
                    linha.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(st, c)));
            }
            r.linhas.push_back(std::move(linha));
        }
        // Finalised before the error check so that the throw leaves no open statement, which would
        // make sqlite3_close refuse to close the connection. Finalising a failed statement reports
        // its error again, so the message below is still the right one.
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            throw std::runtime_error(std::string(sqlite3_errmsg(m_db)) + " em: " + sql);
        return r;
    }

    // First column of the first row; nullopt for no row or NULL.
    Valor Valor1(const std::string &sql) const
    {
        // front().front() is valid once a row exists, because a statement that returns rows has at
        // least one column.
        const Resultado r = Consultar(sql);
        return r.linhas.empty() ? std::nullopt : r.linhas.front().front();
    }

    // For queries that must give a number: no row or NULL throws with the SQL in the message
    // instead of passing as 0. Counts are small whole numbers, which a double holds exactly, so
    // tests may compare them with EXPECT_EQ.
    double Numero(const std::string &sql) const
    {
        const Valor v = Valor1(sql);
        if (!v)
            throw std::runtime_error("sem valor: " + sql);
        return std::stod(*v);
    }

    // Each attached file has its own sqlite_master, hence the schema prefix. Views and indexes are
    // filtered out, and the names come back sorted.
    std::vector<std::string> Tabelas(const std::string &esquema) const
    {
        std::vector<std::string> t;
        for (const Linha &l : Consultar("SELECT name FROM " + esquema +
                                        ".sqlite_master WHERE type = 'table' ORDER BY name").linhas)
            t.push_back(*l[0]);
        return t;
    }

    // (column, declared type) of a table.
    std::vector<std::pair<std::string, std::string>> Colunas(const std::string &esquema, const std::string &tabela) const
    {
        // In a table_info row, index 1 is the name and index 2 the declared type. A table that
        // does not exist gives no rows and no error, so the result is empty; the manifest test
        // relies on that to report its columns as missing.
        std::vector<std::pair<std::string, std::string>> c;
        for (const Linha &l : Consultar("PRAGMA " + esquema + ".table_info(" + tabela + ")").linhas)
            c.emplace_back(*l[1], l[2].value_or(""));
        return c;
    }

private:
    // Shared by the destructor and the constructor's catch block, so it must not throw and must
    // cope with a half-built object: closing a null handle does nothing, and remove_all with an
    // error_code reports failure there instead of throwing. The connection closes first, since its
    // files live in the folder.
    void Liberar()
    {
        sqlite3_close(m_db);
        m_db = nullptr;
        std::error_code ec;
        fs::remove_all(m_pasta, ec);
    }

    // Holds the six .db files; the main database is in memory and leaves nothing here.
    fs::path m_pasta;
    sqlite3 *m_db = nullptr;
};

// Puts a list into one line for failure messages and for comparing whole sets in one check: {"P",
// "U"} gives "P, U", and an empty list gives empty text.
std::string Juntar(const std::vector<std::string> &itens)
{
    std::string s;
    for (const std::string &i : itens)
        s += (s.empty() ? "" : ", ") + i;
    return s;
}

// Takes its argument by value and changes the copy. The lambda takes unsigned char because
// std::toupper is undefined for negative values, which a plain char can hold for accented letters.
std::string Maiusculas(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

// ---------------------------------------------------------------------------------------------
// Schema
// ---------------------------------------------------------------------------------------------

class EsquemaErp : public ::testing::Test {
protected:
    // A fresh plant per test, so rows one test inserts cannot reach another. ASSERT_NO_THROW turns
    // a script error into a fatal failure with its message, and googletest then skips the test
    // body, which would otherwise use a null m_banco.
    void SetUp() override { ASSERT_NO_THROW(m_banco = std::make_unique<Banco>(false)); }
    std::unique_ptr<Banco> m_banco;
};

// Reads the manifest of schema.table.column lines, checks the list itself, then looks up each
// entry in the built schema. The check goes one way: a column that exists but is not listed
// passes.
TEST_F(EsquemaErp, TodaColunaDoManifestoExiste)
{
    std::istringstream manifesto(LerArquivo(PastaSql() + "columns.txt"));
    std::vector<std::string> linhas;
    for (std::string l; std::getline(manifesto, l);)
        if (!l.empty())
            linhas.push_back(l);
    // Guards against an empty or cut manifest, with which the loop below would pass having checked
    // little.
    ASSERT_GT(linhas.size(), 300u);
    // The order is by byte, so "velta." comes before "velta_" because '.' sorts below '_'. Sorting
    // is also what lets adjacent_find, on the next line, catch a repeated line wherever it was
    // added.
    EXPECT_TRUE(std::is_sorted(linhas.begin(), linhas.end())) << "columns.txt fora de ordem";
    EXPECT_EQ(std::adjacent_find(linhas.begin(), linhas.end()), linhas.end()) << "linha repetida em columns.txt";

    // Three lower-case parts: "velta_pcp.pre_etiqueta.id_alfa" gives "velta_pcp", "pre_etiqueta"
    // and "id_alfa". Capitals, spaces or a trailing carriage return make the line malformed.
    const std::regex formato(R"(^([a-z_]+)\.([a-z_0-9]+)\.([a-z_0-9]+)$)");
    std::map<std::string, std::set<std::string>> cache;
    std::vector<std::string> faltam;
    for (const std::string &l : linhas) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l, m, formato)) << "linha mal formada: " << l;
        ASSERT_NE(std::find(kEsquemas.begin(), kEsquemas.end(), m[1].str()), kEsquemas.end()) << l;
        const std::string tabela = m[1].str() + "." + m[2].str();
        // A table that does not exist adds nothing here; the lookup below then creates its empty
        // entry, and its listed columns are reported as missing.
        if (!cache.count(tabela))
            for (const auto &[coluna, tipo] : m_banco->Colunas(m[1], m[2]))
                cache[tabela].insert(coluna);
        if (!cache[tabela].count(m[3]))
            faltam.push_back(l);
    }
    // Gaps are gathered first so that one run shows the whole list.
    EXPECT_TRUE(faltam.empty()) << "faltam no esquema: " << Juntar(faltam);
}

// The database layer reads a column's kind from its declared type; sequences are rows of each
// schema's velta_sequence.
TEST_F(EsquemaErp, TiposDeclaradosESequenciasSeguemAsConvencoes)
{
    // Accepts NUMBER, NUMBER(10), NUMBER(12,3), VARCHAR2(40), DATE and BLOB. VARCHAR2 without a
    // length, lower-case names and an empty type fail, and so do SQLite's own TEXT and INTEGER.
    const std::regex tipoValido(R"(^(NUMBER(\(\d+(,\d+)?\))?|VARCHAR2\(\d+\)|DATE|BLOB)$)");
    std::vector<std::string> foraDaConvencao;
    for (const std::string &esquema : kEsquemas) {
        const std::vector<std::string> tabelas = m_banco->Tabelas(esquema);
        ASSERT_NE(std::find(tabelas.begin(), tabelas.end(), "velta_sequence"), tabelas.end()) << esquema;
        for (const std::string &tabela : tabelas) {
            // The sequence table is left out because it is declared with TEXT and INTEGER; its
            // exact columns are checked below instead.
            if (tabela == "velta_sequence")
                continue;
            for (const auto &[coluna, tipo] : m_banco->Colunas(esquema, tabela))
                if (!std::regex_match(tipo, tipoValido))
                    foraDaConvencao.push_back(esquema + "." + tabela + "." + coluna + " " + tipo);
        }
        // Joined as "name type" in table order, so a renamed, retyped, added or moved column shows
        // up in the single comparison.
        std::vector<std::string> colunasSequencia;
        for (const auto &[coluna, tipo] : m_banco->Colunas(esquema, "velta_sequence"))
            colunasSequencia.push_back(coluna + " " + tipo);
        EXPECT_EQ(Juntar(colunasSequencia), "sequence_name TEXT, last_value INTEGER, increment_by INTEGER") << esquema;
    }
    EXPECT_TRUE(foraDaConvencao.empty()) << Juntar(foraDaConvencao);

    // Named in any letter case, as the statements write them.
    for (const char *seq : {"sq_producao_automatica", "SQ_NUMERO_CAIXA", "sq_lote_entrada", "SQ_LOTE_SEPARACAO"})
        EXPECT_EQ(m_banco->Numero(std::string("SELECT count(*) FROM velta_pcp.velta_sequence WHERE sequence_name = '") +
                                  seq + "' AND increment_by = 1"),
                  1)
            << seq;
}

// A refused box's event row binds its serial, order and production date as text; the stored row
// holds numbers and a day count, and counts as written by an automated station.
TEST_F(EsquemaErp, LinhaDeEventoComValoresEmTexto)
{
    // `dataProducao` is a piece of SQL pasted into the INSERT, quotes included, which lets the
    // table mix text dates, a bare number and NULL. `tipoEsperado` is what SQLite's typeof() must
    // answer.
    struct Caso {
        const char *dataProducao;
        const char *tipoEsperado;
        double diasEsperados;
    };
    // 10/03/2025 is day 45726 counted from 30/12/1899. A date alone must become a whole number; a
    // time adds its share of the day, so 14:30 adds 14.5/24 and 06:00 adds 0.25, and the value
    // becomes real.
    const Caso casos[] = {
        {"'10/03/2025'", "integer", 45726},
        {"'10/03/2025 14:30:00'", "real", 45726 + 14.5 / 24},
        {"'10/03/2025 06:00'", "real", 45726.25},
        {"45726.5", "real", 45726.5},
        {"NULL", "null", 0},
    };
    // Ids 1 to 5 go to the cases, which lets each SELECT pick out its own row; 99 is used further
    // down for the text that is no date.
    int id = 0;
    for (const Caso &c : casos) {
        ++id;
        m_banco->Executar("INSERT INTO velta_pcp.producao_automatica (id_producao_automatica, id_linha_producao, "
                          "id_pre_etiqueta, id_lote_entrada, data_producao, data_criacao, usuario_criacao, string_plc, "
                          "mensagem_erro, id_tabela_pcp) VALUES (" +
                          std::to_string(id) + ", 1, '100003', NULL, " + c.dataProducao +
                          ", 46000.5, 'OPERADOR', 'x', 'ERROR_0008: Peso abaixo do permitido', '000002001')");
        // typeof() is selected beside each value because Consultar returns everything as text,
        // where the number 2001 and the text '2001' would look the same.
        const Resultado r = m_banco->Consultar(
            "SELECT typeof(data_producao), data_producao, typeof(id_pre_etiqueta), id_pre_etiqueta, "
            "typeof(id_tabela_pcp), id_tabela_pcp, origem_automatica FROM velta_pcp.producao_automatica "
            "WHERE id_producao_automatica = " + std::to_string(id));
        ASSERT_EQ(r.linhas.size(), 1u);
        const Linha &l = r.linhas[0];
        EXPECT_EQ(*l[0], c.tipoEsperado) << c.dataProducao;
        // The NULL case has no number to compare; its type was checked above and its expected 0 is
        // not used.
        if (l[1]) {
            // A tolerance of 1e-6 day is about 0.09 s, enough for the rounding of fractions such
            // as 14.5/24 and still finer than one second.
            EXPECT_NEAR(std::stod(*l[1]), c.diasEsperados, 1e-6) << c.dataProducao;
        }
        EXPECT_EQ(*l[2], "integer");
        EXPECT_EQ(*l[3], "100003");
        EXPECT_EQ(*l[4], "integer");
        // Bound as '000002001': stored as a number, it loses its leading zeros.
        EXPECT_EQ(*l[5], "2001");
        // The INSERT does not name origem_automatica, so the schema itself has to supply the 1.
        EXPECT_EQ(*l[6], "1");
    }
    // Text that is no date is left as it came, not turned into a wrong day.
    m_banco->Executar("INSERT INTO velta_pcp.producao_automatica (id_producao_automatica, data_producao, data_criacao, "
                      "usuario_criacao) VALUES (99, 'ontem', 46000, 'OPERADOR')");
    // Text in this column therefore means that a conversion did not happen, which
    // ValoresNoFormatoDoBanco looks for in the demo rows.
    EXPECT_EQ(m_banco->Valor1("SELECT data_producao FROM velta_pcp.producao_automatica WHERE id_producao_automatica = 99"),
              "ontem");
}

// The temporary key list receives every value as text in the station's formats.
TEST_F(EsquemaErp, ClausulaInGuardaNumerosEDatasNoTipoDaColuna)
{
    // `coluna` is the one value column the INSERT fills, so numbers and dates are tried
    // separately; `texto` carries its SQL quotes.
    struct Caso {
        const char *coluna;
        const char *texto;
        const char *tipoEsperado;
        double esperado;
    };
    // Numbers come with a decimal comma, so '12,5' must become 12.5. For dates, 01/01/1900 is day
    // 2 because 31/12/1899 is day 1, and 23:59:59 is 86399 of the day's 86400 seconds, which must
    // not round up to the next day.
    const Caso casos[] = {
        {"numero", "'2001'", "integer", 2001},
        {"numero", "'12,5'", "real", 12.5},
        {"numero", "'-0,125'", "real", -0.125},
        {"data", "'10/03/2025'", "integer", 45726},
        {"data", "'31/12/2024 23:59:59'", "real", 45657 + 86399.0 / 86400},
        {"data", "'01/01/1900'", "integer", 2},
    };
    for (const Caso &c : casos) {
        // Emptied before each case because the SELECT below has no WHERE and expects a single row.
        m_banco->Executar("DELETE FROM velta.clausula_in");
        m_banco->Executar(std::string("INSERT INTO velta.clausula_in (chave, ") + c.coluna + ") VALUES (9, " + c.texto +
                          ")");
        const Resultado r =
            m_banco->Consultar(std::string("SELECT typeof(") + c.coluna + "), " + c.coluna + " FROM velta.clausula_in");
        ASSERT_EQ(r.linhas.size(), 1u);
        EXPECT_EQ(*r.linhas[0][0], c.tipoEsperado) << c.coluna << " " << c.texto;
        EXPECT_NEAR(std::stod(*r.linhas[0][1]), c.esperado, 1e-6) << c.coluna << " " << c.texto;
    }
}

// Each lookup a station makes per box or at start-up finds its rows through an index whose
// leading columns are the lookup's own filter.
TEST_F(EsquemaErp, ConsultasDasEstacoesUsamIndices)
{
    // `restricao` is compared literally with SQLite's plan text, so its spacing and column order
    // matter.
    struct Consulta {
        const char *nome;
        const char *sql;
        const char *restricao;  // constraint the plan shows for the index search
    };
    // SQLite's plan writes both >= and > as ">?", which is why a day's range appears as
    // "data_criacao>? AND data_criacao<?". The ranges are half open, from ?2 up to but not
    // including ?2 + 1, so a time late in the day still belongs to it. The opening parenthesis
    // makes the match start at the index's first column, and the closing one allows no further
    // constraint.
    const Consulta consultas[] = {
        {"pré-etiqueta pela serial",
         "SELECT id_linha_producao FROM velta_pcp.pre_etiqueta WHERE id_pre_etiqueta = ?1", "(id_pre_etiqueta=?)"},
        {"pré-etiqueta pelo id_alfa", "SELECT id_pre_etiqueta FROM velta_pcp.pre_etiqueta WHERE id_alfa = ?1",
         "(id_alfa=?)"},
        {"pré-etiquetas do lote",
         "SELECT count(*) FROM velta_pcp.pre_etiqueta WHERE id_lote_separacao = ?1 AND amostra = 'S'",
         "(id_lote_separacao=?)"},
        {"pré-etiquetas do produto no dia",
         "SELECT id_pre_etiqueta FROM velta_pcp.pre_etiqueta WHERE sequencial_produto = ?1 "
         "AND data_criacao >= ?2 AND data_criacao < ?2 + 1",
         "(sequencial_produto=? AND data_criacao>? AND data_criacao<?)"},
        {"evento da pré-etiqueta",
         "SELECT id_lote_entrada FROM velta_pcp.producao_automatica WHERE id_pre_etiqueta = ?1 "
         "AND id_lote_entrada IS NOT NULL",
         "(id_pre_etiqueta=?)"},
        {"eventos da linha no dia",
         "SELECT id_producao_automatica FROM velta_pcp.producao_automatica WHERE id_linha_producao = ?1 "
         "AND data_criacao >= ?2 AND data_criacao < ?2 + 1",
         "(id_linha_producao=? AND data_criacao>? AND data_criacao<?)"},
        {"caixas do item", "SELECT count(*) FROM velta_pcp.lote_entrada WHERE id_item_tabela_pcp = ?1 AND producao = 1",
         "(id_item_tabela_pcp=? AND producao=?)"},
        {"caixas da ordem",
         "SELECT sum(quantidade) FROM velta_pcp.lote_entrada WHERE id_tabela_pcp = ?1 AND sequencial_produto = ?2",
         "(id_tabela_pcp=? AND sequencial_produto=?)"},
        {"lote do produto no dia",
         "SELECT max(id_lote_separacao) FROM velta_pcp.lote_separacao WHERE data_lote = ?1 AND sequencial_produto = ?2",
         "(data_lote=? AND sequencial_produto=?)"},
        {"sequência de lotes do dia", "SELECT max(sequencia_lote) FROM velta_pcp.lote_separacao WHERE data_lote = ?1",
         "(data_lote=?)"},
        {"terminal da estação",
         "SELECT id_parametro_balanca FROM velta_pcp.parametro_balanca WHERE codigo_empresa = ?1 AND estacao = ?2",
         "(codigo_empresa=? AND estacao=?)"},
        {"balança padrão do terminal",
         "SELECT id_parametro_balanca_item FROM velta_pcp.parametro_balanca_item WHERE id_parametro_balanca = ?1 "
         "AND padrao = 1",
         "(id_parametro_balanca=? AND padrao=?)"},
        {"ordens da linha no dia",
         "SELECT id_tabela_pcp FROM velta_pcp.tabela_pcp WHERE id_linha_producao = ?1 AND data_programacao = ?2",
         "(id_linha_producao=? AND data_programacao=?)"},
        {"item da ordem e produto",
         "SELECT id_item_tabela_pcp FROM velta_pcp.item_tabela_pcp WHERE id_tabela_pcp = ?1 "
         "AND sequencial_produto = ?2",
         "(id_tabela_pcp=? AND sequencial_produto=?)"},
        {"produto pelo código", "SELECT sequencial_produto FROM velta_ven.produto WHERE codigo_produto = ?1",
         "(codigo_produto=?)"},
        {"lista temporária", "SELECT numero FROM velta.clausula_in WHERE chave = ?1", "(chave=?)"},
    };
    for (const Consulta &c : consultas) {
        // EXPLAIN QUERY PLAN describes the query without running it, so empty tables and unbound
        // parameters do not matter.
        const Resultado plano = m_banco->Consultar(std::string("EXPLAIN QUERY PLAN ") + c.sql);
        std::string detalhe;
        // The readable step is the last column of a plan row; the steps are joined so that one
        // search covers the whole plan.
        for (const Linha &l : plano.linhas)
            detalhe += *l.back() + "; ";
        // Matches "USING INDEX" and "USING COVERING INDEX". A search by rowid reads "USING INTEGER
        // PRIMARY KEY" and would fail here.
        EXPECT_NE(detalhe.find(std::string("INDEX ")), std::string::npos) << c.nome << ": " << detalhe;
        EXPECT_NE(detalhe.find(c.restricao), std::string::npos) << c.nome << ": " << detalhe;
        // SCAN marks a step that walks a whole table or index, which can appear beside an indexed
        // step, so finding the right index above is not enough.
        EXPECT_EQ(detalhe.find("SCAN"), std::string::npos) << c.nome << ": " << detalhe;
    }
}

// ---------------------------------------------------------------------------------------------
// Demo plant
// ---------------------------------------------------------------------------------------------

class PlantaDemo : public ::testing::Test {
protected:
    // Also loads demo.sql, whose rows are dated from the current day; the tests below compare them
    // with kHoje.
    void SetUp() override { ASSERT_NO_THROW(m_banco = std::make_unique<Banco>(true)); }

    // Pre-labels that a station would accept now: not yet recorded, not a pending sample.
    static std::string PreEtiquetasProntas()
    {
        // Meant to be wrapped in parentheses as a subquery, so it carries no semicolon. A refused
        // read leaves an event without id_lote_entrada and does not use up its pre-label. The
        // coalesce matters: with a NULL amostra the comparison would be NULL, NOT of it still
        // NULL, and the row would drop out.
        return "SELECT pe.* FROM velta_pcp.pre_etiqueta pe "
               "WHERE NOT EXISTS (SELECT 1 FROM velta_pcp.producao_automatica pa "
               "                  WHERE pa.id_pre_etiqueta = pe.id_pre_etiqueta AND pa.id_lote_entrada IS NOT NULL) "
               "AND NOT (coalesce(pe.amostra, 'N') = 'S' AND pe.data_coleta_amostra IS NULL)";
    }

    std::unique_ptr<Banco> m_banco;
};

// Reads the stored image byte by byte and checks that its header agrees with its length, so a
// truncated or altered bitmap is noticed here and not on a printed label.
TEST_F(PlantaDemo, EmpresasUmaComLogotipoBmpValido)
{
    // Two companies with one logo missing leaves exactly one blob for the query below, and keeps
    // the case without a logo in the demo.
    EXPECT_EQ(m_banco->Numero("SELECT count(*) FROM velta_fis.empresa"), 2);
    EXPECT_EQ(m_banco->Numero("SELECT count(*) FROM velta_fis.empresa WHERE logotipo IS NULL"), 1);

    sqlite3_stmt *st = nullptr;
    // Prepared by hand because Consultar reads values as zero-terminated text, and a bitmap header
    // holds zero bytes.
    ASSERT_EQ(sqlite3_prepare_v2(m_banco->db(), "SELECT logotipo FROM velta_fis.empresa WHERE logotipo IS NOT NULL", -1,
                                 &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    // The pointer belongs to the statement and dies with it, so the bytes are copied into `bmp`
    // before the finalise.
    const auto *b = static_cast<const unsigned char *>(sqlite3_column_blob(st, 0));
    const std::vector<unsigned char> bmp(b, b + sqlite3_column_bytes(st, 0));
    sqlite3_finalize(st);
    // BMP numbers are little-endian; putting them together from bytes works on a host of either
    // byte order. Bytes 36 00 00 00 in hexadecimal give 54.
    auto le32 = [&](size_t p) { return bmp[p] | bmp[p + 1] << 8 | bmp[p + 2] << 16 | bmp[p + 3] << 24; };
    auto le16 = [&](size_t p) { return bmp[p] | bmp[p + 1] << 8; };
    // 14 bytes of file header and 40 of image header. It must be fatal, since the reads below use
    // fixed offsets without checking the size.
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(static_cast<size_t>(le32(2)), bmp.size()) << "tamanho no cabeçalho";
    EXPECT_EQ(le32(14), 40) << "cabeçalho BITMAPINFOHEADER";
    // Offsets of the BMP format: width at 18, height at 22, bits per pixel at 28 and the start of
    // the pixels at 10.
    const int largura = le32(18), altura = le32(22), bits = le16(28), inicio = le32(10);
    EXPECT_EQ(bits, 24);
    EXPECT_EQ(le32(30), 0) << "sem compressão";
    // Rows are padded to a multiple of four bytes: a width of 10 needs 30 bytes, and (30 + 3) / 4
    // * 4 gives 32.
    const int bytesLinha = (largura * 3 + 3) / 4 * 4;
    // Pixel start plus padded rows must give the exact size. The sum also needs a positive height,
    // meaning rows stored bottom up; a negative, top-down height would fail.
    EXPECT_EQ(static_cast<size_t>(inicio + bytesLinha * altura), bmp.size()) << largura << "x" << altura;
}

// Every automated line of the operator has what its equipment mode needs at start-up and at least
// one pre-label that finds an open order of today, as the station's order lookup does.
TEST_F(PlantaDemo, LinhasDoOperadorCobremTodosOsModos)
{
    // The terminal, default scale and scale model are LEFT JOINs, so a line lacking one stays in
    // the result and fails a check instead of vanishing. The four PLC tags are joined with ||,
    // which gives NULL if one of them is NULL, so a single test covers them. A serial line without
    // a communication kind becomes "serial-?" and breaks the list of modes at the end.
    const std::string sql =
        "SELECT l.id_linha_producao, "
        "       CASE WHEN l.fornecedor_esteira_automat IN ('Aplipack', 'Torfresma', 'Asuan') "
        "            THEN l.fornecedor_esteira_automat ELSE 'serial-' || coalesce(pbi.comunicacao, '?') END, "
        "       pb.porta_impressora_1, pb.resolucao_impressora_zebra, pb.porta_leitor, "
        "       pb.plc_tag_server || pb.plc_tag_identificador || pb.plc_tag_read_item1 || pb.plc_tag_write_item1, "
        "       b.rotina, l.timeout_pesagem, "
        "       (SELECT count(*) FROM velta_pcp.linha_producao_processo lp "
        "         WHERE lp.id_linha_producao = l.id_linha_producao AND lp.pesagem_saida = 'M'), "
        "       (SELECT count(*) FROM (" + PreEtiquetasProntas() + ") pe "
        "          JOIN velta_pcp.linha_producao_processo lp ON lp.id_linha_producao = pe.id_linha_producao "
        "                                                   AND lp.pesagem_saida = 'M' "
        "          JOIN velta_pcp.tabela_pcp t ON t.id_linha_producao = pe.id_linha_producao AND t.situacao = 'A' "
        "                                     AND t.data_programacao = " + kHoje + " "
        "          JOIN velta_pcp.item_tabela_pcp i ON i.id_tabela_pcp = t.id_tabela_pcp AND i.situacao = 'A' "
        "                                          AND i.sequencial_produto = pe.sequencial_produto "
        "                                          AND i.id_processo = lp.id_processo "
        "         WHERE pe.id_linha_producao = l.id_linha_producao) "
        "  FROM velta_pcp.linha_producao l "
        "  JOIN velta_fis.empresa e ON e.codigo_empresa = l.codigo_empresa "
        "  JOIN velta_pcp.usuario_linha_producao u ON u.id_linha_producao = l.id_linha_producao "
        "  LEFT JOIN velta_pcp.parametro_balanca pb ON pb.codigo_empresa = l.codigo_empresa AND pb.estacao = 'ESTACAO01' "
        "  LEFT JOIN velta_pcp.parametro_balanca_item pbi ON pbi.id_parametro_balanca = pb.id_parametro_balanca "
        "                                                AND pbi.padrao = 1 "
        "  LEFT JOIN velta_pcp.balanca b ON b.id_balanca = pbi.id_balanca "
        " WHERE u.usuario = 'OPERADOR' AND l.ativa = 1 AND l.utiliza_esteira_automatizada = 1 "
        "   AND l.codigo_empresa IN (SELECT codigo_empresa FROM velta.empresas_permitidas WHERE usuario = 'OPERADOR')";
    // A set, because several lines may share a mode and the final comparison needs sorted,
    // distinct names.
    std::set<std::string> modos;
    for (const Linha &l : m_banco->Consultar(sql).linhas) {
        const std::string linha = "linha " + *l[0];
        const std::string modo = *l[1];
        modos.insert(modo);
        EXPECT_TRUE(l[2].has_value()) << linha << ": porta da impressora";
        // Comparing an optional with text is false for NULL, so a missing resolution fails the
        // check without being dereferenced.
        EXPECT_TRUE(l[3] == "1" || l[3] == "2" || l[3] == "3") << linha << ": resolução";
        // Exactly one: with two such processes on a line, the choice of an order's item by process
        // would no longer be unique.
        EXPECT_EQ(*l[8], "1") << linha << ": um processo de pesagem de saída manual";
        EXPECT_GE(std::stoi(*l[9]), 1) << linha << ": pré-etiquetas prontas com ordem de hoje";
        // A prefix test: "serial-I" and "serial-S" both enter. The reader port, scale routine and
        // weighing window are asked of serial lines only.
        if (modo.rfind("serial-", 0) == 0) {
            EXPECT_TRUE(l[4].has_value()) << linha << ": porta do leitor";
            EXPECT_EQ(l[6], "G") << linha << ": balança padrão com modelo de rotina genérica";
            EXPECT_GT(std::stoi(l[7].value_or("0")), 0) << linha << ": janela de pesagem";
        }
        if (modo == "Asuan") {
            EXPECT_TRUE(l[5].has_value()) << linha << ": tags do PLC";
        }
    }
    // Compares the whole set, so a missing mode and an unexpected one both fail. Capitals sort
    // before small letters, which puts the serial modes last.
    EXPECT_EQ(Juntar({modos.begin(), modos.end()}), "Aplipack, Asuan, Torfresma, serial-I, serial-S");

    // The operator also has one deactivated line; the query above leaves it out through l.ativa =
    // 1.
    EXPECT_EQ(m_banco->Numero("SELECT count(*) FROM velta_pcp.linha_producao l "
                              "JOIN velta_pcp.usuario_linha_producao u ON u.id_linha_producao = l.id_linha_producao "
                              "WHERE u.usuario = 'OPERADOR' AND l.ativa = 0"),
              1);
}

// Gathers the TCP endpoints of conveyor lines, network scales and PLCs, so that simulators for the
// whole demo plant can listen on one computer at the same time.
TEST_F(PlantaDemo, PontosTcpDistintosNoComputadorLocal)
{
    // The PLC server is one "host:port" text, split at its first colon: for "host:5000" instr
    // gives 5, so the host is characters 1 to 4 and the port starts at 6.
    const Resultado r = m_banco->Consultar(
        "SELECT 'linha ' || id_linha_producao, host_automatizacao, port_automatizacao FROM velta_pcp.linha_producao "
        " WHERE fornecedor_esteira_automat IN ('Aplipack', 'Torfresma') "
        "UNION ALL "
        "SELECT 'balança ' || id_parametro_balanca_item, ip, ip_porta FROM velta_pcp.parametro_balanca_item "
        " WHERE comunicacao = 'I' "
        "UNION ALL "
        "SELECT 'PLC ' || id_parametro_balanca, substr(plc_tag_server, 1, instr(plc_tag_server, ':') - 1), "
        "       substr(plc_tag_server, instr(plc_tag_server, ':') + 1) "
        "  FROM velta_pcp.parametro_balanca WHERE plc_tag_server IS NOT NULL");
    // The exact count keeps the loop from passing on an empty result, and makes a new demo
    // endpoint show up here.
    EXPECT_EQ(r.linhas.size(), 4u);
    std::set<std::string> portas;
    for (const Linha &l : r.linhas) {
        EXPECT_EQ(l[1], "127.0.0.1") << *l[0];
        ASSERT_TRUE(l[2].has_value()) << *l[0];
        const int porta = std::stoi(*l[2]);
        // Above 1024 a program can usually listen without special rights, and 65535 is the highest
        // TCP port.
        EXPECT_TRUE(porta > 1024 && porta < 65536) << *l[0] << ": " << porta;
        // insert reports false in `second` when the port is already there, which is how a clash is
        // found.
        EXPECT_TRUE(portas.insert(*l[2]).second) << *l[0] << ": porta repetida " << porta;
    }
}

// What a box of each ready pre-label needs: an open order of today on its line with an open item
// of its product in the line's process, the product by its code, the origin of the line's process
// type, an active label layout, a validity date, weight limits, packaging; and codes that fit the
// capture record.
TEST_F(PlantaDemo, PreEtiquetasProntasGravamCaixa)
{
    // Most joins are LEFT, so a gap shows as NULL in a named check. The fallbacks go from the
    // specific to the general: the order's origin before the product line's, the item's layout
    // before the material's, the item's validity before the product's. nullif turns a validity of
    // 0 into NULL, so an item with 0 and a product with 90 give 90.
    const Resultado r = m_banco->Consultar(
        std::string("SELECT pe.id_pre_etiqueta, pe.id_alfa, p.codigo_produto, coalesce(t.origem, sl.origem), "
                    "       coalesce(i.id_layout_exp, m.id_layout_exp), lx.ativo, "
                    "       coalesce(nullif(i.dias_validade, 0), p.dias_validade), p.peso_bruto, emb.peso, l.ativa, "
                    "       (SELECT count(*) FROM velta_pcp.linha_producao_processo lp "
                    "          JOIN velta_pcp.tabela_pcp t2 ON t2.id_linha_producao = lp.id_linha_producao "
                    "                                      AND t2.situacao = 'A' AND t2.data_programacao = ") +
        kHoje +
        "          JOIN velta_pcp.item_tabela_pcp i2 ON i2.id_tabela_pcp = t2.id_tabela_pcp AND i2.situacao = 'A' "
        "                                           AND i2.sequencial_produto = pe.sequencial_produto "
        "                                           AND i2.id_processo = lp.id_processo "
        "         WHERE lp.id_linha_producao = pe.id_linha_producao AND lp.pesagem_saida = 'M') "
        "  FROM (" + PreEtiquetasProntas() + ") pe "
        "  JOIN velta_pcp.linha_producao l ON l.id_linha_producao = pe.id_linha_producao "
        "  JOIN velta_ven.produto p ON p.sequencial_produto = pe.sequencial_produto "
        "  LEFT JOIN velta_ven.linha sl ON sl.id_linha = p.id_linha "
        "  LEFT JOIN velta_ven.embalagem emb ON emb.id_embalagem = p.id_embalagem "
        "  LEFT JOIN velta_mat.material m ON m.codigo_material = p.codigo_material "
        "  LEFT JOIN velta_pcp.tabela_pcp t ON t.id_tabela_pcp = pe.id_tabela_pcp "
        "  LEFT JOIN velta_pcp.item_tabela_pcp i ON i.id_tabela_pcp = t.id_tabela_pcp "
        "                                       AND i.sequencial_produto = p.sequencial_produto "
        "  LEFT JOIN velta_ven.layout_exp lx ON lx.id_layout_exp = coalesce(i.id_layout_exp, m.id_layout_exp)");
    // Counted apart because a pre-label on the deactivated line is not asked for an open order.
    int prontasEmLinhaAtiva = 0;
    for (const Linha &l : r.linhas) {
        const std::string pe = "pré-etiqueta " + *l[0];
        // The capture record gives the serial ten digits, so a longer one could not be sent.
        EXPECT_LE(l[0]->size(), 10u) << pe;
        // Exactly seven characters, as in PT01001; NULL counts as length 0 and fails.
        EXPECT_EQ(l[1].value_or("").size(), 7u) << pe << ": id_alfa";
        EXPECT_LE(l[2]->size(), 6u) << pe << ": código do produto na mensagem Aplipack";
        EXPECT_EQ(l[3], "P") << pe << ": origem do processo D";
        // Also fails when no layout was found, since the joined `ativo` is then NULL.
        EXPECT_EQ(l[5], "1") << pe << ": layout " << l[4].value_or("nenhum");
        EXPECT_GT(std::stod(l[6].value_or("0")), 0) << pe << ": dias de validade";
        EXPECT_GT(std::stod(l[7].value_or("0")), 0) << pe << ": peso bruto";
        EXPECT_TRUE(l[8].has_value()) << pe << ": embalagem";
        // The last column counts today's open order items for the line, product and process; it
        // has to be at least 1 only where the line is active.
        if (l[9] == "1") {
            ++prontasEmLinhaAtiva;
            EXPECT_GE(std::stoi(*l[10]), 1) << pe << ": ordem de hoje da linha com item aberto do produto e processo";
        }
    }
    EXPECT_GE(prontasEmLinhaAtiva, 20);
    // Compares the rows seen with a plain count of ready pre-labels. If 24 were on active lines,
    // the count must be 25. Besides fixing the one on the deactivated line, this catches a
    // pre-label dropped by the inner joins or multiplied by the outer ones.
    EXPECT_EQ(std::to_string(prontasEmLinhaAtiva + 1), *m_banco->Valor1("SELECT count(*) FROM (" + PreEtiquetasProntas() + ")"))
        << "uma pré-etiqueta pronta na linha desativada";
}

// The open orders of today must cover both units of measure, 'P' and 'U'.
TEST_F(PlantaDemo, OrdensDeHojeEmCaixasEEmQuilos)
{
    // An item without a unit counts as 'U', so that half may be met by NULL as well as by an
    // explicit 'U'.
    const Resultado r = m_banco->Consultar(
        std::string("SELECT DISTINCT coalesce(i.tipo_unidade_medida, 'U') FROM velta_pcp.item_tabela_pcp i "
                    "JOIN velta_pcp.tabela_pcp t ON t.id_tabela_pcp = i.id_tabela_pcp "
                    "WHERE t.situacao = 'A' AND i.situacao = 'A' AND t.data_programacao = ") +
        kHoje + " ORDER BY 1");
    std::vector<std::string> unidades;
    for (const Linha &l : r.linhas)
        unidades.push_back(*l[0]);
    EXPECT_EQ(Juntar(unidades), "P, U");
    // Orders of another day would make the results of the tests depend on when the demo plant was
    // built.
    EXPECT_EQ(m_banco->Numero(std::string("SELECT count(*) FROM velta_pcp.tabela_pcp WHERE data_programacao <> ") + kHoje),
              0);
}

// ZPL layouts: a template per resolution whose every placeholder is a column of the layout's
// statement, and parameters the label job knows. Record layout: every value field names a column
// with a declared type, which decides how the field is formatted.
TEST_F(PlantaDemo, LayoutsDeEtiquetaCombinamComSeusComandos)
{
    sqlite3_create_function(
        m_banco->db(), "to_char", -1, SQLITE_UTF8, nullptr,
        [](sqlite3_context *ctx, int, sqlite3_value **) { sqlite3_result_null(ctx); }, nullptr, nullptr);
    // NVL as the adapter gives it: the first argument unless it is null
    sqlite3_create_function(
        m_banco->db(), "nvl", 2, SQLITE_UTF8, nullptr,
        [](sqlite3_context *ctx, int, sqlite3_value **v) {
            // sqlite3_result_value copies the argument with its type, so a number stays a number.
            sqlite3_result_value(ctx, sqlite3_value_type(v[0]) == SQLITE_NULL ? v[1] : v[0]);
        },
        nullptr, nullptr);
    // Parameter names allowed in both kinds of layout, in capitals because the names found are put
    // in capitals before the lookup.
    const std::set<std::string> ambos = {
        "ID_LOTE_ENTRADA", "NUMERO_CAIXA", "ID_IDIOMA", "MAQUINA", "DATA_IMPRESSA", "DATA_PRODUCAO", "PESO",
        "NUMERO_LOTE", "DATA_VALIDADE", "QUANTIDADE", "CODIGO_PRODUTO", "TARA_CAIXA", "TARA_EMBALAGEM",
        "PESO_BRUTO", "PESO_LIQUIDO", "SEQUENCIAL_PRODUTO", "CODIGO_EMPRESA", "EMPRESA", "CLIENTE",
        "CODIGO_FABRICA", "PRODUTO_SIMILAR", "SEQUENCIAL_PRODUTO_SIMILAR", "ID_CARCACA_PESAGEM", "CRACHA",
        "DATA_ABATE", "EMPRESA_CONECTADA", "ID_PALLET", "ID_GANCHEIRA", "BANDA"};
    std::set<std::string> zpl = ambos;
    // Four more names that only ZPL layouts may use; a record layout naming one of them fails
    // below.
    zpl.insert({"DATA", "RASTREABILIDADE", "ID_TABELA_PCP", "ID_ITEM_TABELA_PCP"});

    // Layouts the demo refers to: materials, order items, error labels of the lines.
    const Resultado usados = m_banco->Consultar(
        "SELECT id_layout_exp FROM velta_mat.material UNION SELECT id_layout_exp FROM velta_pcp.item_tabela_pcp "
        "UNION SELECT id_layout_pre_etq_erro FROM velta_pcp.linha_producao");
    // The UNION already removes repeats but keeps one row for NULL, which the loop skips. The set
    // orders ids as text, so "10" would come before "2".
    std::set<std::string> referidos;
    for (const Linha &l : usados.linhas)
        if (l[0])
            referidos.insert(*l[0]);
    EXPECT_EQ(Juntar({referidos.begin(), referidos.end()}), "1, 2, 3");

    const Resultado layouts = m_banco->Consultar(
        "SELECT id_layout_exp, coalesce(novo_layout, 0), ativo, sql, layout_etiqueta, layout_etiqueta_300dpi, "
        "layout_etiqueta_600dpi FROM velta_ven.layout_exp ORDER BY id_layout_exp");
    std::set<std::string> tipos;
    for (const Linha &l : layouts.linhas) {
        const std::string id = *l[0];
        // A NULL novo_layout was read as 0, so such a layout counts as a record layout.
        const bool ehZpl = l[1] == "1";
        tipos.insert(ehZpl ? "ZPL" : "registros");
        EXPECT_EQ(l[2], "1") << "layout " << id;
        // Fatal, because the statement text is dereferenced to prepare it.
        ASSERT_TRUE(l[3].has_value()) << "layout " << id;

        sqlite3_stmt *st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(m_banco->db(), l[3]->c_str(), -1, &st, nullptr), SQLITE_OK)
            << "layout " << id << ": " << sqlite3_errmsg(m_banco->db());
        std::map<std::string, bool> colunas;  // name -> has a declared type
        // SQLite gives a declared type only for a result column taken straight from a table
        // column; an expression or function result gives null. That is how a computed column is
        // told from one whose kind is known.
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            colunas[sqlite3_column_name(st, c)] = sqlite3_column_decltype(st, c) != nullptr;
        // Parameters are numbered from 1, and the name includes its prefix character, which + 1
        // skips: ":id_lote_entrada" becomes "ID_LOTE_ENTRADA". The layout statements must
        // therefore use named parameters, since a bare "?" has no name.
        for (int p = 1; p <= sqlite3_bind_parameter_count(st); ++p) {
            const std::string nome = Maiusculas(sqlite3_bind_parameter_name(st, p) + 1);
            EXPECT_TRUE((ehZpl ? zpl : ambos).count(nome)) << "layout " << id << ": parâmetro " << nome;
        }
        // The checks since the prepare are EXPECT, so a failed one still reaches this line and
        // does not leave the statement open.
        sqlite3_finalize(st);

        if (ehZpl) {
            // Group 2 is the column name in both forms: <<PESO>> and <<UNICODE PESO>> each give
            // "PESO". The names are compared with their letter case as written.
            const std::regex marcador(R"(<<(UNICODE )?([A-Za-z0-9_]+)>>)");
            // Columns 4 to 6 of the query are the base, 300 dpi and 600 dpi templates, so each
            // must be filled and is checked alone.
            for (int t = 4; t <= 6; ++t) {
                ASSERT_TRUE(l[t].has_value()) << "layout " << id << " modelo " << t;
                const std::string &modelo = *l[t];
                // ZPL opens a label with ^XA and closes it with ^XZ; the first must be at the very
                // start of the template.
                EXPECT_EQ(modelo.rfind("^XA", 0), 0u) << "layout " << id;
                EXPECT_NE(modelo.find("^XZ"), std::string::npos) << "layout " << id;
                EXPECT_NE(modelo.find("<<NUMERO_CAIXA>>"), std::string::npos) << "layout " << id;
                // The iterator refers to both the text and the regex, so `marcador` and `modelo`
                // are named variables that outlive the loop.
                for (auto it = std::sregex_iterator(modelo.begin(), modelo.end(), marcador); it != std::sregex_iterator();
                     ++it)
                    EXPECT_TRUE(colunas.count((*it)[2].str())) << "layout " << id << ": " << (*it)[0].str();
            }
        } else {
            const Resultado campos = m_banco->Consultar(
                "SELECT c.conteudo, c.tipo FROM velta_ven.layout_exp_campo c "
                "JOIN velta_ven.layout_exp_registro r ON r.id_layout_exp_registro = c.id_layout_exp_registro "
                "WHERE r.id_layout_exp = " + id);
            EXPECT_GE(campos.linhas.size(), 2u) << "layout " << id;
            for (const Linha &c : campos.linhas) {
                // Fields of other types do not name a column, so their content is not looked up.
                if (c[1] != "V" && c[1] != "U")
                    continue;
                // Fatal so that the next line's colunas[...] reads an entry that exists;
                // operator[] would otherwise add one with the value false.
                ASSERT_TRUE(colunas.count(*c[0])) << "layout " << id << ": campo " << *c[0];
                EXPECT_TRUE(colunas[*c[0]]) << "layout " << id << ": campo " << *c[0] << " sem tipo declarado";
            }
        }
    }
    // Both kinds must occur, or one branch above would have been passed over without notice.
    EXPECT_EQ(Juntar({tipos.begin(), tipos.end()}), "ZPL, registros");
}

// The box number of the recorded demo box follows its company's picture and was drawn from the
// box-number sequence; companies that append the factory code have it on every line.
TEST_F(PlantaDemo, NumerosDeCaixaESequencias)
{
    // Counts the lines that break the rule and expects none. The LEFT JOIN makes a company without
    // number parameters appear as NULL, which the first condition catches.
    EXPECT_EQ(m_banco->Numero("SELECT count(*) FROM velta_pcp.linha_producao l "
                              "LEFT JOIN velta_pcp.parametro_numero_etiqueta p ON p.codigo_empresa = l.codigo_empresa "
                              "WHERE p.codigo_empresa IS NULL "
                              "   OR (p.imprime_empresa = 1 AND l.codigo_fabrica IS NULL)"),
              0);
    // A company without a picture gets eight zeros, so its numbers have eight digits before the
    // optional factory code.
    const Resultado caixas = m_banco->Consultar(
        "SELECT le.numero_caixa, coalesce(p.formato_numero_caixa, '00000000'), p.imprime_empresa, l.codigo_fabrica "
        "FROM velta_pcp.lote_entrada le "
        "JOIN velta_pcp.linha_producao l ON l.id_linha_producao = le.id_linha_producao "
        "JOIN velta_pcp.parametro_numero_etiqueta p ON p.codigo_empresa = l.codigo_empresa");
    // Without a recorded box the loop below would check nothing.
    ASSERT_FALSE(caixas.linhas.empty());
    const double ultimoNumero =
        m_banco->Numero("SELECT last_value FROM velta_pcp.velta_sequence WHERE sequence_name = 'SQ_NUMERO_CAIXA'");
    for (const Linha &c : caixas.linhas) {
        const std::string &numero = *c[0];
        const size_t digitos = c[1]->size();
        // The factory code is padded on the left to three characters: "12" gives "012", and with
        // an eight-digit picture the box number has 11. The min keeps the unsigned subtraction
        // from wrapping when the code is longer than three.
        const std::string sufixo = c[2] == "1" ? std::string(3 - std::min<size_t>(3, c[3]->size()), '0') + *c[3] : "";
        ASSERT_EQ(numero.size(), digitos + sufixo.size()) << numero;
        EXPECT_EQ(numero.substr(digitos), sufixo) << numero;
        // The digits before the suffix were drawn from the sequence, so they cannot exceed its
        // last value.
        EXPECT_LE(std::stod(numero.substr(0, digitos)), ultimoNumero) << numero;
    }

    // Each sequence continues after the highest number of the rows it feeds.
    const std::pair<const char *, const char *> sequencias[] = {
        {"SQ_PRODUCAO_AUTOMATICA", "SELECT max(id_producao_automatica) FROM velta_pcp.producao_automatica"},
        {"SQ_LOTE_ENTRADA", "SELECT max(id_lote_entrada) FROM velta_pcp.lote_entrada"},
        {"SQ_LOTE_SEPARACAO", "SELECT max(id_lote_separacao) FROM velta_pcp.lote_separacao"},
        {"SQ_PRE_ETIQUETA", "SELECT max(id_pre_etiqueta) FROM velta_pcp.pre_etiqueta"},
    };
    // Adds the increment to the last value: with last value 57, increment 1 and highest id 57, the
    // next is 58 and passes; with last value 56 it would be 57, a duplicate. An empty table gives
    // a NULL maximum, and Numero throws.
    for (const auto &[seq, maior] : sequencias) {
        const double usado = m_banco->Numero(maior);
        const double proximo = m_banco->Numero(
            std::string("SELECT last_value + increment_by FROM velta_pcp.velta_sequence WHERE sequence_name = '") + seq +
            "'");
        EXPECT_GT(proximo, usado) << seq;
    }
}

// The export order's destination separates lots and takes samples; the demo's first lot is
// consistent with its pre-labels and its recorded box shows up as the grid lists it.
TEST_F(PlantaDemo, LoteDeSeparacaoEAmostragem)
{
    // Follows an order item of today through its sales order to the destination. The inner joins
    // leave out items without a sales order, so the one row expected is the export order.
    const Resultado destino = m_banco->Consultar(
        std::string("SELECT d.utiliza_separacao_lote, d.utiliza_coleta_lote, d.qtde_caixa_coleta_lote, "
                    "       d.qtde_maxima_kg_lote, d.tempo_parada_lote, p.peso_liquido, d.controle_lote_por_op "
                    "  FROM velta_pcp.item_tabela_pcp i "
                    "  JOIN velta_pcp.tabela_pcp t ON t.id_tabela_pcp = i.id_tabela_pcp "
                    "  JOIN velta_ven.ordem_venda ov ON ov.id_ordem_venda = i.id_ordem_venda "
                    "  JOIN velta_pec.destino_abate d ON d.id_destino_abate = ov.id_destino_abate "
                    "  JOIN velta_ven.produto p ON p.sequencial_produto = i.sequencial_produto "
                    " WHERE i.situacao = 'A' AND t.data_programacao = ") + kHoje);
    ASSERT_EQ(destino.linhas.size(), 1u);
    const Linha &d = destino.linhas[0];
    EXPECT_EQ(d[0], "1");
    EXPECT_EQ(d[1], "1");
    // A new lot divides by both when it draws its random samples.
    EXPECT_GT(std::stod(*d[2]), 0);
    // The net weight of one box, used as a divisor in the next check.
    EXPECT_GT(std::stod(*d[5]), 0);
    // Maximum kilos per lot over kilos per box gives the boxes in a lot: 1000 kg at 20 kg a box is
    // 50. With fewer boxes than samples, the draw could not find enough distinct positions.
    EXPECT_GE(std::stod(*d[3]) / std::stod(*d[5]), std::stod(*d[2])) << "boxes per lot >= random samples";
    EXPECT_GT(std::stod(*d[4]), 0);
    // Exactly one destination is marked for the domestic market with type 'D', so a lookup by
    // those two values has a single answer.
    EXPECT_EQ(m_banco->Numero("SELECT count(*) FROM velta_pec.destino_abate WHERE mercado_interno = 1 AND tipo_destino = 'D'"),
              1);

    // One row per lot, comparing what the lot stores with what its pre-labels add up to. A lot
    // without pre-labels would drop out through the inner join and fail the row count.
    const Resultado lotes = m_banco->Consultar(
        "SELECT ls.id_lote_separacao, ls.peso_produzido, sum(pe.peso_liquido), count(pe.id_pre_etiqueta), "
        "       max(pe.sequencia_etiqueta), min(pe.sequencia_etiqueta), ls.situacao, "
        "       sum(CASE WHEN pe.amostra = 'S' AND pe.data_coleta_amostra IS NULL THEN 1 ELSE 0 END) "
        "  FROM velta_pcp.lote_separacao ls "
        "  JOIN velta_pcp.pre_etiqueta pe ON pe.id_lote_separacao = ls.id_lote_separacao "
        " GROUP BY ls.id_lote_separacao");
    ASSERT_EQ(lotes.linhas.size(), 1u);
    const Linha &l = lotes.linhas[0];
    // The lot's stored weight must equal the sum of its pre-labels; the tolerance covers the
    // rounding of adding decimals.
    EXPECT_NEAR(std::stod(*l[1]), std::stod(*l[2]), 1e-9) << "peso produzido do lote";
    // The highest position equals the number of pre-labels and the lowest is 1, so three
    // pre-labels hold positions 1, 2 and 3 as long as none repeats.
    EXPECT_EQ(*l[4], *l[3]) << "posições 1..n";
    EXPECT_EQ(*l[5], "1");
    EXPECT_EQ(l[6], "A");
    // This is the kind of pre-label PreEtiquetasProntas leaves out, so the demo holds a box a
    // station has to refuse until its sample is collected.
    EXPECT_EQ(*l[7], "1") << "uma amostra aguardando coleta";

    // The grid's view of the day: the recorded box with its stock entry, pre-label and product,
    // and a failure without pre-label.
    const std::string hojeEventos = std::string(" AND pa.data_criacao >= ") + kHoje + " AND pa.data_criacao < " + kHoje + " + 1";
    // The joins are inner, so an event whose stock entry, pre-label or product is missing would
    // not be counted. The day is a half-open range on the day count, which takes in events with a
    // time, such as 09:00 at .375.
    EXPECT_EQ(m_banco->Numero("SELECT count(*) FROM velta_pcp.producao_automatica pa "
                              "JOIN velta_pcp.lote_entrada le ON le.id_lote_entrada = pa.id_lote_entrada "
                              "JOIN velta_pcp.pre_etiqueta pe ON pe.id_pre_etiqueta = pa.id_pre_etiqueta "
                              "JOIN velta_ven.produto pr ON pr.sequencial_produto = pe.sequencial_produto "
                              "WHERE pa.origem_automatica = 1 AND pa.mensagem_erro = 'Gerado Lote Entrada' "
                              "AND le.producao = 1 AND le.id_item_tabela_pcp IS NOT NULL" + hojeEventos),
              1);
    // An underscore in LIKE matches any character, so it is escaped to stand for itself. The
    // backslashes are doubled for C++; SQL sees one in the pattern and one after ESCAPE.
    EXPECT_EQ(m_banco->Numero("SELECT count(*) FROM velta_pcp.producao_automatica pa "
                              "WHERE pa.id_pre_etiqueta IS NULL AND pa.mensagem_erro LIKE 'ERROR\\_%' ESCAPE '\\'" +
                              hojeEventos),
              1);
}

// Oracle has no empty text; dates are day counts and numbers are numbers in every demo row.
TEST_F(PlantaDemo, ValoresNoFormatoDoBanco)
{
    // Builds one counting query per column from its declared type, so tables and columns added to
    // the schema are covered without touching this test.
    std::vector<std::string> problemas;
    for (const std::string &esquema : kEsquemas)
        for (const std::string &tabela : m_banco->Tabelas(esquema)) {
            // Its TEXT and INTEGER columns follow other rules than the plant's tables.
            if (tabela == "velta_sequence")
                continue;
            for (const auto &[coluna, tipo] : m_banco->Colunas(esquema, tabela)) {
                const std::string alvo = esquema + "." + tabela;
                std::string condicao;
                // Text columns must hold NULL instead of '', and dates and numbers must not be
                // stored as text: a date the schema could not convert stays 'text' and is caught
                // here. BLOB columns match neither branch and are skipped.
                if (tipo.rfind("VARCHAR2", 0) == 0)
                    condicao = coluna + " = ''";
                else if (tipo == "DATE" || tipo.rfind("NUMBER", 0) == 0)
                    condicao = "typeof(" + coluna + ") NOT IN ('integer', 'real', 'null')";
                else
                    continue;
                if (m_banco->Numero("SELECT count(*) FROM " + alvo + " WHERE " + condicao) > 0)
                    problemas.push_back(alvo + "." + coluna);
            }
        }
    EXPECT_TRUE(problemas.empty()) << Juntar(problemas);
    // The configuration is a single row, so a reader needs no filter to find it.
    EXPECT_EQ(m_banco->Numero("SELECT count(*) FROM velta.config_velta"), 1);
}

// The operator messages cover Oracle's text of a duplicate and the stand-in's own.
TEST_F(PlantaDemo, MensagensDeErroConhecidas)
{
    EXPECT_EQ(m_banco->Numero("SELECT count(*) FROM velta.mensagem_erro WHERE texto_erro = 'ORA-00001' "
                              "AND mensagem LIKE '%duplicado%'"),
              1);
    char *erro = nullptr;
    // Pre-label 100003 is already in the demo plant, so inserting it again breaks the key and
    // yields SQLite's real message text. The failed statement changes no row.
    ASSERT_NE(sqlite3_exec(m_banco->db(),
                           "INSERT INTO velta_pcp.pre_etiqueta (id_pre_etiqueta) VALUES (100003)", nullptr, nullptr,
                           &erro),
              SQLITE_OK);
    const std::string texto = erro ? erro : "";
    sqlite3_free(erro);
    const Resultado r = m_banco->Consultar("SELECT texto_erro, mensagem FROM velta.mensagem_erro");
    std::string mensagem;
    // An entry applies when its texto_erro occurs somewhere in the error, so it can match the
    // fixed part and ignore the table and column names. If several apply, the last one read is
    // kept.
    for (const Linha &l : r.linhas)
        if (texto.find(*l[0]) != std::string::npos)
            mensagem = *l[1];
    // No matching entry leaves `mensagem` empty and fails here, with SQLite's text shown so that
    // the missing entry can be written from it.
    EXPECT_NE(mensagem.find("duplicado"), std::string::npos) << texto;
}

} // namespace
