/*
 * Keeps metric families in memory, writes them out as exposition text and parses such text back
 * into samples. Each write takes the registry's lock, finds or creates its series through serie()
 * and changes it in place; exposicao holds the same lock while it builds the whole text, so a
 * scrape sees no half-made update. A series is keyed by its escaped label text, which is also what
 * gets printed. The parser, LerExposicao, is independent of the registry and reverses the
 * escaping.
 */
#include "registro_metricas.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <limits>

namespace velta::metricas {

namespace {

QString TextoRotulos(const TRotulos &rotulos)
{
    QString texto;
    for (const auto &[nome, valor] : rotulos) {
        if (!texto.isEmpty())
            texto += QLatin1Char(',');
        texto += nome + QStringLiteral("=\"") + EscaparRotulo(valor) + QLatin1Char('"');
    }
    return texto;
}

QByteArray Numero(double v)
{
    if (std::isnan(v))
        return "NaN";
    if (std::isinf(v))
        return v > 0 ? "+Inf" : "-Inf";
    // The shortest digits that read back as the same double, so a bound of 0.005 prints as 0.005
    // without rounding noise.
    return QByteArray::number(v, 'g', QLocale::FloatingPointShortest);
}

QByteArray Linha(const QString &nome, const QString &rotulos, double valor)
{
    QByteArray l = nome.toUtf8();
    // A series without labels is written without braces.
    if (!rotulos.isEmpty())
        l += '{' + rotulos.toUtf8() + '}';
    return l + ' ' + Numero(valor) + '\n';
}

const char *NomeTipo(TRegistroMetricas::Tipo tipo)
{
    switch (tipo) {
    case TRegistroMetricas::Tipo::Contador: return "counter";
    case TRegistroMetricas::Tipo::Medidor: return "gauge";
    case TRegistroMetricas::Tipo::Histograma: return "histogram";
    }
    return "untyped";
}

QString Ajuda(QString texto)
{
    // Backslashes are doubled first; in the reverse order, the backslash put in for a new line
    // would be doubled as well. Quotes stay as they are in help text.
    return texto.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
}

} // namespace

QString EscaparRotulo(const QString &valor)
{
    QString s;
    s.reserve(valor.size());
    // A single pass over the input, so the backslashes it adds are not escaped again.
    for (QChar c : valor) {
        if (c == QLatin1Char('\\'))
            s += QStringLiteral("\\\\");
        else if (c == QLatin1Char('"'))
            s += QStringLiteral("\\\"");
        else if (c == QLatin1Char('\n'))
            s += QStringLiteral("\\n");
        else
            s += c;
    }
    return s;
}

void TRegistroMetricas::declarar(const QString &nome, Tipo tipo, const QString &ajuda, std::vector<double> limites)
{
    std::lock_guard trava(m_trava);
    auto [it, nova] = m_familias.try_emplace(nome);
    // The first declaration wins: type, help and bounds stay fixed, which keeps the bucket counts
    // of existing series matched to their bounds.
    if (!nova)
        return;
    it->second.tipo = tipo;
    it->second.ajuda = ajuda;
    // observar takes the first bound that fits and exposicao adds buckets up in order, so both
    // depend on ascending bounds.
    std::sort(limites.begin(), limites.end());
    it->second.limites = std::move(limites);
}

// The caller must hold m_trava, which is not recursive. The reference stays valid because map
// nodes do not move and no series is erased.
TRegistroMetricas::Serie &TRegistroMetricas::serie(const QString &nome, const TRotulos &rotulos, Tipo tipo)
{
    auto [it, nova] = m_familias.try_emplace(nome);
    // The type passed in matters only for an undeclared family; an existing one keeps its own.
    if (nova)
        it->second.tipo = tipo;
    Familia &f = it->second;
    Serie &s = f.series[TextoRotulos(rotulos)];
    // Gives a new histogram series one zeroed bucket per bound. Without declared bounds there are
    // none, and only +Inf, sum and count are printed.
    if (f.tipo == Tipo::Histograma && s.baldes.size() != f.limites.size())
        s.baldes.assign(f.limites.size(), 0);
    return s;
}

void TRegistroMetricas::somar(const QString &nome, const TRotulos &rotulos, double quantidade)
{
    std::lock_guard trava(m_trava);
    Serie &s = serie(nome, rotulos, Tipo::Contador);
    // The series was already created above, so adding 0 makes it visible without changing its
    // value.
    if (quantidade > 0)
        s.valor += quantidade;
}

void TRegistroMetricas::definir(const QString &nome, const TRotulos &rotulos, double valor)
{
    std::lock_guard trava(m_trava);
    serie(nome, rotulos, Tipo::Medidor).valor = valor;
}

void TRegistroMetricas::observar(const QString &nome, const TRotulos &rotulos, double valor)
{
    std::lock_guard trava(m_trava);
    Serie &s = serie(nome, rotulos, Tipo::Histograma);
    const std::vector<double> &limites = m_familias[nome].limites;
    for (size_t i = 0; i < limites.size(); ++i) {
        // Only the first fitting bucket is raised: with bounds 1, 2.5 and 5, a value of 2 goes to
        // 2.5. A value above the last bound enters no bucket but still counts in contagem and
        // soma.
        if (valor <= limites[i]) {
            ++s.baldes[i];
            break;
        }
    }
    ++s.contagem;
    s.soma += valor;
}

QByteArray TRegistroMetricas::exposicao() const
{
    std::lock_guard trava(m_trava);
    QByteArray texto;
    texto.reserve(4096);
    for (const auto &[nome, f] : m_familias) {
        if (!f.ajuda.isEmpty())
            texto += "# HELP " + nome.toUtf8() + ' ' + Ajuda(f.ajuda).toUtf8() + '\n';
        texto += "# TYPE " + nome.toUtf8() + ' ' + NomeTipo(f.tipo) + '\n';
        for (const auto &[rotulos, s] : f.series) {
            if (f.tipo != Tipo::Histograma) {
                texto += Linha(nome, rotulos, s.valor);
                continue;
            }
            // The bound goes after the series' own labels, as in line="1",le="0.5"; the comma is
            // left out when there are none.
            const QString prefixo = rotulos.isEmpty() ? QString() : rotulos + QLatin1Char(',');
            quint64 acumulado = 0;
            for (size_t i = 0; i < f.limites.size(); ++i) {
                // Stored buckets are separate while the format wants running totals: 2, 0, 3 are
                // printed as 2, 2, 5.
                acumulado += s.baldes[i];
                texto += Linha(nome + QStringLiteral("_bucket"),
                               prefixo + QStringLiteral("le=\"%1\"").arg(QString::fromLatin1(Numero(f.limites[i]))),
                               static_cast<double>(acumulado));
            }
            // Taken from contagem rather than acumulado, so that values above the last bound are
            // included.
            texto += Linha(nome + QStringLiteral("_bucket"), prefixo + QStringLiteral("le=\"+Inf\""),
                           static_cast<double>(s.contagem));
            texto += Linha(nome + QStringLiteral("_sum"), rotulos, s.soma);
            texto += Linha(nome + QStringLiteral("_count"), rotulos, static_cast<double>(s.contagem));
        }
    }
    return texto;
}

// --- reading an exposition -------------------------------------------------------------------------

std::vector<TAmostra> LerExposicao(const QByteArray &texto)
{
    std::vector<TAmostra> amostras;
    for (const QByteArray &bruta : texto.split('\n')) {
        const QString linha = QString::fromUtf8(bruta).trimmed();
        if (linha.isEmpty() || linha.startsWith(QLatin1Char('#')))
            continue;
        TAmostra a;
        qsizetype i = 0;
        // Stops at the brace, space or other character that ends the name; a line that starts with
        // such a character has no name and is skipped.
        while (i < linha.size() && (linha[i].isLetterOrNumber() || linha[i] == QLatin1Char('_') || linha[i] == QLatin1Char(':')))
            ++i;
        a.nome = linha.left(i);
        if (a.nome.isEmpty())
            continue;
        bool valida = true;
        if (i < linha.size() && linha[i] == QLatin1Char('{')) {
            ++i;
            while (valida && i < linha.size() && linha[i] != QLatin1Char('}')) {
                const qsizetype igual = linha.indexOf(QLatin1Char('='), i);
                // A label must have an equals sign directly followed by a quote, otherwise the
                // whole line is dropped.
                if (igual < 0 || igual + 1 >= linha.size() || linha[igual + 1] != QLatin1Char('"')) {
                    valida = false;
                    break;
                }
                const QString nome = linha.mid(i, igual - i).trimmed();
                QString valor;
                qsizetype j = igual + 2;
                for (; j < linha.size() && linha[j] != QLatin1Char('"'); ++j) {
                    // An escaped n becomes a new line and any other escaped character stands for
                    // itself, so an escaped quote does not end the value. Commas and braces inside
                    // quotes are ordinary text.
                    if (linha[j] == QLatin1Char('\\') && j + 1 < linha.size()) {
                        ++j;
                        valor += linha[j] == QLatin1Char('n') ? QChar(QLatin1Char('\n')) : linha[j];
                    } else {
                        valor += linha[j];
                    }
                }
                if (j >= linha.size()) {
                    valida = false;
                    break;
                }
                a.rotulos[nome] = valor;
                i = j + 1;
                // The comma is optional here, so a trailing one before the closing brace is
                // accepted.
                if (i < linha.size() && linha[i] == QLatin1Char(','))
                    ++i;
            }
            // The text ran out before the closing brace.
            if (i >= linha.size())
                valida = false;
            ++i;
        }
        if (!valida)
            continue;
        // Only the first field is the value; a timestamp after it is ignored, so "3 1700" reads as
        // 3.
        const QString resto = linha.mid(i).trimmed().section(QLatin1Char(' '), 0, 0);
        bool ok = false;
        if (resto == QLatin1String("+Inf"))
            a.valor = std::numeric_limits<double>::infinity(), ok = true;
        else if (resto == QLatin1String("-Inf"))
            a.valor = -std::numeric_limits<double>::infinity(), ok = true;
        else if (resto == QLatin1String("NaN"))
            a.valor = std::numeric_limits<double>::quiet_NaN(), ok = true;
        else
            a.valor = resto.toDouble(&ok);
        // A missing or non-numeric value leaves ok false, and the sample is dropped without
        // stopping the rest.
        if (ok)
            amostras.push_back(std::move(a));
    }
    return amostras;
}

} // namespace velta::metricas
