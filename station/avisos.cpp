#include "avisos.h"

#include <QApplication>
#include <QDebug>
#include <QMessageBox>
#include <QThread>

namespace velta {

namespace {

void Mostrar(QMessageBox::Icon icone, const QString &titulo, const QString &texto)
{
    auto mostrar = [=] {
        QMessageBox caixa(icone, titulo, texto, QMessageBox::Ok);
        caixa.exec();
    };
    QCoreApplication *app = QCoreApplication::instance();
    if (!qobject_cast<QApplication *>(app)) {
        qWarning().noquote() << titulo << texto;  // no window system: the message goes to the log
        return;
    }
    // Another thread (the reading thread) never waits for the operator: a box open on the main
    // thread while the window closes would otherwise hold the reading thread for good.
    if (QThread::currentThread() == app->thread())
        mostrar();
    else
        QMetaObject::invokeMethod(app, mostrar, Qt::QueuedConnection);
}

} // namespace

void MostrarAdvertencia(const QString &texto)
{
    Mostrar(QMessageBox::Warning, kTituloAdvertencia, texto);
}

void MostrarErro(const QString &texto)
{
    Mostrar(QMessageBox::Critical, QStringLiteral("Erro"), texto);
}

void MostrarAviso(TTipoAviso tipo, const QString &texto)
{
    if (tipo == TTipoAviso::Erro)
        MostrarErro(texto);
    else
        MostrarAdvertencia(texto);
}

} // namespace velta
