// Oracle's number format models (TO_CHAR of a number, NLS_NUMERIC_CHARACTERS); dates are in
// oracle_format_data.cpp.
#include "platform/db/oracle_format_numero.h"

#include "platform/erro.h"

#include <QStringView>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace velta::db::oracle {

namespace {

[[noreturn]] void Falhar(const char *mensagem)
{
    throw ErroBanco(QString::fromLatin1(mensagem));
}

// ---------------------------------------------------------------------------------------------------------
// Decimal digits of a double
// ---------------------------------------------------------------------------------------------------------

// A double holds 15 significant decimal digits reliably. Taking the value to 15 digits first makes values
// such as 2.675 (stored as 2.67499999...) and 0.1 + 0.2 round and print as the decimal number the database
// column holds, as Oracle's decimal NUMBER would.
constexpr int kDigitosSignificativos = 15;

struct Decimal {
    std::string digitos; // significant digits, no leading or trailing zeros; empty for zero
    int ponto = 0;       // value = 0.digitos x 10^ponto (ponto = digits before the decimal point)
    bool zero() const { return digitos.empty(); }
    int tamanho() const { return static_cast<int>(digitos.size()); }
};

void RemoverZerosFinais(Decimal &d)
{
    while (!d.digitos.empty() && d.digitos.back() == '0')
        d.digitos.pop_back();
}

Decimal DecimalDe(double valorAbsoluto)
{
    Decimal d;
    if (valorAbsoluto == 0.0)
        return d;
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, valorAbsoluto, std::chars_format::scientific,
                                 kDigitosSignificativos - 1);
    const std::string texto(buf, r.ptr); // "d.dddddddddddddde+XX"
    const auto e = texto.find('e');
    for (std::size_t i = 0; i < e; ++i)
        if (texto[i] != '.')
            d.digitos += texto[i];
    d.ponto = std::stoi(texto.substr(e + 1)) + 1;
    RemoverZerosFinais(d);
    return d;
}

// Keeps the first `manter` significant digits, rounding half away from zero (the value is a magnitude).
void ArredondarDigitos(Decimal &d, int manter)
{
    if (d.zero() || manter >= d.tamanho())
        return;
    if (manter < 0) {
        d.digitos.clear();
        return;
    }
    const bool sobe = d.digitos[static_cast<std::size_t>(manter)] >= '5';
    d.digitos.resize(static_cast<std::size_t>(manter));
    if (sobe) {
        int i = manter - 1;
        while (i >= 0 && d.digitos[static_cast<std::size_t>(i)] == '9') {
            d.digitos[static_cast<std::size_t>(i)] = '0';
            --i;
        }
        if (i < 0) {
            d.digitos.insert(d.digitos.begin(), '1');
            ++d.ponto;
        } else {
            ++d.digitos[static_cast<std::size_t>(i)];
        }
    }
    RemoverZerosFinais(d);
}

// Digit at decimal position `indice` counted from the first significant digit ('0' outside the digits).
char DigitoEm(const Decimal &d, int indice)
{
    return indice >= 0 && indice < d.tamanho() ? d.digitos[static_cast<std::size_t>(indice)] : '0';
}

// Integer part without leading zeros ("" for a value below 1).
std::string ParteInteira(const Decimal &d)
{
    std::string r;
    for (int i = 0; i < d.ponto; ++i)
        r += DigitoEm(d, i);
    return d.zero() ? std::string() : r;
}

// `casas` digits after the decimal point.
std::string ParteFracao(const Decimal &d, int casas)
{
    std::string r;
    for (int i = 0; i < casas; ++i)
        r += d.zero() ? '0' : DigitoEm(d, d.ponto + i);
    return r;
}

