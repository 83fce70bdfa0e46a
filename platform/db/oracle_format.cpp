#include "platform/db/oracle_format.h"

#include "platform/datahora.h"
#include "platform/erro.h"

#include <QDateTime>
#include <QStringView>
#include <QTime>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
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

// ---------------------------------------------------------------------------------------------------------
// Date format models
// ---------------------------------------------------------------------------------------------------------

namespace {

enum class El {
    Literal, FM, FX, AD, BC, AM, PM, CC, D, DAY, DD, DDD, DY, HH, HH12, HH24, IW, IYYY, J, MI, MM, MON, MONTH,
    Q, RM, RR, RRRR, SS, SSSSS, SYYYY, W, WW, Y, YY, YYY, YYYY, Y_YYY
};

struct ElementoData {
    El tipo;
    QString texto; // spelling in the model (its letter case drives names) or the literal text
};

struct NomeElemento {
    const char *nome;
    El tipo;
};

constexpr NomeElemento kElementos[] = {
    {"A.D.", El::AD}, {"A.M.", El::AM}, {"B.C.", El::BC}, {"P.M.", El::PM}, {"AD", El::AD},
    {"AM", El::AM}, {"BC", El::BC}, {"PM", El::PM}, {"CC", El::CC}, {"DAY", El::DAY},
    {"DDD", El::DDD}, {"DD", El::DD}, {"DY", El::DY}, {"D", El::D}, {"FM", El::FM},
    {"FX", El::FX}, {"HH24", El::HH24}, {"HH12", El::HH12}, {"HH", El::HH}, {"IW", El::IW},
    {"IYYY", El::IYYY}, {"J", El::J}, {"MI", El::MI}, {"MM", El::MM}, {"MONTH", El::MONTH},
    {"MON", El::MON}, {"Q", El::Q}, {"RM", El::RM}, {"RRRR", El::RRRR}, {"RR", El::RR},
    {"SSSSS", El::SSSSS}, {"SS", El::SS}, {"SYYYY", El::SYYYY}, {"WW", El::WW}, {"W", El::W},
    {"Y,YYY", El::Y_YYY}, {"YYYY", El::YYYY}, {"YYY", El::YYY}, {"YY", El::YY}, {"Y", El::Y},
};

const char *const kMeses[12] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                                "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
const char *const kDias[7] = {"SUNDAY", "MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY"};
const char *const kRomanos[12] = {"I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII"};

[[noreturn]] void FormatoDataInvalido()
{
    Falhar("ORA-01821: date format not recognized");
}

// Splits a model into elements (longest name first, case-insensitive) and literals.
std::vector<ElementoData> AnalisarModeloData(const QString &modelo)
{
    std::vector<ElementoData> r;
    const qsizetype n = modelo.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = modelo[i];
        if (c == QLatin1Char('"')) {
            const qsizetype fim = modelo.indexOf(QLatin1Char('"'), i + 1);
            if (fim < 0)
                FormatoDataInvalido();
            r.push_back({El::Literal, modelo.mid(i + 1, fim - i - 1)});
            i = fim + 1;
        } else if (c.isLetterOrNumber()) {
            const NomeElemento *melhor = nullptr;
            qsizetype tamanho = 0;
            for (const auto &e : kElementos) {
                const QLatin1String nome(e.nome);
                if (nome.size() > tamanho && QStringView(modelo).mid(i).startsWith(nome, Qt::CaseInsensitive)) {
                    melhor = &e;
                    tamanho = nome.size();
                }
            }
            if (!melhor)
                FormatoDataInvalido();
            r.push_back({melhor->tipo, modelo.mid(i, tamanho)});
            i += tamanho;
        } else {
            r.push_back({El::Literal, QString(c)});
            ++i;
        }
    }
    return r;
}

enum class Caixa { Maiuscula, Minuscula, Capitalizada };

// Oracle's rule: a lower-case first letter gives lower case; upper first and second letters give upper
// case; an upper first and a lower second letter give a capitalised word ("Mon" -> "Dec").
Caixa CaixaDe(const QString &grafia)
{
    QString letras;
    for (const QChar c : grafia)
        if (c.isLetter())
            letras += c;
    if (letras.isEmpty() || letras[0].isLower())
        return Caixa::Minuscula;
    if (letras.size() < 2 || letras[1].isUpper())
        return Caixa::Maiuscula;
    return Caixa::Capitalizada;
}

