// A watcher that answers the station's message boxes as an operator would (OK), keeping what each
// said, for tests that run whole stations or their devices.
#pragma once

#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QWidget>

namespace velta::teste {

/// A message box the station showed.
struct CaixaVista {
    QString titulo;
    QString texto;
    QMessageBox::Icon icone;
};

/// Closes every visible message box, looking every `intervaloMs`, and keeps its title, text and icon.
class VigiaCaixas : public QObject {
public:
    explicit VigiaCaixas(int intervaloMs = 20)
    {
        connect(&m_relogio, &QTimer::timeout, this, &VigiaCaixas::verificar);
        m_relogio.start(intervaloMs);
    }
    QList<CaixaVista> caixas;
    QStringList textos() const
    {
        QStringList r;
        for (const auto &c : caixas)
            r << c.texto;
        return r;
    }

private:
    void verificar()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *caixa = qobject_cast<QMessageBox *>(w);
            if (!caixa || !caixa->isVisible())
                continue;
            caixas.append({caixa->windowTitle(), caixa->text(), caixa->icon()});
            caixa->done(QMessageBox::Ok);
        }
    }
    QTimer m_relogio;
};

} // namespace velta::teste
