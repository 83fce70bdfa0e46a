#include "formato.h"

#include "erro.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>

namespace velta {

QString FloatToStr(double valor)
{
    if (std::isnan(valor))
        return QStringLiteral("NAN");
    if (std::isinf(valor))
        return valor > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    QString s = QString::number(valor, 'g', 15);
    const qsizetype e = s.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        QString mant = s.left(e);
        QString exp = s.mid(e + 1);
        const bool neg = exp.startsWith(QLatin1Char('-'));
        if (exp.startsWith(QLatin1Char('+')) || neg)
            exp.remove(0, 1);
        while (exp.size() > 1 && exp.startsWith(QLatin1Char('0')))
            exp.remove(0, 1);
        s = mant + QLatin1Char('E') + (neg ? QStringLiteral("-") : QString()) + exp;
    }
    s.replace(QLatin1Char('.'), kSeparadorDecimal);
    return s;
}

bool TryStrToFloat(const QString &texto, double &valor)
{
    static const QRegularExpression re(QStringLiteral(R"(^[+-]?(\d+(,\d*)?|,\d+)([eE][+-]?\d+)?$)"));
    const QString t = texto.trimmed();
    if (!re.match(t).hasMatch())
        return false;
    QString c = t;
    c.replace(kSeparadorDecimal, QLatin1Char('.'));
    bool ok = false;
    const double v = c.toDouble(&ok);
    if (!ok)
        return false;
    valor = v;
    return true;
}

double StrToFloat(const QString &texto)
{
    double v = 0;
    if (!TryStrToFloat(texto, v))
        throw Erro(QStringLiteral("'%1' is not a valid floating point value").arg(texto));
    return v;
}

bool TryStrToInt(const QString &texto, qint64 &valor)
{
    bool ok = false;
    const qint64 v = texto.trimmed().toLongLong(&ok);
    if (ok)
        valor = v;
    return ok;
}

QString PontoParaVirgula(QString texto)
{
    texto.replace(QLatin1Char('.'), kSeparadorDecimal);
    return texto;
}

namespace {

// One section of a picture, split into the digit part and the literal text around it.
struct Secao {
    QString antes;   // literal text before the first digit placeholder
    QString depois;  // literal text after the last digit placeholder
    int minInteiros = 0;  // "0" placeholders before the decimal point
    int minDecimais = 0;  // "0" placeholders after the decimal point
    int maxDecimais = 0;  // "0" and "#" placeholders after the decimal point
    bool agrupar = false;
    bool temDigito = false;
};

Secao AnalisarSecao(const QString &s)
{
    Secao r;
    bool aposPonto = false;
    bool dentroDigitos = false;
    bool fimDigitos = false;
    QString literalPendente;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const qsizetype fim = s.indexOf(c, i + 1);
            const QString lit = fim < 0 ? s.mid(i + 1) : s.mid(i + 1, fim - i - 1);
            i = fim < 0 ? s.size() : fim;
            (r.temDigito ? literalPendente : r.antes) += lit;
            continue;
        }
        const bool placeholder = c == QLatin1Char('0') || c == QLatin1Char('#');
        const bool estrutura = placeholder || c == QLatin1Char('.') || c == QLatin1Char(',');
        if (estrutura && !fimDigitos) {
            if (!literalPendente.isEmpty()) {
                // literal text between placeholders ends the number part
                fimDigitos = true;
                r.depois += literalPendente;
                literalPendente.clear();
                r.depois += c;
                continue;
            }
            dentroDigitos = true;
            if (c == QLatin1Char('.')) {
                aposPonto = true;
            } else if (c == QLatin1Char(',')) {
                r.agrupar = true;
            } else {
                r.temDigito = true;
                if (aposPonto) {
                    ++r.maxDecimais;
                    if (c == QLatin1Char('0'))
                        r.minDecimais = r.maxDecimais;
                } else if (c == QLatin1Char('0')) {
                    ++r.minInteiros;
                }
            }
            continue;
        }
        if (!dentroDigitos)
            r.antes += c;
        else if (!fimDigitos)
            literalPendente += c;
        else
            r.depois += c;
    }
    r.depois = literalPendente + r.depois;
    return r;
}

QString AplicarSecao(const Secao &sec, double valorAbs, bool comSinal)
{
    if (!sec.temDigito)
        return sec.antes + sec.depois;
    const QString fixo = QString::number(valorAbs, 'f', sec.maxDecimais);
    QString inteiros = fixo.section(QLatin1Char('.'), 0, 0);
    QString decimais = fixo.section(QLatin1Char('.'), 1, 1);
    while (decimais.size() > sec.minDecimais && decimais.endsWith(QLatin1Char('0')))
        decimais.chop(1);
    if (inteiros == QLatin1String("0") && sec.minInteiros == 0)
        inteiros.clear();
    while (inteiros.size() < sec.minInteiros)
        inteiros.prepend(QLatin1Char('0'));
    if (sec.agrupar) {
        for (qsizetype i = inteiros.size() - 3; i > 0; i -= 3)
            inteiros.insert(i, kSeparadorMilhar);
    }
    QString numero = inteiros;
    if (!decimais.isEmpty())
        numero += kSeparadorDecimal + decimais;
    if (comSinal && (!numero.isEmpty() && numero.contains(QRegularExpression(QStringLiteral("[1-9]")))))
        numero.prepend(QLatin1Char('-'));
    return sec.antes + numero + sec.depois;
}

} // namespace

QString FormatFloat(const QString &picture, double valor)
{
    if (picture.isEmpty())
        return FloatToStr(valor);
    QStringList secoes;
    {
        QString atual;
        QChar aspas;
        for (const QChar c : picture) {
            if (!aspas.isNull()) {
                if (c == aspas)
                    aspas = QChar();
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                aspas = c;
            } else if (c == QLatin1Char(';')) {
                secoes << atual;
                atual.clear();
                continue;
            }
            atual += c;
        }
        secoes << atual;
    }
    const Secao positiva = AnalisarSecao(secoes.value(0));
    // Rounded to the positive section's decimals to decide whether the value is zero.
    const double arred = std::abs(valor) < 1e-300 ? 0.0 : valor;
    const bool zero = QString::number(std::abs(arred), 'f', positiva.maxDecimais)
                          .contains(QRegularExpression(QStringLiteral("[1-9]")))
                      == false;
    if (zero && secoes.size() >= 3 && !secoes.at(2).isEmpty())
        return AplicarSecao(AnalisarSecao(secoes.at(2)), 0.0, false);
    if (arred < 0 && !zero && secoes.size() >= 2 && !secoes.at(1).isEmpty())
        return AplicarSecao(AnalisarSecao(secoes.at(1)), std::abs(arred), false);
    return AplicarSecao(positiva, std::abs(arred), arred < 0);
}

} // namespace velta
