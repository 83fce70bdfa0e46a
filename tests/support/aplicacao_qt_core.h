// A QCoreApplication for a test program that needs an event loop but no widgets.
#pragma once

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace velta::teste {

/// A QCoreApplication for a test program that needs an event loop but no widgets (programs it
/// starts, sockets), created once before the first test.
class AmbienteQtCore : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char nome[] = "teste";
        static char *argv[] = {nome, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }
};

} // namespace velta::teste
