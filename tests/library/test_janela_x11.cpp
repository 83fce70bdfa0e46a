// velta-host on a real X server (Xvfb) without a window manager: what only a real display shows.
#include "tests/support/aplicacao_qt.h"
#include "tests/support/planta_temporaria.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velta::teste;

static ::testing::Environment *const g_ambiente = ::testing::AddGlobalTestEnvironment(new AmbienteQt);

// On an X server without a window manager nothing maximises the window: it still takes the whole
// screen, so that every column of the grid is in sight.
TEST(VeltaHost, JanelaOcupaATelaSemGerenciadorDeJanelas)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    ASSERT_FALSE(xvfb.isEmpty()) << "Xvfb não está instalado (scripts/setup)";
    QProcess servidor;
    servidor.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                          QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(servidor.waitForStarted(10000));
    ASSERT_TRUE(servidor.waitForReadyRead(20000)) << servidor.readAllStandardError().toStdString();
    const QString tela = QStringLiteral(":") + QString::fromLatin1(servidor.readAllStandardOutput()).trimmed();

    PlantaTemporaria planta;
    QTemporaryDir pasta;
    const QString imagem = pasta.filePath(QStringLiteral("janela.png"));
    QProcess p;
    auto e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    e.insert(QStringLiteral("DISPLAY"), tela);
    e.insert(QStringLiteral("VELTA_TEMP_DIR"), pasta.path());
    e.insert(QStringLiteral("VELTA_PORT_DIR"), pasta.path());
    p.setProcessEnvironment(e);
    p.start(QStringLiteral(VELTA_BINARY_DIR "/bin/velta-host"),
            {QStringLiteral("--db"), planta.pasta(), QStringLiteral("--no-modal"), QStringLiteral("--screenshot"), imagem});
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(QImage(imagem).size(), QSize(1280, 1024));
    servidor.terminate();
    servidor.waitForFinished(5000);
}
