/*
 * Runs Oracle-style SQL on one SQLite connection, with each ERP schema attached from its own
 * database file. Text passed to executar is adapted once and cached, turned into a prepared
 * statement, bound by parameter name and stepped to the end, so a result is held whole in memory.
 * Oracle functions, sequences and registered routines are SQLite functions that call back into
 * C++, and a routine may run further SQL on the same backend while its calling statement is still
 * active. This nesting is why cached statements are checked for being busy before reuse. Dates
 * travel through SQLite as plain numbers.
 */
#include "sqlite_backend.h"

#include "oracle_format_data.h"
#include "oracle_format_numero.h"
#include "oracle_sql.h"

#include "platform/erro.h"

#include <QDir>
#include <QHash>
#include <QThread>
#include <QUuid>
#include <cmath>
#include <unordered_map>
#include <sqlite3.h>

namespace velta::db {

// Each name serves both as the schema name in SQL and, with ".db" added, as the file name. The
// order matters: a sequence named without a schema is looked up in this order and the first match
// wins.
QStringList EsquemasErp()
{
    return {QStringLiteral("velta"),     QStringLiteral("velta_pcp"), QStringLiteral("velta_ven"),
            QStringLiteral("velta_fis"), QStringLiteral("velta_pec"), QStringLiteral("velta_mat")};
}

namespace {

// Turns a function argument into a Variante by its storage class. SQLite has no date class, so a
// date reaches the function bodies as a number and they must decide from the other arguments how
// to treat it.
Variante LerValor(sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return Variante::Numero(static_cast<double>(sqlite3_value_int64(v)));
    case SQLITE_FLOAT:
        return Variante::Numero(sqlite3_value_double(v));
    case SQLITE_TEXT:
        return Variante::Texto(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(v)),
                                                 sqlite3_value_bytes(v)));
    case SQLITE_BLOB:
        return Variante::Binario(QByteArray(static_cast<const char *>(sqlite3_value_blob(v)), sqlite3_value_bytes(v)));
    default:
        return Variante::Nulo();
    }
}

