// The keyed single-row select and the insert of bench_db on the PostgreSQL plant: through the
// station's Query (adaptation, prepared-statement cache, bind conversion) and through libpq
// directly (prepared once, as a hand-written client would). The server is the one of
// VELTA_PG_CONNINFO (its database is rebuilt with the demo plant), else a private cluster.
#include "erpdb/pg/erpdb_pg.h"
#include "platform/db/query.h"
#include "platform/erro.h"
#include "tests/support/postgres_temporario.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

using namespace velta;

namespace {

struct Planta {
    QString conninfo;
    std::shared_ptr<db::Session> sessao;
    Planta()
    {
        conninfo = qEnvironmentVariable("VELTA_PG_CONNINFO");
        if (conninfo.isEmpty()) {
            auto *pg = teste::PostgresTemporario::Instancia();
            if (!pg)
                throw Erro(teste::PostgresTemporario::MotivoIndisponivel());
            conninfo = pg->conninfo(pg->criarBanco());
        }
        erpdb::CriarBancoPostgres(conninfo, true, true);
        sessao = erpdb::AbrirSessaoPostgres(conninfo, QStringLiteral("OPERADOR"));
        db::RegistroBancos::Registrar(QStringLiteral("Data_Base"), sessao);
    }
};

Planta &planta()
{
    static Planta p;
    return p;
}

PGconn *AbrirDireto()
{
    PGconn *c = PQconnectdb(planta().conninfo.toUtf8().constData());
    PQclear(PQexec(c, "SET synchronous_commit = off"));
    return c;
}

const char *kSelect = "select id_pre_etiqueta, id_linha_producao, sequencial_produto from velta_pcp.pre_etiqueta "
                      "where id_pre_etiqueta = :id_pre_etiqueta";

void SelectQuery(benchmark::State &estado)
{
    planta();
    db::Query q;
    q.setSQL(QString::fromLatin1(kSelect));
    double soma = 0;
    int i = 0;
    for (auto _ : estado) {
        q.paramByName(QStringLiteral("id_pre_etiqueta")).setAsFloat(100003 + (i++ % 20));
        q.open();
        soma += q.fieldByName(QStringLiteral("id_linha_producao")).asFloat();
    }
    benchmark::DoNotOptimize(soma);
}

void SelectDireto(benchmark::State &estado)
{
    PGconn *c = AbrirDireto();
    PQclear(PQprepare(c, "sel", "select id_pre_etiqueta, id_linha_producao, sequencial_produto from velta_pcp.pre_etiqueta "
                                "where id_pre_etiqueta = $1", 1, nullptr));
    double soma = 0;
    int i = 0;
    for (auto _ : estado) {
        const QByteArray id = QByteArray::number(100003 + (i++ % 20));
        const char *v[] = {id.constData()};
        PGresult *r = PQexecPrepared(c, "sel", 1, v, nullptr, nullptr, 0);
        if (PQntuples(r) > 0)
            soma += QByteArray(PQgetvalue(r, 0, 1)).toDouble();
        PQclear(r);
    }
    benchmark::DoNotOptimize(soma);
    PQfinish(c);
}

const char *kInsert = "insert into velta.clausula_in (chave, numero) values (:chave, :numero)";

void InsertQuery(benchmark::State &estado)
{
    planta();
    db::Query q;
    q.setSQL(QString::fromLatin1(kInsert));
    int i = 0;
    for (auto _ : estado) {
        q.paramByName(QStringLiteral("chave")).setAsInteger(77);
        q.paramByName(QStringLiteral("numero")).setAsFloat(i++);
        q.execSQL();
    }
}

void InsertDireto(benchmark::State &estado)
{
    PGconn *c = AbrirDireto();
    PQclear(PQprepare(c, "ins", "insert into velta.clausula_in (chave, numero) values ($1, $2)", 2, nullptr));
    int i = 0;
    for (auto _ : estado) {
        const QByteArray n = QByteArray::number(i++);
        const char *v[] = {"78", n.constData()};
        PQclear(PQexecPrepared(c, "ins", 2, v, nullptr, nullptr, 0));
    }
    PQfinish(c);
}

} // namespace

BENCHMARK(SelectQuery);
BENCHMARK(SelectDireto);
BENCHMARK(InsertQuery);
BENCHMARK(InsertDireto);
BENCHMARK_MAIN();
