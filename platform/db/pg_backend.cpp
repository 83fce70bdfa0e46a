/*
 * Runs the station's Oracle-style statements on a PostgreSQL server through libpq. A statement is
 * adapted once and cached, prepared per combination of bind kinds, executed with its values as
 * text or raw bytes, and its rows are turned back into Variante values typed as Oracle would give
 * them. Opening a connection also sets up the session and loads the names of the stored routines,
 * which the adapter needs before the first statement. Failed results end in one place that tells a
 * lost connection from a refused statement. The free functions at the end build conninfo texts and
 * mask passwords in messages.
 */
#include "pg_backend.h"

#include "oracle_sql.h"
#include "sqlite_backend.h"

#include "platform/datahora.h"
#include "platform/erro.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QUuid>
#include <cmath>
#include <libpq-fe.h>
#include <unordered_map>

namespace velta::db {

namespace {

/// A result column's name as Oracle reports it: PostgreSQL folds unquoted names to lower case,
/// Oracle to upper case, and the station matches names such as label markers (<<PESO_LIQUIDO>>)
/// as Oracle gives them. A name quoted in the statement, or with capitals or other characters,
/// stays as it is.
QString NomeColunaOracle(const SqlAdaptado &a, const QString &nome)
{
    // Only a name that could have come from folding is raised: peso_liquido gives PESO_LIQUIDO,
    // while ?column? or PesoTotal fails the pattern and is returned unchanged. The adapter's
    // nomesAspas tells a quoted "peso" from an unquoted one, which the server reports identically.
    static const QRegularExpression dobrado(QStringLiteral("^[a-z_][a-z0-9_$#]*$"));
    return dobrado.match(nome).hasMatch() && !a.nomesAspas.contains(nome) ? nome.toUpper() : nome;
}

// Type OIDs of the server's built-in types (pg_type.dat; fixed across versions).
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kOid = 26, kFloat4 = 700,
              kFloat8 = 701, kDate = 1082, kTime = 1083, kTimestamp = 1114, kTimestampTz = 1184, kNumeric = 1700;

// Boolean counts as a number because Oracle SQL has no such column type; rodar hands it back as 1
// or 0. The oradate domain is not in this list, its OID differs per database, so callers test
// ehData as well.
bool EhNumerico(Oid t)
{
    return t == kInt8 || t == kInt2 || t == kInt4 || t == kOid || t == kFloat4 || t == kFloat8 || t == kNumeric
           || t == kBool;
}

// Number as text that the server's numeric input accepts, with a dot and no grouping whatever the
// locale.
QString TextoNumero(double d)
{
    // Whole values go out in plain digits, since an integer parameter would refuse a form such as
    // 1e+06. The limit of 9e15 stays below 2^53 (about 9.007e15), where every whole double is
    // exact and fits a qint64.
    if (std::floor(d) == d && std::abs(d) < 9e15)
        return QString::number(static_cast<qint64>(d));
    // The shortest text that reads back as the same double: 0.1 is sent as 0.1, not as
    // 0.1000000000000000055.
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

/// A date text in the session's format (dd/mm/yyyy, optionally hh:mi[:ss]) as a day count; NaN
/// when the text is not one.
double DataDeTexto(const QString &texto)
{
    // Day, month and year need their full digits, the hour may have one; a time without minutes
    // does not match, so "01/01/1900 8" is not a date.
    static const QRegularExpression re(
        QStringLiteral("^(\\d{2})/(\\d{2})/(\\d{4})(?:\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
    const auto m = re.match(texto.trimmed());
    if (!m.hasMatch())
        return std::nan("");
    // The pattern lets 31/02/2024 through; QDate refuses it and the caller then treats the text as
    // something other than a date.
    const QDate d(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    if (!d.isValid())
        return std::nan("");
    double r = ParaTDateTime(d);
    // A missing seconds group converts to 0. Example: 01/01/1900 is day 2, and with 12:00 it
    // becomes 2.5.
    if (!m.captured(4).isEmpty())
        r += CodificarHora(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    return r;
}

/// "YYYY-MM-DD[ HH:MM:SS[.ffffff]][+TZ]" of a date or timestamp column as a day count.
double DataDeTimestamp(const QByteArray &texto)
{
    QString s = QString::fromLatin1(texto);
    static const QRegularExpression fuso(QStringLiteral("[+-]\\d{2}(:\\d{2})?$"));
    // The zone pattern would also match the end of a plain date: 2024-05-17 would lose its "-17".
    // A date has exactly 10 characters, so only longer texts are stripped. The clock time is kept
    // as written, without conversion between zones.
    if (s.size() > 10)
        s.remove(fuso);
    QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime(QDate::fromString(s.left(10), Qt::ISODate), QTime(0, 0));
    // The time becomes a fraction of the day: 06:00 is 21600000 ms, divided by 86400000 gives
    // 0.25.
    return ParaTDateTime(dt.date()) + (dt.time().msecsSinceStartOfDay() / 86400000.0);
}

// One connection with its own caches and transaction flag. Prepared statements belong to the
// server session and die with it; the object itself outlives a broken connection and can be used
// again after reconectar.
class PgBackend : public Backend {
public:
    // Connects at once, so construction throws when the server cannot be reached or lacks the
    // support objects. The session key is made here and not in conectar, so it stays the same
    // across reconnections.
    PgBackend(const QString &conninfo, const QString &usuario)
        : m_conninfo(conninfo), m_usuarioPedido(usuario), m_chaveSessao(QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        conectar();
    }

    ~PgBackend() override
    {
        // The pointer is null after a failed reconectar.
        if (m_c)
            PQfinish(m_c);
    }

    QString usuario() const override { return m_usuario; }
    QString tipo() const override { return QStringLiteral("postgresql"); }

    // Runs one statement or a block of steps. Inside a transaction a savepoint surrounds the work;
    // outside, a block gets a transaction of its own. A text that adapts to nothing returns an
    // empty result without needing a connection.
    Resultado executar(const QString &sql, const std::vector<Parametro> &parametros) override
    {
        // The shared pointer is held until the end of the call, so the adapted text stays alive
        // even if the cache is emptied meanwhile.
        const auto adaptado = adaptar(sql);
        const SqlAdaptado &a = *adaptado;
        if (a.tipo == SqlAdaptado::Tipo::Nenhum)
            return {};
        exigirConexao();
        // Steps of a block run in order, and each picks its binds by name from the same parameter
        // list. The result has no columns or rows, just the sum of affected rows: steps touching 2
        // and 3 rows give 5.
        auto rodarTudo = [&] {
            if (a.tipo != SqlAdaptado::Tipo::Bloco)
                return rodar(a, parametros);
            Resultado r;
            for (const auto &p : a.passos)
                r.linhasAfetadas += rodar(p, parametros).linhasAfetadas;
            return r;
        };
        if (m_emTransacao) {
            // a failing statement undoes only itself and the transaction goes on, as on Oracle;
            // PostgreSQL would otherwise refuse every later statement of the transaction
            bruto("SAVEPOINT velta_comando");
            try {
                Resultado r = rodarTudo();
                bruto("RELEASE SAVEPOINT velta_comando");
                return r;
            } catch (...) {
                // The cleanup ignores its own errors so that the caller receives the original
                // exception, also when the connection is gone. ROLLBACK TO leaves the savepoint
                // defined, hence the RELEASE after it; otherwise one would pile up per failed
                // statement.
                silencioso("ROLLBACK TO SAVEPOINT velta_comando");
                silencioso("RELEASE SAVEPOINT velta_comando");
                throw;
            }
        }
        if (a.tipo == SqlAdaptado::Tipo::Comando)
            return rodar(a, parametros);  // autocommit: the statement is atomic on its own
        // The steps of a block must land together or not at all, and autocommit would make each
        // permanent by itself. m_emTransacao stays false, as this transaction ends within the
        // call.
        bruto("BEGIN");
        try {
            Resultado r = rodarTudo();
            bruto("COMMIT");
            return r;
        } catch (...) {
            silencioso("ROLLBACK");
            throw;
        }
    }

    // Transactions do not nest: a second start throws instead of being counted. The flag is set
    // after BEGIN succeeds, so a failed BEGIN leaves the session in autocommit.
    void iniciarTransacao() override
    {
        if (m_emTransacao)
            throw ErroBanco(QStringLiteral("Transação já iniciada nesta sessão"));
        exigirConexao();
        bruto("BEGIN");
        m_emTransacao = true;
    }

    void confirmarTransacao() override
    {
        if (!m_emTransacao)
            return;
        // Cleared before talking to the server, so whatever fails below, the object does not go on
        // believing that a transaction is open.
        m_emTransacao = false;
        exigirConexao();
        // the transaction's id, when it wrote anything: should the connection break while the
        // commit is under way, the server says afterwards whether it landed
        PGresult *r = PQexec(m_c, "SELECT txid_current_if_assigned()");
        verificar(r);
        // The id is null when the transaction wrote nothing. It has to be read before COMMIT,
        // because afterwards the connection that could name it may be gone.
        const QString transacao = PQgetisnull(r, 0, 0) ? QString() : QString::fromLatin1(PQgetvalue(r, 0, 0));
        PQclear(r);
        try {
            // Only a lost connection leaves the outcome open. When the server itself refuses the
            // commit, for example over a deferred constraint, the ErroBanco passes through
            // unchanged, since the answer is then known.
            bruto("COMMIT");
        } catch (const ErroConexaoBanco &e) {
            if (transacao.isEmpty())
                throw;  // nothing was written
            throw ErroConfirmacaoIncerta(e.mensagem(), transacao);
        }
    }

    // Does nothing without an open transaction, so it may be called in cleanup paths after a
    // connection loss has already reset the flag.
    void desfazerTransacao() override
    {
        if (!m_emTransacao)
            return;
        m_emTransacao = false;
        if (!conectado())
            return;  // the server undid it when the connection broke
        bruto("ROLLBACK");
    }

    // No round trip is made: this reports what libpq has noticed so far, plus m_perdida for
    // failures after which the connection must not be reused even though its status still reads
    // OK.
    bool conectado() const override { return m_c && !m_perdida && PQstatus(m_c) == CONNECTION_OK; }

    // Throws when the new connection fails; the object then stays disconnected and the call can be
    // repeated. An open transaction is not resumed, its work has to be run again.
    void reconectar() override
    {
        m_emTransacao = false;
        if (m_c) {
            PQfinish(m_c);
            // Reset before conectar, which may throw; a stale pointer would be passed to PQfinish
            // a second time by the destructor.
            m_c = nullptr;
        }
        // Statement names exist only in the session that prepared them; keeping the map would
        // execute names the new session does not know.
        m_preparados.clear();
        conectar();
    }

    // Answers what became of a commit that ended in ErroConfirmacaoIncerta: pass the id it
    // carried, after reconectar, since a live connection is required here.
    std::optional<bool> transacaoConfirmada(const QString &transacao) override
    {
        exigirConexao();
        const QByteArray id = transacao.toLatin1();
        const char *v[] = {id.constData()};
        PGresult *r = PQexecParams(m_c, "SELECT txid_status($1::bigint)", 1, nullptr, v, nullptr, nullptr, 0);
        verificar(r);
        // Copied because the libpq value is freed with the result on the next line.
        const QByteArray estado = PQgetisnull(r, 0, 0) ? QByteArray() : QByteArray(PQgetvalue(r, 0, 0));
        PQclear(r);
        if (estado == "committed")
            return true;
        if (estado == "aborted")
            return false;
        return std::nullopt;  // still in progress on the old connection's server process, or too old to know
    }

private:
    // What is known about one server-side statement, fetched once when it is prepared. tiposColuna
    // and colunas run in parallel, one entry per result column.
    struct Preparado {
        QByteArray nome;
        std::vector<Oid> tiposParametro;
        std::vector<Oid> tiposColuna;
        std::vector<Coluna> colunas;
        /// Kinds of the columns that the adapter's hints refer to.
        std::vector<TipoCampo> tiposReferencias;
    };

    void conectar()
    {
        const QByteArray ci = m_conninfo.toUtf8();
        // A server that went away unannounced (a failover, a cable) is noticed within seconds
        // instead of the system's TCP time-outs; the conninfo text may set other values, as it
        // comes after these.
        const char *chaves[] = {"connect_timeout", "keepalives", "keepalives_idle", "keepalives_interval",
                                "keepalives_count", "tcp_user_timeout", "dbname", "client_encoding",
                                "application_name", nullptr};
        // With these values a silent peer is given up after about 11 seconds of idleness: 5 before
        // the first probe, then 3 probes 2 seconds apart. tcp_user_timeout is in milliseconds and
        // limits how long sent data may stay unacknowledged.
        const char *valores[] = {"5", "1", "5", "2", "3", "15000", ci.constData(), "UTF8", "velta", nullptr};
        m_perdida = false;
        // The final 1 lets libpq expand the dbname value as a whole conninfo text or URI. Keywords
        // listed after it win over that text, so client_encoding stays UTF8, on which every
        // fromUtf8 and toUtf8 here depends.
        m_c = PQconnectdbParams(chaves, valores, 1);
        if (!m_c)
            throw ErroBanco(QStringLiteral("Sem memória para a conexão PostgreSQL"));
        if (PQstatus(m_c) != CONNECTION_OK) {
            // The message lives inside the connection object and must be copied before PQfinish. A
            // failed connection still has to be finished, or its memory leaks.
            const QString msg = OcultarSenha(QString::fromUtf8(PQerrorMessage(m_c)).trimmed(), m_conninfo);
            PQfinish(m_c);
            m_c = nullptr;
            throw ErroConexaoBanco(msg);
        }
        // Without a requested user the login of the connection is taken. Upper case matches how
        // Oracle reports USER.
        m_usuario = (m_usuarioPedido.trimmed().isEmpty() ? QString::fromUtf8(PQuser(m_c)) : m_usuarioPedido).toUpper();
        try {
            prepararSessao();
        } catch (...) {
            // When this runs from the constructor the destructor will not be called, so the
            // connection is closed here.
            PQfinish(m_c);
            m_c = nullptr;
            throw;
        }
    }

    void exigirConexao() const
    {
        if (!conectado())
            throw ErroConexaoBanco(QStringLiteral("Sem conexão com o servidor do banco de dados"));
    }

    // Has to succeed before any statement runs: unqualified names depend on the search path, date
    // recognition on the oradate OID, and adaptation on the routine list.
    void prepararSessao()
    {
        QStringList caminho{QStringLiteral("public")};
        caminho << EsquemasErp();
        bruto(QStringLiteral("SET search_path = %1").arg(caminho.join(QStringLiteral(", "))).toUtf8());
        // D and G of TO_CHAR come out as '.' and ','; velta_to_char turns them into the NLS characters
        bruto("SET lc_numeric = 'C'");
        const QByteArray u = m_usuario.toUtf8(), chave = m_chaveSessao.toUtf8();
        const char *v[] = {u.constData(), chave.constData()};
        // set_config is used because SET takes no bind parameters. The false makes the values last
        // for the session and not just for the current transaction.
        PGresult *r = PQexecParams(m_c, "SELECT set_config('velta.usuario', $1, false), set_config('velta.sessao', $2, false)",
                                   2, nullptr, v, nullptr, nullptr, 0);
        verificar(r);
        PQclear(r);

        // to_regtype gives null for an unknown type where a cast to regtype would raise an error,
        // so a database without the support objects gets the clearer message below.
        r = PQexec(m_c, "SELECT to_regtype('public.oradate')::oid");
        verificar(r);
        const bool temApoio = !PQgetisnull(r, 0, 0);
        m_oidOradate = temApoio ? static_cast<Oid>(QByteArray(PQgetvalue(r, 0, 0)).toUInt()) : 0;
        PQclear(r);
        if (!temApoio)
            throw ErroBanco(QStringLiteral("O banco PostgreSQL não tem os objetos do Velta; crie-o com velta-erpdb init --pg"));

        // Stored routines of the ERP schemas: "pkg__rotina" in schema s is S.PKG.ROTINA.
        const QString sql = QStringLiteral("SELECT n.nspname, p.proname FROM pg_proc p JOIN pg_namespace n ON n.oid = "
                                           "p.pronamespace WHERE n.nspname IN ('%1')")
                                .arg(EsquemasErp().join(QStringLiteral("','")));
        r = PQexec(m_c, sql.toUtf8().constData());
        verificar(r);
        // Rebuilt on each connection. Example: routine pkg__calcula in schema erp is stored as
        // ERP.PKG.CALCULA.
        m_rotinas.clear();
        for (int i = 0; i < PQntuples(r); ++i)
            m_rotinas << (QString::fromUtf8(PQgetvalue(r, i, 0)) + QLatin1Char('.')
                          + QString::fromUtf8(PQgetvalue(r, i, 1)).replace(QStringLiteral("__"), QStringLiteral(".")))
                             .toUpper();
        PQclear(r);
        // Adapted texts were made with the previous routine list and could resolve a call
        // differently now.
        m_cache.clear();
    }

    // The key is the exact statement text, so a different space or letter case is a separate
    // entry. Past 2000 entries the whole cache is dropped, which bounds memory for statements
    // built with literal values.
    std::shared_ptr<const SqlAdaptado> adaptar(const QString &sql)
    {
        auto it = m_cache.constFind(sql);
        if (it != m_cache.cend())
            return it.value();
        auto a = std::make_shared<const SqlAdaptado>(AdaptarParaPostgres(sql, m_rotinas));
        if (m_cache.size() > 2000)
            m_cache.clear();
        m_cache.insert(sql, a);
        return a;
    }

    // Takes ownership of the result, which may be null, and always throws. Text and SQLSTATE are
    // copied out before PQclear frees them.
    [[noreturn]] void falhar(PGresult *r) const
    {
        QString msg;
        QByteArray estado;
        if (r) {
            const char *primaria = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
            msg = QString::fromUtf8(primaria ? primaria : PQresultErrorMessage(r)).trimmed();
            estado = PQresultErrorField(r, PG_DIAG_SQLSTATE);
            PQclear(r);
        }
        if (msg.isEmpty())
            msg = QString::fromUtf8(PQerrorMessage(m_c)).trimmed();
        msg = OcultarSenha(msg, m_conninfo);
        // The connection broke (libpq's own failure, without a server's SQLSTATE; class 08), or
        // the server is shutting down, restarting or failing over (57P01..57P03): what the
        // statement did is undone with its transaction, and the connection is not used again.
        if (PQstatus(m_c) != CONNECTION_OK || estado.isEmpty() || estado.startsWith("08") || estado == "57P01"
            || estado == "57P02" || estado == "57P03") {
            // Both flags are mutable because this runs from const methods. With m_perdida set,
            // conectado answers false until conectar resets it.
            m_perdida = true;
            m_emTransacao = false;
            throw ErroConexaoBanco(msg);
        }
        throw ErroBanco(msg);
    }

    // On failure the result is freed by falhar; on success it still belongs to the caller, who
    // must call PQclear.
    void verificar(PGresult *r) const
    {
        const auto st = PQresultStatus(r);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
            falhar(r);
    }

    // For commands without binds whose rows are not needed; throws on failure.
    void bruto(const QByteArray &sql)
    {
        PGresult *r = PQexec(m_c, sql.constData());
        verificar(r);
        PQclear(r);
    }

    // For cleanup while another error is being reported; PQclear accepts the null result of a
    // connection that is gone.
    void silencioso(const char *sql) { PQclear(PQexec(m_c, sql)); }

    /// Type the value asks for when the server cannot tell it from the context. Text goes untyped
    /// so that it takes the type of what it is compared with or stored in, as on Oracle.
    static Oid TipoSugerido(const Variante &v)
    {
        // Zero leaves the choice to the server. A null has no kind to suggest either.
        if (v.isNull() || v.isTexto())
            return 0;
        if (v.tipo() == TipoVariante::Blob)
            return kBytea;
        // Dates travel as day counts, so they are offered as float8. Everything left over,
        // booleans included, goes as numeric.
        if (v.isData())
            return kFloat8;
        return kNumeric;
    }

    bool ehData(Oid t) const { return t == m_oidOradate; }

    // Kind of a result column. Expressions have table 0, so a computed float8 counts as a number
    // here; the adapter's hints can still correct it in rodar.
    TipoCampo tipoColuna(Oid tipo, Oid tabela, int colunaTabela)
    {
        if (tipo == kFloat8 && tabela != 0 && colunaTabela > 0) {
            // a float8 column of a table is a date when it was declared oradate; the server
            // describes a domain by its base type, so the table's own column says which
            const auto chave = qMakePair(tabela, colunaTabela);
            // The catalogue is asked once per table column; both answers, date and not date, are
            // remembered.
            auto it = m_colunasData.constFind(chave);
            if (it == m_colunasData.cend()) {
                const QByteArray t = QByteArray::number(tabela), c = QByteArray::number(colunaTabela);
                const char *v[] = {t.constData(), c.constData()};
                PGresult *r = PQexecParams(m_c, "SELECT atttypid FROM pg_attribute WHERE attrelid = $1 AND attnum = $2",
                                           2, nullptr, v, nullptr, nullptr, 0);
                verificar(r);
                const bool data = PQntuples(r) == 1 && QByteArray(PQgetvalue(r, 0, 0)).toUInt() == m_oidOradate;
                PQclear(r);
                it = m_colunasData.insert(chave, data);
            }
            if (it.value())
                return TipoCampo::DataHora;
        }
        if (ehData(tipo) || tipo == kDate || tipo == kTimestamp || tipo == kTimestampTz || tipo == kTime)
            return TipoCampo::DataHora;
        if (EhNumerico(tipo))
            return TipoCampo::Numero;
        if (tipo == kBytea)
            return TipoCampo::Binario;
        return TipoCampo::Texto;
    }

    // Returns the prepared form of a statement, creating it when needed. The reference points into
    // m_preparados and holds until that map is cleared, by a later call that reaches the limit or
    // by reconectar.
    const Preparado &preparar(const SqlAdaptado &a, const std::vector<const Variante *> &valores)
    {
        std::vector<Oid> tipos;
        QString chave = a.texto;
        chave += QChar(0x1f);
        // The bind kinds are part of the key, since the server fixes parameter types at prepare
        // time. A null and then a number append "0,1700,", so the same text with two numbers is
        // prepared separately.
        for (const Variante *v : valores) {
            tipos.push_back(TipoSugerido(*v));
            chave += QString::number(tipos.back()) + QLatin1Char(',');
        }
        auto it = m_preparados.find(chave);
        if (it != m_preparados.end())
            return it->second;
        // The server's statements and the map are emptied together, so neither refers to something
        // the other has lost. The counter runs on, so no name is used twice.
        if (m_preparados.size() >= 500) {
            bruto("DEALLOCATE ALL");
            m_preparados.clear();
        }
        Preparado p;
        p.nome = "velta_" + QByteArray::number(++m_contador);
        const QByteArray texto = a.texto.toUtf8();
        for (size_t tentativa = 0;; ++tentativa) {
            PGresult *r = PQprepare(m_c, p.nome.constData(), texto.constData(), static_cast<int>(tipos.size()),
                                    tipos.data());
            if (PQresultStatus(r) == PGRES_COMMAND_OK) {
                PQclear(r);
                break;
            }
            // A bind with nothing around it to say its type ("... :x IS NULL"): it is text.
            const char *estado = PQresultErrorField(r, PG_DIAG_SQLSTATE);
            static const QRegularExpression reParam(QStringLiteral("\\$(\\d+)"));
            const auto m = reParam.match(QString::fromUtf8(PQresultErrorMessage(r)));
            // SQLSTATE 42P18 is an undetermined parameter type, and the message names the
            // parameter: $2 is index 1. Only a slot still at 0 is switched to text, so every retry
            // settles one more slot and the loop must end.
            if (estado && qstrcmp(estado, "42P18") == 0 && m.hasMatch() && tentativa < tipos.size()) {
                const int k = m.captured(1).toInt() - 1;
                if (k >= 0 && k < static_cast<int>(tipos.size()) && tipos[static_cast<size_t>(k)] == 0) {
                    tipos[static_cast<size_t>(k)] = kText;
                    PQclear(r);
                    continue;
                }
            }
            falhar(r);
        }
        // The types the server settled on replace the suggestions; TextoParametro writes each
        // value for these.
        PGresult *d = PQdescribePrepared(m_c, p.nome.constData());
        verificar(d);
        for (int k = 0; k < PQnparams(d); ++k)
            p.tiposParametro.push_back(PQparamtype(d, k));
        for (int c = 0; c < PQnfields(d); ++c) {
            p.tiposColuna.push_back(PQftype(d, c));
            p.colunas.push_back(Coluna{NomeColunaOracle(a, QString::fromUtf8(PQfname(d, c))), TipoCampo::Desconhecido});
        }
        // Copied first so that the description can be freed before tipoColuna, which may query the
        // catalogue and throw.
        std::vector<Oid> tabelas;
        std::vector<int> colunasTabela;
        for (int c = 0; c < PQnfields(d); ++c) {
            tabelas.push_back(PQftable(d, c));
            colunasTabela.push_back(PQftablecol(d, c));
        }
        PQclear(d);
        for (size_t c = 0; c < p.colunas.size(); ++c)
            p.colunas[c].tipo = tipoColuna(p.tiposColuna[c], tabelas[c], colunasTabela[c]);
        // The reference query gets the parameter types already resolved, as its own text may give
        // the server less context.
        if (!a.consultaReferencias.isEmpty())
            p.tiposReferencias = tiposDeclarados(a.consultaReferencias, p.tiposParametro);
        return m_preparados.emplace(chave, std::move(p)).first->second;
    }

    /// Kinds of the columns of a query as the server describes them, without running it.
    std::vector<TipoCampo> tiposDeclarados(const QString &sql, const std::vector<Oid> &tiposParametro)
    {
        std::vector<TipoCampo> r;
        // The empty name is the unnamed statement, which the next such prepare replaces, so it
        // needs no DEALLOCATE. A query the server refuses yields an empty list.
        PGresult *pr = PQprepare(m_c, "", sql.toUtf8().constData(), static_cast<int>(tiposParametro.size()),
                                 tiposParametro.data());
        const bool ok = PQresultStatus(pr) == PGRES_COMMAND_OK;
        PQclear(pr);
        if (!ok)
            return r;
        PGresult *d = PQdescribePrepared(m_c, "");
        verificar(d);
        for (int c = 0; c < PQnfields(d); ++c)
            r.push_back(tipoColuna(PQftype(d, c), PQftable(d, c), PQftablecol(d, c)));
        PQclear(d);
        return r;
    }

    /// The text of a bind for the type the server gave it; a null QByteArray is SQL NULL.
    QByteArray TextoParametro(const Variante &v, Oid tipo) const
    {
        if (v.isNull())
            return {};
        if (v.isTexto()) {
            const QString s = v.toString();
            if (s.isEmpty())
                return {};  // Oracle binds empty text as null
            // Text meant for a date is tried as one first: 01/01/1900 is sent as 2. Text that is
            // no date falls through to the number case.
            if (ehData(tipo) || tipo == kFloat8) {
                const double d = DataDeTexto(s);
                if (!std::isnan(d))
                    return TextoNumero(d).toUtf8();
            }
            if (EhNumerico(tipo) || ehData(tipo)) {
                // a number written with the decimal comma of the session
                QString n = s.trimmed();
                // 12,5 is sent as 12.5, because the server reads only the dot.
                n.replace(QLatin1Char(','), QLatin1Char('.'));
                return n.toUtf8();
            }
            return s.toUtf8();
        }
        if (v.tipo() == TipoVariante::Blob)
            return v.toBytes();
        // A boolean bind is normally numeric and goes as 1 or 0; the letters are for parameters
        // the server typed as boolean.
        if (v.tipo() == TipoVariante::Boolean)
            return tipo == kBool ? QByteArray(v.toBool() ? "t" : "f") : QByteArray(v.toBool() ? "1" : "0");
        return TextoNumero(v.toDouble()).toUtf8();
    }

    // Executes one adapted statement. Values are lined up in the order of a.binds, the position
    // the server knows them by, and one name may appear there more than once.
    Resultado rodar(const SqlAdaptado &a, const std::vector<Parametro> &parametros)
    {
        std::vector<const Variante *> valores;
        for (const QString &nome : a.binds) {
            const Parametro *p = nullptr;
            // Names compare without regard to case, as on Oracle. The search does not stop at a
            // match, so the last of several equal names wins.
            for (const auto &cand : parametros)
                if (cand.nome.compare(nome, Qt::CaseInsensitive) == 0)
                    p = &cand;
            if (!p)
                throw ErroBanco(QStringLiteral("ORA-01008: not all variables bound (%1)").arg(nome));
            valores.push_back(&p->valor);
        }
        const Preparado &prep = preparar(a, valores);
        std::vector<QByteArray> textos;
        std::vector<const char *> ponteiros;
        std::vector<int> tamanhos, formatos;
        textos.reserve(valores.size());
        for (size_t k = 0; k < valores.size(); ++k) {
            const Oid tipo = k < prep.tiposParametro.size() ? prep.tiposParametro[k] : 0;
            textos.push_back(TextoParametro(*valores[k], tipo));
            const bool binario = tipo == kBytea;
            // textos owns the bytes and has to outlive the execution. A null pointer is SQL NULL,
            // unlike a pointer to empty text.
            ponteiros.push_back(textos.back().isNull() ? nullptr : textos.back().constData());
            tamanhos.push_back(static_cast<int>(textos.back().size()));
            // Raw bytes go in binary format, which needs no escaping and lets zero bytes through;
            // the length is used only there. Results all come back as text.
            formatos.push_back(binario ? 1 : 0);
        }
        PGresult *r = PQexecPrepared(m_c, prep.nome.constData(), static_cast<int>(valores.size()), ponteiros.data(),
                                     tamanhos.data(), formatos.data(), 0);
        verificar(r);
        Resultado res;
        // A copy, because the hints may refine the types from this call's parameters and the
        // cached entry must stay unchanged.
        res.colunas = prep.colunas;
        if (!a.dicas.empty())
            CompletarTipos(a, res.colunas, parametros, prep.tiposReferencias);
        const int nLinhas = PQntuples(r), nCol = PQnfields(r);
        res.linhas.reserve(static_cast<size_t>(nLinhas));
        for (int i = 0; i < nLinhas; ++i) {
            std::vector<Variante> linha;
            linha.reserve(static_cast<size_t>(nCol));
            for (int c = 0; c < nCol; ++c) {
                if (PQgetisnull(r, i, c)) {
                    linha.push_back(Variante::Nulo());
                    continue;
                }
                const QByteArray bruto(PQgetvalue(r, i, c), PQgetlength(r, i, c));
                const Oid tipo = prep.tiposColuna[static_cast<size_t>(c)];
                const TipoCampo campo = res.colunas[static_cast<size_t>(c)].tipo;
                if (tipo == kBool) {
                    linha.push_back(Variante::Numero(bruto == "t" ? 1 : 0));
                } else if (EhNumerico(tipo) || ehData(tipo)) {
                    const double d = bruto.toDouble();
                    // The column's kind decides, not the wire type: the same float8 value 2 is
                    // 01/01/1900 in a date column and the number 2 elsewhere.
                    linha.push_back(campo == TipoCampo::DataHora ? Variante::Data(d) : Variante::Numero(d));
                } else if (tipo == kDate || tipo == kTimestamp || tipo == kTimestampTz) {
                    linha.push_back(Variante::Data(DataDeTimestamp(bruto)));
                } else if (tipo == kBytea) {
                    size_t n = 0;
                    // The text form of bytea is decoded by libpq into memory that it allocated,
                    // hence PQfreemem.
                    unsigned char *b = PQunescapeBytea(reinterpret_cast<const unsigned char *>(bruto.constData()), &n);
                    linha.push_back(Variante::Binario(QByteArray(reinterpret_cast<const char *>(b), static_cast<qsizetype>(n))));
                    PQfreemem(b);
                } else {
                    linha.push_back(Variante::Texto(QString::fromUtf8(bruto)));
                }
            }
            res.linhas.push_back(std::move(linha));
        }
        // Commands that report no count give an empty text, which converts to 0.
        res.linhasAfetadas = QByteArray(PQcmdTuples(r)).toLongLong();
        PQclear(r);
        return res;
    }

    PGconn *m_c = nullptr;
    QString m_conninfo;
    QString m_usuarioPedido;
    QString m_usuario;
    QStringList m_rotinas;
    Oid m_oidOradate = 0;
    QString m_chaveSessao;
    mutable bool m_perdida = false;
    mutable bool m_emTransacao = false;
    quint64 m_contador = 0;
    QHash<QString, std::shared_ptr<const SqlAdaptado>> m_cache;
    std::unordered_map<QString, Preparado> m_preparados;
    QHash<QPair<Oid, int>, bool> m_colunasData;
};

// Quotes a value for a keyword=value conninfo. Backslashes are doubled first; in the other order
// those added before quotes would be doubled too. An empty value becomes '' and stays valid.
QString Aspas(const QString &v)
{
    QString s = v;
    s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    s.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

} // namespace

std::unique_ptr<Backend> CriarBackendPostgres(const QString &conninfo, const QString &usuario)
{
    return std::make_unique<PgBackend>(conninfo, usuario);
}

std::shared_ptr<Session> Session::AbrirPostgres(const QString &conninfo, const QString &usuario)
{
    return std::make_shared<Session>(CriarBackendPostgres(conninfo, usuario));
}

// Builds a conninfo from the server field, which may hold a conninfo, a URI or the short host
// form. Example: srv:5433/prod gives host='srv' port='5433' dbname='prod', followed by user and
// password when given.
QString ConninfoDeParametros(const QString &servidor, const QString &usuario, const QString &senha)
{
    QList<QPair<QString, QString>> opcoes;
    const QString s = servidor.trimmed();
    if (s.contains(QLatin1Char('=')) || s.contains(QLatin1String("://"))) {
        char *erro = nullptr;
        PQconninfoOption *lidas = PQconninfoParse(s.toUtf8().constData(), &erro);
        if (!lidas) {
            const QString msg = erro ? QString::fromUtf8(erro).trimmed() : QString();
            PQfreemem(erro);
            throw ErroBanco(OcultarSenha(QStringLiteral("SERVER NAME inválido: %1").arg(msg), s));
        }
        // libpq lists every keyword it knows; only those the text actually set are kept.
        for (PQconninfoOption *o = lidas; o->keyword; ++o)
            if (o->val && *o->val)
                opcoes.append({QString::fromUtf8(o->keyword), QString::fromUtf8(o->val)});
        PQconninfoFree(lidas);
    } else if (!s.isEmpty()) {
        // host[:port][/database]
        QString host = s, banco;
        // The database is cut off first, so that a colon in its name is not taken for the port
        // separator.
        const qsizetype barra = host.indexOf(QLatin1Char('/'));
        if (barra >= 0) {
            banco = host.mid(barra + 1);
            host.truncate(barra);
        }
        const qsizetype doisPontos = host.lastIndexOf(QLatin1Char(':'));
        if (doisPontos > 0) {
            opcoes.append({QStringLiteral("port"), host.mid(doisPontos + 1)});
            host.truncate(doisPontos);
        }
        opcoes.prepend({QStringLiteral("host"), host});
        if (!banco.isEmpty())
            opcoes.append({QStringLiteral("dbname"), banco});
    }
    // A given value replaces the one from the server text; an empty one leaves that in place.
    auto definir = [&](const QString &chave, const QString &valor) {
        if (valor.isEmpty())
            return;
        opcoes.removeIf([&](const auto &p) { return p.first == chave; });
        opcoes.append({chave, valor});
    };
    definir(QStringLiteral("user"), usuario.trimmed());
    definir(QStringLiteral("password"), senha);
    QStringList partes;
    for (const auto &[chave, valor] : opcoes)
        partes << chave + QLatin1Char('=') + Aspas(valor);
    return partes.join(QLatin1Char(' '));
}

// Adds the password in the syntax of the conninfo given. In a URI it is percent-encoded, so a&b
// becomes a%26b and cannot start another parameter. In the keyword form it comes last, and libpq
// takes the last of repeated keywords.
QString ConninfoComSenha(const QString &conninfo, const QString &senha)
{
    if (conninfo.startsWith(QLatin1String("postgres://")) || conninfo.startsWith(QLatin1String("postgresql://")))
        return conninfo + (conninfo.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?'))
               + QStringLiteral("password=") + QString::fromLatin1(QUrl::toPercentEncoding(senha));
    QString s = senha;
    s.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return conninfo + QStringLiteral(" password='%1'").arg(s);
}

// Masks in two passes: first the literal password found by parsing the conninfo, then anything
// shaped like one. The second pass also works when the conninfo cannot be parsed, as with the
// invalid server text reported by ConninfoDeParametros.
QString OcultarSenha(const QString &mensagem, const QString &conninfo)
{
    QString r = mensagem;
    char *erro = nullptr;
    if (PQconninfoOption *lidas = PQconninfoParse(conninfo.toUtf8().constData(), &erro)) {
        for (PQconninfoOption *o = lidas; o->keyword; ++o)
            if (qstrcmp(o->keyword, "password") == 0 && o->val && *o->val)
                r.replace(QString::fromUtf8(o->val), QStringLiteral("********"));
        PQconninfoFree(lidas);
    }
    PQfreemem(erro);
    // Covers quoted values with escaped characters, even when the closing quote is missing, and
    // unquoted ones up to the next space.
    static const QRegularExpression chave(QStringLiteral("(password\\s*=\\s*)('(?:[^'\\\\]|\\\\.)*'?|\\S+)"),
                                          QRegularExpression::CaseInsensitiveOption);
    r.replace(chave, QStringLiteral("\\1********"));
    // The user stays readable: ://u:abc@srv becomes ://u:********@srv.
    static const QRegularExpression uri(QStringLiteral("(://[^:/@\\s]*:)[^@\\s]*@"));
    r.replace(uri, QStringLiteral("\\1********@"));
    return r;
}

} // namespace velta::db
