#include "oracle_sql.h"

#include "platform/erro.h"

namespace velta::db {

std::vector<Token> Tokenizar(const QString &sql)
{
    std::vector<Token> r;
    const int n = sql.size();
    int i = 0;
    auto ehIdent = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('#'); };
    while (i < n) {
        const QChar c = sql.at(i);
        const int inicio = i;
        Token::Tipo tipo;
        if (c.isSpace()) {
            while (i < n && sql.at(i).isSpace())
                ++i;
            tipo = Token::Tipo::Espaco;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            while (i < n && sql.at(i) != QLatin1Char('\n'))
                ++i;
            tipo = Token::Tipo::Comentario;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            const int fim = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = fim < 0 ? n : fim + 2;
            tipo = Token::Tipo::Comentario;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            ++i;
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
            ++i;
            while (i < n && ehIdent(sql.at(i)))
                ++i;
            tipo = Token::Tipo::Bind;
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && sql.at(i + 1).isDigit())) {
            while (i < n && (sql.at(i).isDigit() || sql.at(i) == QLatin1Char('.')))
                ++i;
            if (i < n && (sql.at(i) == QLatin1Char('e') || sql.at(i) == QLatin1Char('E'))) {
                int j = i + 1;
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
            const QString par = sql.mid(i, 2);
            i += duplos.contains(par) ? 2 : 1;
            tipo = Token::Tipo::Simbolo;
        }
        r.push_back(Token{tipo, sql.mid(inicio, i - inicio)});
    }
    return r;
}

QString NomeFuncaoRotina(const QString &nomeQualificado)
{
    QString s = nomeQualificado.trimmed().toLower();
    s.replace(QLatin1Char('.'), QStringLiteral("__"));
    return s;
}

namespace {

[[noreturn]] void NaoSuportado(const QString &construcao)
{
    throw ErroBanco(QStringLiteral("Construção Oracle não suportada pelo banco embutido: %1").arg(construcao));
}

bool Significativo(const Token &t)
{
    return t.tipo != Token::Tipo::Espaco && t.tipo != Token::Tipo::Comentario;
}

class Adaptador {
public:
    Adaptador(const std::vector<Token> &tokens, const RegistroRotinas &rotinas) : m_t(tokens), m_rotinas(rotinas)
    {
    }

    SqlAdaptado comando();

private:
    int proximo(int i) const
    {
        for (int j = i + 1; j < static_cast<int>(m_t.size()); ++j)
            if (Significativo(m_t[static_cast<size_t>(j)]))
                return j;
        return -1;
    }
    bool ehPalavra(int i, const char *palavra) const
    {
        return i >= 0 && m_t[static_cast<size_t>(i)].tipo == Token::Tipo::Ident
               && m_t[static_cast<size_t>(i)].texto.compare(QLatin1String(palavra), Qt::CaseInsensitive) == 0;
    }
    bool ehSimbolo(int i, const char *s) const
    {
        return i >= 0 && m_t[static_cast<size_t>(i)].tipo == Token::Tipo::Simbolo
               && m_t[static_cast<size_t>(i)].texto == QLatin1String(s);
    }
    QString bind(const QString &nome)
    {
        const QString n = nome.toUpper();
        for (size_t k = 0; k < m_binds.size(); ++k)
            if (m_binds[k] == n)
                return QStringLiteral("?%1").arg(k + 1);
        m_binds.push_back(n);
        return QStringLiteral("?%1").arg(m_binds.size());
    }

