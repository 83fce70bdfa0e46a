// The PostgreSQL form of the stand-in's SQLite scripts (erpdb/sql/*.sql), so that both backends
// get their tables, columns and demo rows from one description. What is translated:
// - column types: NUMBER -> numeric, VARCHAR2 -> varchar, DATE -> oradate (day counts, as on
//   SQLite), BLOB -> bytea, CLOB -> text, INTEGER -> bigint, REAL -> double precision;
//   COLLATE NOCASE is dropped;
// - "CREATE INDEX s.ix ON t" -> "CREATE INDEX ix ON s.t";
// - the velta_sequence tables: their rows become CREATE SEQUENCE, and an UPDATE of last_value
//   becomes setval();
// - scalar max(a, b) / min(a, b) -> greatest / least; char(n) -> chr(n); X'..' blob literals ->
//   bytea; temp. -> pg_temp.
// Triggers are left out: they turn texts bound to number and date columns into numbers and day
// counts, which the PostgreSQL backend does for every column when it binds a text. A statement
// that still uses a construct only SQLite has is refused by name, so that the two cannot drift
// apart silently; such a statement needs a PostgreSQL text of its own (`substitutos`).
#include "erpdb/pg/erpdb_pg.h"

#include "platform/db/oracle_sql.h"
#include "platform/erro.h"

#include <QRegularExpression>

