// A QApplication for the whole test program, created once before the first test (offscreen).
#pragma once

#include "tests/support/aplicacao_qt_core.h"

#include <QApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace velta::teste {

class AmbienteQt : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char nome[] = "teste";
        static char *argv[] = {nome, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }
};

/// Processes events until `condicao` holds or `ms` milliseconds passed; returns the condition.
template <typename F>
bool EsperarAte(F condicao, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!condicao()) {
        if (t.elapsed() > ms)
            return condicao();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace velta::teste
