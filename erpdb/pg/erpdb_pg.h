// The PostgreSQL form of the ERP database stand-in: a shared server that many stations use.
// Its tables, sequences and demo rows come from the same scripts as the embedded plant
// (erpdb/sql/*.sql, translated by TraduzirParaPostgres); the stored routines are PL/pgSQL
// (erpdb/pg/sql/rotinas.sql) with the behaviour of erpdb/rotinas*.cpp.
#pragma once

#include "platform/db/session.h"

#include <QHash>
#include <QString>
#include <memory>

namespace velta::erpdb {

/// Creates the six schemas, their tables, sequences and routines in the database of `conninfo`,
/// and the demo plant when `demo`. Refuses (velta::Erro) a database that already holds one of the
/// schemas unless `forcar`, which drops them first. `somenteEsquemas` creates the empty schemas and
/// the adapter's objects only (a bare database for tests of the database layer).
void CriarBancoPostgres(const QString &conninfo, bool demo, bool forcar, bool somenteEsquemas = false);

/// True when the database of `conninfo` holds the stand-in's schemas.
bool BancoPostgresExiste(const QString &conninfo);

/// A session on the PostgreSQL plant.
std::shared_ptr<db::Session> AbrirSessaoPostgres(const QString &conninfo, const QString &usuario);

/// PostgreSQL text of a SQLite script of the stand-in (see traducao_pg.cpp); `substitutos` maps
/// the first four words of a statement (upper case) to the PostgreSQL text that replaces it.
QString TraduzirParaPostgres(const QString &script, const QString &origem,
                             const QHash<QString, QString> &substitutos = {});

} // namespace velta::erpdb