namespace velta::erpdb {

namespace {

using db::Significativo;
using db::Token;

std::vector<Token> SemComentarios(const std::vector<Token> &ts)
{
    std::vector<Token> r;
    for (const Token &t : ts)
        if (t.tipo != Token::Tipo::Comentario)
            r.push_back(t);
    return r;
}

QStringList Palavras(const std::vector<Token> &ts, int n)
{
    QStringList r;
    for (const Token &t : ts) {
        if (!Significativo(t))
            continue;
        r << t.texto.toUpper();
        if (r.size() >= n)
            break;
    }
    return r;
}

QString Juntar(const std::vector<Token> &ts)
{
    QString r;
    for (const Token &t : ts)
        r += t.texto;
    return r.trimmed();
}

/// Statements of a script; a trigger's body (BEGIN ... END;) stays in its statement.
std::vector<std::vector<Token>> Comandos(const QString &script)
{
    std::vector<std::vector<Token>> r;
    std::vector<Token> atual;
    for (const Token &t : SemComentarios(db::Tokenizar(script))) {
        if (t.tipo == Token::Tipo::Simbolo && t.texto == QLatin1String(";")) {
            const QStringList p = Palavras(atual, 2);
            bool gatilho = p.size() == 2 && p[0] == QLatin1String("CREATE") && p[1] == QLatin1String("TRIGGER");
            if (gatilho) {
                QString ultimo;
                for (const Token &x : atual)
                    if (Significativo(x))
                        ultimo = x.texto.toUpper();
                if (ultimo != QLatin1String("END")) {
                    atual.push_back(t);
                    continue;
                }
            }
            if (!Palavras(atual, 1).isEmpty())
                r.push_back(atual);
            atual.clear();
            continue;
        }
        atual.push_back(t);
    }
    if (!Palavras(atual, 1).isEmpty())
        r.push_back(atual);
    return r;
}

/// Number of top-level arguments of the call whose '(' is at `abre`.
int Argumentos(const std::vector<Token> &ts, size_t abre)
{
    int nivel = 0, virgulas = 0;
    for (size_t i = abre; i < ts.size(); ++i) {
        const Token &t = ts[i];
        if (t.tipo != Token::Tipo::Simbolo)
            continue;
        if (t.texto == QLatin1String("("))
            ++nivel;
        else if (t.texto == QLatin1String(")") && --nivel == 0)
            break;
        else if (t.texto == QLatin1String(",") && nivel == 1)
            ++virgulas;
    }
    return virgulas + 1;
}

size_t ProximoSignificativo(const std::vector<Token> &ts, size_t i)
{
    for (size_t j = i + 1; j < ts.size(); ++j)
        if (Significativo(ts[j]))
            return j;
    return ts.size();
}

/// Token-level translation of one statement (types, functions, literals).
QString TraduzirTokens(const std::vector<Token> &ts, bool criaTabela, const QString &origem)
{
    static const QStringList soSqlite = {QStringLiteral("JULIANDAY"), QStringLiteral("TYPEOF"),
                                         QStringLiteral("GLOB"),      QStringLiteral("STRFTIME"),
                                         QStringLiteral("IFNULL"),    QStringLiteral("AUTOINCREMENT")};
    QString out;
    for (size_t i = 0; i < ts.size(); ++i) {
        const Token &t = ts[i];
        if (t.tipo != Token::Tipo::Ident) {
            out += t.texto;
            continue;
        }
        const QString p = t.texto.toUpper();
        const size_t seguinte = ProximoSignificativo(ts, i);
        const bool chamada = seguinte < ts.size() && ts[seguinte].texto == QLatin1String("(");
        if (soSqlite.contains(p))
            throw Erro(QStringLiteral("%1: construção só do SQLite sem forma PostgreSQL: %2").arg(origem, t.texto));
        if (p == QLatin1String("COLLATE") && seguinte < ts.size() && ts[seguinte].texto.toUpper() == QLatin1String("NOCASE")) {
            i = seguinte;
            continue;
        }
        if (p == QLatin1String("X") && i + 1 < ts.size() && ts[i + 1].tipo == Token::Tipo::Literal) {
            out += QStringLiteral("'\\x%1'::bytea").arg(ts[i + 1].texto.mid(1, ts[i + 1].texto.size() - 2));
            ++i;
            continue;
        }
        if ((p == QLatin1String("MAX") || p == QLatin1String("MIN")) && chamada && Argumentos(ts, seguinte) > 1) {
            out += p == QLatin1String("MAX") ? QStringLiteral("greatest") : QStringLiteral("least");
            continue;
        }
        if (p == QLatin1String("CHAR") && chamada && !criaTabela) {
            out += QStringLiteral("chr");
            continue;
        }
        if (p == QLatin1String("TEMP") && i + 1 < ts.size() && ts[i + 1].texto == QLatin1String(".")) {
            out += QStringLiteral("pg_temp");
            continue;
        }
        if (p == QLatin1String("INTEGER")) {
            out += QStringLiteral("bigint");
            continue;
        }
        if (p == QLatin1String("NUMBER")) {
            out += QStringLiteral("numeric");
            continue;
        }
        if (p == QLatin1String("VARCHAR2")) {
            out += QStringLiteral("varchar");
            continue;
        }
        if (p == QLatin1String("DATE")) {
            out += QStringLiteral("oradate");
            continue;
        }
        if (criaTabela) {
            if (p == QLatin1String("BLOB")) {
                out += QStringLiteral("bytea");
                continue;
            }
            if (p == QLatin1String("CLOB")) {
                out += QStringLiteral("text");
                continue;
            }
            if (p == QLatin1String("REAL")) {
                out += QStringLiteral("double precision");
                continue;
            }
        }
        out += t.texto;
    }
    return out.trimmed();
}

QString Literal(const QString &texto)
{
    return texto.mid(1, texto.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
}

} // namespace

QString TraduzirParaPostgres(const QString &script, const QString &origem, const QHash<QString, QString> &substitutos)
{
    QStringList saida;
    for (const auto &cmd : Comandos(script)) {
        const QStringList p = Palavras(cmd, 8);
        const QString texto = Juntar(cmd);
        const QString inicio4 = p.mid(0, 4).join(QLatin1Char(' '));
        if (substitutos.contains(inicio4)) {
            saida << substitutos.value(inicio4).trimmed();
            continue;
        }
        if (p.value(0) == QLatin1String("CREATE") && p.value(1) == QLatin1String("TRIGGER"))
            continue;
        static const QRegularExpression tabelaSeq(QStringLiteral("^CREATE\\s+TABLE\\s+(\\w+)\\.velta_sequence\\b"),
                                                  QRegularExpression::CaseInsensitiveOption);
        if (tabelaSeq.match(texto).hasMatch())
            continue;
        static const QRegularExpression insereSeq(
            QStringLiteral("^INSERT\\s+INTO\\s+(\\w+)\\.velta_sequence\\b.*VALUES\\s*\\(\\s*('(?:[^']|'')*')\\s*(?:,\\s*(-?\\d+)\\s*"
                           "(?:,\\s*(-?\\d+)\\s*)?)?\\)$"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
        if (const auto m = insereSeq.match(texto); m.hasMatch()) {
            const qint64 ultimo = m.captured(3).isEmpty() ? 0 : m.captured(3).toLongLong();
            const qint64 passo = m.captured(4).isEmpty() ? 1 : m.captured(4).toLongLong();
            saida << QStringLiteral("CREATE SEQUENCE %1.%2 INCREMENT BY %3 MINVALUE 0 START WITH %4")
                         .arg(m.captured(1).toLower(), Literal(m.captured(2)).toLower())
                         .arg(passo)
                         .arg(ultimo + passo);
            continue;
        }
        static const QRegularExpression atualizaSeq(
            QStringLiteral("^UPDATE\\s+(\\w+)\\.velta_sequence\\s+SET\\s+last_value\\s*=\\s*(.*)\\s+WHERE\\s+sequence_name\\s*=\\s*"
                           "('(?:[^']|'')*')$"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
        if (const auto m = atualizaSeq.match(texto); m.hasMatch()) {
            const QString valor = TraduzirTokens(db::Tokenizar(m.captured(2)), false, origem);
            saida << QStringLiteral("SELECT setval('%1.%2', v::bigint, true) FROM (SELECT %3 AS v) s")
                         .arg(m.captured(1).toLower(), Literal(m.captured(3)).toLower(), valor);
            continue;
        }
        if (p.value(0) == QLatin1String("CREATE")
            && (p.value(1) == QLatin1String("INDEX")
                || (p.value(1) == QLatin1String("UNIQUE") && p.value(2) == QLatin1String("INDEX")))) {
            static const QRegularExpression indice(
                QStringLiteral("^CREATE\\s+(UNIQUE\\s+)?INDEX\\s+(\\w+)\\.(\\w+)\\s+ON\\s+(\\w+)\\s*(\\(.*)$"),
                QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
            const auto m = indice.match(texto);
            if (!m.hasMatch())
                throw Erro(QStringLiteral("%1: índice fora da forma esperada: %2").arg(origem, texto.left(120)));
            saida << QStringLiteral("CREATE %1INDEX %2 ON %3.%4 %5")
                         .arg(m.captured(1).isEmpty() ? QString() : QStringLiteral("UNIQUE "), m.captured(3),
                              m.captured(2), m.captured(4), m.captured(5));
            continue;
        }
        const bool criaTabela = p.value(0) == QLatin1String("CREATE") && p.value(1) == QLatin1String("TABLE");
        saida << TraduzirTokens(cmd, criaTabela, origem);
    }
    return saida.join(QStringLiteral(";\n")) + QStringLiteral(";\n");
}

} // namespace velta::erpdb
