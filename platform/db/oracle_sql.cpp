/*
 * Rewrites Oracle SQL text for another backend, SQLite or PostgreSQL, and gathers hints about
 * which result columns hold dates. Tokenizar cuts the text into tokens, Adaptar chooses between a
 * statement without effect, a single command and a BEGIN ... END block, and Adaptador copies the
 * tokens out with the Oracle parts replaced. For a SELECT, ListaSelect reads the select list first
 * and leaves hints per column, which CompletarTipos later combines with the bound parameters and
 * the types of a second query over the same FROM. Differences between backends live in a Dialeto,
 * so one rewriting path serves both. Constructs on the refusal lists raise ErroBanco.
 */
#include "oracle_sql.h"

#include "platform/erro.h"

#include <QSet>
#include <algorithm>

namespace velta::db {

// Splits the text without losing a character: the token texts joined in order give back `sql`,
// spaces and comments included, so the rewriter can copy what it doesn't change. Each pass
// consumes at least one character, which guarantees the loop ends. The order of the branches
// matters: comments are tried before symbols, and digits before identifiers, because ehIdent
// accepts digits too. Nothing is rejected here; an unterminated quote or comment simply runs to
// the end of the text.
std::vector<Token> Tokenizar(const QString &sql)
{
    std::vector<Token> r;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    auto ehIdent = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('#'); };
    while (i < n) {
        const QChar c = sql.at(i);
        const qsizetype inicio = i;
        Token::Tipo tipo;
        if (c.isSpace()) {
            while (i < n && sql.at(i).isSpace())
                ++i;
            tipo = Token::Tipo::Espaco;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            // Stops before the line break, which goes into the following space token. The break
            // therefore survives the copy and the comment can't swallow the code after it.
            while (i < n && sql.at(i) != QLatin1Char('\n'))
                ++i;
            tipo = Token::Tipo::Comentario;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            const qsizetype fim = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = fim < 0 ? n : fim + 2;
            tipo = Token::Tipo::Comentario;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            ++i;
            // The token keeps its quotes and doubled quotes: 'it''s' is one token of seven
            // characters. Whoever needs the bare name has to strip them, as ListaSelect does for
            // quoted aliases.
            while (i < n) {
                if (sql.at(i) == c) {
                    if (i + 1 < n && sql.at(i + 1) == c) {  // doubled quote inside
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            tipo = c == QLatin1Char('\'') ? Token::Tipo::Literal : Token::Tipo::IdentAspas;
        } else if (c == QLatin1Char(':') && i + 1 < n && ehIdent(sql.at(i + 1))) {
            // A colon opens a bind only when a name character follows, so := falls through to the
            // symbols. Digits count as name characters, which makes :1 a bind as well.
            ++i;
            while (i < n && ehIdent(sql.at(i)))
                ++i;
            tipo = Token::Tipo::Bind;
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && sql.at(i + 1).isDigit())) {
            while (i < n && (sql.at(i).isDigit() || sql.at(i) == QLatin1Char('.')))
                ++i;
            if (i < n && (sql.at(i) == QLatin1Char('e') || sql.at(i) == QLatin1Char('E'))) {
                // The exponent is taken only if a digit follows the optional sign: 2e-3 is one
                // number, while 2ex gives the number 2 and the identifier ex.
                qsizetype j = i + 1;
                if (j < n && (sql.at(j) == QLatin1Char('+') || sql.at(j) == QLatin1Char('-')))
                    ++j;
                if (j < n && sql.at(j).isDigit()) {
                    i = j;
                    while (i < n && sql.at(i).isDigit())
                        ++i;
                }
            }
            tipo = Token::Tipo::Numero;
        } else if (ehIdent(c)) {
            while (i < n && ehIdent(sql.at(i)))
                ++i;
            tipo = Token::Tipo::Ident;
        } else {
            static const QStringList duplos = {QStringLiteral("||"), QStringLiteral("<="), QStringLiteral(">="),
                                               QStringLiteral("<>"), QStringLiteral("!="), QStringLiteral(":=")};
            // Two-character operators stay whole so that || or <= counts as one operator later.
            // Other characters become one token each, which is why the outer join mark (+) arrives
            // as three symbols.
            const QString par = sql.mid(i, 2);
            i += duplos.contains(par) ? 2 : 1;
            tipo = Token::Tipo::Simbolo;
        }
        r.push_back(Token{tipo, sql.mid(inicio, i - inicio)});
    }
    return r;
}

// Flattens the dotted name, since a SQLite function name cannot carry a schema: "APP.PKG.FAZ"
// becomes "app__pkg__faz".
QString NomeFuncaoRotina(const QString &nomeQualificado)
{
    QString s = nomeQualificado.trimmed().toLower();
    s.replace(QLatin1Char('.'), QStringLiteral("__"));
    return s;
}

// PostgreSQL has schemas but no packages, so the first part stays the schema and the rest is
// joined: "APP.PKG.FAZ" becomes "app.pkg__faz". Two parts are just lowercased, and a single part
// is returned without a schema.
QString NomeFuncaoRotinaPostgres(const QString &nomeQualificado)
{
    QStringList partes = nomeQualificado.trimmed().toLower().split(QLatin1Char('.'));
    if (partes.size() < 2)
        return partes.join(QString());
    const QString esquema = partes.takeFirst();
    return esquema + QLatin1Char('.') + partes.join(QStringLiteral("__"));
}

namespace {

// Oracle constructs outside the list, refused by name on every backend.
const QStringList kRecusados = {QStringLiteral("ROWNUM"), QStringLiteral("SYSTIMESTAMP"), QStringLiteral("MINUS"),
                                QStringLiteral("MERGE"), QStringLiteral("ROWID")};
// Refused only when a '(' follows, so a column that happens to be called LEAST still passes. The
// words in kRecusados are refused even without one.
const QStringList kFuncoesRecusadas = {QStringLiteral("DECODE"),   QStringLiteral("NVL2"),     QStringLiteral("TO_NUMBER"),
                                       QStringLiteral("ADD_MONTHS"), QStringLiteral("LAST_DAY"), QStringLiteral("GREATEST"),
                                       QStringLiteral("LEAST"),    QStringLiteral("LISTAGG")};

} // namespace

// Built once on first use and alive until the program ends, so callers may keep the reference.
// `funcoes` is empty because Oracle functions such as TO_CHAR keep their names here. SQLite has no
// row locks, hence the dropped FOR UPDATE, and it sorts NULL as the smallest value, hence the null
// positions written into ORDER BY.
const Dialeto &DialetoSqlite()
{
    static const Dialeto d{
        .onde = QStringLiteral("pelo banco embutido"),
        .marcaBind = QLatin1Char('?'),
        .proximoValor = QStringLiteral("nextval('%1')"),
        .sysdate = QStringLiteral("sysdate()"),
        .usuario = QStringLiteral("velta_user()"),
        .funcoes = {},
        .funcaoRotina = &NomeFuncaoRotina,
        .omiteForUpdate = true,
        .nulosComoOracle = true,
        .recusados = kRecusados,
        .funcoesRecusadas = kFuncoesRecusadas,
    };
    return d;
}

// PostgreSQL already places NULLs as Oracle does (last when ascending, first when descending) and
// understands FOR UPDATE, so both of those rewrites are off.
const Dialeto &DialetoPostgres()
{
    // The velta_* functions keep Oracle's meaning (dates as day counts, the NLS argument of
    // TO_CHAR, NULL for an empty pad).
    static const Dialeto d{
        .onde = QStringLiteral("no PostgreSQL"),
        .marcaBind = QLatin1Char('$'),
        .proximoValor = QStringLiteral("nextval('%1')"),
        .sysdate = QStringLiteral("velta_sysdate()"),
        .usuario = QStringLiteral("velta_user()"),
        .funcoes = {{QStringLiteral("NVL"), QStringLiteral("coalesce")},
                    {QStringLiteral("TRUNC"), QStringLiteral("velta_trunc")},
                    {QStringLiteral("TO_CHAR"), QStringLiteral("velta_to_char")},
                    {QStringLiteral("TO_DATE"), QStringLiteral("velta_to_date")},
                    {QStringLiteral("LPAD"), QStringLiteral("velta_lpad")},
                    {QStringLiteral("RPAD"), QStringLiteral("velta_rpad")}},
        .funcaoRotina = &NomeFuncaoRotinaPostgres,
        .omiteForUpdate = false,
        .nulosComoOracle = false,
        .recusados = kRecusados,
        .funcoesRecusadas = kFuncoesRecusadas,
    };
    return d;
}

namespace {

// The top-level select list of a SELECT: per item, what tells its kind and whether its name was
// quoted; and the token of the FROM that ends the list.
class ListaSelect {
public:
    // m_s holds the indexes of the significant tokens, so m_s[k - 1] and m_s[k + 1] are real
    // neighbours with no space or comment between them. The token vector is kept by reference and
    // must outlive the object.
    explicit ListaSelect(const std::vector<Token> &tokens) : m_t(tokens)
    {
        for (int i = 0; i < static_cast<int>(tokens.size()); ++i)
            if (Significativo(tokens[static_cast<size_t>(i)]))
                m_s.push_back(i);
    }

    /// Fills the hints, references and quoted names of `r`; returns the token indexes of the FROM
    /// that ends the list and of the token that ends the FROM clause (-1: none, or the end).
    std::pair<int, int> analisar(SqlAdaptado &r)
    {
        // Position 0 is the SELECT itself; comando calls this only for statements that start with
        // that word.
        size_t k = 1;
        while (k < m_s.size() && (palavra(m_s[k], "DISTINCT") || palavra(m_s[k], "ALL") || palavra(m_s[k], "UNIQUE")))
            ++k;
        // Commas and FROM count only at parenthesis level 0. "a, f(b, c), d" gives three items,
        // and the FROM of a subquery or of EXTRACT(YEAR FROM x) does not end the list. A ')' that
        // brings the level below 0 belongs to something outside the SELECT and ends it too.
        std::vector<std::vector<int>> itens(1);
        int nivel = 0, from = -1;
        for (; k < m_s.size(); ++k) {
            const int i = m_s[k];
            if (simbolo(i, "("))
                ++nivel;
            else if (simbolo(i, ")") && --nivel < 0)
                break;
            if (nivel == 0 && simbolo(i, ",")) {
                itens.emplace_back();
                continue;
            }
            if (nivel == 0 && palavra(i, "FROM")) {
                from = i;
                break;
            }
            itens.back().push_back(i);
        }
        bool estrela = false;
        std::vector<Dica> dicas;
        for (const auto &item : itens) {
            std::vector<int> expr = item;
            const size_t n = item.size();
            int alias = -1;
            // An alias needs an expression before it, hence at least two tokens. END is excluded
            // because it closes a CASE and is not a name.
            if (n >= 2 && (tipo(item[n - 1]) == Token::Tipo::Ident || tipo(item[n - 1]) == Token::Tipo::IdentAspas)
                && !palavra(item[n - 1], "END")) {
                const int antes = item[n - 2];
                if (palavra(antes, "AS")) {
                    alias = item[n - 1];
                    expr.resize(n - 2);
                } else if (simbolo(antes, ")") || tipo(antes) == Token::Tipo::Ident || tipo(antes) == Token::Tipo::IdentAspas
                           || tipo(antes) == Token::Tipo::Literal || tipo(antes) == Token::Tipo::Numero
                           || tipo(antes) == Token::Tipo::Bind) {
                    // Without AS, the last name is an alias only if the token before it can end an
                    // expression. In "t.nome n" the alias is n; in "t.nome" the token before is a
                    // dot, so nome remains part of the column.
                    alias = item[n - 1];
                    expr.resize(n - 1);
                }
            }
            const size_t m = expr.size();
            // A quoted column without an alias names the result itself: t."Nome" yields Nome.
            if (alias < 0 && m > 0 && tipo(expr[m - 1]) == Token::Tipo::IdentAspas && (m == 1 || simbolo(expr[m - 2], ".")))
                alias = expr[m - 1];
            if (alias >= 0 && tipo(alias) == Token::Tipo::IdentAspas) {
                const QString &a = m_t[static_cast<size_t>(alias)].texto;
                // Stored without the outer quotes and with doubled quotes reduced to one, the form
                // in which NomeResultado looks the name up.
                r.nomesAspas << a.mid(1, a.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
            }
            // A star stands for an unknown number of columns, so item positions would no longer
            // match result columns and the hints are given up below. A product such as a * b does
            // not end in the star and is not affected.
            if (m > 0 && simbolo(expr[m - 1], "*") && (m == 1 || simbolo(expr[m - 2], ".")))
                estrela = true;
            dicas.push_back(classificar(expr, true));
        }
        int fimFrom = -1;
        nivel = 0;
        // k still stands on the FROM, so the first step moves past it; without a FROM the loop
        // doesn't run. Clause words inside parentheses are ignored, so the WHERE of a subquery in
        // the FROM does not end it.
        for (++k; from >= 0 && k < m_s.size() && fimFrom < 0; ++k) {
            const int i = m_s[k];
            if (simbolo(i, "("))
                ++nivel;
            else if (simbolo(i, ")"))
                --nivel;
            else if (nivel <= 0
                     && (simbolo(i, ";") || simbolo(i, ")") || palavra(i, "WHERE") || palavra(i, "GROUP") || palavra(i, "HAVING")
                         || palavra(i, "ORDER") || palavra(i, "UNION") || palavra(i, "INTERSECT") || palavra(i, "EXCEPT")
                         || palavra(i, "MINUS") || palavra(i, "CONNECT") || palavra(i, "START") || palavra(i, "FETCH")
                         || palavra(i, "FOR") || palavra(i, "LIMIT")))
                fimFrom = i;
            if (nivel < 0)
                fimFrom = i;
        }
        bool algumaDica = false;
        // One item with evidence is enough to keep hints for the whole list. The quoted names were
        // already stored in `r` and remain even when no hints are added.
        for (const Dica &d : dicas)
            algumaDica = algumaDica || d.data || !d.binds.empty() || !d.referencias.isEmpty();
        if (estrela || !algumaDica)  // nothing to add to what the database declares
            return {from, fimFrom};
        // An item without evidence still adds an empty entry, which keeps dicas[i] aligned with
        // result column i.
        for (const Dica &d : dicas) {
            DicaColuna c;
            c.data = d.data;
            c.binds = d.binds;
            for (const QString &ref : d.referencias) {
                // Equal references share one slot: MIN(dt) and MAX(dt) both point to index 0, and
                // the reference query selects dt once. The comparison is by exact text, so dt and
                // DT take two slots.
                qsizetype posicao = r.referencias.indexOf(ref);
                if (posicao < 0) {
                    posicao = r.referencias.size();
                    r.referencias << ref;
                }
                c.referencias.push_back(static_cast<int>(posicao));
            }
            r.dicas.push_back(std::move(c));
        }
        return {from, fimFrom};
    }

private:
    // Evidence that an expression is a date. `data` means the text alone proves it, `binds` that
    // it is one if a bound value is a date, and `referencias` that it is one if a named column is.
    struct Dica {
        bool data = false;
        std::vector<QString> binds;
        QStringList referencias;
        void juntar(const Dica &o)
        {
            data = data || o.data;
            binds.insert(binds.end(), o.binds.begin(), o.binds.end());
            referencias << o.referencias;
        }
    };

    Token::Tipo tipo(int i) const { return m_t[static_cast<size_t>(i)].tipo; }
    bool palavra(int i, const char *p) const
    {
        // Only unquoted identifiers match, so a column named "FROM" in quotes is never taken for
        // the keyword.
        return tipo(i) == Token::Tipo::Ident && m_t[static_cast<size_t>(i)].texto.compare(QLatin1String(p), Qt::CaseInsensitive) == 0;
    }
    bool simbolo(int i, const char *s) const { return tipo(i) == Token::Tipo::Simbolo && m_t[static_cast<size_t>(i)].texto == QLatin1String(s); }

    /// Index in `e` of the ')' that closes the '(' at `abre`, or -1.
    int fecha(const std::vector<int> &e, size_t abre) const
    {
        // `abre` must be the position of a '('; nested pairs are counted so that the partner is
        // found and not the first ')'.
        int nivel = 0;
        for (size_t k = abre; k < e.size(); ++k) {
            if (simbolo(e[k], "("))
                ++nivel;
            else if (simbolo(e[k], ")") && --nivel == 0)
                return static_cast<int>(k);
        }
        return -1;
    }

    /// Kind of an expression: `topo` for a whole item, whose plain column the database describes.
    Dica classificar(std::vector<int> e, bool topo) const
    {
        // Strips outer parentheses only when the first one closes at the very end. "((x))" becomes
        // x, while "(a) + (b)" stays whole because its first '(' closes earlier.
        while (e.size() >= 2 && simbolo(e.front(), "(") && fecha(e, 0) == static_cast<int>(e.size()) - 1)
            e = std::vector<int>(e.begin() + 1, e.end() - 1);
        if (e.empty())
            return {};
        // date +/- whole numbers stays a date; any other operator makes something else
        std::vector<size_t> operadores;
        // Collects the operators outside parentheses. The dot is left out because it joins the
        // parts of a name.
        int nivel = 0;
        for (size_t k = 0; k < e.size(); ++k) {
            if (simbolo(e[k], "("))
                ++nivel;
            else if (simbolo(e[k], ")"))
                --nivel;
            else if (nivel == 0 && tipo(e[k]) == Token::Tipo::Simbolo && !simbolo(e[k], "."))
                operadores.push_back(k);
        }
        if (!operadores.empty()) {
            // An expression that starts with an operator, such as -1, gives no hint.
            if (operadores.front() == 0)
                return {};
            // Each operator must be + or - followed by exactly one number token. In "SYSDATE + 1 -
            // 2" the operators are at 1 and 3, the terms end at 3 and 5, and both tests hold, so
            // SYSDATE decides. "d2 - d1" fails because its term is a name: the difference of two
            // dates is a number of days.
            for (size_t j = 0; j < operadores.size(); ++j) {
                const size_t op = operadores[j];
                const size_t fimTermo = j + 1 < operadores.size() ? operadores[j + 1] : e.size();
                if (!(simbolo(e[op], "+") || simbolo(e[op], "-")) || fimTermo != op + 2
                    || tipo(e[op + 1]) != Token::Tipo::Numero)
                    return {};
            }
            // Classified as nested, since the database no longer declares a type for "dt + 1"; dt
            // becomes a reference whose type can be asked for separately.
            return classificar(std::vector<int>(e.begin(), e.begin() + static_cast<long>(operadores.front())), false);
        }
        Dica d;
        if (e.size() == 1 && tipo(e[0]) == Token::Tipo::Bind) {
            // Uppercase and without the colon, the same form that Adaptador::bind stores.
            d.binds.push_back(m_t[static_cast<size_t>(e[0])].texto.mid(1).toUpper());
            return d;
        }
        if (e.size() == 1 && palavra(e[0], "SYSDATE")) {
            d.data = true;
            return d;
        }
        // A possibly dotted name has identifiers at even positions, dots at odd ones and an odd
        // length: "a.b.c" is five tokens.
        bool nome = true;
        for (size_t k = 0; k < e.size(); ++k)
            nome = nome && (k % 2 == 0 ? tipo(e[k]) == Token::Tipo::Ident || tipo(e[k]) == Token::Tipo::IdentAspas : simbolo(e[k], "."));
        if (nome && e.size() % 2 == 1) {
            // A plain column as a whole item needs no hint, because the database describes it.
            // Inside another expression it becomes a reference; NULL looks like a name but is
            // none.
            if (!topo && !palavra(e[0], "NULL")) {
                QString ref;
                for (const int i : e)
                    ref += m_t[static_cast<size_t>(i)].texto;
                d.referencias << ref;
            }
            return d;
        }
        // What remains must be one call that spans the whole expression. "MAX(d) OVER (...)"
        // closes its first parenthesis too early and gives no hint, as does a dotted function
        // name.
        if (e.size() < 3 || tipo(e[0]) != Token::Tipo::Ident || !simbolo(e[1], "(") || fecha(e, 1) != static_cast<int>(e.size()) - 1)
            return d;
        // Splits the arguments at commas outside nested parentheses. A call without arguments
        // leaves one empty list, for which classificar returns no evidence.
        std::vector<std::vector<int>> args(1);
        nivel = 0;
        for (size_t k = 2; k + 1 < e.size(); ++k) {
            if (simbolo(e[k], "("))
                ++nivel;
            else if (simbolo(e[k], ")"))
                --nivel;
            else if (nivel == 0 && simbolo(e[k], ",")) {
                args.emplace_back();
                continue;
            }
            args.back().push_back(e[k]);
        }
        const QString funcao = m_t[static_cast<size_t>(e[0])].texto.toUpper();
        if (funcao == QLatin1String("TO_DATE")) {
            d.data = true;
        } else if (funcao == QLatin1String("TRUNC")) {
            // TRUNC(x, 'MM') is a date whatever x is. Other forms take the kind of the first
            // argument, so TRUNC(SYSDATE) is a date and TRUNC(2.5) is not.
            if (args.size() == 2 && args[1].size() == 1 && tipo(args[1][0]) == Token::Tipo::Literal)
                d.data = true;  // TRUNC with a model is TRUNC of a date
            else
                d = classificar(args[0], false);
        } else if (funcao == QLatin1String("NVL") || funcao == QLatin1String("COALESCE")) {
            // Evidence from any argument counts: NVL(:d, SYSDATE) is a date through its second
            // argument, and NVL(:d, dt) depends on the bind and on the column.
            for (const auto &a : args)
                d.juntar(classificar(a, false));
        } else if ((funcao == QLatin1String("MIN") || funcao == QLatin1String("MAX")) && args.size() == 1 && !args[0].empty()) {
            // the smallest or largest of dates is a date
            std::vector<int> a = args[0];
            // The quantifier is dropped so that MAX(DISTINCT dt) classifies dt. The size test
            // leaves a lone word in place as the argument.
            if (a.size() > 1 && (palavra(a[0], "DISTINCT") || palavra(a[0], "ALL")))
                a.erase(a.begin());
            d = classificar(a, false);
        }
        return d;
    }

    const std::vector<Token> &m_t;
    std::vector<int> m_s;
};

// Translates a single statement. m_binds grows during the walk, so a new object is needed per
// statement; the steps of a block each start again at placeholder 1. Tokens, dialect and routine
// test are held by reference and must live until comando returns.
class Adaptador {
public:
    Adaptador(const std::vector<Token> &tokens, const Dialeto &dialeto, const RotinaConhecida &rotinaConhecida)
        : m_t(tokens), m_d(dialeto), m_rotinaConhecida(rotinaConhecida)
    {
    }

    SqlAdaptado comando();

private:
    const Token &tk(int i) const { return m_t[static_cast<size_t>(i)]; }
    int total() const { return static_cast<int>(m_t.size()); }
    // Next significant token after i, or -1 at the end. proximo(-1) gives the first one of the
    // statement, so a chained call made on -1 starts over from the beginning and each intermediate
    // result has to be tested. ehPalavra and ehSimbolo answer false for -1.
    int proximo(int i) const
    {
        for (int j = i + 1; j < total(); ++j)
            if (Significativo(tk(j)))
                return j;
        return -1;
    }
    bool ehPalavra(int i, const char *palavra) const
    {
        return i >= 0 && tk(i).tipo == Token::Tipo::Ident
               && tk(i).texto.compare(QLatin1String(palavra), Qt::CaseInsensitive) == 0;
    }
    bool ehSimbolo(int i, const char *s) const
    {
        return i >= 0 && tk(i).tipo == Token::Tipo::Simbolo && tk(i).texto == QLatin1String(s);
    }
    [[noreturn]] void naoSuportado(const QString &construcao) const
    {
        throw ErroBanco(QStringLiteral("Construção Oracle não suportada %1: %2").arg(m_d.onde, construcao));
    }
    // A repeated name, in any letter case, gets its first placeholder again: ":id, :nome, :ID"
    // becomes ?1, ?2, ?1 with the binds ID and NOME. The order of m_binds is therefore the order
    // in which values must be supplied.
    QString bind(const QString &nome)
    {
        const QString n = nome.toUpper();
        for (size_t k = 0; k < m_binds.size(); ++k)
            if (m_binds[k] == n)
                return m_d.marcaBind + QString::number(k + 1);
        m_binds.push_back(n);
        return m_d.marcaBind + QString::number(m_binds.size());
    }

    const std::vector<Token> &m_t;
    const Dialeto &m_d;
    const RotinaConhecida &m_rotinaConhecida;
    std::vector<QString> m_binds;
};

SqlAdaptado Adaptador::comando()
{
    SqlAdaptado r;
    QString out;
    const int primeiro = proximo(-1);
    if (primeiro < 0)
        throw ErroBanco(QStringLiteral("ORA-00900: invalid SQL statement"));
    const QString verbo = tk(primeiro).texto.toUpper();
    const bool consulta = verbo == QLatin1String("SELECT") || verbo == QLatin1String("WITH");
    // Starts true for anything but SELECT and WITH. NEXTVAL and known routines turn it on inside a
    // query too, since they can change data.
    bool escreve = !consulta;

    // the last significant token, to drop a trailing ';'
    int ultimo = -1;
    // Only a ';' that is the last significant token is dropped; spaces or comments after it are
    // still copied.
    for (int j = 0; j < total(); ++j)
        if (Significativo(tk(j)))
            ultimo = j;
    const bool pontoVirgulaFinal = ehSimbolo(ultimo, ";");
    // Token indexes, not text offsets. Only SELECT is analysed, so a WITH query carries no hints.
    const auto [from, fimFrom] = verbo == QLatin1String("SELECT") ? ListaSelect(m_t).analisar(r) : std::pair{-1, -1};
    qsizetype posicaoFrom = -1, posicaoFimFrom = -1;

    for (int i = 0; i < total(); ++i) {
        const Token &t = tk(i);
        if (i == ultimo && pontoVirgulaFinal)
            continue;
        // Offsets are taken in the rewritten text, before the token itself is written. The
        // reference query cut from them thus carries the translated names and placeholders, not
        // Oracle's.
        if (i == from)
            posicaoFrom = out.size();
        if (i == fimFrom)
            posicaoFimFrom = out.size();
        switch (t.tipo) {
        case Token::Tipo::Bind:
            out += bind(t.texto.mid(1));
            continue;
        case Token::Tipo::Simbolo:
            if (t.texto == QLatin1String("(")) {
                // Looks past spaces, so ( + ) is recognised as well. The outer join mark is
                // refused by name instead of being copied.
                const int a = proximo(i);
                const int b = proximo(a);
                if (ehSimbolo(a, "+") && ehSimbolo(b, ")"))
                    naoSuportado(QStringLiteral("(+)"));
            }
            out += t.texto;
            continue;
        case Token::Tipo::Ident:
            break;
        // Literals, quoted names, numbers, spaces and comments are copied untouched, so the word
        // SYSDATE inside a text is not translated.
        default:
            out += t.texto;
            continue;
        }

        // An identifier: a name, possibly dotted (schema.table, schema.package.routine, seq.NEXTVAL).
        QStringList partes{t.texto};
        // Joins parts only when the dot and the next name follow directly: "a.b.c" gives three
        // parts and moves fim four tokens on. In "t.*" the star is not a name, so t stands alone
        // and the rest is copied as symbols.
        int fim = i;
        while (fim + 2 < total() && ehSimbolo(fim + 1, ".") && tk(fim + 2).tipo == Token::Tipo::Ident) {
            partes << tk(fim + 2).texto;
            fim += 2;
        }
        const QString nomeMaiusc = partes.join(QLatin1Char('.')).toUpper();
        const QString ultimaParte = partes.last().toUpper();
        const bool chamada = ehSimbolo(proximo(fim), "(");

        if (partes.size() > 1) {
            // "app.seq.NEXTVAL" becomes nextval('app.seq').
            if (ultimaParte == QLatin1String("NEXTVAL")) {
                partes.removeLast();
                out += m_d.proximoValor.arg(partes.join(QLatin1Char('.')));
                escreve = true;
            } else if (ultimaParte == QLatin1String("CURRVAL")) {
                naoSuportado(QStringLiteral("CURRVAL"));
            } else if (m_rotinaConhecida(nomeMaiusc)) {
                // Oracle lets a call without arguments omit its parentheses, but both target
                // backends need them, so they are added when none follow.
                out += m_d.funcaoRotina(nomeMaiusc) + (chamada ? QString() : QStringLiteral("()"));
                escreve = true;
            } else if (chamada && partes.size() > 2) {  // schema.package.routine(...) that the database lacks
                // Raised here with Oracle's own message. A two-part call that is not a known
                // routine is copied instead, and the database decides on it.
                throw ErroBanco(QStringLiteral("ORA-00904: \"%1\": invalid identifier").arg(nomeMaiusc));
            } else {
                out += partes.join(QLatin1Char('.'));
            }
            // Continues after the whole dotted name; otherwise its parts would be translated again
            // as single words.
            i = fim;
            continue;
        }
        // From here on the name has one part. Renamed functions are tested before the refusal
        // lists, so a dialect can supply an equivalent for a function that would otherwise be
        // refused.
        if (nomeMaiusc == QLatin1String("SYSDATE")) {
            out += m_d.sysdate;
        } else if (nomeMaiusc == QLatin1String("USER") && !chamada) {
            out += m_d.usuario;
        } else if (chamada && m_d.funcoes.contains(nomeMaiusc)) {
            out += m_d.funcoes.value(nomeMaiusc);
        } else if (nomeMaiusc == QLatin1String("FETCH")) {
            // FETCH FIRST|NEXT n ROW|ROWS ONLY
            const int a = proximo(i);
            const int n = proximo(a);
            const int b = proximo(n);
            const int c = proximo(b);
            if ((ehPalavra(a, "FIRST") || ehPalavra(a, "NEXT")) && n >= 0
                && (tk(n).tipo == Token::Tipo::Numero || tk(n).tipo == Token::Tipo::Bind)
                && (ehPalavra(b, "ROWS") || ehPalavra(b, "ROW")) && ehPalavra(c, "ONLY")) {
                // "FETCH FIRST 10 ROWS ONLY" becomes "LIMIT 10", and a bound count takes a
                // placeholder like any other bind. Setting i to ONLY skips the rest of the clause;
                // other forms, such as WITH TIES, are refused.
                out += QStringLiteral("LIMIT ") + (tk(n).tipo == Token::Tipo::Bind ? bind(tk(n).texto.mid(1)) : tk(n).texto);
                i = c;
                continue;
            }
            naoSuportado(QStringLiteral("FETCH"));
        } else if (m_d.omiteForUpdate && consulta && nomeMaiusc == QLatin1String("FOR") && ehPalavra(proximo(i), "UPDATE")) {
            // Applies to queries only. The clause writes nothing, and the walk resumes after its
            // last recognised word.
            int j = proximo(i);
            if (ehPalavra(proximo(j), "OF")) {
                j = proximo(proximo(j));
                while (ehSimbolo(proximo(j), ".") || ehSimbolo(proximo(j), ","))
                    j = proximo(proximo(j));
            }
            if (ehPalavra(proximo(j), "NOWAIT"))
                j = proximo(j);
            i = j;
            continue;
        } else if (m_d.recusados.contains(nomeMaiusc) || (chamada && m_d.funcoesRecusadas.contains(nomeMaiusc))) {
            naoSuportado(nomeMaiusc);
        } else if (nomeMaiusc == QLatin1String("CONNECT") && ehPalavra(proximo(i), "BY")) {
            naoSuportado(QStringLiteral("CONNECT BY"));
        } else if (nomeMaiusc == QLatin1String("DELETE") && i == primeiro && !ehPalavra(proximo(i), "FROM")) {
            // Oracle allows "DELETE t", the target backends need "DELETE FROM t". Only the first
            // word of the statement qualifies.
            out += t.texto + QStringLiteral(" FROM");
        } else {
            out += t.texto;
        }
        i = fim;
    }
    r.tipo = SqlAdaptado::Tipo::Comando;
    // "SELECT MAX(dt) FROM t WHERE x = :a" gives "SELECT dt FROM t". The query serves to learn
    // column types, so filters and grouping are left out. Without an end position the cut runs to
    // the end of the text, and placeholders within the FROM keep the numbers they have in the full
    // statement.
    if (!r.referencias.isEmpty() && posicaoFrom >= 0)
        r.consultaReferencias = QStringLiteral("SELECT ") + r.referencias.join(QStringLiteral(", ")) + QLatin1Char(' ')
                                + out.mid(posicaoFrom, posicaoFimFrom < 0 ? -1 : posicaoFimFrom - posicaoFrom).trimmed();
    r.texto = out;
    r.binds = m_binds;
    r.somenteLeitura = !escreve;
    return r;
}

// Oracle's null position written out after every ORDER BY item that does not give its own:
// NULLS LAST for an ascending item, NULLS FIRST for a descending one.
std::vector<Token> ComNulosComoOracle(const std::vector<Token> &t)
{
    auto palavra = [&](size_t i, const char *p) {
        return t[i].tipo == Token::Tipo::Ident && t[i].texto.compare(QLatin1String(p), Qt::CaseInsensitive) == 0;
    };
    auto simbolo = [&](size_t i, const char *s) { return t[i].tipo == Token::Tipo::Simbolo && t[i].texto == QLatin1String(s); };
    // Words to insert after each token, collected first and applied in a second pass so that the
    // indexes stay valid while the lists are scanned.
    std::vector<QString> depois(t.size());
    for (size_t i = 0; i < t.size(); ++i) {
        if (!palavra(i, "ORDER"))
            continue;
        size_t k = i + 1;
        while (k < t.size() && !Significativo(t[k]))
            ++k;
        if (k >= t.size() || !palavra(k, "BY"))
            continue;
        int nivel = 0;
        size_t ultimo = t.size();
        bool desc = false, temNulos = false;
        // Closes one item: "a, b DESC" becomes "a NULLS LAST, b DESC NULLS FIRST". `ultimo` equal
        // to t.size() means that no token of an item was seen, and then nothing is added. The
        // state is reset for the next item.
        auto fecharItem = [&] {
            if (ultimo < t.size() && !temNulos)
                depois[ultimo] = desc ? QStringLiteral(" NULLS FIRST") : QStringLiteral(" NULLS LAST");
            ultimo = t.size();
            desc = temNulos = false;
        };
        for (++k; k < t.size(); ++k) {
            if (!Significativo(t[k]))
                continue;
            // A ')' below the starting level ends the list, as in OVER (ORDER BY x) or a subquery.
            // Commas inside a function call are at a higher level and do not split the item.
            if (simbolo(k, "("))
                ++nivel;
            else if (simbolo(k, ")") && --nivel < 0)
                break;
            if (nivel == 0
                && (simbolo(k, ";") || palavra(k, "LIMIT") || palavra(k, "FETCH") || palavra(k, "OFFSET") || palavra(k, "FOR")
                    || palavra(k, "UNION") || palavra(k, "INTERSECT") || palavra(k, "EXCEPT") || palavra(k, "MINUS")))
                break;
            if (nivel == 0 && simbolo(k, ",")) {
                fecharItem();
                continue;
            }
            if (nivel == 0) {
                // Follows the last word outside parentheses, so it is true only if the item ends
                // in DESC. An item with its own NULLS clause ends in FIRST or LAST, but temNulos
                // then keeps it unchanged.
                desc = palavra(k, "DESC");
                temNulos = temNulos || palavra(k, "NULLS");
            }
            // Remembers the last significant token, so the insertion lands before trailing spaces
            // and comments; words added after a line comment would become part of it.
            ultimo = k;
        }
        fecharItem();
        // Resumes on the token that ended the list, so an ORDER BY further on is found as well.
        i = k > i ? k - 1 : i;
    }
    std::vector<Token> r;
    r.reserve(t.size() + 8);
    for (size_t i = 0; i < t.size(); ++i) {
        r.push_back(t[i]);
        if (!depois[i].isEmpty()) {
            const QStringList partes = depois[i].split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // Inserted as ordinary space and word tokens, so later steps read them like typed
            // text.
            for (const QString &p : partes) {
                r.push_back(Token{Token::Tipo::Espaco, QStringLiteral(" ")});
                r.push_back(Token{Token::Tipo::Ident, p});
            }
        }
    }
    return r;
}

// Splits the body of BEGIN ... END; at top-level semicolons.
std::vector<std::vector<Token>> SepararBloco(const std::vector<Token> &tokens, int inicio, int fim)
{
    // There is at least one part, and text after the last ';' forms its own: "a; b; " gives three,
    // the last only a space. The semicolons themselves are dropped, and one inside a literal does
    // not split because the literal is a single token.
    std::vector<std::vector<Token>> partes(1);
    int nivel = 0;
    for (int i = inicio; i < fim; ++i) {
        const Token &t = tokens[static_cast<size_t>(i)];
        if (t.tipo == Token::Tipo::Simbolo) {
            if (t.texto == QLatin1String("("))
                ++nivel;
            else if (t.texto == QLatin1String(")"))
                --nivel;
            else if (t.texto == QLatin1String(";") && nivel == 0) {
                partes.emplace_back();
                continue;
            }
        }
        partes.back().push_back(t);
    }
    return partes;
}

} // namespace

SqlAdaptado Adaptar(const QString &sql, const Dialeto &dialeto, const RotinaConhecida &rotinaConhecida)
{
    std::vector<Token> tokens = Tokenizar(sql);
    if (dialeto.nulosComoOracle)
        tokens = ComNulosComoOracle(tokens);
    // Built after the null positions are inserted, since that step shifts the token indexes.
    std::vector<int> sig;
    for (int i = 0; i < static_cast<int>(tokens.size()); ++i)
        if (Significativo(tokens[static_cast<size_t>(i)]))
            sig.push_back(i);
    if (sig.empty())
        throw ErroBanco(QStringLiteral("ORA-00900: invalid SQL statement"));
    // Uppercase word at significant position k, or an empty string past the end or for a token
    // that is not a plain identifier, so the comparisons below need no range check.
    auto palavra = [&](size_t k) {
        return k < sig.size() && tokens[static_cast<size_t>(sig[k])].tipo == Token::Tipo::Ident
                   ? tokens[static_cast<size_t>(sig[k])].texto.toUpper()
                   : QString();
    };

    if (palavra(0) == QLatin1String("SET") && palavra(1) == QLatin1String("ROLE")) {
        // The stations' role and its password belong to Oracle; elsewhere the login carries the
        // privileges, so the statement has no effect (and its password goes nowhere).
        SqlAdaptado r;
        r.tipo = SqlAdaptado::Tipo::Nenhum;
        return r;
    }
    if (palavra(0) == QLatin1String("DECLARE"))
        throw ErroBanco(QStringLiteral("Construção Oracle não suportada %1: DECLARE").arg(dialeto.onde));
    if (palavra(0) != QLatin1String("BEGIN"))
        return Adaptador(tokens, dialeto, rotinaConhecida).comando();

    // PL/SQL block: BEGIN stmt; stmt; ... END;
    size_t k = sig.size();
    // Accepts END with or without semicolons after it. The word left at the end must be END, so a
    // lone BEGIN is rejected too.
    while (k > 0 && tokens[static_cast<size_t>(sig[k - 1])].texto == QLatin1String(";"))
        --k;
    if (k == 0 || palavra(k - 1) != QLatin1String("END"))
        throw ErroBanco(QStringLiteral("PLS-00103: Encountered the symbol \"end-of-file\""));
    SqlAdaptado bloco;
    bloco.tipo = SqlAdaptado::Tipo::Bloco;
    // The range leaves out both BEGIN and END.
    for (const auto &p : SepararBloco(tokens, sig[0] + 1, sig[k - 1])) {
        int primeiro = -1;
        for (int j = 0; j < static_cast<int>(p.size()); ++j)
            if (Significativo(p[static_cast<size_t>(j)])) {
                primeiro = j;
                break;
            }
        // Skips the blank remainder after the last semicolon and parts that hold only comments.
        if (primeiro < 0)
            continue;
        const QString verbo = p[static_cast<size_t>(primeiro)].texto.toUpper();
        if (verbo == QLatin1String("NULL"))
            continue;
        if (verbo == QLatin1String("DELETE") || verbo == QLatin1String("INSERT") || verbo == QLatin1String("UPDATE")) {
            // A separate translation per step, so each has its own text, bind list and placeholder
            // numbers.
            bloco.passos.push_back(Adaptador(p, dialeto, rotinaConhecida).comando());
            continue;
        }
        // A routine call: checked against the known routines, then run as SELECT routine(args).
        QString nome;
        // Collects the dotted name up to the first other token, a space included: "app.pkg.f (1)"
        // gives app.pkg.f. Other PL/SQL statements end up here too; "IF x THEN" yields IF, which
        // must pass the routine test below like any name.
        for (int j = primeiro; j < static_cast<int>(p.size()); ++j) {
            const Token &t = p[static_cast<size_t>(j)];
            if (t.tipo == Token::Tipo::Ident || (t.tipo == Token::Tipo::Simbolo && t.texto == QLatin1String(".")))
                nome += t.texto;
            else
                break;
        }
        if (!rotinaConhecida(nome.trimmed().toUpper()))
            throw ErroBanco(QStringLiteral("PLS-00201: identifier '%1' must be declared").arg(nome.toUpper()));
        std::vector<Token> select{Token{Token::Tipo::Ident, QStringLiteral("SELECT")}, Token{Token::Tipo::Espaco, QStringLiteral(" ")}};
        // Copies from the first significant token, so comments ahead of the call are dropped.
        // "app.pkg.f(:a)" becomes "SELECT app.pkg.f(:a)", and comando then translates the name,
        // adds missing parentheses and marks the step as writing.
        select.insert(select.end(), p.begin() + primeiro, p.end());
        bloco.passos.push_back(Adaptador(select, dialeto, rotinaConhecida).comando());
    }
    return bloco;
}

QString NomeResultado(const SqlAdaptado &a, const QString &nome)
{
    // Oracle reports unquoted names in uppercase, while a quoted one keeps its letters. The match
    // with the quoted names is exact.
    return a.nomesAspas.contains(nome) ? nome : nome.toUpper();
}

void CompletarTipos(const SqlAdaptado &a, std::vector<Coluna> &colunas, const std::vector<Parametro> &parametros,
                    const std::vector<TipoCampo> &tiposReferencias)
{
    // A statement without hints has an empty list, so its columns stay as they are.
    const size_t n = std::min(colunas.size(), a.dicas.size());
    for (size_t c = 0; c < n; ++c) {
        Coluna &col = colunas[c];
        // Dates travel as day counts, so a date can show up as a number or without a known type. A
        // column with another declared type is left alone.
        if (col.tipo != TipoCampo::Desconhecido && col.tipo != TipoCampo::Numero)
            continue;
        const DicaColuna &d = a.dicas[c];
        bool data = d.data;
        // The same SQL can yield a date or not depending on the value bound, which is why this is
        // decided per execution and not in Adaptar.
        for (const QString &b : d.binds)
            for (const Parametro &p : parametros)
                if (!data && p.valor.isData() && MesmoNome(p.nome, b))
                    data = true;
        for (const int r : d.referencias)
            if (static_cast<size_t>(r) < tiposReferencias.size() && tiposReferencias[static_cast<size_t>(r)] == TipoCampo::DataHora)
                data = true;
        if (data)
            col.tipo = TipoCampo::DataHora;
    }
}

SqlAdaptado AdaptarParaSqlite(const QString &sql, const RegistroRotinas &rotinas)
{
    // The test receives names in uppercase. It captures `rotinas` by reference, which is enough
    // because it is used only while Adaptar runs.
    return Adaptar(sql, DialetoSqlite(), [&rotinas](const QString &nome) { return rotinas.buscar(nome) != nullptr; });
}

SqlAdaptado AdaptarParaPostgres(const QString &sql, const QStringList &rotinasConhecidas)
{
    // Names are trimmed and uppercased to match the form in which Adaptar and comando ask for
    // them; the set also makes repeated lookups cheap.
    QSet<QString> rotinas;
    for (const QString &n : rotinasConhecidas)
        rotinas.insert(n.trimmed().toUpper());
    return Adaptar(sql, DialetoPostgres(), [&rotinas](const QString &nome) { return rotinas.contains(nome); });
}

} // namespace velta::db