    const std::vector<Token> &m_t;
    const RegistroRotinas &m_rotinas;
    std::vector<QString> m_binds;
};

SqlAdaptado Adaptador::comando()
{
    SqlAdaptado r;
    QString out;
    bool escreve = false;
    const int primeiro = proximo(-1);
    if (primeiro < 0)
        throw ErroBanco(QStringLiteral("ORA-00900: invalid SQL statement"));
    const QString verbo = m_t[static_cast<size_t>(primeiro)].texto.toUpper();
    if (verbo != QLatin1String("SELECT") && verbo != QLatin1String("WITH"))
        escreve = true;

    // index of the last significant token, to drop a trailing ';'
    int ultimo = -1;
    for (int j = 0; j < static_cast<int>(m_t.size()); ++j)
        if (Significativo(m_t[static_cast<size_t>(j)]))
            ultimo = j;
    const bool pontoVirgulaFinal = ehSimbolo(ultimo, ";");

    for (int i = 0; i < static_cast<int>(m_t.size()); ++i) {
        const Token &t = m_t[static_cast<size_t>(i)];
        if (i == ultimo && pontoVirgulaFinal)
            continue;
        switch (t.tipo) {
        case Token::Tipo::Bind:
            out += bind(t.texto.mid(1));
            continue;
        case Token::Tipo::Simbolo:
            if (t.texto == QLatin1String("(")) {
                const int a = proximo(i);
                const int b = proximo(a);
                if (ehSimbolo(a, "+") && ehSimbolo(b, ")"))
                    NaoSuportado(QStringLiteral("(+)"));
            }
            out += t.texto;
            continue;
        case Token::Tipo::Ident:
            break;
        default:
            out += t.texto;
            continue;
        }

        // An identifier: a name, possibly dotted (schema.table, schema.package.routine, seq.NEXTVAL).
        QStringList partes{t.texto};
        int fim = i;
        for (;;) {
            const int ponto = fim + 1 < static_cast<int>(m_t.size()) ? fim + 1 : -1;
            if (ponto < 0 || !ehSimbolo(ponto, "."))
                break;
            const int seguinte = ponto + 1 < static_cast<int>(m_t.size()) ? ponto + 1 : -1;
            if (seguinte < 0 || (m_t[static_cast<size_t>(seguinte)].tipo != Token::Tipo::Ident))
                break;
            partes << m_t[static_cast<size_t>(seguinte)].texto;
            fim = seguinte;
        }
        const QString nome = partes.join(QLatin1Char('.'));
        const QString nomeMaiusc = nome.toUpper();
        const QString ultimaParte = partes.last().toUpper();
        const int depois = proximo(fim);
        const bool chamada = ehSimbolo(depois, "(");

        if (partes.size() > 1 && ultimaParte == QLatin1String("NEXTVAL")) {
            partes.removeLast();
            out += QStringLiteral("nextval('%1')").arg(partes.join(QLatin1Char('.')));
            escreve = true;
            i = fim;
            continue;
        }
        if (partes.size() > 1 && ultimaParte == QLatin1String("CURRVAL"))
            NaoSuportado(QStringLiteral("CURRVAL"));
        if (partes.size() > 1) {
            if (m_rotinas.buscar(nomeMaiusc)) {
                out += NomeFuncaoRotina(nomeMaiusc) + (chamada ? QString() : QStringLiteral("()"));
                escreve = true;
                i = fim;
                continue;
            }
            if (chamada && partes.size() > 2)  // schema.package.routine(...) that the database lacks
                throw ErroBanco(QStringLiteral("ORA-00904: \"%1\": invalid identifier").arg(nomeMaiusc));
            out += nome;
            i = fim;
            continue;
        }
        if (nomeMaiusc == QLatin1String("SYSDATE")) {
            out += QStringLiteral("sysdate()");
        } else if (nomeMaiusc == QLatin1String("USER") && !chamada) {
            out += QStringLiteral("velta_user()");
        } else if (nomeMaiusc == QLatin1String("FETCH")) {
            // FETCH FIRST|NEXT n ROW|ROWS ONLY
            const int a = proximo(i);
            const int n = proximo(a);
            const int b = proximo(n);
            const int c = proximo(b);
            if ((ehPalavra(a, "FIRST") || ehPalavra(a, "NEXT")) && n >= 0
                && (m_t[static_cast<size_t>(n)].tipo == Token::Tipo::Numero || m_t[static_cast<size_t>(n)].tipo == Token::Tipo::Bind)
                && (ehPalavra(b, "ROWS") || ehPalavra(b, "ROW")) && ehPalavra(c, "ONLY")) {
                const Token &qt = m_t[static_cast<size_t>(n)];
                out += QStringLiteral("LIMIT ")
                       + (qt.tipo == Token::Tipo::Bind ? bind(qt.texto.mid(1)) : qt.texto);
                i = c;
                continue;
            }
            NaoSuportado(QStringLiteral("FETCH"));
        } else if (nomeMaiusc == QLatin1String("FOR") && ehPalavra(proximo(i), "UPDATE")
                   && (verbo == QLatin1String("SELECT") || verbo == QLatin1String("WITH"))) {
            // SELECT ... FOR UPDATE [OF col, ...] [NOWAIT]: a transaction here already holds the
            // database's write lock (BEGIN IMMEDIATE), so the rows are locked without asking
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
        } else if (nomeMaiusc == QLatin1String("ROWNUM") || nomeMaiusc == QLatin1String("SYSTIMESTAMP")
                   || nomeMaiusc == QLatin1String("MINUS") || nomeMaiusc == QLatin1String("MERGE")
                   || nomeMaiusc == QLatin1String("ROWID")) {
            NaoSuportado(nomeMaiusc);
        } else if ((nomeMaiusc == QLatin1String("DECODE") || nomeMaiusc == QLatin1String("NVL2")
                    || nomeMaiusc == QLatin1String("TO_NUMBER") || nomeMaiusc == QLatin1String("ADD_MONTHS")
                    || nomeMaiusc == QLatin1String("LAST_DAY") || nomeMaiusc == QLatin1String("GREATEST")
                    || nomeMaiusc == QLatin1String("LEAST") || nomeMaiusc == QLatin1String("LISTAGG"))
                   && chamada) {
            NaoSuportado(nomeMaiusc);
        } else if (nomeMaiusc == QLatin1String("CONNECT") && ehPalavra(proximo(i), "BY")) {
            NaoSuportado(QStringLiteral("CONNECT BY"));
        } else if (nomeMaiusc == QLatin1String("DELETE") && i == primeiro && !ehPalavra(proximo(i), "FROM")) {
            out += t.texto + QStringLiteral(" FROM");
        } else {
            out += t.texto;
        }
        i = fim;
    }
    r.tipo = SqlAdaptado::Tipo::Comando;
    r.texto = out;
    r.binds = m_binds;
    r.somenteLeitura = !escreve;
    return r;
}

// Splits the body of BEGIN ... END; at top-level semicolons.
std::vector<std::vector<Token>> SepararBloco(const std::vector<Token> &tokens, int inicio, int fim)
{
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

SqlAdaptado AdaptarParaSqlite(const QString &sql, const RegistroRotinas &rotinas)
{
    const std::vector<Token> tokens = Tokenizar(sql);
    std::vector<int> sig;
    for (int i = 0; i < static_cast<int>(tokens.size()); ++i)
        if (Significativo(tokens[static_cast<size_t>(i)]))
            sig.push_back(i);
    if (sig.empty())
        throw ErroBanco(QStringLiteral("ORA-00900: invalid SQL statement"));
    auto palavra = [&](size_t k) {
        return k < sig.size() && tokens[static_cast<size_t>(sig[k])].tipo == Token::Tipo::Ident
                   ? tokens[static_cast<size_t>(sig[k])].texto.toUpper()
                   : QString();
    };

    if (palavra(0) == QLatin1String("SET") && palavra(1) == QLatin1String("ROLE")) {
        SqlAdaptado r;
        r.tipo = SqlAdaptado::Tipo::Nenhum;
        return r;
    }
    if (palavra(0) == QLatin1String("DECLARE"))
        NaoSuportado(QStringLiteral("DECLARE"));
    if (palavra(0) != QLatin1String("BEGIN"))
        return Adaptador(tokens, rotinas).comando();

    // PL/SQL block: BEGIN stmt; stmt; ... END;
    size_t k = sig.size();
    while (k > 0 && tokens[static_cast<size_t>(sig[k - 1])].texto == QLatin1String(";"))
        --k;
    if (k == 0 || palavra(k - 1) != QLatin1String("END"))
        throw ErroBanco(QStringLiteral("PLS-00103: Encountered the symbol \"end-of-file\""));
    SqlAdaptado bloco;
    bloco.tipo = SqlAdaptado::Tipo::Bloco;
    for (const auto &parte : SepararBloco(tokens, sig[0] + 1, sig[k - 1])) {
        std::vector<Token> p;
        for (const auto &t : parte)
            p.push_back(t);
        int primeiro = -1;
        for (int j = 0; j < static_cast<int>(p.size()); ++j)
            if (Significativo(p[static_cast<size_t>(j)])) {
                primeiro = j;
                break;
            }
        if (primeiro < 0)
            continue;
        const QString verbo = p[static_cast<size_t>(primeiro)].texto.toUpper();
        if (verbo == QLatin1String("NULL"))
            continue;
        if (verbo == QLatin1String("DELETE") || verbo == QLatin1String("INSERT") || verbo == QLatin1String("UPDATE")) {
            bloco.passos.push_back(Adaptador(p, rotinas).comando());
            continue;
        }
        // A routine call: checked against the registry, then run as SELECT routine(args).
        QString nome;
        for (int j = primeiro; j < static_cast<int>(p.size()); ++j) {
            const Token &t = p[static_cast<size_t>(j)];
            if (t.tipo == Token::Tipo::Ident || (t.tipo == Token::Tipo::Simbolo && t.texto == QLatin1String(".")))
                nome += t.texto;
            else
                break;
        }
        if (!rotinas.buscar(nome))
            throw ErroBanco(QStringLiteral("PLS-00201: identifier '%1' must be declared").arg(nome.toUpper()));
        std::vector<Token> select{Token{Token::Tipo::Ident, QStringLiteral("SELECT")}, Token{Token::Tipo::Espaco, QStringLiteral(" ")}};
        select.insert(select.end(), p.begin() + primeiro, p.end());
        bloco.passos.push_back(Adaptador(select, rotinas).comando());
    }
    return bloco;
}

} // namespace velta::db
