#include "num_edit.h"

#include "platform/formato.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <cmath>

namespace velta {

namespace {

/// Longest whole part accepted: nine digits always fit in an int and a double.
constexpr int kDigitosInteiros = 9;

} // namespace

TNumEdit::TNumEdit(QWidget *parent) : QLineEdit(parent), m_validador(new QRegularExpressionValidator(this))
{
    setAlignment(Qt::AlignCenter);
    setValidator(m_validador);
    AtualizarValidador();
}

void TNumEdit::setDecimais(int decimais)
{
    m_decimais = std::max(0, decimais);
    AtualizarValidador();
    if (!vazio())
        setValor(valor());
}

void TNumEdit::AtualizarValidador()
{
    QString padrao = QStringLiteral("\\d{0,%1}").arg(kDigitosInteiros);
    if (m_decimais > 0)
        padrao += QStringLiteral("(,\\d{0,%1})?").arg(m_decimais);
    m_validador->setRegularExpression(QRegularExpression(padrao));
}

double TNumEdit::valor() const
{
    QString texto = text();
    if (texto.endsWith(QLatin1Char(',')))
        texto.chop(1);
    double v = 0;
    return TryStrToFloat(texto, v) ? v : 0;
}

void TNumEdit::setValor(double valor)
{
    if (m_decimais == 0) {
        setText(QString::number(std::llround(std::max(0.0, valor))));
        return;
    }
    setText(FormatFloat(QStringLiteral("0.") + QString(m_decimais, QLatin1Char('0')), std::max(0.0, valor)));
}

} // namespace velta
