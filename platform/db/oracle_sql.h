// Adaptation of statements written in the Oracle dialect to the SQL of a backend. Only a closed
// list of constructs is rewritten (sequence NEXTVAL, SYSDATE, USER, DUAL, the date and text
// functions, PL/SQL call blocks and package functions, SET ROLE, FETCH FIRST, DELETE without FROM);
// a construct known to be Oracle's and outside that list is refused with an error that names it.
#pragma once

#include "rotinas.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace velta::db {

struct Token {
    enum class Tipo { Espaco, Comentario, Literal, IdentAspas, Ident, Numero, Bind, Simbolo };
    Tipo tipo;
    QString texto;
};

/// Splits a statement into tokens; quoted literals and identifiers keep their quotes.
std::vector<Token> Tokenizar(const QString &sql);

struct SqlAdaptado {
    enum class Tipo { Comando, Nenhum, Bloco };
    Tipo tipo = Tipo::Comando;
    QString texto;
    /// Names (upper case) of the positional parameters ?1, ?2, ... of the text.
    std::vector<QString> binds;
    /// The statements of a PL/SQL block, in order.
    std::vector<SqlAdaptado> passos;
    /// A plain query: no routine, no sequence, no change.
    bool somenteLeitura = false;
};

/// SQLite form of a statement; throws velta::ErroBanco for a construct outside the list.
SqlAdaptado AdaptarParaSqlite(const QString &sql, const RegistroRotinas &rotinas);

/// Name under which a stored routine is registered as an SQL function.
QString NomeFuncaoRotina(const QString &nomeQualificado);

/// PostgreSQL form of a statement: binds become $1, $2, ... (a repeated name keeps its number), the
/// Oracle functions of the list become the velta_* functions that `velta-erpdb init --pg` installs,
/// and a routine named in `rotinasConhecidas` (qualified, upper case) becomes its PL/pgSQL function.
/// Throws velta::ErroBanco for a construct outside the list.
SqlAdaptado AdaptarParaPostgres(const QString &sql, const QStringList &rotinasConhecidas);

/// PostgreSQL function of a stored routine: "VELTA_PCP.PKG_X.ROTINA" -> "velta_pcp.pkg_x__rotina"
/// (the first part is the schema; package and routine are joined by "__").
QString NomeFuncaoRotinaPostgres(const QString &nomeQualificado);

} // namespace velta::db
