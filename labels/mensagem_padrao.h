// The standard message dialog of the label jobs: a fixed, always-on-top dialog with one large red
// message and an Ok button, that plays the error sound when it is shown. A label job opens it on
// the main thread without waiting there (TMensagemAberta): the job goes on while the message is on
// screen, closes it itself when its problem is gone, or learns that the operator dismissed it.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <condition_variable>
#include <memory>
#include <mutex>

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

/// One message dialog opened for a worker thread. The dialog lives on the main thread and blocks
/// the other windows (application modal) but nobody's thread: the opener goes on, looks whether
/// the operator dismissed it, waits for that with a bound, or closes it itself. Closing every open
/// dialog (the window's ending) counts as a dismissal.
class TMensagemAberta : public std::enable_shared_from_this<TMensagemAberta> {
public:
    /// Any thread: queues the dialog's opening on the main thread and returns at once. Without a
    /// window system the text goes to the log and the message counts as dismissed.
    static std::shared_ptr<TMensagemAberta> Abrir(const QString &texto, int tamanhoFonte, bool disparaSom,
                                                  const QString &arquivoSomErro = QString());
    ~TMensagemAberta();

    /// The operator (or the application's ending) closed the dialog.
    bool dispensada() const;
    /// Waits up to `ms` until the dialog is dismissed; true when it was.
    bool esperarDispensa(int ms) const;
    /// Any thread: closes the dialog without counting it as dismissed (its problem is gone).
    void fechar();

private:
    TMensagemAberta() = default;
    void Dispensar();

    mutable std::mutex m_trava;
    mutable std::condition_variable m_mudou;
    bool m_dispensada = false;
    bool m_fechadaPeloDono = false;
    QPointer<QDialog> m_dialogo;  ///< main thread only
};

/// Shows the message modally on the calling (main) thread: `texto` without its outer blanks, in
/// `tamanhoFonte` points, only the Ok button, and the error sound when `disparaSom`.
void MostrarMensagemPadrao(const QString &texto, int tamanhoFonte, bool disparaSom,
                           const QString &arquivoSomErro = QString());

} // namespace velta
