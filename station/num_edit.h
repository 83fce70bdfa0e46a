// TNumEdit: a one-line edit that accepts only a number (digits, and a decimal comma when it has
// decimals), with its text centred by default. The preview window uses it for the page number.
#pragma once

#include <QLineEdit>

class QRegularExpressionValidator;

namespace velta {

class TNumEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TNumEdit(QWidget *parent = nullptr);

    /// Digits allowed after the decimal comma; 0 accepts whole numbers only.
    int decimais() const { return m_decimais; }
    void setDecimais(int decimais);

    /// The number typed; 0 when the edit is empty.
    double valor() const;
    /// Shows the number with the edit's decimals (rounded).
    void setValor(double valor);
    bool vazio() const { return text().isEmpty(); }

private:
    void AtualizarValidador();

    int m_decimais = 0;
    QRegularExpressionValidator *m_validador;
};

} // namespace velta
