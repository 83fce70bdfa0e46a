// Oracle's date format models (TO_CHAR of a date, TO_DATE); numbers are in oracle_format_numero.cpp.
#include "platform/db/oracle_format_data.h"

#include "platform/datahora.h"
#include "platform/erro.h"

#include <QDateTime>
#include <QStringView>
#include <QTime>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <vector>

namespace velta::db::oracle {

namespace {

[[noreturn]] void Falhar(const char *mensagem)
{
    throw ErroBanco(QString::fromLatin1(mensagem));
}

} // namespace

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
    if (!dt.isValid() || dt.date().year() < -4713 || dt.date().year() > 9999)
        Falhar("ORA-01841: (full) year must be between -4713 and +9999, and not be 0");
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

// What a text gave for the elements of a model.
struct CamposData {
    std::optional<int> ano, mes, dia, diaAno, juliano, hora, minuto, segundo, segundosDia;
    El tipoAno = El::YYYY;
    int digitosAno = 0;
    bool hora12 = false, pm = false, bc = false;
};

// Reads element `i` of the model at the reader's position into `c`.
void LerElemento(LeitorTexto &l, const std::vector<ElementoData> &elementos, std::size_t i, bool fx, bool exato, CamposData &c)
{
    const ElementoData &e = elementos[i];
    switch (e.tipo) {
    case El::Literal: {
        bool pontuacao = true;
        for (const QChar ch : e.texto)
            pontuacao = pontuacao && !ch.isLetterOrNumber();
        if (pontuacao && !fx) {
            // Any run of non-alphanumeric characters (or none) stands for punctuation.
            l.pularPontuacao();
        } else if (!l.casar(e.texto)) {
            Falhar("ORA-01861: literal does not match format string");
        }
        break;
    }
    case El::DD: c.dia = ValorNoIntervalo(l.numero(2, exato), 1, 31, "ORA-01847: day of month must be between 1 and last day of month"); break;
    case El::DDD: c.diaAno = ValorNoIntervalo(l.numero(3, exato), 1, 366, "ORA-01848: day of year must be between 1 and 365 (366 for leap year)"); break;
    case El::MM:
        if (l.digito()) {
            c.mes = ValorNoIntervalo(l.numero(2, exato), 1, 12, "ORA-01843: not a valid month");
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
        c.mes = m + 1;
        break;
    }
    case El::RM: {
        const int m = l.nome(kRomanos, 12, false);
        if (m < 0)
            Falhar("ORA-01843: not a valid month");
        c.mes = m + 1;
        break;
    }
    case El::YYYY:
    case El::RRRR:
        c.ano = l.numero(4, exato, &c.digitosAno);
        c.tipoAno = e.tipo;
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
        c.ano = l.numero(maximo, exato, &c.digitosAno);
        c.tipoAno = e.tipo;
        break;
    }
    case El::SYYYY: {
        bool negativo = false;
        if (!l.fim() && (l.atual() == QLatin1Char('-') || l.atual() == QLatin1Char('+'))) {
            negativo = l.atual() == QLatin1Char('-');
            l.avancar();
        }
        c.ano = l.numero(4, exato, &c.digitosAno) * (negativo ? -1 : 1);
        c.tipoAno = El::YYYY;
        break;
    }
    case El::Y_YYY: {
        int v = l.numero(4, exato, &c.digitosAno);
        if (l.casar(QStringLiteral(",")))
            v = v * 1000 + l.numero(3, true);
        c.ano = v;
        c.tipoAno = El::YYYY;
        break;
    }
    case El::HH:
    case El::HH12:
        c.hora = ValorNoIntervalo(l.numero(2, exato), 1, 12, "ORA-01849: hour must be between 1 and 12");
        c.hora12 = true;
        break;
    case El::HH24: c.hora = ValorNoIntervalo(l.numero(2, exato), 0, 23, "ORA-01850: hour must be between 0 and 23"); break;
    case El::MI: c.minuto = ValorNoIntervalo(l.numero(2, exato), 0, 59, "ORA-01851: minutes must be between 0 and 59"); break;
    case El::SS: c.segundo = ValorNoIntervalo(l.numero(2, exato), 0, 59, "ORA-01852: seconds must be between 0 and 59"); break;
    case El::SSSSS: c.segundosDia = ValorNoIntervalo(l.numero(5, exato), 0, 86399, "ORA-01853: seconds in day must be between 0 and 86399"); break;
    case El::J: c.juliano = ValorNoIntervalo(l.numero(7, exato), 1, 5373484, "ORA-01854: julian date must be between 1 and 5373484"); break;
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
            c.pm = false;
        else if (l.casar(QStringLiteral("P.M.")) || l.casar(QStringLiteral("PM")))
            c.pm = true;
        else
            Falhar("ORA-01855: AM/A.M. or PM/P.M. required");
        break;
    case El::AD:
    case El::BC:
        if (l.casar(QStringLiteral("A.D.")) || l.casar(QStringLiteral("AD")))
            c.bc = false;
        else if (l.casar(QStringLiteral("B.C.")) || l.casar(QStringLiteral("BC")))
            c.bc = true;
        else
            Falhar("ORA-01856: BC/B.C. or AD/A.D. required");
        break;
    default:
        FormatoDataInvalido(); // excluded by ValidarModeloEntrada
    }
}

