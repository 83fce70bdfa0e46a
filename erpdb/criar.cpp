#include "erpdb.h"

#include "platform/db/sqlite_backend.h"
#include "platform/erro.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <sqlite3.h>

namespace velta::erpdb {

namespace {

QString LerRecurso(const QString &nome)
{
    QFile f(QStringLiteral(":/erpdb/sql/") + nome);
    if (!f.open(QIODevice::ReadOnly))
        throw Erro(QStringLiteral("Script do banco não encontrado: %1").arg(nome));
    return QString::fromUtf8(f.readAll());
}

void Executar(sqlite3 *db, const QString &sql, const QString &origem)
{
    char *erro = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &erro) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(erro ? erro : sqlite3_errmsg(db));
        sqlite3_free(erro);
        throw Erro(QStringLiteral("%1: %2").arg(origem, msg));
    }
}

} // namespace

bool BancoExiste(const QString &pasta)
{
    const QDir dir(pasta);
    for (const QString &esquema : db::EsquemasErp())
        if (!QFile::exists(dir.absoluteFilePath(esquema + QStringLiteral(".db"))))
            return false;
    return true;
}

void CriarBanco(const QString &pasta, bool demo, bool forcar)
{
    QDir dir(pasta);
    bool temArquivo = false;
    for (const QString &esquema : db::EsquemasErp())
        for (const QString &sufixo : {QStringLiteral(".db"), QStringLiteral(".db-wal"), QStringLiteral(".db-shm")})
            if (QFile::exists(dir.absoluteFilePath(esquema + sufixo)))
                temArquivo = true;
    if (temArquivo && !forcar)
        throw Erro(QStringLiteral("A pasta %1 já contém um banco de dados; use --force para substituí-lo.")
                       .arg(dir.absolutePath()));
    if (!dir.exists() && !QDir().mkpath(dir.absolutePath()))
        throw Erro(QStringLiteral("Não foi possível criar a pasta %1.").arg(dir.absolutePath()));
    for (const QString &esquema : db::EsquemasErp())
        for (const QString &sufixo : {QStringLiteral(".db"), QStringLiteral(".db-wal"), QStringLiteral(".db-shm")}) {
            const QString arquivo = dir.absoluteFilePath(esquema + sufixo);
            if (QFile::exists(arquivo) && !QFile::remove(arquivo))
                throw Erro(QStringLiteral("Não foi possível remover %1.").arg(arquivo));
        }

    sqlite3 *db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) {
        sqlite3_close(db);
        throw Erro(QStringLiteral("Não foi possível abrir o SQLite."));
    }
    struct Fechar {
        sqlite3 *d;
        ~Fechar() { sqlite3_close(d); }
    } fechar{db};
    for (const QString &esquema : db::EsquemasErp()) {
        const QString arquivo = dir.absoluteFilePath(esquema + QStringLiteral(".db"));
        Executar(db,
                 QStringLiteral("ATTACH DATABASE '%1' AS %2")
                     .arg(QString(arquivo).replace(QLatin1Char('\''), QStringLiteral("''")), esquema),
                 arquivo);
        Executar(db, QStringLiteral("PRAGMA %1.journal_mode=WAL").arg(esquema), arquivo);
    }
    Executar(db, QStringLiteral("BEGIN"), QStringLiteral("BEGIN"));
    for (const QString &esquema : db::EsquemasErp())
        Executar(db, LerRecurso(esquema + QStringLiteral(".sql")), esquema + QStringLiteral(".sql"));
    if (demo)
        Executar(db, LerRecurso(QStringLiteral("demo.sql")), QStringLiteral("demo.sql"));
    Executar(db, QStringLiteral("COMMIT"), QStringLiteral("COMMIT"));
}

std::shared_ptr<db::Session> AbrirSessao(const QString &pasta, const QString &usuario)
{
    return db::Session::AbrirSqlite(pasta, usuario, Rotinas());
}

QString PastaDemoPadrao()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(base.isEmpty() ? QDir::homePath() : base).absoluteFilePath(QStringLiteral("velta/demo"));
}

} // namespace velta::erpdb
