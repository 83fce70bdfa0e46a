// The PostgreSQL password of velta-monitor and velta-host: from a file only its owner reads, never
// echoed. Run as the service runs them, against a port where no server listens.
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Saida {
    int codigo = -1;
    QString erro;
};

Saida Programa(const QString &nome, const QStringList &argumentos)
{
    QProcess p;
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(ambiente);
    p.start(QStringLiteral(VELTA_BINARY_DIR "/bin/") + nome, argumentos);
    if (!p.waitForFinished(30000))
        p.kill();
    p.waitForFinished(5000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
}

Saida Monitor(const QStringList &argumentos)
{
    return Programa(QStringLiteral("velta-monitor"), argumentos);
}

/// velta-monitor with a password it took: it stays up and waits for the database, telling the
/// journal why it cannot read it. What it said until `texto` came (30 s at most); then it is ended.
QString MonitorAteDizer(const QStringList &argumentos, const QString &texto)
{
    QProcess p;
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(ambiente);
    p.start(QStringLiteral(VELTA_BINARY_DIR "/bin/velta-monitor"),
            argumentos + QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
    QString dito;
    QElapsedTimer relogio;
    relogio.start();
    while (!dito.contains(texto) && relogio.elapsed() < 30000 && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(200);
        dito += QString::fromUtf8(p.readAllStandardError());
    }
    p.kill();
    p.waitForFinished(5000);
    return dito + QString::fromUtf8(p.readAllStandardError());
}

} // namespace

TEST(SegredosDoMonitor, SenhaDeArquivoSoDoDonoENuncaMostrada)
{
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("pg-senha"));
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("segredo-do-monitor\n");
    f.close();
    const QString conninfo = QStringLiteral("host=127.0.0.1 port=1 dbname=velta user=monitor connect_timeout=5");
    const QString uri = QStringLiteral("postgresql://monitor@127.0.0.1:1/velta?connect_timeout=5");

    // readable by others: refused before any connection, with the fix
    ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    Saida s = Monitor({QStringLiteral("--pg"), conninfo, QStringLiteral("--pg-senha-arquivo"), arquivo});
    EXPECT_EQ(s.codigo, 1);
    EXPECT_TRUE(s.erro.contains(QStringLiteral("chmod 600 ") + arquivo)) << s.erro.toStdString();
    // the station's host program refuses it the same way, before it opens anything
    s = Programa(QStringLiteral("velta-host"), {QStringLiteral("--pg"), conninfo, QStringLiteral("--pg-senha-arquivo"), arquivo});
    EXPECT_EQ(s.codigo, 1);
    EXPECT_TRUE(s.erro.contains(QStringLiteral("chmod 600 ") + arquivo)) << s.erro.toStdString();

    // owner only: taken (the server is not there), in both forms of conninfo, and not shown
    ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    for (const QString &c : {conninfo, uri}) {
        const QString dito = MonitorAteDizer({QStringLiteral("--pg"), c, QStringLiteral("--pg-senha-arquivo"), arquivo},
                                             QStringLiteral("não foi possível ler o banco de dados"));
        EXPECT_TRUE(dito.contains(QStringLiteral("não foi possível ler o banco de dados"))) << dito.toStdString();
        EXPECT_FALSE(dito.contains(QStringLiteral("segredo"))) << dito.toStdString();
    }

    // the old form still works, with a warning, and the password is not shown either
    const QString dito = MonitorAteDizer({QStringLiteral("--pg"), conninfo + QStringLiteral(" password=segredo-na-linha")},
                                         QStringLiteral("não foi possível ler o banco de dados"));
    EXPECT_TRUE(dito.contains(QStringLiteral("--pg-senha-arquivo"))) << dito.toStdString();
    EXPECT_TRUE(dito.contains(QStringLiteral("não foi possível ler o banco de dados"))) << dito.toStdString();
    EXPECT_FALSE(dito.contains(QStringLiteral("segredo"))) << dito.toStdString();
}
