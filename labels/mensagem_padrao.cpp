/*
 * Shows messages to the operator in two ways: MostrarMensagemPadrao blocks until the dialog is
 * closed, while TMensagemAberta is a handle that lets a worker thread go on. Abrir and fechar only
 * post work to the application's event loop, so the widget is created and closed on the main
 * thread. The flags behind m_trava record whether the operator or the opener ended the message;
 * the first of them wins. Waiters sleep on m_mudou until the operator's answer or their timeout.
 */
#include "mensagem_padrao.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>

namespace velta {

namespace {

/// A command-line sound player of the workstation, if one is installed.
QString TocadorSom()
{
    // The first player found in this order wins; an empty result makes the caller fall back to the
    // beep.
    for (const char *nome : {"pw-play", "paplay", "aplay"}) {
        const QString caminho = QStandardPaths::findExecutable(QString::fromLatin1(nome));
        if (!caminho.isEmpty())
            return caminho;
    }
    return {};
}

} // namespace

// A file is played only if it is named, exists and a player is installed; if one of these is
// missing, a wanted sound becomes the beep.
TSomErro EscolherSomErro(bool disparaSom, const QString &arquivoSom, bool arquivoExiste, bool temTocador)
{
    if (!disparaSom)
        return TSomErro::Nenhum;
    if (!arquivoSom.isEmpty() && arquivoExiste && temTocador)
        return TSomErro::Arquivo;
    return TSomErro::Beep;
}

TF_MensagemPadrao::TF_MensagemPadrao(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint
                          | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("F_MensagemPadrao"));
    setWindowTitle(QStringLiteral("Mensagem"));
    setFixedSize(710, 295);

    pnlFundo = new QFrame(this);
    pnlFundo->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnlFundo->setGeometry(0, 0, 710, 295);

    lblMsg = new QLabel(pnlFundo);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setGeometry(14, 8, 682, 242);
    lblMsg->setAlignment(Qt::AlignCenter);
    lblMsg->setWordWrap(true);
    // Messages carry file names and database errors; as plain text, characters such as "<" are
    // shown and not read as markup.
    lblMsg->setTextFormat(Qt::PlainText);
    QFont fonte(QStringLiteral("Verdana"));
    fonte.setBold(true);
    lblMsg->setFont(fonte);
    QPalette paleta = lblMsg->palette();
    paleta.setColor(QPalette::WindowText, Qt::red);
    lblMsg->setPalette(paleta);

    btnSim = new QPushButton(QStringLiteral("&Sim"), pnlFundo);
    btnSim->setObjectName(QStringLiteral("btnSim"));
    btnSim->setGeometry(200, 256, 100, 30);
    // Accepted is 1, so this button yields 2 and the next one 3, distinct from Ok (1) and a
    // rejected dialog (0).
    connect(btnSim, &QPushButton::clicked, this, [this] { done(QDialog::Accepted + 1); });

    btnNao = new QPushButton(QStringLiteral("&Não"), pnlFundo);
    btnNao->setObjectName(QStringLiteral("btnNao"));
    btnNao->setGeometry(410, 256, 100, 30);
    connect(btnNao, &QPushButton::clicked, this, [this] { done(QDialog::Accepted + 2); });

    btnOk = new QPushButton(QStringLiteral("Ok"), pnlFundo);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(305, 256, 100, 30);
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
}

void TF_MensagemPadrao::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // On an available area of 1920 x 1040 at the origin, the centre (959, 519) minus the dialog's
    // own (354, 147) puts its corner at (605, 372).
    if (const QScreen *tela = screen())
        move(tela->availableGeometry().center() - rect().center());
    if (m_disparaSomErro)
        TocarSomErro();
}

void TF_MensagemPadrao::TocarSomErro()
{
    try {
        const QString tocador = TocadorSom();
        switch (EscolherSomErro(true, m_arquivoSomErro, QFile::exists(m_arquivoSomErro), !tocador.isEmpty())) {
        case TSomErro::Arquivo:
            // Detached, so the dialog does not wait for the sound and closing it does not cut the
            // sound off.
            QProcess::startDetached(tocador, {m_arquivoSomErro});
            break;
        case TSomErro::Beep:
            QApplication::beep();
            break;
        case TSomErro::Nenhum:
            break;
        }
    } catch (...) {
        // a missing sound never keeps the message from the operator
    }
}