QString AplicarCaixa(const QString &maiusculas, Caixa caixa)
{
    switch (caixa) {
    case Caixa::Maiuscula:
        return maiusculas;
    case Caixa::Minuscula:
        return maiusculas.toLower();
    case Caixa::Capitalizada:
        return maiusculas.left(1) + maiusculas.mid(1).toLower();
    }
    return maiusculas;
}

} // namespace

QString ToCharData(double dataHora, const QString &modelo)
{
    if (modelo.isEmpty() || !std::isfinite(dataHora))
        return QString();
    const std::vector<ElementoData> elementos = AnalisarModeloData(modelo);
    const QDateTime dt = ParaQDateTime(dataHora);
    const QDate d = dt.date();
    const QTime t = dt.time();
    const int ano = d.year();
    const int anoAbs = std::abs(ano);
    const int hora12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;

    bool fm = false;
    QString r;
    // FM drops the zero padding of numbers and the blank padding of names.
    const auto numero = [&](qint64 v, int largura) {
        return fm ? QString::number(v) : QStringLiteral("%1").arg(v, largura, 10, QLatin1Char('0'));
    };
    const auto nome = [&](const QString &maiusculas, int largura, const ElementoData &e) {
        const QString s = AplicarCaixa(maiusculas, CaixaDe(e.texto));
        return fm ? s : s.leftJustified(largura, QLatin1Char(' '));
    };
    const auto indicador = [](const char *semPontos, const char *comPontos, const ElementoData &e) {
        const bool pontos = e.texto.contains(QLatin1Char('.'));
        return AplicarCaixa(QString::fromLatin1(pontos ? comPontos : semPontos), CaixaDe(e.texto));
    };

    for (const auto &e : elementos) {
        switch (e.tipo) {
        case El::Literal: r += e.texto; break;
        case El::FM: fm = !fm; break;
        case El::FX: break;
        case El::AD:
        case El::BC: r += ano > 0 ? indicador("AD", "A.D.", e) : indicador("BC", "B.C.", e); break;
        case El::AM:
        case El::PM: r += t.hour() < 12 ? indicador("AM", "A.M.", e) : indicador("PM", "P.M.", e); break;
        case El::CC: r += numero((anoAbs + 99) / 100, 2); break;
        case El::D: r += numero(d.dayOfWeek() % 7 + 1, 1); break; // Sunday = 1
        case El::DAY: r += nome(QString::fromLatin1(kDias[d.dayOfWeek() % 7]), 9, e); break;
        case El::DY: r += nome(QString::fromLatin1(kDias[d.dayOfWeek() % 7]).left(3), 3, e); break;
        case El::DD: r += numero(d.day(), 2); break;
        case El::DDD: r += numero(d.dayOfYear(), 3); break;
        case El::HH:
        case El::HH12: r += numero(hora12, 2); break;
        case El::HH24: r += numero(t.hour(), 2); break;
        case El::IW: r += numero(d.weekNumber(), 2); break;
        case El::IYYY: {
            int anoIso = 0;
            d.weekNumber(&anoIso);
            r += numero(std::abs(anoIso), 4);
            break;
        }
        case El::J: r += numero(d.toJulianDay(), 7); break;
        case El::MI: r += numero(t.minute(), 2); break;
        case El::MM: r += numero(d.month(), 2); break;
        case El::MON: r += nome(QString::fromLatin1(kMeses[d.month() - 1]).left(3), 3, e); break;
        case El::MONTH: r += nome(QString::fromLatin1(kMeses[d.month() - 1]), 9, e); break;
        case El::Q: r += numero((d.month() - 1) / 3 + 1, 1); break;
        case El::RM: r += nome(QString::fromLatin1(kRomanos[d.month() - 1]), 4, e); break;
        case El::SS: r += numero(t.second(), 2); break;
        case El::SSSSS: r += numero(t.msecsSinceStartOfDay() / 1000, 5); break;
        case El::W: r += numero((d.day() - 1) / 7 + 1, 1); break;
        case El::WW: r += numero((d.dayOfYear() - 1) / 7 + 1, 2); break;
        case El::Y: r += numero(anoAbs % 10, 1); break;
        case El::YY:
        case El::RR: r += numero(anoAbs % 100, 2); break;
        case El::YYY: r += numero(anoAbs % 1000, 3); break;
        case El::YYYY:
        case El::RRRR: r += numero(anoAbs, 4); break;
        case El::SYYYY:
            r += (ano < 0 ? QStringLiteral("-") : (fm ? QString() : QStringLiteral(" "))) + numero(anoAbs, 4);
            break;
        case El::Y_YYY:
            r += QString::number(anoAbs / 1000) + QLatin1Char(',')
                + QStringLiteral("%1").arg(anoAbs % 1000, 3, 10, QLatin1Char('0'));
            break;
        }
    }
    return r;
}