QString TextoLatin1(const std::string &s)
{
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

QString Expoente(int expoente)
{
    return QStringLiteral("E%1%2")
        .arg(expoente < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(std::abs(expoente), 2, 10, QLatin1Char('0'));
}

// ---------------------------------------------------------------------------------------------------------
// Number format models
// ---------------------------------------------------------------------------------------------------------

[[noreturn]] void ModeloNumeroInvalido()
{
    Falhar("ORA-01481: invalid number format model");
}

enum class Sinal { Automatico, Inicio, Fim, Menos, Parenteses };

struct ModeloNumero {
    struct Elemento {
        char tipo;  // '9', '0', 'G' (group), 'D' (decimal)
        QChar saida; // character printed for a separator
    };
    bool fm = false;
    bool brancoZero = false; // B
    bool cifrao = false;     // $
    bool eeee = false;
    bool tm = false;         // TM / TM9: the text without a model
    Sinal sinal = Sinal::Automatico;
    std::vector<Elemento> corpo;
};

ModeloNumero AnalisarModeloNumero(const QString &modelo, NlsNumerico nls)
{
    ModeloNumero m;
    const QString up = modelo.toUpper();
    const qsizetype n = up.size();
    // Prefix (FM, S, $, B), body (digits and separators), suffix (EEEE), and nothing after S/MI/PR at the end.
    enum class Estado { Prefixo, Corpo, Sufixo, Encerrado } estado = Estado::Prefixo;
    bool temDecimal = false, temDigito = false, usaPontuacao = false, usaNls = false;
    qsizetype i = 0;
    const auto em = [&](const char *s) { return QStringView(up).mid(i).startsWith(QLatin1String(s)); };
    while (i < n) {
        const char c = up[i].toLatin1();
        if (em("FM")) {
            if (estado != Estado::Prefixo || m.fm)
                ModeloNumeroInvalido();
            m.fm = true;
            i += 2;
        } else if (em("TM")) {
            const QStringView resto = QStringView(up).mid(i + 2);
            if (estado != Estado::Prefixo || m.cifrao || m.brancoZero || m.sinal != Sinal::Automatico
                || !(resto.isEmpty() || resto == QLatin1String("9")))
                ModeloNumeroInvalido();
            m.tm = true;
            return m;
        } else if (em("EEEE")) {
            if (estado != Estado::Corpo)
                ModeloNumeroInvalido();
            m.eeee = true;
            estado = Estado::Sufixo;
            i += 4;
        } else if (em("MI") || em("PR")) {
            if (estado == Estado::Prefixo || estado == Estado::Encerrado || m.sinal != Sinal::Automatico)
                ModeloNumeroInvalido();
            m.sinal = c == 'M' ? Sinal::Menos : Sinal::Parenteses;
            estado = Estado::Encerrado;
            i += 2;
        } else if (c == 'S') {
            if (m.sinal != Sinal::Automatico || estado == Estado::Encerrado)
                ModeloNumeroInvalido();
            if (estado == Estado::Prefixo) {
                m.sinal = Sinal::Inicio;
            } else {
                m.sinal = Sinal::Fim;
                estado = Estado::Encerrado;
            }
            ++i;
        } else if (c == '$') {
            if (m.cifrao || estado == Estado::Encerrado)
                ModeloNumeroInvalido();
            m.cifrao = true;
            ++i;
        } else if (c == 'B') {
            if (m.brancoZero || estado == Estado::Sufixo || estado == Estado::Encerrado)
                ModeloNumeroInvalido();
            m.brancoZero = true;
            ++i;
        } else if (c == '9' || c == '0') {
            if (estado == Estado::Sufixo || estado == Estado::Encerrado)
                ModeloNumeroInvalido();
            estado = Estado::Corpo;
            temDigito = true;
            m.corpo.push_back({c, QChar()});
            ++i;
        } else if (c == '.' || c == 'D') {
            if (estado == Estado::Sufixo || estado == Estado::Encerrado || temDecimal)
                ModeloNumeroInvalido();
            estado = Estado::Corpo;
            temDecimal = true;
            (c == '.' ? usaPontuacao : usaNls) = true;
            m.corpo.push_back({'D', c == '.' ? QLatin1Char('.') : nls.decimal});
            ++i;
        } else if (c == ',' || c == 'G') {
            // A group separator needs a digit before it and may not follow the decimal character.
            if (estado != Estado::Corpo || temDecimal || !temDigito)
                ModeloNumeroInvalido();
            (c == ',' ? usaPontuacao : usaNls) = true;
            m.corpo.push_back({'G', c == ',' ? QLatin1Char(',') : nls.grupo});
            ++i;
        } else {
            ModeloNumeroInvalido();
        }
    }
    // Oracle refuses to mix the literal separators (. ,) with the NLS ones (D G) in one model.
    if (!temDigito || (usaPontuacao && usaNls))
        ModeloNumeroInvalido();
    if (m.eeee) {
        bool digitoInteiro = false;
        for (const auto &e : m.corpo) {
            if (e.tipo == 'G')
                ModeloNumeroInvalido();
            if (e.tipo == 'D')
                break;
            digitoInteiro = true;
        }
        if (!digitoInteiro)
            ModeloNumeroInvalido();
    }
    return m;
}

} // namespace

NlsNumerico LerNlsNumerico(const QString &nlsParam, NlsNumerico padrao)
{
    const auto invalido = [] { Falhar("ORA-12702: invalid NLS parameter string used in SQL function"); };
    NlsNumerico r = padrao;
    const QString t = nlsParam;
    const qsizetype n = t.size();
    qsizetype i = 0;
    const auto pularEspacos = [&] {
        while (i < n && t[i].isSpace())
            ++i;
    };
    // A list of NAME = 'value' pairs.
    for (;;) {
        pularEspacos();
        if (i >= n)
            break;
        const qsizetype inicioNome = i;
        while (i < n && (t[i].isLetterOrNumber() || t[i] == QLatin1Char('_')))
            ++i;
        const QString nome = t.mid(inicioNome, i - inicioNome).toUpper();
        pularEspacos();
        if (nome.isEmpty() || i >= n || t[i] != QLatin1Char('='))
            invalido();
        ++i;
        pularEspacos();
        QString valor;
        if (i < n && (t[i] == QLatin1Char('\'') || t[i] == QLatin1Char('"'))) {
            const qsizetype fim = t.indexOf(t[i], i + 1);
            if (fim < 0)
                invalido();
            valor = t.mid(i + 1, fim - i - 1);
            i = fim + 1;
        } else {
            const qsizetype inicioValor = i;
            while (i < n && !t[i].isSpace())
                ++i;
            valor = t.mid(inicioValor, i - inicioValor);
        }
        if (nome == QLatin1String("NLS_NUMERIC_CHARACTERS")) {
            // Two different characters, neither a digit nor a sign that a number text could carry.
            static const QString proibidos = QStringLiteral("+-<>");
            if (valor.size() != 2 || valor[0] == valor[1])
                invalido();
            for (const QChar c : valor)
                if (c.isDigit() || proibidos.contains(c))
                    invalido();
            r.decimal = valor[0];
            r.grupo = valor[1];
        } else if (nome != QLatin1String("NLS_CURRENCY") && nome != QLatin1String("NLS_ISO_CURRENCY")
                   && nome != QLatin1String("NLS_DATE_LANGUAGE")) {
            invalido();
        }
    }
    return r;
}

QString ToCharNumeroSemModelo(double valor, NlsNumerico nls)
{
    if (std::isnan(valor))
        return QStringLiteral("Nan");
    if (std::isinf(valor))
        return valor < 0 ? QStringLiteral("-Inf") : QStringLiteral("Inf");
    const Decimal d = DecimalDe(std::fabs(valor));
    if (d.zero())
        return QStringLiteral("0");
    const QString sinal = valor < 0 ? QStringLiteral("-") : QString();
    const int casas = std::max(0, d.tamanho() - d.ponto);
    QString texto = sinal + TextoLatin1(ParteInteira(d));
    if (casas > 0)
        texto += nls.decimal + TextoLatin1(ParteFracao(d, casas));
    if (texto.size() <= 40)
        return texto;
    // Too long for Oracle's 40-character number text: d.ddd...E+nn, the mantissa filled up to 40 characters.
    const QString expoente = Expoente(d.ponto - 1);
    const int casasMantissa = static_cast<int>(40 - sinal.size() - 2 - expoente.size());
    std::string mantissa;
    for (int i = 1; i <= casasMantissa; ++i)
        mantissa += DigitoEm(d, i);
    return sinal + QLatin1Char(d.digitos[0]) + nls.decimal + TextoLatin1(mantissa) + expoente;
}

QString ToCharNumero(double valor, const QString &modelo, NlsNumerico nls)
{
    if (modelo.isEmpty())
        return QString();
    const ModeloNumero m = AnalisarModeloNumero(modelo, nls);
    if (m.tm)
        return ToCharNumeroSemModelo(valor, nls);

    int posInteiras = 0, casas = 0;
    int primeiroZeroInteiro = -1; // a '0' forces digits from there to the units
    int ultimoZeroFracao = -1;    // FM keeps fraction digits up to the last '0'
    bool fracao = false;
    for (const auto &e : m.corpo) {
        if (e.tipo == 'D') {
            fracao = true;
        } else if (e.tipo != 'G') {
            if (fracao) {
                if (e.tipo == '0')
                    ultimoZeroFracao = casas;
                ++casas;
            } else {
                if (e.tipo == '0' && primeiroZeroInteiro < 0)
                    primeiroZeroInteiro = posInteiras;
                ++posInteiras;
            }
        }
    }
    // The model's width, the exponent field (E+nnn) and the sign position(s).
    const int largura = static_cast<int>(m.corpo.size()) + (m.cifrao ? 1 : 0) + (m.eeee ? 5 : 0)
        + (m.sinal == Sinal::Parenteses ? 2 : 1);
    const QString transbordo(largura, QLatin1Char('#'));
    if (!std::isfinite(valor))
        return transbordo;

    // Oracle keeps the sign of a negative value that rounds to zero ("-0.00").
    const bool negativo = valor < 0;
    Decimal d = DecimalDe(std::fabs(valor));
    QString corpo; // digits and separators, blanks where nothing is printed

    if (m.eeee) {
        int expoente = 0;
        if (!d.zero()) {
            ArredondarDigitos(d, 1 + casas);
            expoente = d.ponto - 1;
        }
        int j = 0, k = 0;
        bool depois = false;
        for (const auto &e : m.corpo) {
            if (e.tipo == 'D') {
                corpo += e.saida;
                depois = true;
            } else if (depois) {
                corpo += QLatin1Char(d.zero() ? '0' : DigitoEm(d, 1 + k++));
            } else {
                // One digit before the decimal point; further integer positions stay blank.
                corpo += j++ == posInteiras - 1 ? QLatin1Char(d.zero() ? '0' : d.digitos[0]) : QLatin1Char(' ');
            }
        }
        corpo += Expoente(expoente);
    } else {
        ArredondarDigitos(d, d.ponto + casas);
        const std::string inteira = ParteInteira(d);
        if (static_cast<int>(inteira.size()) > posInteiras)
            return transbordo;
        if (m.brancoZero && d.zero())
            return m.fm ? QString() : QString(largura, QLatin1Char(' '));
        std::string digitosFracao = ParteFracao(d, casas);
        if (m.fm)
            while (static_cast<int>(digitosFracao.size()) > ultimoZeroFracao + 1 && digitosFracao.back() == '0')
                digitosFracao.pop_back();

        // Integer digits are printed contiguously from the units: the value's own digits, then the ones
        // a '0' in the model forces (B blanks them when the integer part is zero).
        int impressos = static_cast<int>(inteira.size());
        if (primeiroZeroInteiro >= 0 && !(m.brancoZero && inteira.empty()))
            impressos = std::max(impressos, posInteiras - primeiroZeroInteiro);
        // A text without any digit shows a zero in the units (0 with '999' is "0", with 'FM99.99' "0.").
        if (impressos == 0 && digitosFracao.empty() && !(m.brancoZero && inteira.empty()))
            impressos = 1;
        if (posInteiras == 0 && impressos > 0)
            corpo += QLatin1Char('0');
        const int primeiroImpresso = posInteiras - impressos;
        int j = 0;
        bool depois = false;
        for (const auto &e : m.corpo) {
            if (e.tipo == 'D') {
                corpo += e.saida;
                corpo += TextoLatin1(digitosFracao);
                depois = true;
            } else if (depois) {
                continue; // fraction digits already written
            } else if (e.tipo == 'G') {
                // A separator shows only with a printed digit on its left.
                corpo += j > primeiroImpresso ? e.saida : QLatin1Char(' ');
            } else {
                if (j >= primeiroImpresso) {
                    const int daDireita = posInteiras - 1 - j;
                    const int tam = static_cast<int>(inteira.size());
                    corpo += QLatin1Char(daDireita < tam ? inteira[static_cast<std::size_t>(tam - 1 - daDireita)] : '0');
                } else {
                    corpo += QLatin1Char(' ');
                }
                ++j;
            }
        }
    }

    QString prefixo, sufixo;
    switch (m.sinal) {
    case Sinal::Automatico:
        prefixo = negativo ? QStringLiteral("-") : QStringLiteral(" ");
        break;
    case Sinal::Inicio:
        prefixo = negativo ? QStringLiteral("-") : QStringLiteral("+");
        break;
    case Sinal::Fim:
        sufixo = negativo ? QStringLiteral("-") : QStringLiteral("+");
        break;
    case Sinal::Menos:
        sufixo = negativo ? QStringLiteral("-") : QStringLiteral(" ");
        break;
    case Sinal::Parenteses:
        prefixo = negativo ? QStringLiteral("<") : QStringLiteral(" ");
        sufixo = negativo ? QStringLiteral(">") : QStringLiteral(" ");
        break;
    }
    // Sign and dollar are anchored to the first printed character; padding goes to their left.
    qsizetype brancos = 0;
    while (brancos < corpo.size() && corpo[brancos] == QLatin1Char(' '))
        ++brancos;
    QString texto = prefixo + (m.cifrao ? QStringLiteral("$") : QString()) + corpo.mid(brancos) + sufixo;
    if (m.fm)
        return texto.trimmed();
    return texto.rightJustified(largura, QLatin1Char(' '));
}

} // namespace velta::db::oracle
