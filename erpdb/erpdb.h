// The ERP database stand-in: creates a plant folder (one SQLite file per schema, the schema,
// optionally the demo plant) and supplies the stored routines the station's statements call.
#pragma once

#include "platform/db/rotinas.h"
#include "platform/db/session.h"

#include <QString>
#include <memory>

namespace velta::erpdb {

/// Creates the six schema files in `pasta` with the schema, and the demo plant when `demo`.
/// Refuses (velta::Erro) a folder that already holds a plant unless `forcar`, which replaces it.
void CriarBanco(const QString &pasta, bool demo, bool forcar);

/// True when `pasta` holds the six schema files.
bool BancoExiste(const QString &pasta);

/// The stored routines of the stand-in.
db::RegistroRotinas Rotinas();

/// A session on the plant in `pasta`, with the stand-in's routines.
std::shared_ptr<db::Session> AbrirSessao(const QString &pasta, const QString &usuario);

/// The embedded demo plant's folder in the user's data folder.
QString PastaDemoPadrao();

} // namespace velta::erpdb
