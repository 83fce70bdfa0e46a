#include "erpdb/pg/erpdb_pg.h"

#include "platform/db/pg_backend.h"
#include "platform/db/sqlite_backend.h"
#include "platform/erro.h"

#include <QFile>
#include <libpq-fe.h>

namespace velta::erpdb {

namespace {

// On Oracle the IN-clause list is private to each session; a plain table here would let the
// stations' candidate lists (key 9) mix. The rows live in a table of their own, tagged with the
// key of the database session (public.velta_sessao(): set by the station's connection, kept across
// its reconnections, never reused), and velta.clausula_in is the view of the calling session's rows
// (inserts and deletes go through it and touch only those rows).
const QString kClausulaInPorSessao = QStringLiteral(
    "ALTER TABLE velta.clausula_in SET SCHEMA public;\n"
    "ALTER TABLE public.clausula_in RENAME TO velta_clausula_in_sessoes;\n"
    "ALTER TABLE public.velta_clausula_in_sessoes ADD COLUMN sessao text NOT NULL DEFAULT public.velta_sessao();\n"
    "CREATE INDEX ix_velta_clausula_in_sessao ON public.velta_clausula_in_sessoes (sessao, chave);\n"
    "CREATE VIEW velta.clausula_in AS SELECT chave, numero, data, caracter FROM public.velta_clausula_in_sessoes\n"
    " WHERE sessao = public.velta_sessao();");

// The host's session rows, likewise private to the session that wrote them: the embedded plant's
// script creates the table and the view; here the rows take the session's key by default, and the
// view is PostgreSQL's own (a simple view, so inserts and deletes go through it).
const QString kSessaoPorSessao = QStringLiteral(
    "ALTER TABLE velta.velta_session_linhas ALTER COLUMN sessao SET DEFAULT public.velta_sessao();\n"
    "CREATE OR REPLACE VIEW velta.velta_session AS SELECT name, c_value, n_value FROM velta.velta_session_linhas\n"
    " WHERE sessao = public.velta_sessao();");

QString Recurso(const QString &caminho)
{
    QFile f(QStringLiteral(":/erpdb/") + caminho);
    if (!f.open(QIODevice::ReadOnly))
        throw Erro(QStringLiteral("Script do banco não encontrado: %1").arg(caminho));
    return QString::fromUtf8(f.readAll());
}

/// A plain libpq connection for the scripts (no adapter: they are PostgreSQL already).
class Conexao {
public:
    explicit Conexao(const QString &conninfo) : m_conninfo(conninfo)
    {
        const QByteArray ci = conninfo.toUtf8();
        const char *chaves[] = {"dbname", "client_encoding", nullptr};
        const char *valores[] = {ci.constData(), "UTF8", nullptr};
        m_c = PQconnectdbParams(chaves, valores, 1);
        if (PQstatus(m_c) != CONNECTION_OK) {
            const QString msg = db::OcultarSenha(QString::fromUtf8(PQerrorMessage(m_c)).trimmed(), conninfo);
            PQfinish(m_c);
            throw Erro(msg);
        }
        PQclear(PQexec(m_c, "SET client_min_messages = warning"));
    }
    ~Conexao() { PQfinish(m_c); }
    Conexao(const Conexao &) = delete;
    Conexao &operator=(const Conexao &) = delete;

    void executar(const QString &sql, const QString &origem)
    {
        PGresult *r = PQexec(m_c, sql.toUtf8().constData());
        const auto st = PQresultStatus(r);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
            const QString msg = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
            PQclear(r);
            throw Erro(QStringLiteral("%1: %2").arg(origem, db::OcultarSenha(msg, m_conninfo)));
        }
        PQclear(r);
    }

    QStringList esquemasExistentes()
    {
        const QString sql = QStringLiteral("SELECT nspname FROM pg_namespace WHERE nspname IN ('%1')")
                                .arg(db::EsquemasErp().join(QStringLiteral("','")));
        PGresult *r = PQexec(m_c, sql.toUtf8().constData());
        QStringList lista;
        if (PQresultStatus(r) == PGRES_TUPLES_OK)
            for (int i = 0; i < PQntuples(r); ++i)
                lista << QString::fromUtf8(PQgetvalue(r, i, 0));
        PQclear(r);
        return lista;
    }

private:
    PGconn *m_c = nullptr;
    QString m_conninfo;
};

} // namespace

bool BancoPostgresExiste(const QString &conninfo)
{
    Conexao c(conninfo);
    return c.esquemasExistentes().size() == db::EsquemasErp().size();
}

void CriarBancoPostgres(const QString &conninfo, bool demo, bool forcar, bool somenteEsquemas)
{
    Conexao c(conninfo);
    const QStringList existentes = c.esquemasExistentes();
    if (!existentes.isEmpty() && !forcar)
        throw Erro(QStringLiteral("O banco já contém os esquemas %1; use --force para substituí-los.")
                       .arg(existentes.join(QStringLiteral(", "))));
    c.executar(QStringLiteral("BEGIN"), QStringLiteral("BEGIN"));
    for (const QString &e : existentes)
        c.executar(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(e), e);
    for (const QString &e : db::EsquemasErp())
        c.executar(QStringLiteral("CREATE SCHEMA %1").arg(e), e);
    c.executar(db::SqlApoioPostgres(), QStringLiteral("apoio"));
    QStringList caminho{QStringLiteral("public")};
    caminho << db::EsquemasErp();
    c.executar(QStringLiteral("SET LOCAL search_path = %1").arg(caminho.join(QStringLiteral(", "))),
               QStringLiteral("search_path"));
    // The routines exist in every plant, as on the embedded one, also before their tables do.
    c.executar(QStringLiteral("SET LOCAL check_function_bodies = off"), QStringLiteral("check_function_bodies"));
    c.executar(Recurso(QStringLiteral("pg/sql/rotinas.sql")), QStringLiteral("rotinas.sql"));
    if (!somenteEsquemas) {
        for (const QString &e : db::EsquemasErp()) {
            const QString nome = e + QStringLiteral(".sql");
            c.executar(TraduzirParaPostgres(Recurso(QStringLiteral("sql/") + nome), nome), nome);
        }
        c.executar(kClausulaInPorSessao, QStringLiteral("clausula_in"));
        c.executar(kSessaoPorSessao, QStringLiteral("velta_session"));
        if (demo) {
            const QHash<QString, QString> substitutos{
                {QStringLiteral("CREATE TEMP TABLE RELOGIO_DEMO"), Recurso(QStringLiteral("pg/sql/relogio_demo.sql"))}};
            c.executar(TraduzirParaPostgres(Recurso(QStringLiteral("sql/demo.sql")), QStringLiteral("demo.sql"), substitutos),
                       QStringLiteral("demo.sql"));
        }
    }
    c.executar(QStringLiteral("COMMIT"), QStringLiteral("COMMIT"));
}

std::shared_ptr<db::Session> AbrirSessaoPostgres(const QString &conninfo, const QString &usuario)
{
    return db::Session::AbrirPostgres(conninfo, usuario);
}

} // namespace velta::erpdb
