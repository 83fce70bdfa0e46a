#include "oracle_sql.h"

#include "platform/erro.h"

#include <QSet>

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
const QStringList kFuncoesRecusadas = {QStringLiteral("DECODE"),   QStringLiteral("NVL2"),     QStringLiteral("TO_NUMBER"),
                                       QStringLiteral("ADD_MONTHS"), QStringLiteral("LAST_DAY"), QStringLiteral("GREATEST"),
                                       QStringLiteral("LEAST"),    QStringLiteral("LISTAGG")};

} // namespace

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
        .recusados = kRecusados,
        .funcoesRecusadas = kFuncoesRecusadas,
    };
    return d;
}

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
        .recusados = kRecusados,
        .funcoesRecusadas = kFuncoesRecusadas,
    };
    return d;
}

namespace {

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
    bool escreve = !consulta;

    // the last significant token, to drop a trailing ';'
    int ultimo = -1;
    for (int j = 0; j < total(); ++j)
        if (Significativo(tk(j)))
            ultimo = j;
    const bool pontoVirgulaFinal = ehSimbolo(ultimo, ";");

    for (int i = 0; i < total(); ++i) {
        const Token &t = tk(i);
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
                    naoSuportado(QStringLiteral("(+)"));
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
        while (fim + 2 < total() && ehSimbolo(fim + 1, ".") && tk(fim + 2).tipo == Token::Tipo::Ident) {
            partes << tk(fim + 2).texto;
            fim += 2;
        }
        const QString nomeMaiusc = partes.join(QLatin1Char('.')).toUpper();
        const QString ultimaParte = partes.last().toUpper();
        const bool chamada = ehSimbolo(proximo(fim), "(");

        if (partes.size() > 1) {
            if (ultimaParte == QLatin1String("NEXTVAL")) {
                partes.removeLast();
                out += m_d.proximoValor.arg(partes.join(QLatin1Char('.')));
                escreve = true;
            } else if (ultimaParte == QLatin1String("CURRVAL")) {
                naoSuportado(QStringLiteral("CURRVAL"));
            } else if (m_rotinaConhecida(nomeMaiusc)) {
                out += m_d.funcaoRotina(nomeMaiusc) + (chamada ? QString() : QStringLiteral("()"));
                escreve = true;
            } else if (chamada && partes.size() > 2) {  // schema.package.routine(...) that the database lacks
                throw ErroBanco(QStringLiteral("ORA-00904: \"%1\": invalid identifier").arg(nomeMaiusc));
            } else {
                out += partes.join(QLatin1Char('.'));
            }
            i = fim;
            continue;
        }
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
                out += QStringLiteral("LIMIT ") + (tk(n).tipo == Token::Tipo::Bind ? bind(tk(n).texto.mid(1)) : tk(n).texto);
                i = c;
                continue;
            }
            naoSuportado(QStringLiteral("FETCH"));
        } else if (m_d.omiteForUpdate && consulta && nomeMaiusc == QLatin1String("FOR") && ehPalavra(proximo(i), "UPDATE")) {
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

SqlAdaptado Adaptar(const QString &sql, const Dialeto &dialeto, const RotinaConhecida &rotinaConhecida)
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
    while (k > 0 && tokens[static_cast<size_t>(sig[k - 1])].texto == QLatin1String(";"))
        --k;
    if (k == 0 || palavra(k - 1) != QLatin1String("END"))
        throw ErroBanco(QStringLiteral("PLS-00103: Encountered the symbol \"end-of-file\""));
    SqlAdaptado bloco;
    bloco.tipo = SqlAdaptado::Tipo::Bloco;
    for (const auto &p : SepararBloco(tokens, sig[0] + 1, sig[k - 1])) {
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
            bloco.passos.push_back(Adaptador(p, dialeto, rotinaConhecida).comando());
            continue;
        }
        // A routine call: checked against the known routines, then run as SELECT routine(args).
        QString nome;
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
        select.insert(select.end(), p.begin() + primeiro, p.end());
        bloco.passos.push_back(Adaptador(select, dialeto, rotinaConhecida).comando());
    }
    return bloco;
}

SqlAdaptado AdaptarParaSqlite(const QString &sql, const RegistroRotinas &rotinas)
{
    return Adaptar(sql, DialetoSqlite(), [&rotinas](const QString &nome) { return rotinas.buscar(nome) != nullptr; });
}

SqlAdaptado AdaptarParaPostgres(const QString &sql, const QStringList &rotinasConhecidas)
{
    QSet<QString> rotinas;
    for (const QString &n : rotinasConhecidas)
        rotinas.insert(n.trimmed().toUpper());
    return Adaptar(sql, DialetoPostgres(), [&rotinas](const QString &nome) { return rotinas.contains(nome); });
}

} // namespace velta::db
