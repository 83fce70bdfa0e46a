// The standard message dialog of the label jobs: a fixed, always-on-top dialog with one large red
// message and an Ok button, that plays the error sound when it is shown. Label jobs run it on the
// main thread and wait until the operator has closed it.
#pragma once

#include <QDialog>
#include <QString>

class QFrame;
class QLabel;
class QPushButton;

namespace velta {

/// What the error sound does: play the configured sound file, or give the system beep.
enum class TSomErro { Nenhum, Arquivo, Beep };
/// The sound of a dialog: none when it asks for none, the sound file when one is configured and
/// exists and a player is at hand, otherwise the beep.
TSomErro EscolherSomErro(bool disparaSom, const QString &arquivoSom, bool arquivoExiste, bool temTocador);

class TF_MensagemPadrao : public QDialog {
    Q_OBJECT
    Q_PROPERTY(bool DisparaSomErro READ DisparaSomErro WRITE setDisparaSomErro)
public:
    explicit TF_MensagemPadrao(QWidget *parent = nullptr);

    bool DisparaSomErro() const { return m_disparaSomErro; }
    void setDisparaSomErro(bool v) { m_disparaSomErro = v; }
    /// Sound file of the error sound; empty or missing: the system beep.
    void setArquivoSomErro(const QString &arquivo) { m_arquivoSomErro = arquivo; }

    QFrame *pnlFundo;
    QLabel *lblMsg;
    QPushButton *btnOk;
    QPushButton *btnSim;
    QPushButton *btnNao;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void TocarSomErro();

    bool m_disparaSomErro = false;
    QString m_arquivoSomErro;
};

/// Shows the message modally on the calling (main) thread: `texto` without its outer blanks, in
/// `tamanhoFonte` points, only the Ok button, and the error sound when `disparaSom`.
void MostrarMensagemPadrao(const QString &texto, int tamanhoFonte, bool disparaSom,
                           const QString &arquivoSomErro = QString());

} // namespace velta
