/*
 * Routes exceptions to one process-wide handler, kept behind a mutex so that any thread can
 * install or use it. An EAbort ends in silence; with no handler installed, the text goes to a
 * message box, or to the log when the process has no widget application.
 */
#include "excecoes.h"

#include "platform/erro.h"

#include <QApplication>
#include <QMessageBox>
#include <mutex>

namespace velta {

namespace {
std::mutex g_mutex;
ManipuladorExcecao &Manipulador()
{
    static ManipuladorExcecao m;
    return m;
}
} // namespace

void DefinirManipuladorExcecao(ManipuladorExcecao manipulador)
{
    std::lock_guard<std::mutex> trava(g_mutex);
    Manipulador() = std::move(manipulador);
}

QString MensagemExcecao(const std::exception &e)
{
    if (const auto *erro = dynamic_cast<const Erro *>(&e))
        return erro->mensagem();
    return QString::fromUtf8(e.what());
}

void TratarExcecao(QObject *sender, const std::exception &e)
{
    if (dynamic_cast<const EAbort *>(&e))
        return;
    // The handler is copied under the lock and called after its release, so a handler that stays
    // open in a modal dialog, or installs another handler, does not block on this mutex.
    ManipuladorExcecao m;
    {
        std::lock_guard<std::mutex> trava(g_mutex);
        m = Manipulador();
    }
    try {
        if (m) {
            m(sender, e);
            return;
        }
        if (qobject_cast<QApplication *>(QCoreApplication::instance()))
            QMessageBox::critical(nullptr, QCoreApplication::applicationName(), MensagemExcecao(e));
        else
            qWarning("%s", qPrintable(MensagemExcecao(e)));
    } catch (const std::exception &e2) {
        // the handler itself failed (for example the message lookup lost the database)
        qWarning("%s / %s", qPrintable(MensagemExcecao(e)), qPrintable(MensagemExcecao(e2)));
    }
}

} // namespace velta
