// Objects of a PostgreSQL plant that the adapted statements call: the one-row dual, the oradate
// domain (dates as day counts since 30/12/1899, the station's own date-time, so that date + n and
// date differences work as on Oracle) and the velta_* functions with Oracle's meaning of SYSDATE,
// USER, TRUNC, TO_CHAR, TO_DATE, LPAD and RPAD. The script is pg_apoio.sql, compiled into the
// library as a resource (db.qrc); every statement of it is idempotent.
#include "pg_backend.h"

#include "platform/erro.h"

#include <QFile>

namespace velta::db {

QString SqlApoioPostgres()
{
    QFile arquivo(QStringLiteral(":/velta/db/pg_apoio.sql"));
    if (!arquivo.open(QIODevice::ReadOnly))
        throw Erro(QStringLiteral("Script de apoio do PostgreSQL ausente da biblioteca: %1").arg(arquivo.errorString()));
    return QString::fromUtf8(arquivo.readAll());
}

} // namespace velta::db
