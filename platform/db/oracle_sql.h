// Adaptation of statements written in the Oracle dialect to the SQL of a backend. One statement
// walker, and per backend a small table (`Dialeto`) of what differs: the placeholder style, the
// forms of sequences and stored routines, SYSDATE and USER, the Oracle functions that take another
// name, the FOR UPDATE policy, the refused constructs. Only a closed list of constructs is rewritten
// (sequence NEXTVAL, SYSDATE, USER, DUAL, the date and text functions, PL/SQL call blocks and
// package functions, SET ROLE, FETCH FIRST, DELETE without FROM); a construct known to be
// Oracle's and outside that list is refused with an error that names it.
#pragma once

#include "rotinas.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace velta::db {

struct Token {
    enum class Tipo { Espaco, Comentario, Literal, IdentAspas, Ident, Numero, Bind, Simbolo };
    Tipo tipo;
    QString texto;
};

/// Splits a statement into tokens; quoted literals and identifiers keep their quotes.
std::vector<Token> Tokenizar(const QString &sql);

/// A token that carries meaning: neither white space nor a comment.
inline bool Significativo(const Token &t)
{
    return t.tipo != Token::Tipo::Espaco && t.tipo != Token::Tipo::Comentario;
}

/// What the adapter can tell of the kind of one item of a statement's select list, for the
/// result columns that no table declares (expressions, binds).
struct DicaColuna {
    /// A date whatever the values: SYSDATE, TO_DATE, TRUNC with a date model, date +/- number.
    bool data = false;
    /// A date when one of these binds (upper case) holds a date.
    std::vector<QString> binds;
    /// A date when one of these columns (indexes into SqlAdaptado::referencias) is declared a date.
    std::vector<int> referencias;
};

struct SqlAdaptado {
    enum class Tipo { Comando, Nenhum, Bloco };
    Tipo tipo = Tipo::Comando;
    QString texto;
    /// Names (upper case) of the positional parameters 1, 2, ... of the text.
    std::vector<QString> binds;
    /// The statements of a PL/SQL block, in order.
    std::vector<SqlAdaptado> passos;
    /// A plain query: no routine, no sequence, no change.
    bool somenteLeitura = false;

    /// Per item of the top-level select list (empty when the list holds a '*' or no item has a hint).
    std::vector<DicaColuna> dicas;
    /// Column references inside the items' date functions (NVL(c, ...), TRUNC(c), MIN(c), MAX(c)), and a statement
    /// that selects them over the same FROM clause, so that the backend can ask their declared kinds.
    QStringList referencias;
    QString consultaReferencias;
    /// Result names written in double quotes in the select list keep their letter case; every
    /// other name is upper case, as Oracle names result columns.
    QStringList nomesAspas;
};

/// The parts of the SQL of one target database that the adapter writes differently.
struct Dialeto {
    /// Where a refused construct would have run, for the error text ("pelo banco embutido").
    QString onde;
    /// Positional parameters: '?' gives ?1, ?2, ...; '$' gives $1, $2, ...
    QChar marcaBind;
    /// `<sequence>.NEXTVAL`, with %1 for the sequence's name as written.
    QString proximoValor;
    QString sysdate;
    QString usuario;
    /// Oracle functions (upper case) that the database offers under another name.
    QHash<QString, QString> funcoes;
    /// SQL function of a stored routine, from its qualified upper-case name.
    QString (*funcaoRotina)(const QString &nomeQualificado);
    /// SELECT ... FOR UPDATE [OF ...] [NOWAIT] left out: a transaction there already holds the
    /// database's write lock, so the rows are locked without asking.
    bool omiteForUpdate = false;
    /// ORDER BY items get Oracle's null position written out (ascending: nulls last; descending:
    /// nulls first), for a database that orders nulls the other way.
    bool nulosComoOracle = false;
    /// Identifiers refused wherever they occur, and functions refused when called.
    QStringList recusados;
    QStringList funcoesRecusadas;
};

/// The embedded SQLite plant: the Oracle functions are registered on the connection under their
/// own names, routines as "velta__pkg_velta__get_empresa".
const Dialeto &DialetoSqlite();
/// PostgreSQL: the velta_* functions that `velta-erpdb init --pg` installs, routines as PL/pgSQL
/// functions "velta.pkg_velta__get_empresa".
const Dialeto &DialetoPostgres();

/// Tells whether a stored routine (qualified name, upper case) exists on the target database.
using RotinaConhecida = std::function<bool(const QString &nomeQualificado)>;

/// The statement in the dialect's SQL; throws velta::ErroBanco for a construct outside the list.
SqlAdaptado Adaptar(const QString &sql, const Dialeto &dialeto, const RotinaConhecida &rotinaConhecida);

/// The name of a result column as Oracle gives it (upper case unless quoted in the statement).
QString NomeResultado(const SqlAdaptado &a, const QString &nome);

/// Completes the kinds of a statement's result columns with the adapter's hints: a column that no
/// table declares (or that the database calls a number) is a date when its item is a date
/// expression, when a bind it names holds a date, or when a column it refers to is declared a date
/// (`tiposReferencias`, in the order of SqlAdaptado::referencias; empty when not asked).
void CompletarTipos(const SqlAdaptado &a, std::vector<Coluna> &colunas, const std::vector<Parametro> &parametros,
                    const std::vector<TipoCampo> &tiposReferencias);

/// SQLite form of a statement (Adaptar with DialetoSqlite and the registry's routines).
SqlAdaptado AdaptarParaSqlite(const QString &sql, const RegistroRotinas &rotinas);

/// PostgreSQL form of a statement: binds become $1, $2, ... (a repeated name keeps its number), the
/// Oracle functions of the list become the velta_* functions that `velta-erpdb init --pg` installs,
/// and a routine named in `rotinasConhecidas` (qualified, upper case) becomes its PL/pgSQL function.
SqlAdaptado AdaptarParaPostgres(const QString &sql, const QStringList &rotinasConhecidas);

/// Name under which a stored routine is registered as an SQLite function.
QString NomeFuncaoRotina(const QString &nomeQualificado);

/// PostgreSQL function of a stored routine: "VELTA_PCP.PKG_X.ROTINA" -> "velta_pcp.pkg_x__rotina"
/// (the first part is the schema; package and routine are joined by "__").
QString NomeFuncaoRotinaPostgres(const QString &nomeQualificado);

} // namespace velta::db
