#include "apoio_devices.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

namespace velta::teste {

namespace {

// One application object for the whole test program, on the offscreen platform.
class AmbienteQt : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char nome[] = "teste_devices";
        static char *argv[] = {nome, nullptr};
        if (!QCoreApplication::instance())
            new QApplication(argc, argv);
    }
};

[[maybe_unused]] const auto *registroAmbiente = ::testing::AddGlobalTestEnvironment(new AmbienteQt);

} // namespace

void Bombear(int ms)
{
    QElapsedTimer t;
    t.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    } while (t.elapsed() < ms);
}

bool EsperarAte(const std::function<bool()> &condicao, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!condicao()) {
        if (t.elapsed() > ms)
            return condicao();
        Bombear(5);
    }
    return true;
}

PastasDispositivos::PastasDispositivos()
{
    qputenv("VELTA_PORT_DIR", m_portas.path().toLocal8Bit());
    qputenv("VELTA_TEMP_DIR", m_temp.path().toLocal8Bit());
}

PastasDispositivos::~PastasDispositivos()
{
    qunsetenv("VELTA_PORT_DIR");
    qunsetenv("VELTA_TEMP_DIR");
}

QString CodigoLeitor(qint64 serial)
{
    return QStringLiteral("000000101") + QString::number(serial).rightJustified(10, QLatin1Char('0'))
           + QStringLiteral("R1A10%");
}

} // namespace velta::teste