namespace {

bool ElementoDeHora(El t)
{
    switch (t) {
    case El::HH: case El::HH12: case El::HH24: case El::MI: case El::SS: case El::SSSSS: case El::AM: case El::PM:
        return true;
    default:
        return false;
    }
}

bool ElementoNumerico(El t)
{
    switch (t) {
    case El::D: case El::DD: case El::DDD: case El::HH: case El::HH12: case El::HH24: case El::J: case El::MI:
    case El::MM: case El::RR: case El::RRRR: case El::SS: case El::SSSSS: case El::SYYYY: case El::Y: case El::YY:
    case El::YYY: case El::YYYY: case El::Y_YYY:
        return true;
    default:
        return false;
    }
}

// Model checks Oracle makes before reading the text.
void ValidarModeloEntrada(const std::vector<ElementoData> &elementos)
{
    int anos = 0, meses = 0, horas = 0, diasSemana = 0, meridianos = 0, eras = 0;
    bool hora24 = false, anoComSinal = false, juliano = false, diaAno = false, diaMes = false;
    std::vector<El> vistos;
    for (const auto &e : elementos) {
        switch (e.tipo) {
        case El::Literal: case El::FM: case El::FX:
            continue;
        case El::CC: case El::Q: case El::W: case El::WW: case El::IW: case El::IYYY:
            Falhar("ORA-01820: format code cannot appear in date input format");
        case El::Y: case El::YY: case El::YYY: case El::YYYY: case El::RR: case El::RRRR: case El::Y_YYY:
            ++anos;
            break;
        case El::SYYYY:
            ++anos;
            anoComSinal = true;
            break;
        case El::MM: case El::MON: case El::MONTH: case El::RM:
            ++meses;
            break;
        case El::HH24:
            hora24 = true;
            ++horas;
            break;
        case El::HH: case El::HH12:
            ++horas;
            break;
        case El::D: case El::DY: case El::DAY:
            ++diasSemana;
            break;
        case El::AM: case El::PM:
            ++meridianos;
            break;
        case El::AD: case El::BC:
            ++eras;
            break;
        case El::DD: case El::DDD: case El::J: case El::MI: case El::SS: case El::SSSSS:
            for (const El v : vistos)
                if (v == e.tipo)
                    Falhar("ORA-01810: format code appears twice");
            vistos.push_back(e.tipo);
            juliano = juliano || e.tipo == El::J;
            diaAno = diaAno || e.tipo == El::DDD;
            diaMes = diaMes || e.tipo == El::DD;
            break;
        }
    }
    if (anos > 1)
        Falhar("ORA-01812: year may only be specified once");
    if (meses > 1)
        Falhar("ORA-01816: month may only be specified once");
    if (horas > 1)
        Falhar("ORA-01813: hour may only be specified once");
    if (diasSemana > 1)
        Falhar("ORA-01817: day of week may only be specified once");
    if (meridianos > 1 || eras > 1)
        Falhar("ORA-01810: format code appears twice");
    if (hora24 && meridianos > 0)
        Falhar("ORA-01818: 'HH24' precludes use of meridian indicator");
    if (anoComSinal && eras > 0)
        Falhar("ORA-01819: signed year precludes use of BC/AD");
    if (juliano && diaAno)
        Falhar("ORA-01811: Julian date precludes use of day of year");
    // The day of the year gives month and day itself.
    if (diaAno && (diaMes || meses > 0))
        Falhar("ORA-01810: format code appears twice");
}

class LeitorTexto {
public:
    explicit LeitorTexto(const QString &texto) : m_texto(texto) {}