namespace {

void PrepararMensagem(TF_MensagemPadrao &dialogo, const QString &texto, int tamanhoFonte, bool disparaSom,
                      const QString &arquivoSomErro)
{
    QFont fonte = dialogo.lblMsg->font();
    // A point size must be above zero; 0 or a negative value falls back to 9.
    fonte.setPointSize(tamanhoFonte > 0 ? tamanhoFonte : 9);
    dialogo.lblMsg->setFont(fonte);
    QString mostrado = texto.trimmed();
    // The pair is replaced first; otherwise "a\r\nb" would become two line breaks instead of one.
    mostrado.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    dialogo.lblMsg->setText(mostrado);
    dialogo.setDisparaSomErro(disparaSom);
    dialogo.setArquivoSomErro(arquivoSomErro);
    dialogo.btnSim->hide();
    dialogo.btnNao->hide();
    dialogo.btnOk->show();
}

} // namespace

// Runs a nested event loop until the dialog closes, so it belongs on the main thread, where
// widgets must live.
void MostrarMensagemPadrao(const QString &texto, int tamanhoFonte, bool disparaSom, const QString &arquivoSomErro)
{
    TF_MensagemPadrao dialogo;
    PrepararMensagem(dialogo, texto, tamanhoFonte, disparaSom, arquivoSomErro);
    dialogo.exec();
}

// ---- a message that does not hold its opener ------------------------------------------------------

std::shared_ptr<TMensagemAberta> TMensagemAberta::Abrir(const QString &texto, int tamanhoFonte, bool disparaSom,
                                                        const QString &arquivoSomErro)
{
    std::shared_ptr<TMensagemAberta> mensagem(new TMensagemAberta);
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app) {
        qWarning().noquote() << "Mensagem de etiqueta sem janela:" << texto;
        // With no application to show a dialog, the message counts as dismissed at once, so that
        // nobody waits for an answer that cannot come.
        mensagem->Dispensar();
        return mensagem;
    }
    // The queued call holds only a weak reference: if the opener drops the message before it runs,
    // nothing is shown.
    std::weak_ptr<TMensagemAberta> fraca = mensagem;
    QMetaObject::invokeMethod(app, [fraca, texto, tamanhoFonte, disparaSom, arquivoSomErro] {
        const auto aberta = fraca.lock();
        if (!aberta)
            return;
        {
            std::lock_guard<std::mutex> t(aberta->m_trava);
            if (aberta->m_fechadaPeloDono || aberta->m_dispensada)
                return;  // closed before it could be shown
        }
        auto *dialogo = new TF_MensagemPadrao;
        dialogo->setAttribute(Qt::WA_DeleteOnClose);
        dialogo->setWindowModality(Qt::ApplicationModal);
        PrepararMensagem(*dialogo, texto, tamanhoFonte, disparaSom, arquivoSomErro);
        // finished is also emitted when fechar() closes the dialog; the flag keeps that from
        // counting as the operator's answer.
        QObject::connect(dialogo, &QDialog::finished, dialogo, [fraca] {
            if (const auto viva = fraca.lock()) {
                std::unique_lock<std::mutex> t(viva->m_trava);
                if (!viva->m_fechadaPeloDono) {
                    // Dispensar() takes the same mutex, so keeping it locked here would deadlock.
                    t.unlock();
                    viva->Dispensar();
                }
            }
        });
        aberta->m_dialogo = dialogo;
        dialogo->show();
    }, Qt::QueuedConnection);
    return mensagem;
}

TMensagemAberta::~TMensagemAberta() = default;

void TMensagemAberta::Dispensar()
{
    {
        std::lock_guard<std::mutex> t(m_trava);
        // Set under the lock so that a waiter cannot miss the change between testing the flag and
        // going to sleep.
        m_dispensada = true;
    }
    m_mudou.notify_all();
}

bool TMensagemAberta::dispensada() const
{
    std::lock_guard<std::mutex> t(m_trava);
    return m_dispensada;
}

bool TMensagemAberta::esperarDispensa(int ms) const
{
    std::unique_lock<std::mutex> t(m_trava);
    // Returns true at once if already dismissed, and false after `ms` without an answer. The
    // predicate keeps a spurious wake-up from ending the wait early; fechar() does not end it
    // either.
    return m_mudou.wait_for(t, std::chrono::milliseconds(ms), [this] { return m_dispensada; });
}

// Does nothing once the message was dismissed or closed, so a second call is harmless.
void TMensagemAberta::fechar()
{
    {
        std::lock_guard<std::mutex> t(m_trava);
        if (m_fechadaPeloDono || m_dispensada)
            return;
        m_fechadaPeloDono = true;
    }
    auto *app = QCoreApplication::instance();
    if (!app)
        return;
    // The captured shared_ptr keeps the message alive until this runs, even if the opener lets go.
    // It is queued behind the creation posted by Abrir, so by then the dialog has been made or
    // skipped.
    QMetaObject::invokeMethod(app, [m = shared_from_this()] {
        if (m->m_dialogo)
            m->m_dialogo->done(QDialog::Accepted);
    }, Qt::QueuedConnection);
}

} // namespace velta