// Hands a function's result back to SQLite. SQLITE_TRANSIENT makes SQLite take its own copy, which
// is needed because the byte arrays here die at the end of their block.
void Resultar(sqlite3_context *ctx, const Variante &v)
{
    if (v.isNull()) {
        sqlite3_result_null(ctx);
    } else if (v.tipo() == TipoVariante::Blob) {
        const QByteArray b = v.toBytes();
        sqlite3_result_blob(ctx, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
    } else if (v.isTexto()) {
        const QByteArray s = v.toString().toUtf8();
        if (s.isEmpty())
            sqlite3_result_null(ctx);  // Oracle has no empty text
        else
            sqlite3_result_text(ctx, s.constData(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    } else {
        // Dates also come this way and leave as numbers. Whole values below 9e15 become integers,
        // so 5.0 is returned as 5 while 45000.5 stays a double; the limit lies under 2^53, up to
        // which a double holds every whole number exactly.
        const double d = v.toDouble();
        if (std::floor(d) == d && std::abs(d) < 9e15)
            sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(d));
        else
            sqlite3_result_double(ctx, d);
    }
}

// Maps a declared column type to a field kind by looking for parts of its name: VARCHAR2(1)
// contains CHAR and gives Texto, while NUMBER matches nothing and falls through to Numero. SQLite
// gives no declared type for an expression, so that case stays Desconhecido until rodar sees a
// value.
TipoCampo TipoDeclarado(const char *decl)
{
    if (!decl)
        return TipoCampo::Desconhecido;
    const QString d = QString::fromLatin1(decl).toUpper();
    if (d.startsWith(QLatin1String("DATE")) || d.startsWith(QLatin1String("TIMESTAMP")))
        return TipoCampo::DataHora;
    if (d.contains(QLatin1String("CHAR")) || d.contains(QLatin1String("TEXT")) || d.contains(QLatin1String("CLOB")))
        return TipoCampo::Texto;
    if (d.contains(QLatin1String("BLOB")) || d.contains(QLatin1String("RAW")))
        return TipoCampo::Binario;
    return TipoCampo::Numero;
}

// A TO_CHAR model with digit placeholders is a number model; any other one is a date model.
bool EhModeloData(const QString &modelo)
{
    // Digits between double quotes are literal text and don't count: DD "9" MM is still a date
    // model, whereas 990 is a number model at its first character.
    bool aspas = false;
    for (const QChar c : modelo) {
        if (c == QLatin1Char('"'))
            aspas = !aspas;
        else if (!aspas && (c == QLatin1Char('9') || c == QLatin1Char('0')))
            return false;
    }
    return true;
}

// TRUNC(date, model): the start of the day, month, year, hour or minute.
double TruncData(double v, const QString &modelo)
{
    // Works on the calendar parts and builds the value again from them. With 14:35:20, HH24 gives
    // the day plus 14:00:00 and MI gives the day plus 14:35:00. A model outside the lists below
    // raises an error, which funcao passes on as an SQL error.
    const QString m = modelo.trimmed().toUpper();
    const QDateTime dt = ParaQDateTime(v);
    if (!dt.isValid())
        throw ErroBanco(QStringLiteral("ORA-01841: (full) year must be between -4713 and +9999, and not be 0"));
    const QDate d = dt.date();
    if (m == QLatin1String("MM") || m == QLatin1String("MON") || m == QLatin1String("MONTH"))
        return ParaTDateTime(QDate(d.year(), d.month(), 1));
    if (m == QLatin1String("YYYY") || m == QLatin1String("YEAR") || m == QLatin1String("YY"))
        return ParaTDateTime(QDate(d.year(), 1, 1));
    if (m == QLatin1String("HH") || m == QLatin1String("HH24"))
        return ParaTDateTime(d) + CodificarHora(dt.time().hour(), 0, 0);
    if (m == QLatin1String("MI"))
        return ParaTDateTime(d) + CodificarHora(dt.time().hour(), dt.time().minute(), 0);
    if (m == QLatin1String("DD") || m == QLatin1String("DDD") || m == QLatin1String("J"))
        return ParaTDateTime(d);
    throw ErroBanco(QStringLiteral("ORA-01898: too many precision specifiers"));
}

/// A statement refused because the database was busy, outside any transaction: safe to retry.
class ErroOcupado : public ErroConexaoBanco {
public:
    using ErroConexaoBanco::ErroConexaoBanco;
};

/// The plant stayed locked by another connection beyond the wait: the statement had no effect and
/// may succeed later.
bool Ocupado(int rc)
{
    // SQLite keeps the primary code in the low byte, so extended codes match too:
    // SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5, which is SQLITE_BUSY.
    return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
}

// Declared ahead because the two classes need each other: the context keeps a reference to the
// backend, and the backend holds the context by value. The context's methods are therefore defined
// after the backend is complete.
class SqliteBackend;

/// Statements that a routine runs while the calling statement is in progress.
class ContextoSqlite : public ContextoRotina {
public:
    explicit ContextoSqlite(SqliteBackend &b) : m_b(b) {}
    Resultado executar(const QString &sql, const std::vector<Parametro> &parametros) override;
    QString usuario() const override;
    Variante &estado(const QString &chave) override;

private:
    SqliteBackend &m_b;
};

// Owns the connection, the statement caches and the per-session state. It has no locking of its
// own, so calls must come one at a time; the only overlap it handles is a nested call made from a
// function of the running statement.
class SqliteBackend : public Backend {
public:
    SqliteBackend(const QString &pasta, const QString &usuario, const RegistroRotinas &rotinas, int esperaMs)
        : m_usuario(usuario.toUpper()), m_sessao(QUuid::createUuid().toString(QUuid::WithoutBraces)),
          m_rotinas(rotinas), m_contexto(*this)
    {
        // the session serialises every call on this connection, so SQLite's own lock per call is left out
        if (sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr)
            != SQLITE_OK) {
            // The message belongs to the handle, so it is copied before the close. SQLite usually
            // hands out a handle even when opening fails, and that handle must still be closed.
            const QString msg = QString::fromUtf8(sqlite3_errmsg(m_db));
            sqlite3_close(m_db);
            throw ErroBanco(msg);
        }
        // Set before the files are attached, so that the setup statements below also wait for
        // locks held by other connections.
        sqlite3_busy_timeout(m_db, esperaMs);
        try {
            const QDir dir(pasta);
            if (!dir.exists())
                throw ErroBanco(QStringLiteral("Pasta do banco de dados não encontrada: %1").arg(pasta));
            for (const QString &esquema : EsquemasErp()) {
                const QString arquivo = dir.absoluteFilePath(esquema + QStringLiteral(".db"));
                // The connection is opened with the create flag, so attaching a missing file would
                // make a new, empty database instead of failing.
                if (!QFile::exists(arquivo))
                    throw ErroBanco(QStringLiteral("Arquivo do banco de dados não encontrado: %1").arg(arquivo));
                // The path goes inside an SQL string literal, so each quote in it is doubled: a
                // folder named d'agua is written as d''agua.
                bruto(QStringLiteral("ATTACH DATABASE '%1' AS %2")
                          .arg(QString(arquivo).replace(QLatin1Char('\''), QStringLiteral("''")), esquema));
                // With write-ahead logging, readers and a writer in other connections don't block
                // each other. Journal and synchronous modes are set per attached database, hence
                // inside the loop.
                bruto(QStringLiteral("PRAGMA %1.journal_mode=WAL").arg(esquema));
                bruto(QStringLiteral("PRAGMA %1.synchronous=NORMAL").arg(esquema));
            }
            // SQLite's LIKE ignores the case of ASCII letters by default, while Oracle's tells
            // them apart.
            bruto(QStringLiteral("PRAGMA case_sensitive_like=ON"));
            // Lives in the in-memory main database, so each connection has its own copy and the
            // schema files are not touched.
            bruto(QStringLiteral("CREATE TABLE main.dual (dummy VARCHAR2(1))"));
            bruto(QStringLiteral("INSERT INTO main.dual VALUES ('X')"));
            registrarFuncoes();
        } catch (...) {
            // The destructor doesn't run when a constructor throws, so the connection is closed
            // here. No statement has been put in the cache yet, so nothing holds the close back.
            sqlite3_close(m_db);
            throw;
        }
    }

    ~SqliteBackend() override
    {
        // Prepared statements must be finalized first: sqlite3_close refuses to close a connection
        // that still has some.
        m_preparados.clear();
        sqlite3_close(m_db);
    }

    QString usuario() const override { return m_usuario; }
    QString tipo() const override { return QStringLiteral("sqlite"); }

    // Chooses how much protection a statement gets. A read-only command inside a transaction runs
    // bare, other statements there get a savepoint, a single command outside relies on its own
    // atomicity with retries, and a block outside gets a transaction of its own.
    Resultado executar(const QString &sql, const std::vector<Parametro> &parametros) override
    {
        // The shared pointer must stay alive for the whole call. A routine run by this statement
        // may adapt new SQL and empty the cache, which would otherwise destroy the adaptation
        // being executed.
        const auto adaptado = adaptar(sql);
        const SqlAdaptado &a = *adaptado;
        if (a.tipo == SqlAdaptado::Tipo::Nenhum)
            return {};
        if (m_emTransacao && a.tipo == SqlAdaptado::Tipo::Comando && a.somenteLeitura)
            return rodar(a, parametros);
        if (m_emTransacao) {
            // inside a transaction a failing statement undoes only itself, as on Oracle
            bruto(QStringLiteral("SAVEPOINT velta_comando"));
            try {
                Resultado r;
                if (a.tipo == SqlAdaptado::Tipo::Bloco) {
                    // Every step receives the full parameter list and picks its own binds from it
                    // by name. Only the row counts are added up; rows returned by a step are
                    // dropped.
                    for (const auto &p : a.passos)
                        r.linhasAfetadas += rodar(p, parametros).linhasAfetadas;
                } else {
                    r = rodar(a, parametros);
                }
                bruto(QStringLiteral("RELEASE velta_comando"));
                return r;
            } catch (...) {
                // ROLLBACK TO undoes the work but leaves the savepoint open, so the RELEASE is
                // needed as well. sqlite3_exec is called directly so that a failure here can't
                // replace the exception being rethrown.
                sqlite3_exec(m_db, "ROLLBACK TO velta_comando; RELEASE velta_comando", nullptr, nullptr, nullptr);
                throw;
            }
        }
        if (a.tipo == SqlAdaptado::Tipo::Comando) {
            // One writing statement is atomic on its own. When another connection wrote since this
            // one's snapshot, SQLite refuses at once instead of waiting: the statement was rolled
            // back whole, so it is run again.
            for (int tentativa = 1;; ++tentativa) {
                try {
                    return rodar(a, parametros);
                } catch (const ErroOcupado &) {
                    // The pauses grow from 1 to 20 ms and then stay there. Fifty attempts have 49
                    // pauses between them: 210 ms for the first twenty and 580 ms for the rest,
                    // 790 ms in all, besides any waiting SQLite does itself.
                    if (tentativa >= 50)
                        throw ErroConexaoBanco(QString::fromUtf8(sqlite3_errstr(SQLITE_BUSY)));
                    QThread::msleep(static_cast<unsigned long>(std::min(tentativa, 20)));
                }
            }
        }
        // Blocks: one immediate transaction, rolled back on failure.
        bruto(QStringLiteral("BEGIN IMMEDIATE"));
        try {
            Resultado r;
            if (a.tipo == SqlAdaptado::Tipo::Bloco) {
                for (const auto &p : a.passos)
                    r.linhasAfetadas += rodar(p, parametros).linhasAfetadas;
            } else {
                r = rodar(a, parametros);
            }
            bruto(QStringLiteral("COMMIT"));
            return r;
        } catch (...) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    void iniciarTransacao() override
    {
        if (m_emTransacao)
            throw ErroBanco(QStringLiteral("Transação já iniciada nesta sessão"));
        // IMMEDIATE takes the write lock now instead of at the first write, so a busy database is
        // reported before any work is done. The flag is set only afterwards: if this throws, the
        // session is still outside a transaction.
        bruto(QStringLiteral("BEGIN IMMEDIATE"));
        m_emTransacao = true;
    }

    void confirmarTransacao() override
    {
        if (!m_emTransacao)
            return;
        // Cleared before the COMMIT so that a failed commit also ends the transaction for this
        // session. The ROLLBACK in the handler brings SQLite to the same state, and the caller has
        // to start over.
        m_emTransacao = false;
        try {
            bruto(QStringLiteral("COMMIT"));
        } catch (...) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    void desfazerTransacao() override
    {
        if (!m_emTransacao)
            return;
        m_emTransacao = false;
        // Some errors, such as a full disk, can make SQLite roll back on its own. Autocommit is
        // then on again, and a further ROLLBACK would fail for lack of a transaction.
        if (!sqlite3_get_autocommit(m_db))
            bruto(QStringLiteral("ROLLBACK"));
    }

    /// Runs a statement inside the one in progress (from a routine body).
    Resultado executarAninhado(const QString &sql, const std::vector<Parametro> &parametros)
    {
        const auto adaptado = adaptar(sql);
        const SqlAdaptado &a = *adaptado;
        if (a.tipo == SqlAdaptado::Tipo::Nenhum)
            return {};
        if (a.tipo == SqlAdaptado::Tipo::Bloco) {
            Resultado r;
            for (const auto &p : a.passos)
                r.linhasAfetadas += rodar(p, parametros).linhasAfetadas;
            return r;
        }
        return rodar(a, parametros);
    }

    Variante &estado(const QString &chave)
    {
        // Keys ignore case, and an unknown key is created as null, so callers never have to test
        // for it. The reference points into the hash: use it before asking for another key, since
        // an insertion may move the entries.
        auto it = m_estado.find(chave.toUpper());
        if (it == m_estado.end())
            it = m_estado.insert(chave.toUpper(), Variante::Nulo());
        return it.value();
    }

private:
    std::shared_ptr<const SqlAdaptado> adaptar(const QString &sql)
    {
        auto it = m_cache.constFind(sql);
        if (it != m_cache.cend())
            return it.value();
        auto a = std::make_shared<const SqlAdaptado>(AdaptarParaSqlite(sql, m_rotinas));
        // Both maps are emptied together because m_adaptados is keyed by the address of objects
        // that m_cache owns. A key left behind could later match a different adaptation allocated
        // at the same address.
        if (m_cache.size() > 2000) {
            m_cache.clear();
            m_adaptados.clear();
        }
        m_cache.insert(sql, a);
        m_adaptados.insert(a.get(), nullptr);
        // The steps live in a vector inside the const adaptation and never move, so their
        // addresses are stable keys for as long as it exists.
        for (const SqlAdaptado &passo : a->passos)
            m_adaptados.insert(&passo, nullptr);
        return a;
    }

    /// A prepared statement with what stays the same from one run to the next: the result
    /// columns' names (as Oracle gives them) and declared kinds, and the declared kinds of the
    /// columns that the adapter's hints refer to.
    struct Preparado {
        // Owned here and finalized in the destructor, which is why copying is disabled: two copies
        // would finalize the same statement. Finalizing a null pointer does nothing, so a failed
        // preparation needs no special case.
        sqlite3_stmt *st = nullptr;
        std::vector<Coluna> colunas;
        std::vector<TipoCampo> tiposReferencias;
        Preparado() = default;
        Preparado(const Preparado &) = delete;
        Preparado &operator=(const Preparado &) = delete;
        ~Preparado() { sqlite3_finalize(st); }
    };

    /// The prepared statement of the text, from the cache when one is free; a statement already
    /// running (as in a nested call) is not shared, and the caller then owns a new one in `proprio`.
    Preparado *preparar(const SqlAdaptado &a, std::unique_ptr<Preparado> &proprio)
    {
        // a statement of the adaptation cache finds its prepared form without hashing its text again
        const auto conhecido = m_adaptados.constFind(&a);
        const bool daCache = conhecido != m_adaptados.cend();
        if (daCache && conhecido.value() && !sqlite3_stmt_busy(conhecido.value()->st))
            return conhecido.value();
        // Second lookup, by text. It serves adaptations built on the fly, as in proximoValor, and
        // different source texts that adapt to the same SQL.
        const auto it = m_preparados.find(a.texto);
        if (it != m_preparados.end() && !sqlite3_stmt_busy(it->second->st)) {
            if (daCache)
                m_adaptados.insert(&a, it->second.get());
            return it->second.get();
        }
        // An entry that exists but was not returned above is busy. The new statement is then a
        // temporary one for the caller and must not replace the entry, which is still being
        // stepped further up the stack.
        const bool guardar = it == m_preparados.end();
        auto p = std::make_unique<Preparado>();
        const QByteArray texto = a.texto.toUtf8();
        const char *resto = nullptr;
        if (sqlite3_prepare_v3(m_db, texto.constData(), static_cast<int>(texto.size()), SQLITE_PREPARE_PERSISTENT, &p->st,
                               &resto)
            != SQLITE_OK)
            falhar();
        // SQLite prepares only the first statement and reports where it stopped. Anything but
        // white space after that point means a second statement, which would otherwise be ignored
        // silently.
        if (resto && QByteArray(resto).trimmed().size() > 0)
            throw ErroBanco(QStringLiteral("ORA-00933: SQL command not properly ended"));
        if (p->st) {
            const int ncol = sqlite3_column_count(p->st);
            for (int c = 0; c < ncol; ++c)
                p->colunas.push_back(Coluna{NomeResultado(a, QString::fromUtf8(sqlite3_column_name(p->st, c))),
                                            TipoDeclarado(sqlite3_column_decltype(p->st, c))});
            p->tiposReferencias = tiposDeclarados(a.consultaReferencias);
        }
        // Text with nothing to run, such as a lone comment, prepares without error but gives a
        // null statement. It is not cached, and rodar returns an empty result for it.
        if (!p->st || !guardar) {
            proprio = std::move(p);
            return proprio.get();
        }
        // Done before the insertion so that the new statement, not yet running, isn't swept away
        // too. Busy entries survive, so the map can go beyond 128 during nested calls.
        if (m_preparados.size() >= 128)
            limparPreparados();
        // The map holds pointers, so the Preparado stays at its address when the table grows, and
        // m_adaptados can keep the raw pointer.
        Preparado *novo = m_preparados.emplace(a.texto, std::move(p)).first->second.get();
        if (daCache)
            m_adaptados.insert(&a, novo);
        return novo;
    }

    /// Declared kinds of the columns of a query, asked of the database without running it; empty
    /// when the query cannot be prepared.
    std::vector<TipoCampo> tiposDeclarados(const QString &sql)
    {
        std::vector<TipoCampo> r;
        if (sql.isEmpty())
            return r;
        sqlite3_stmt *st = nullptr;
        const QByteArray texto = sql.toUtf8();
        if (sqlite3_prepare_v2(m_db, texto.constData(), static_cast<int>(texto.size()), &st, nullptr) == SQLITE_OK && st)
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                r.push_back(TipoDeclarado(sqlite3_column_decltype(st, c)));
        // A failed preparation leaves the pointer null, which finalize accepts.
        sqlite3_finalize(st);
        return r;
    }

    void limparPreparados()
    {
        // a statement in use further up the stack is kept
        std::erase_if(m_preparados, [](const auto &par) { return !sqlite3_stmt_busy(par.second->st); });
        // All the shortcuts are reset, even those of statements that were kept; preparar finds the
        // kept ones again by text.
        for (auto &p : m_adaptados)
            p = nullptr;
    }

    // Reads the connection's latest error, so it must be called right after the failing call,
    // before another SQLite call overwrites the message. Lock errors get the connection exception
    // type so that callers can tell them from SQL errors.
    [[noreturn]] void falhar() const
    {
        const QString msg = QString::fromUtf8(sqlite3_errmsg(m_db));
        if (Ocupado(sqlite3_extended_errcode(m_db)))
            throw ErroConexaoBanco(msg);
        throw ErroBanco(msg);
    }

    void bruto(const QString &sql)
    {
        char *erro = nullptr;
        const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &erro);
        if (rc != SQLITE_OK) {
            const QString msg = QString::fromUtf8(erro ? erro : sqlite3_errmsg(m_db));
            // The message was allocated by SQLite and has to be freed by it, after being copied
            // and before either throw.
            sqlite3_free(erro);
            if (Ocupado(rc))
                throw ErroConexaoBanco(msg);
            throw ErroBanco(msg);
        }
    }

    static void Vincular(sqlite3_stmt *st, int indice, const Variante &v)
    {
        if (v.isNull()) {
            sqlite3_bind_null(st, indice);
        } else if (v.tipo() == TipoVariante::Blob) {
            const QByteArray b = v.toBytes();
            sqlite3_bind_blob(st, indice, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
        } else if (v.isTexto()) {
            const QByteArray s = v.toString().toUtf8();
            if (s.isEmpty())
                sqlite3_bind_null(st, indice);  // Oracle binds empty text as null
            else
                sqlite3_bind_text(st, indice, s.constData(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        } else if (v.tipo() == TipoVariante::Boolean) {
            sqlite3_bind_int(st, indice, v.toBool() ? 1 : 0);
        } else {
            const double d = v.toDouble();
            // whole numbers as integers, so that they compare equal with text keys ("5", not "5.0")
            if (std::floor(d) == d && std::abs(d) < 9e15)
                sqlite3_bind_int64(st, indice, static_cast<sqlite3_int64>(d));
            else
                sqlite3_bind_double(st, indice, d);
        }
    }

    Resultado rodar(const SqlAdaptado &a, const std::vector<Parametro> &parametros)
    {
        std::unique_ptr<Preparado> proprio;
        const Preparado *prep = preparar(a, proprio);
        sqlite3_stmt *st = prep->st;
        // Resets the statement on every way out, exceptions included, so that a cached one is no
        // longer busy when it is next wanted. It is declared after proprio and so destroyed before
        // it: a temporary statement is reset first and finalized afterwards.
        struct Liberar {
            sqlite3_stmt *s;
            ~Liberar()
            {
                if (s)
                    sqlite3_reset(s);  // every run binds all the parameters again
            }
        } liberar{st};
        if (!st)
            return {};
        for (size_t k = 0; k < a.binds.size(); ++k) {
            const Parametro *p = nullptr;
            // The search doesn't stop at the first match, so when two parameters share a name the
            // later one is used. Parameters that the statement doesn't mention are ignored.
            for (const auto &cand : parametros)
                if (MesmoNome(cand.nome, a.binds[k]))
                    p = &cand;
            if (!p)
                throw ErroBanco(QStringLiteral("ORA-01008: not all variables bound (%1)").arg(a.binds[k]));
            // SQLite numbers parameters from 1: with binds A and B, A goes to index 1 and B to
            // index 2.
            Vincular(st, static_cast<int>(k + 1), p->valor);
        }
        Resultado r;
        // A copy, because the loop below fills in unknown kinds from this run's data and the
        // cached statement must keep its own list unchanged.
        r.colunas = prep->colunas;
        if (!a.dicas.empty())
            CompletarTipos(a, r.colunas, parametros, prep->tiposReferencias);
        const int ncol = static_cast<int>(r.colunas.size());
        for (;;) {
            const int rc = sqlite3_step(st);
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW) {
                // Only a busy database outside a transaction becomes ErroOcupado, the one error
                // that executar retries. Rows read so far are discarded with the local result, so
                // the new attempt doesn't duplicate them.
                if ((rc & 0xff) == SQLITE_BUSY && sqlite3_get_autocommit(m_db))
                    throw ErroOcupado(QString::fromUtf8(sqlite3_errmsg(m_db)));
                falhar();
            }
            std::vector<Variante> linha;
            linha.reserve(static_cast<size_t>(ncol));
            for (int c = 0; c < ncol; ++c) {
                Coluna &col = r.colunas[static_cast<size_t>(c)];
                const int t = sqlite3_column_type(st, c);
                // A null says nothing about the column's kind, so a column with only nulls can end
                // as Desconhecido.
                if (t == SQLITE_NULL) {
                    linha.push_back(Variante::Nulo());
                    continue;
                }
                // The first non-null value settles an unknown kind for the rest of the run. Later
                // values are still converted by their own storage class, so one column may carry
                // mixed values.
                if (col.tipo == TipoCampo::Desconhecido)
                    col.tipo = t == SQLITE_TEXT ? TipoCampo::Texto
                               : t == SQLITE_BLOB ? TipoCampo::Binario
                                                  : TipoCampo::Numero;
                // This is where numbers become dates again, guided by the column's kind. Text
                // found in a date column is passed on as text.
                if (col.tipo == TipoCampo::DataHora && (t == SQLITE_FLOAT || t == SQLITE_INTEGER)) {
                    linha.push_back(Variante::Data(sqlite3_column_double(st, c)));
                } else if (t == SQLITE_INTEGER) {
                    linha.push_back(Variante::Numero(static_cast<double>(sqlite3_column_int64(st, c))));
                } else if (t == SQLITE_FLOAT) {
                    linha.push_back(Variante::Numero(sqlite3_column_double(st, c)));
                } else if (t == SQLITE_TEXT) {
                    linha.push_back(Variante::Texto(QString::fromUtf8(
                        reinterpret_cast<const char *>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c))));
                } else {
                    linha.push_back(Variante::Binario(QByteArray(static_cast<const char *>(sqlite3_column_blob(st, c)),
                                                                 sqlite3_column_bytes(st, c))));
                }
            }
            r.linhas.push_back(std::move(linha));
        }
        r.linhasAfetadas = sqlite3_changes64(m_db);
        return r;
    }

    // --- SQL functions ---------------------------------------------------------------------

    template <typename F>
    void funcao(const char *nome, int nArgs, F corpo)
    {
        using Corpo = std::function<Variante(const std::vector<Variante> &)>;
        // SQLite takes ownership of this object and deletes it through the last callback, when the
        // function is replaced, the connection closes or the registration itself fails. So the
        // error path below has nothing to free.
        auto *c = new Corpo(std::move(corpo));
        const int rc = sqlite3_create_function_v2(
            m_db, nome, nArgs, SQLITE_UTF8, c,
            [](sqlite3_context *ctx, int argc, sqlite3_value **argv) {
                auto *f = static_cast<Corpo *>(sqlite3_user_data(ctx));
                std::vector<Variante> args;
                args.reserve(static_cast<size_t>(argc));
                for (int k = 0; k < argc; ++k)
                    args.push_back(LerValor(argv[k]));
                // Exceptions must not pass through SQLite's C code, so they are turned into SQL
                // errors here and become C++ exceptions again in rodar.
                try {
                    Resultar(ctx, (*f)(args));
                } catch (const Erro &e) {
                    const QByteArray m = e.mensagem().toUtf8();
                    // The message comes first because sqlite3_result_error sets the code to
                    // SQLITE_ERROR; in the opposite order the busy code would be lost. With it,
                    // rodar sees SQLITE_BUSY and the whole calling statement can be retried.
                    sqlite3_result_error(ctx, m.constData(), static_cast<int>(m.size()));
                    // a function that writes (a sequence's next value) and found the plant locked:
                    // the calling statement fails as busy, not as a plain error
                    if (dynamic_cast<const ErroConexaoBanco *>(&e))
                        sqlite3_result_error_code(ctx, SQLITE_BUSY);
                } catch (const std::exception &e) {
                    sqlite3_result_error(ctx, e.what(), -1);
                }
            },
            nullptr, nullptr, [](void *p) { delete static_cast<Corpo *>(p); });
        if (rc != SQLITE_OK)
            falhar();
    }

    Variante proximoValor(const QString &nomeSequencia)
    {
        // A name like velta_fis.seq_nota splits into the schema velta_fis and the sequence
        // SEQ_NOTA; a bare name leaves no schema and all of them are tried.
        QStringList partes = nomeSequencia.trimmed().split(QLatin1Char('.'));
        const QString seq = partes.takeLast().toUpper();
        QStringList esquemas = partes.isEmpty() ? EsquemasErp() : QStringList{partes.last().toLower()};
        for (const QString &esquema : esquemas) {
            // The schema name is placed straight into the SQL text, so only names from the known
            // list get that far. Any other ends in the "does not exist" error.
            if (!EsquemasErp().contains(esquema))
                break;
            // Increment and read are a single UPDATE with RETURNING, so two connections can't
            // obtain the same value. If no row comes back, the sequence isn't in this schema and
            // the search moves on.
            SqlAdaptado a;
            a.texto = QStringLiteral("UPDATE %1.velta_sequence SET last_value = last_value + increment_by "
                                     "WHERE sequence_name = ?1 RETURNING last_value")
                          .arg(esquema);
            a.binds = {QStringLiteral("S")};
            if (sqlite3_table_column_metadata(m_db, esquema.toUtf8().constData(), "velta_sequence", "sequence_name",
                                              nullptr, nullptr, nullptr, nullptr, nullptr)
                != SQLITE_OK)
                continue;  // a schema without sequences
            const Resultado r = rodar(a, {Parametro{QStringLiteral("S"), Variante::Texto(seq)}});
            if (!r.linhas.empty())
                return r.linhas.front().front();
        }
        throw ErroBanco(QStringLiteral("ORA-02289: sequence does not exist"));
    }

    // SQLite tells functions apart by name and number of arguments, so a function with optional
    // arguments is registered once for each count, sharing one body.
    void registrarFuncoes()
    {
        funcao("sysdate", 0, [](const std::vector<Variante> &) { return Variante::Data(AgoraLocal()); });
        funcao("velta_user", 0, [this](const std::vector<Variante> &) { return Variante::Texto(m_usuario); });
        // key of this connection's own rows in tables that each database session sees apart
        funcao("velta_sessao", 0, [this](const std::vector<Variante> &) { return Variante::Texto(m_sessao); });
        funcao("nextval", 1, [this](const std::vector<Variante> &a) { return proximoValor(a[0].toString()); });
        funcao("nvl", 2, [](const std::vector<Variante> &a) { return a[0].isNull() ? a[1] : a[0]; });
        auto trunc = [](const std::vector<Variante> &a) {
            if (a[0].isNull())
                return Variante::Nulo();
            const double v = a[0].toDouble();
            // Without a model, numbers and dates need no distinction: dropping the fraction of
            // 45000.75 gives 45000, which as a date is midnight of the same day.
            if (a.size() < 2 || a[1].isNull())
                return Variante::Numero(std::trunc(v));
            if (a[1].isTexto())
                return Variante::Numero(TruncData(v, a[1].toString()));
            // Shifts the decimal point, cuts and shifts back: 123.456 with 1 place becomes
            // 1234.56, then 1234, then 123.4. A negative count cuts to the left of the point.
            const double f = std::pow(10.0, a[1].toDouble());
            return Variante::Numero(std::trunc(v * f) / f);
        };
        funcao("trunc", 1, trunc);
        funcao("trunc", 2, trunc);
        auto toChar = [](const std::vector<Variante> &a) {
            if (a[0].isNull())
                return Variante::Nulo();
            if (a[0].isTexto() && a.size() == 1)
                return a[0];
            const oracle::NlsNumerico nls =
                oracle::LerNlsNumerico(a.size() > 2 ? a[2].toString() : QString(), oracle::NlsNumerico{});
            if (a.size() < 2 || a[1].isNull())
                return Variante::Texto(oracle::ToCharNumeroSemModelo(a[0].toDouble(), nls));
            const QString modelo = a[1].toString();
            // Dates and numbers arrive as the same type, so only the model can tell which
            // formatting is meant.
            if (EhModeloData(modelo))
                return Variante::Texto(oracle::ToCharData(a[0].toDouble(), modelo));
            return Variante::Texto(oracle::ToCharNumero(a[0].toDouble(), modelo, nls));
        };
        funcao("to_char", 1, toChar);
        funcao("to_char", 2, toChar);
        funcao("to_char", 3, toChar);
        auto toDate = [](const std::vector<Variante> &a) {
            if (a[0].isNull())
                return Variante::Nulo();
            // A number is taken to be a date already and is only relabelled; the model is not
            // consulted.
            if (!a[0].isTexto())
                return Variante::Data(a[0].toDouble());
            const QString modelo = a.size() > 1 ? a[1].toString() : QStringLiteral("DD/MM/YYYY HH24:MI:SS");
            return Variante::Data(oracle::ToDate(a[0].toString(), modelo));
        };
        funcao("to_date", 1, toDate);
        funcao("to_date", 2, toDate);
        auto pad = [](bool esquerda) {
            return [esquerda](const std::vector<Variante> &a) {
                if (a[0].isNull() || a[1].isNull())
                    return Variante::Nulo();
                const QString s = a[0].toString();
                const qint64 n = a[1].toInt64();
                const QString enchimento = a.size() > 2 ? a[2].toString() : QStringLiteral(" ");
                // Besides following the null result for a length of zero or less, this guards the
                // loop below, which would never end with an empty filler.
                if (n <= 0 || enchimento.isEmpty())
                    return Variante::Nulo();
                if (s.size() >= n)
                    return Variante::Texto(s.left(static_cast<int>(n)));
                QString extra;
                // Repeats the filler until it is long enough and then cuts the excess: padding ab
                // to 5 with xy needs 3 characters, so xyxy is cut to xyx and rpad gives abxyx.
                // Text already longer than the length keeps its left part on both sides.
                while (extra.size() < n - s.size())
                    extra += enchimento;
                extra.truncate(static_cast<int>(n - s.size()));
                return Variante::Texto(esquerda ? extra + s : s + extra);
            };
        };
        funcao("lpad", 2, pad(true));
        funcao("lpad", 3, pad(true));
        funcao("rpad", 2, pad(false));
        funcao("rpad", 3, pad(false));
        for (const Rotina &r : m_rotinas.todas()) {
            const QByteArray nome = NomeFuncaoRotina(r.nome).toUtf8();
            // Copied into the closure so that the registered function doesn't depend on the loop's
            // reference. An argument count of -1 lets SQLite pass any number of arguments, so
            // checking them is up to the routine.
            CorpoRotina corpo = r.corpo;
            funcao(nome.constData(), -1,
                   [this, corpo](const std::vector<Variante> &a) { return corpo(m_contexto, a); });
        }
    }

    sqlite3 *m_db = nullptr;
    bool m_emTransacao = false;
    QString m_usuario;
    QString m_sessao;
    RegistroRotinas m_rotinas;
    ContextoSqlite m_contexto;
    // Values kept between statements for routines. They last as long as the backend, and no commit
    // or rollback here resets them.
    QHash<QString, Variante> m_estado;
    QHash<QString, std::shared_ptr<const SqlAdaptado>> m_cache;
    /// The adaptations that m_cache holds (and their block steps), with their prepared statement
    /// once known; emptied with m_cache, its pointers reset when prepared statements are dropped.
    QHash<const SqlAdaptado *, Preparado *> m_adaptados;
    std::unordered_map<QString, std::unique_ptr<Preparado>> m_preparados;
};

Resultado ContextoSqlite::executar(const QString &sql, const std::vector<Parametro> &parametros)
{
    return m_b.executarAninhado(sql, parametros);
}

QString ContextoSqlite::usuario() const
{
    return m_b.usuario();
}

Variante &ContextoSqlite::estado(const QString &chave)
{
    return m_b.estado(chave);
}

} // namespace

std::unique_ptr<Backend> CriarBackendSqlite(const QString &pasta, const QString &usuario,
                                            const RegistroRotinas &rotinas, int esperaMs)
{
    return std::make_unique<SqliteBackend>(pasta, usuario, rotinas, esperaMs);
}

// The session takes over the backend, and the lock wait is left at the default declared for
// CriarBackendSqlite.
std::shared_ptr<Session> Session::AbrirSqlite(const QString &pasta, const QString &usuario,
                                              const RegistroRotinas &rotinas)
{
    return std::make_shared<Session>(CriarBackendSqlite(pasta, usuario, rotinas));
}

} // namespace velta::db