// Reads the whole text against the model's elements.
CamposData LerCampos(const QString &texto, const std::vector<ElementoData> &elementos)
{
    CamposData c;
    LeitorTexto l(texto);
    bool fm = false, fx = false;
    for (std::size_t i = 0; i < elementos.size(); ++i) {
        const El tipo = elementos[i].tipo;
        if (tipo == El::FM) {
            fm = !fm;
            continue;
        }
        if (tipo == El::FX) {
            fx = !fx;
            continue;
        }
        if (!fx && tipo != El::Literal)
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
        LerElemento(l, elementos, i, fx, fx && !fm, c);
    }
    if (!fx)
        l.pularEspacos();
    if (!l.fim())
        Falhar("ORA-01830: date format picture ends before converting entire input string");
    return c;
}

// The full year: two-digit forms take the century from the current year (RR: the nearest century,
// split at 50); checked against Oracle's range.
int AnoCompleto(const CamposData &c, int anoAtual)
{
    int anoFinal = anoAtual;
    if (c.ano) {
        const int v = *c.ano;
        switch (c.tipoAno) {
        case El::RR:
        case El::RRRR:
            if (c.digitosAno <= 2) {
                const int seculo = anoAtual / 100;
                const bool atualBaixo = anoAtual % 100 < 50;
                anoFinal = v < 50 ? (atualBaixo ? seculo : seculo + 1) * 100 + v
                                  : (atualBaixo ? seculo - 1 : seculo) * 100 + v;
            } else {
                anoFinal = v;
            }
            break;
        case El::YY: anoFinal = c.digitosAno <= 2 ? anoAtual / 100 * 100 + v : v; break;
        case El::YYY: anoFinal = anoAtual / 1000 * 1000 + v; break;
        case El::Y: anoFinal = anoAtual / 10 * 10 + v; break;
        default: anoFinal = v; break;
        }
    }
    if (c.bc)
        anoFinal = -anoFinal;
    if (anoFinal == 0 || anoFinal < -4713 || anoFinal > 9999)
        Falhar("ORA-01841: (full) year must be between -4713 and +9999, and not be 0");
    return anoFinal;
}

// The day: from a Julian day, a day of the year, or day and month (missing: day 1, this month).
QDate DiaDosCampos(const CamposData &c, int ano, const QDate &hoje)
{
    if (c.juliano) {
        const QDate data = QDate::fromJulianDay(*c.juliano);
        if (c.ano && data.year() != ano)
            Falhar("ORA-01831: year conflicts with Julian date");
        if (c.mes && data.month() != *c.mes)
            Falhar("ORA-01833: month conflicts with Julian date");
        if (c.dia && data.day() != *c.dia)
            Falhar("ORA-01834: day of month conflicts with Julian date");
        return data;
    }
    if (c.diaAno) {
        if (*c.diaAno > (QDate::isLeapYear(ano) ? 366 : 365))
            Falhar("ORA-01848: day of year must be between 1 and 365 (366 for leap year)");
        return QDate(ano, 1, 1).addDays(*c.diaAno - 1);
    }
    const int m = c.mes.value_or(hoje.month());
    const int dd = c.dia.value_or(1);
    if (!QDate::isValid(ano, m, dd))
        Falhar("ORA-01839: date not valid for month specified");
    return QDate(ano, m, dd);
}

// The time of day as a fraction of the day; a 12-hour clock without a meridian indicator reads as AM.
double HoraDosCampos(const CamposData &c)
{
    int h = c.hora ? (c.hora12 ? *c.hora % 12 + (c.pm ? 12 : 0) : *c.hora) : 0;
    int mi = c.minuto.value_or(0);
    int s = c.segundo.value_or(0);
    if (c.segundosDia) {
        const int sh = *c.segundosDia / 3600, sm = *c.segundosDia / 60 % 60, ss = *c.segundosDia % 60;
        if (c.hora && h != sh)
            Falhar("ORA-01836: hour conflicts with seconds in day");
        if (c.minuto && mi != sm)
            Falhar("ORA-01837: minutes of hour conflicts with seconds in day");
        if (c.segundo && s != ss)
            Falhar("ORA-01838: seconds of minute conflicts with seconds in day");
        h = sh;
        mi = sm;
        s = ss;
    }
    return CodificarHora(h, mi, s);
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
    const CamposData c = LerCampos(texto, elementos);
    const int ano = AnoCompleto(c, hoje.year());
    return ParaTDateTime(DiaDosCampos(c, ano, hoje)) + HoraDosCampos(c);
}

} // namespace velta::db::oracle
