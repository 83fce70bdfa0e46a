// The embedded plant: one SQLite file per schema in a folder, attached under the schema names,
// in WAL mode with a busy timeout so that two stations on one machine can share the folder.
// Oracle's functions of the closed list and the stored routines are SQL functions of the
// connection; writing statements run in an immediate transaction, so each one is atomic and
// waits its turn instead of failing with "database is locked".
#pragma once

#include "session.h"

#include <QStringList>

namespace velta::db {

/// Schemas of the ERP database, in the order their files are attached.
QStringList EsquemasErp();

/// `esperaMs`: how long a statement waits for another connection's lock before it gives up with
/// velta::ErroConexaoBanco.
std::unique_ptr<Backend> CriarBackendSqlite(const QString &pasta, const QString &usuario,
                                            const RegistroRotinas &rotinas, int esperaMs = 60000);

} // namespace velta::db
