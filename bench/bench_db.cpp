// A keyed single-row select and an insert, through the station's Query and through the sqlite3
// C API directly (prepared once, as a hand-written client would), on the same plant files.
#include "erpdb/erpdb.h"
#include "platform/db/query.h"
#include "platform/db/sqlite_backend.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace velta;

namespace {

struct Planta {
    QTemporaryDir dir;
    std::shared_ptr<db::Session> sessao;
    Planta()
    {
        erpdb::CriarBanco(dir.path(), true, false);
        sessao = erpdb::AbrirSessao(dir.path(), QStringLiteral("OPERADOR"));
        db::RegistroBancos::Registrar(QStringLiteral("Data_Base"), sessao);
    }
};

Planta &planta()
{
    static Planta p;
    return p;
}

sqlite3 *AbrirDireto()
{
    sqlite3 *d = nullptr;
    sqlite3_open(":memory:", &d);
    sqlite3_busy_timeout(d, 60000);
    for (const QString &e : db::EsquemasErp()) {
        const QString sql = QStringLiteral("ATTACH DATABASE '%1' AS %2")
                                .arg(QDir(planta().dir.path()).absoluteFilePath(e + QStringLiteral(".db")), e);
        sqlite3_exec(d, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
        // the same durability as the station's connection
        sqlite3_exec(d, QStringLiteral("PRAGMA %1.synchronous=NORMAL").arg(e).toUtf8().constData(), nullptr, nullptr, nullptr);
    }
    return d;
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
    sqlite3 *d = AbrirDireto();
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(d, "select id_pre_etiqueta, id_linha_producao, sequencial_produto from velta_pcp.pre_etiqueta "
                          "where id_pre_etiqueta = ?1", -1, &st, nullptr);
    double soma = 0;
    int i = 0;
    for (auto _ : estado) {
        sqlite3_bind_int64(st, 1, 100003 + (i++ % 20));
        while (sqlite3_step(st) == SQLITE_ROW)
            soma += sqlite3_column_double(st, 1);
        sqlite3_reset(st);
    }
    benchmark::DoNotOptimize(soma);
    sqlite3_finalize(st);
    sqlite3_close(d);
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
    sqlite3 *d = AbrirDireto();
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(d, "insert into velta.clausula_in (chave, numero) values (?1, ?2)", -1, &st, nullptr);
    int i = 0;
    for (auto _ : estado) {
        sqlite3_bind_int64(st, 1, 78);
        sqlite3_bind_int64(st, 2, i++);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(d);
}

} // namespace

BENCHMARK(SelectQuery);
BENCHMARK(SelectDireto);
BENCHMARK(InsertQuery);
BENCHMARK(InsertDireto);
BENCHMARK_MAIN();
