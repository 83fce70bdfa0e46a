// Adaptation of Oracle-dialect statements to PostgreSQL. The same closed list as for the embedded
// plant: sequences, SYSDATE, USER, DUAL (a one-row table of the database), NVL, TRUNC, TO_CHAR,
// TO_DATE, RPAD/LPAD, PL/SQL call blocks and package functions, SET ROLE, FETCH FIRST, DELETE
// without FROM. The Oracle functions become velta_* functions of the database, which keep Oracle's
// meaning (dates as day counts, the NLS argument of TO_CHAR, NULL for an empty pad); everything
// else passes unchanged, and the Oracle constructs outside the list are refused by name.
#include "oracle_sql.h"

#include "platform/erro.h"

#include <QSet>

namespace velta::db {

QString NomeFuncaoRotinaPostgres(const QString &nomeQualificado)
{
    QStringList partes = nomeQualificado.trimmed().toLower().split(QLatin1Char('.'));
    if (partes.size() < 2)
        return partes.join(QString());
    const QString esquema = partes.takeFirst();
    return esquema + QLatin1Char('.') + partes.join(QStringLiteral("__"));
}

namespace {

[[noreturn]] void NaoSuportado(const QString &construcao)
{
    throw ErroBanco(QStringLiteral("Construção Oracle não suportada no PostgreSQL: %1").arg(construcao));
}

bool Significativo(const Token &t)
{
    return t.tipo != Token::Tipo::Espaco && t.tipo != Token::Tipo::Comentario;
}

class AdaptadorPg {
public:
    AdaptadorPg(const std::vector<Token> &tokens, const QSet<QString> &rotinas) : m_t(tokens), m_rotinas(rotinas) {}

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
    QString bind(const QString &nome)
    {
        const QString n = nome.toUpper();
        for (size_t k = 0; k < m_binds.size(); ++k)
            if (m_binds[k] == n)
                return QStringLiteral("$%1").arg(k + 1);
        m_binds.push_back(n);
        return QStringLiteral("$%1").arg(m_binds.size());
    }

    const std::vector<Token> &m_t;
    const QSet<QString> &m_rotinas;
    std::vector<QString> m_binds;
};

/// Oracle functions of the list and the database function that keeps their meaning.
QString FuncaoPg(const QString &nomeMaiusc)
{
    if (nomeMaiusc == QLatin1String("NVL"))
        return QStringLiteral("coalesce");
    if (nomeMaiusc == QLatin1String("TRUNC"))
        return QStringLiteral("velta_trunc");
    if (nomeMaiusc == QLatin1String("TO_CHAR"))
        return QStringLiteral("velta_to_char");
    if (nomeMaiusc == QLatin1String("TO_DATE"))
        return QStringLiteral("velta_to_date");
    if (nomeMaiusc == QLatin1String("LPAD"))
        return QStringLiteral("velta_lpad");
    if (nomeMaiusc == QLatin1String("RPAD"))
        return QStringLiteral("velta_rpad");
    return {};
}

SqlAdaptado AdaptadorPg::comando()
{
    SqlAdaptado r;
    QString out;
    const int primeiro = proximo(-1);
    if (primeiro < 0)
        throw ErroBanco(QStringLiteral("ORA-00900: invalid SQL statement"));
    const QString verbo = tk(primeiro).texto.toUpper();
    bool escreve = verbo != QLatin1String("SELECT") && verbo != QLatin1String("WITH");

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

        QStringList partes{t.texto};
        int fim = i;
        while (fim + 2 < total() && ehSimbolo(fim + 1, ".") && tk(fim + 2).tipo == Token::Tipo::Ident) {
            partes << tk(fim + 2).texto;
            fim += 2;
        }
        const QString nomeMaiusc = partes.join(QLatin1Char('.')).toUpper();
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
            if (m_rotinas.contains(nomeMaiusc)) {
                out += NomeFuncaoRotinaPostgres(nomeMaiusc) + (chamada ? QString() : QStringLiteral("()"));
                escreve = true;
                i = fim;
                continue;
            }
            if (chamada && partes.size() > 2)
                throw ErroBanco(QStringLiteral("ORA-00904: \"%1\": invalid identifier").arg(nomeMaiusc));
            out += partes.join(QLatin1Char('.'));
            i = fim;
            continue;
        }
        if (nomeMaiusc == QLatin1String("SYSDATE")) {
            out += QStringLiteral("velta_sysdate()");
        } else if (nomeMaiusc == QLatin1String("USER") && !chamada) {
            out += QStringLiteral("velta_user()");
        } else if (chamada && !FuncaoPg(nomeMaiusc).isEmpty()) {
            out += FuncaoPg(nomeMaiusc);
        } else if (nomeMaiusc == QLatin1String("FETCH")) {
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
            NaoSuportado(QStringLiteral("FETCH"));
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

SqlAdaptado AdaptarParaPostgres(const QString &sql, const QStringList &rotinasConhecidas)
{
    QSet<QString> rotinas;
    for (const QString &n : rotinasConhecidas)
        rotinas.insert(n.trimmed().toUpper());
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
        // The stations' role and its password belong to Oracle; on PostgreSQL the login role
        // carries the privileges, so the statement has no effect (and its password goes nowhere).
        SqlAdaptado r;
        r.tipo = SqlAdaptado::Tipo::Nenhum;
        return r;
    }
    if (palavra(0) == QLatin1String("DECLARE"))
        NaoSuportado(QStringLiteral("DECLARE"));
    if (palavra(0) != QLatin1String("BEGIN"))
        return AdaptadorPg(tokens, rotinas).comando();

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
            bloco.passos.push_back(AdaptadorPg(p, rotinas).comando());
            continue;
        }
        QString nome;
        for (int j = primeiro; j < static_cast<int>(p.size()); ++j) {
            const Token &t = p[static_cast<size_t>(j)];
            if (t.tipo == Token::Tipo::Ident || (t.tipo == Token::Tipo::Simbolo && t.texto == QLatin1String(".")))
                nome += t.texto;
            else
                break;
        }
        if (!rotinas.contains(nome.toUpper()))
            throw ErroBanco(QStringLiteral("PLS-00201: identifier '%1' must be declared").arg(nome.toUpper()));
        std::vector<Token> select{Token{Token::Tipo::Ident, QStringLiteral("SELECT")}, Token{Token::Tipo::Espaco, QStringLiteral(" ")}};
        select.insert(select.end(), p.begin() + primeiro, p.end());
        bloco.passos.push_back(AdaptadorPg(select, rotinas).comando());
    }
    return bloco;
}

} // namespace velta::db
