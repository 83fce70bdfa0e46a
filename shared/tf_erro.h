// TF_Erro: shows an unexpected error as the message the host database defines for it, in a small
// borderless dialog, and keeps the raw text for support. Accounting inconsistencies of the host
// take their own path: the list of inconsistencies is shown instead.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>
#include <exception>
#include <functional>

namespace velta {

class TF_Erro : public QDialog {
    Q_OBJECT
public:
    explicit TF_Erro(QWidget *parent = nullptr);

    /// The application's exception handler.
    void Translate(QObject *sender, const std::exception &e);
    /// The same for a raw message.
    void TranslateMensagem(const QString &mensagem);

    /// Shows the dialog modally (tests replace it to inspect the dialog instead).
    std::function<void(QDialog &)> exibirModal = [](QDialog &d) { d.exec(); };

    QString sMensagemTecnica;
    QLabel *Image1;
    QLabel *Image2;
    QPlainTextEdit *Memo1;
    QToolButton *SpeedButton1;
    QMenu *PopupMenu1;
    QAction *Copiarinformaestcnicas1;
    QAction *Fechar1;

public slots:
    void SpeedButton1Click();
    void Copiarinformaestcnicas1Click();

private:
    void CaminhoContabil();
};

/// The text the copy command puts on the clipboard.
QString TextoInformacoesTecnicas(const QString &mensagemExibida, const QString &mensagemTecnica);

} // namespace velta