    bool fim() const { return m_p >= m_texto.size(); }
    QChar atual() const { return m_texto[m_p]; }
    bool digito() const { return !fim() && atual() >= QLatin1Char('0') && atual() <= QLatin1Char('9'); }
    void avancar(qsizetype n = 1) { m_p += n; }
    void pularEspacos()
    {
        while (!fim() && atual().isSpace())
            ++m_p;
    }
    void pularPontuacao()
    {
        while (!fim() && !atual().isLetterOrNumber())
            ++m_p;
    }
    bool casar(const QString &s)
    {
        if (!QStringView(m_texto).mid(m_p).startsWith(s, Qt::CaseInsensitive))
            return false;
        m_p += s.size();
        return true;
    }

    // Up to `maximo` digits; with FX (and no FM) exactly `maximo`.
    int numero(int maximo, bool exato, int *lidos = nullptr)
    {
        int v = 0, k = 0;
        while (k < maximo && digito()) {
            v = v * 10 + (atual().unicode() - '0');
            ++m_p;
            ++k;
        }
        if (k == 0)
            Falhar(fim() ? "ORA-01840: input value not long enough for date format"
                         : "ORA-01858: a non-numeric character was found where a numeric was expected");
        if (exato && k < maximo)
            Falhar("ORA-01862: the numeric value does not match the length of the format item");
        if (lidos)
            *lidos = k;
        return v;
    }

    // Index of the longest name (full or abbreviated to three letters) found at the position, or -1.
    int nome(const char *const *nomes, int quantidade, bool abreviados)
    {
        int melhor = -1;
        qsizetype tamanho = 0;
        for (int i = 0; i < quantidade; ++i) {
            const QString completo = QString::fromLatin1(nomes[i]);
            for (const QString &candidato : {completo, abreviados ? completo.left(3) : completo}) {
                if (candidato.size() > tamanho
                    && QStringView(m_texto).mid(m_p).startsWith(candidato, Qt::CaseInsensitive)) {
                    melhor = i;
                    tamanho = candidato.size();
                }
            }
        }
        m_p += tamanho;
        return melhor;
    }

private:
    const QString &m_texto;
    qsizetype m_p = 0;
};

int ValorNoIntervalo(int v, int minimo, int maximo, const char *erro)
{
    if (v < minimo || v > maximo)
        Falhar(erro);
    return v;
}

} // namespace

double ToDate(const QString &texto, const QString &modelo)
{
    return ToDate(texto, modelo, QDate::currentDate());
}

