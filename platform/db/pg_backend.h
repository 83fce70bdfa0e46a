// The shared plant: a PostgreSQL server that many stations use at once, through libpq. The
// statements arrive in the Oracle dialect and are adapted (oracle_sql.h); the server must hold the
// objects that `velta-erpdb init --pg` creates: the six ERP schemas, the `oradate` domain (dates as
// day counts since 30/12/1899, so that `date + 1` is tomorrow and differences are days, as on
// Oracle), the `dual` table and the velta_* functions of the adapted Oracle functions.
//
// Binds travel as text and take the type the server infers for them; a text bound where the server
// expects a number or a date is converted here with the session's national settings (decimal comma,
// dd/mm/yyyy), as Oracle converts it. Statements are prepared once per text and kept.
#pragma once

#include "session.h"

#include <QString>

namespace velta::db {

/// Opens a connection from a libpq conninfo text ("host=... port=... dbname=... user=...", or a
/// postgresql:// URI). `usuario` is the ERP user the statements see as USER; empty: the login role.
/// Throws velta::ErroBanco; a connection error never carries the password.
std::unique_ptr<Backend> CriarBackendPostgres(const QString &conninfo, const QString &usuario);

/// Conninfo text from the host's session parameters SERVER NAME, USER NAME and PASSWORD. The
/// server is a conninfo text, a postgresql:// URI or "host[:port][/database]"; user and password
/// given here replace the server's own.
QString ConninfoDeParametros(const QString &servidor, const QString &usuario, const QString &senha);

/// `conninfo` (a conninfo text or a postgresql:// URI) with `senha` added as its password, quoted
/// or encoded so that no character of the password can change the other parameters.
QString ConninfoComSenha(const QString &conninfo, const QString &senha);

/// `mensagem` without the password of `conninfo` nor any "password=..." it may echo.
QString OcultarSenha(const QString &mensagem, const QString &conninfo);

/// The objects of the schemas the adapter relies on (one-row dual, oradate, velta_* functions).
/// Kept here, next to the adapter that emits the calls; erpdb installs it with the schemas.
QString SqlApoioPostgres();

} // namespace velta::db