double ToDate(const QString &texto, const QString &modelo, const QDate &hoje)
{
    if (texto.isEmpty() || modelo.isEmpty())
        return std::numeric_limits<double>::quiet_NaN();
    const std::vector<ElementoData> elementos = AnalisarModeloData(modelo);
    ValidarModeloEntrada(elementos);

    std::optional<int> ano, mes, dia, diaAno, juliano, hora, minuto, segundo, segundosDia;
    El tipoAno = El::YYYY;
    int digitosAno = 0;
    bool hora12 = false, pm = false, bc = false;

    LeitorTexto l(texto);
    bool fm = false, fx = false;
    for (std::size_t i = 0; i < elementos.size(); ++i) {
        const ElementoData &e = elementos[i];
        if (e.tipo == El::FM) {
            fm = !fm;
            continue;
        }
        if (e.tipo == El::FX) {
            fx = !fx;
            continue;
        }
        if (!fx && e.tipo != El::Literal)
            l.pularEspacos();
        if (l.fim()) {
            // Time fields at the end of the model may be left out of the text.
            for (std::size_t k = i; k < elementos.size(); ++k) {
                const El t = elementos[k].tipo;
                if (t != El::Literal && t != El::FM && t != El::FX && !ElementoDeHora(t))
                    Falhar("ORA-01840: input value not long enough for date format");
            }
            break;
        }
        const bool exato = fx && !fm;
        switch (e.tipo) {
        case El::Literal: {
            bool pontuacao = true;
            for (const QChar c : e.texto)
                pontuacao = pontuacao && !c.isLetterOrNumber();
            if (pontuacao && !fx) {
                // Any run of non-alphanumeric characters (or none) stands for punctuation.
                l.pularPontuacao();
            } else if (!l.casar(e.texto)) {
                Falhar("ORA-01861: literal does not match format string");
            }
            break;
        }
        case El::DD: dia = ValorNoIntervalo(l.numero(2, exato), 1, 31, "ORA-01847: day of month must be between 1 and last day of month"); break;
        case El::DDD: diaAno = ValorNoIntervalo(l.numero(3, exato), 1, 366, "ORA-01848: day of year must be between 1 and 365 (366 for leap year)"); break;
        case El::MM:
            if (l.digito()) {
                mes = ValorNoIntervalo(l.numero(2, exato), 1, 12, "ORA-01843: not a valid month");
                break;
            }
            if (!l.atual().isLetter())
                Falhar("ORA-01858: a non-numeric character was found where a numeric was expected");
            [[fallthrough]]; // a month name where MM was expected, as Oracle accepts
        case El::MON:
        case El::MONTH: {
            const int m = l.nome(kMeses, 12, true);
            if (m < 0)
                Falhar("ORA-01843: not a valid month");
            mes = m + 1;
            break;
        }
        case El::RM: {
            const int m = l.nome(kRomanos, 12, false);
            if (m < 0)
                Falhar("ORA-01843: not a valid month");
            mes = m + 1;
            break;
        }
        case El::YYYY:
        case El::RRRR:
            ano = l.numero(4, exato, &digitosAno);
            tipoAno = e.tipo;
            break;
        case El::YYY:
        case El::YY:
        case El::RR:
        case El::Y: {
            // YY and RR also take a four-digit year unless another number follows without a separator.
            int maximo = e.tipo == El::YYY ? 3 : e.tipo == El::Y ? 1 : 2;
            const bool numeroAdiante = i + 1 < elementos.size() && ElementoNumerico(elementos[i + 1].tipo);
            if ((e.tipo == El::YY || e.tipo == El::RR) && !numeroAdiante && !exato)
                maximo = 4;
            ano = l.numero(maximo, exato, &digitosAno);
            tipoAno = e.tipo;
            break;
        }
        case El::SYYYY: {
            bool negativo = false;
            if (!l.fim() && (l.atual() == QLatin1Char('-') || l.atual() == QLatin1Char('+'))) {
                negativo = l.atual() == QLatin1Char('-');
                l.avancar();
            }
            ano = l.numero(4, exato, &digitosAno) * (negativo ? -1 : 1);
            tipoAno = El::YYYY;
            break;
        }
        case El::Y_YYY: {
            int v = l.numero(4, exato, &digitosAno);
            if (l.casar(QStringLiteral(",")))
                v = v * 1000 + l.numero(3, true);
            ano = v;
            tipoAno = El::YYYY;
            break;
        }
        case El::HH:
        case El::HH12:
            hora = ValorNoIntervalo(l.numero(2, exato), 1, 12, "ORA-01849: hour must be between 1 and 12");
            hora12 = true;
            break;
        case El::HH24: hora = ValorNoIntervalo(l.numero(2, exato), 0, 23, "ORA-01850: hour must be between 0 and 23"); break;
        case El::MI: minuto = ValorNoIntervalo(l.numero(2, exato), 0, 59, "ORA-01851: minutes must be between 0 and 59"); break;
        case El::SS: segundo = ValorNoIntervalo(l.numero(2, exato), 0, 59, "ORA-01852: seconds must be between 0 and 59"); break;
        case El::SSSSS: segundosDia = ValorNoIntervalo(l.numero(5, exato), 0, 86399, "ORA-01853: seconds in day must be between 0 and 86399"); break;
        case El::J: juliano = ValorNoIntervalo(l.numero(7, exato), 1, 5373484, "ORA-01854: julian date must be between 1 and 5373484"); break;
        // The day of the week is read and checked, but Oracle does not hold it against the date.
        case El::D: ValorNoIntervalo(l.numero(1, exato), 1, 7, "ORA-01846: not a valid day of the week"); break;
        case El::DY:
        case El::DAY:
            if (l.nome(kDias, 7, true) < 0)
                Falhar("ORA-01846: not a valid day of the week");
            break;
        case El::AM:
        case El::PM:
            if (l.casar(QStringLiteral("A.M.")) || l.casar(QStringLiteral("AM")))
                pm = false;
            else if (l.casar(QStringLiteral("P.M.")) || l.casar(QStringLiteral("PM")))
                pm = true;
            else
                Falhar("ORA-01855: AM/A.M. or PM/P.M. required");
            break;
        case El::AD:
        case El::BC:
            if (l.casar(QStringLiteral("A.D.")) || l.casar(QStringLiteral("AD")))
                bc = false;
            else if (l.casar(QStringLiteral("B.C.")) || l.casar(QStringLiteral("BC")))
                bc = true;
            else
                Falhar("ORA-01856: BC/B.C. or AD/A.D. required");
            break;
        default:
            FormatoDataInvalido(); // excluded by ValidarModeloEntrada
        }
    }
    if (!fx)
        l.pularEspacos();
    if (!l.fim())
        Falhar("ORA-01830: date format picture ends before converting entire input string");

    // Year: two-digit forms take the century from today (RR: the nearest century, split at 50).
    const int anoAtual = hoje.year();
    int anoFinal = anoAtual;
    if (ano) {
        const int v = *ano;
        switch (tipoAno) {
        case El::RR:
        case El::RRRR:
            if (digitosAno <= 2) {
                const int seculo = anoAtual / 100;
                const bool atualBaixo = anoAtual % 100 < 50;
                anoFinal = v < 50 ? (atualBaixo ? seculo : seculo + 1) * 100 + v
                                  : (atualBaixo ? seculo - 1 : seculo) * 100 + v;
            } else {
                anoFinal = v;
            }
            break;
        case El::YY: anoFinal = digitosAno <= 2 ? anoAtual / 100 * 100 + v : v; break;
        case El::YYY: anoFinal = anoAtual / 1000 * 1000 + v; break;
        case El::Y: anoFinal = anoAtual / 10 * 10 + v; break;
        default: anoFinal = v; break;
        }
    }
    if (bc)
        anoFinal = -anoFinal;
    if (anoFinal == 0 || anoFinal < -4713 || anoFinal > 9999)
        Falhar("ORA-01841: (full) year must be between -4713 and +9999, and not be 0");

    QDate data;
    if (juliano) {
        data = QDate::fromJulianDay(*juliano);
        if (ano && data.year() != anoFinal)
            Falhar("ORA-01831: year conflicts with Julian date");
        if (mes && data.month() != *mes)
            Falhar("ORA-01833: month conflicts with Julian date");
        if (dia && data.day() != *dia)
            Falhar("ORA-01834: day of month conflicts with Julian date");
    } else if (diaAno) {
        if (*diaAno > (QDate::isLeapYear(anoFinal) ? 366 : 365))
            Falhar("ORA-01848: day of year must be between 1 and 365 (366 for leap year)");
        data = QDate(anoFinal, 1, 1).addDays(*diaAno - 1);
    } else {
        const int m = mes.value_or(hoje.month());
        const int dd = dia.value_or(1);
        if (!QDate::isValid(anoFinal, m, dd))
            Falhar("ORA-01839: date not valid for month specified");
        data = QDate(anoFinal, m, dd);
    }

    // A 12-hour clock without a meridian indicator reads as AM.
    int h = hora ? (hora12 ? *hora % 12 + (pm ? 12 : 0) : *hora) : 0;
    int mi = minuto.value_or(0);
    int s = segundo.value_or(0);
    if (segundosDia) {
        const int sh = *segundosDia / 3600, sm = *segundosDia / 60 % 60, ss = *segundosDia % 60;
        if (hora && h != sh)
            Falhar("ORA-01836: hour conflicts with seconds in day");
        if (minuto && mi != sm)
            Falhar("ORA-01837: minutes of hour conflicts with seconds in day");
        if (segundo && s != ss)
            Falhar("ORA-01838: seconds of minute conflicts with seconds in day");
        h = sh;
        mi = sm;
        s = ss;
    }
    return ParaTDateTime(data) + CodificarHora(h, mi, s);
}

} // namespace velta::db::oracle
