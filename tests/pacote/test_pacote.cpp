// The Debian package as scripts/package builds it: its control fields and contents, nothing in it
// pointing into the source or build tree, the installed programs run from a scratch root (a plant
// made, the dashboard answering, the station library loaded, a label preview drawn by the
// installed renderer), and lintian without errors.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// A code of -1 stands for everything but a normal exit: a program that could not start, crashed or
// ran out of time. Real exit codes are not negative, so a check for 0 covers all of these.
struct Resultado {
    int codigo = -1;
    QString saida;
};

// Runs a program to its end and returns its output with standard error mixed in, which the checks
// on warnings below depend on. Unless told otherwise it works in the temporary folder, so a
// relative path does not find files where the test was started.
Resultado Rodar(const QString &programa, const QStringList &argumentos, int ms = 60000,
                const QProcessEnvironment &ambiente = QProcessEnvironment::systemEnvironment(),
                const QString &pasta = QDir::tempPath())
{
    QProcess p;
    p.setWorkingDirectory(pasta);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setProcessEnvironment(ambiente);
    p.start(programa, argumentos);
    if (!p.waitForFinished(ms)) {
        // The second wait collects the killed process before its output is read. The text then
        // says that time ran out, followed by whatever the program had printed.
        p.kill();
        p.waitForFinished(2000);
        return {-1, QStringLiteral("não terminou em %1 ms: ").arg(ms) + QString::fromLocal8Bit(p.readAll())};
    }
    // After a crash exitCode() means nothing, so it is replaced by -1.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAll())};
}

/// An environment without the build's paths, so that only the installed files can serve.
QProcessEnvironment AmbienteLimpo()
{
    QProcessEnvironment a = QProcessEnvironment::systemEnvironment();
    for (const char *v : {"LD_LIBRARY_PATH", "VELTA_PREVIA_DIR", "VELTA_OPC_LIB"})
        a.remove(QString::fromLatin1(v));
    // Lets the Qt programs open their windows on a machine without a display.
    a.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return a;
}

// Returns the whole answer, status line and headers included, which is why callers test how it
// starts. An empty result means that no connection was made or nothing came back.
QByteArray Obter(quint16 porta, const QByteArray &caminho)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, porta);
    if (!s.waitForConnected(3000))
        return {};
    // Asking the server to close is what ends the loop below promptly; on a connection kept open,
    // it would sit through a 5-second wait after the last byte.
    s.write("GET " + caminho + " HTTP/1.1\r\nConnection: close\r\n\r\n");
    QByteArray r;
    while (s.waitForReadyRead(5000))
        r += s.readAll();
    return r;
}

/// What the monitor printed up to its page's address (or all it printed in 30 s).
QString Anuncio(QProcess &monitor)
{
    // Stops at the address, at the end of the process or after 30 seconds, whichever comes first.
    // Callers must start the monitor with merged channels to find its standard error here too.
    QString saida;
    QElapsedTimer t;
    t.start();
    while (!saida.contains("painel em http://") && t.elapsed() < 30000 && monitor.state() != QProcess::NotRunning)
        if (monitor.waitForReadyRead(500))
            saida += QString::fromLocal8Bit(monitor.readAll());
    return saida + QString::fromLocal8Bit(monitor.readAll());
}

// Looks at once and then every 100 ms. A folder that does not exist yet lists as empty, so it can
// be waited for before the program has made it.
bool EsperarArquivo(const QString &pasta, const QString &filtro, int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (!QDir(pasta).entryList({filtro}, QDir::Files).isEmpty())
            return true;
        QThread::msleep(100);
    }
    return false;
}

class Pacote : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // QCoreApplication keeps references to argc and argv, so they are static and outlive this
        // function. The application is made only if none exists and is left in place until the
        // process ends.
        static int argc = 1;
        static char nome[] = "pacote";
        static char *argv[] = {nome, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
        // built by the fixture pacote.construir (scripts/package)
        const QStringList debs = QDir(QStringLiteral(VELTA_BINARY_DIR "/pacote"))
                                     .entryList({QStringLiteral("velta-station_*_amd64.deb")}, QDir::Files, QDir::Time);
        // The list is sorted by time, newest first, so when packages of several versions lie in
        // the folder the latest build is tested.
        if (!debs.isEmpty())
            s_deb = QStringLiteral(VELTA_BINARY_DIR "/pacote/") + debs.first();
        s_saida = QStringLiteral("nenhum pacote em " VELTA_BINARY_DIR "/pacote: rode scripts/package");
    }
    // A fatal failure here keeps the test's body from running, so without a package each case
    // fails with the hint on how to build one.
    void SetUp() override
    {
        ASSERT_FALSE(s_deb.isEmpty()) << s_saida.toStdString();
        ASSERT_TRUE(QFileInfo(s_deb).fileName().startsWith("velta-station_")) << s_deb.toStdString();
        ASSERT_TRUE(s_deb.endsWith("_amd64.deb"));
    }
    // Static because the test framework makes a new fixture object for each case, while the
    // package is looked up once for all of them.
    static inline QString s_deb;
    static inline QString s_saida;
};

} // namespace

TEST_F(Pacote, CamposEConteudo)
{
    // Prints just the named fields, each as "Name: value", the form the checks below search for.
    const Resultado campos = Rodar("dpkg-deb", {"-f", s_deb, "Package", "Version", "Architecture", "Depends"});
    ASSERT_EQ(campos.codigo, 0) << campos.saida.toStdString();
    EXPECT_TRUE(campos.saida.contains("Package: velta-station")) << campos.saida.toStdString();
    EXPECT_TRUE(campos.saida.contains("Architecture: amd64"));
    EXPECT_TRUE(campos.saida.contains("libqt6core6")) << "dependencies found by dpkg-shlibdeps";
    EXPECT_TRUE(campos.saida.contains("nodejs"));

    const Resultado lista = Rodar("dpkg-deb", {"-c", s_deb});
    ASSERT_EQ(lista.codigo, 0) << lista.saida.toStdString();
    // A path must be followed by a space (a link's arrow) or the end of the line, so that
    // previa.js is not satisfied by a longer name that starts the same. Folders are listed with a
    // final slash, hence the one after zpl-renderer-js.
    for (const char *caminho :
         {"./usr/lib/velta/velta-host", "./usr/lib/velta/libvelta_producao.so", "./usr/lib/velta/velta-erpdb",
          "./usr/lib/velta/velta-monitor", "./usr/lib/velta/velta-linesim", "./usr/lib/velta/velta-labelprinter",
          "./usr/lib/velta/libvelta_db.so", "./usr/lib/velta/libvelta_metricas.so",
          "./usr/share/velta/previa/previa.js", "./usr/share/velta/previa/node_modules/zpl-renderer-js/",
          "./usr/share/velta/plcsim/plcsim.js", "./lib/systemd/system/velta-monitor.service",
          "./etc/default/velta-monitor", "./usr/share/doc/velta-station/copyright",
          "./usr/share/doc/velta-station/changelog.gz", "./usr/share/doc/velta-station/README",
          "./usr/share/man/man1/velta-host.1.gz", "./usr/share/man/man1/velta-monitor.1.gz",
          "./usr/share/man/man1/velta-erpdb.1.gz", "./usr/share/man/man1/velta-linesim.1.gz",
          "./usr/share/man/man1/velta-labelprinter.1.gz"})
        EXPECT_TRUE(lista.saida.contains(QString::fromLatin1(caminho) + ' ')
                    || lista.saida.contains(QString::fromLatin1(caminho) + '\n'))
            << caminho;
    // The links have to be relative: one to /usr/lib/velta would lead out of the scratch root that
    // the next test unpacks, to whatever this machine has installed.
    for (const char *programa : {"velta-host", "velta-erpdb", "velta-monitor", "velta-linesim", "velta-labelprinter"})
        EXPECT_TRUE(lista.saida.contains(QStringLiteral("./usr/bin/%1 -> ../lib/velta/%1").arg(programa))) << programa;
    for (const QString &linha : lista.saida.split('\n')) {
        // The npm packages bring files of their own whose names may contain "test", so their
        // folders are left out.
        if (!linha.contains("/node_modules/")) {
            EXPECT_FALSE(linha.contains("test")) << "no test programs: " << linha.toStdString();
        }
    }
}

TEST_F(Pacote, ProgramasInstaladosRodamNumaRaizAvulsa)
{
    QTemporaryDir raiz;
    // Only unpacks the files: the package's install scripts do not run and no root rights are
    // needed.
    ASSERT_EQ(Rodar("dpkg-deb", {"-x", s_deb, raiz.path()}).codigo, 0);
    const QString bin = raiz.filePath("usr/bin/");

    // nothing installed points into the source or build tree (the renderer's npm packages aside)
    for (QDirIterator it(raiz.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString arquivo = it.next();
        if (arquivo.contains("/node_modules/"))
            continue;
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray conteudo = f.readAll();
        EXPECT_FALSE(conteudo.contains(VELTA_BINARY_DIR)) << arquivo.toStdString();
        if (!arquivo.contains("/usr/lib/velta/")) {  // ELF files may carry their source file names in debug text
            EXPECT_FALSE(conteudo.contains(VELTA_SOURCE_DIR)) << arquivo.toStdString();
        }
    }
    // $ORIGIN stands for the program's own folder, so the libraries beside it are found in
    // whatever root it is unpacked. The brackets are part of the match: a path with a build folder
    // added to it would not pass.
    const Resultado rpath = Rodar("readelf", {"-d", raiz.filePath("usr/lib/velta/velta-host")});
    EXPECT_TRUE(rpath.saida.contains("[$ORIGIN]")) << rpath.saida.toStdString();

    const QProcessEnvironment ambiente = AmbienteLimpo();
    const QString planta = raiz.filePath("planta");
    // The station and the dashboard below both open this plant, so a failure here ends the test.
    // It gets two minutes, twice the usual limit.
    const Resultado init = Rodar(bin + "velta-erpdb", {"init", planta, "--demo"}, 120000, ambiente);
    ASSERT_EQ(init.codigo, 0) << init.saida.toStdString();

    // the station: its library is found beside the installed host, the window opens and closes
    const QString imagem = raiz.filePath("janela.png");
    const Resultado host = Rodar(bin + "velta-host", {"--db", planta, "--no-modal", "--screenshot", imagem,
                                                      "--screenshot-delay", "300"}, 60000, ambiente);
    EXPECT_EQ(host.codigo, 0) << host.saida.toStdString();
    // A missing file has size 0 too, so this one check covers both no image and an empty one.
    EXPECT_TRUE(QFileInfo(imagem).size() > 0) << host.saida.toStdString();

    // the dashboard answers its data request and serves its charting library
    QProcess monitor;
    monitor.setProcessEnvironment(ambiente);
    monitor.setProcessChannelMode(QProcess::MergedChannels);
    // Port 0 lets the system pick a free one, so the test does not clash with a monitor already
    // running; the number is then taken from the address the program prints.
    monitor.start(bin + "velta-monitor", {"--db", planta, "--listen", "127.0.0.1:0"});
    const QString anuncio = Anuncio(monitor);
    // Without a match captured(1) is empty and converts to 0, which the next line refuses.
    const quint16 porta = QRegularExpression("painel em http://127.0.0.1:(\\d+)/").match(anuncio).captured(1).toUShort();
    ASSERT_NE(porta, 0) << anuncio.toStdString();
    const QByteArray dados = Obter(porta, "/api/painel");
    EXPECT_TRUE(dados.startsWith("HTTP/1.1 200")) << dados.left(300).toStdString();
    // The opening brace after the bracket asks for at least one line in the list; an empty list
    // would not match.
    EXPECT_TRUE(dados.contains("\"linhas\":[{")) << dados.left(300).toStdString();
    EXPECT_TRUE(Obter(porta, "/chart.umd.js").startsWith("HTTP/1.1 200"));
    monitor.terminate();
    EXPECT_TRUE(monitor.waitForFinished(10000));

    // the virtual printer draws a label's preview with the installed renderer
    QTcpServer livre;
    // The printer is given a port number, so a free one is found by listening on port 0 and noting
    // the choice. The socket is closed before the printer starts, as both could not listen on it.
    ASSERT_TRUE(livre.listen(QHostAddress::LocalHost, 0));
    const quint16 portaImpressora = livre.serverPort();
    livre.close();
    QProcess impressora;
    impressora.setProcessEnvironment(ambiente);
    impressora.setProcessChannelMode(QProcess::MergedChannels);
    const QString pastaPng = raiz.filePath("previas");
    impressora.start(bin + "velta-labelprinter", {"--folder", raiz.filePath("etiquetas"), "--png", pastaPng,
                                                   QString::number(portaImpressora)});
    ASSERT_TRUE(impressora.waitForStarted(10000));
    QTcpSocket s;
    // A started process may not be listening yet, so the connection is tried up to 50 times. Each
    // try takes at most about 300 ms, some 15 seconds in all.
    for (int i = 0; i < 50 && s.state() != QAbstractSocket::ConnectedState; ++i) {
        s.connectToHost(QHostAddress::LocalHost, portaImpressora);
        if (!s.waitForConnected(200))
            QThread::msleep(100);
    }
    ASSERT_EQ(s.state(), QAbstractSocket::ConnectedState) << impressora.readAll().toStdString();
    // One complete label in ZPL, from ^XA to ^XZ: 400 by 200 dots with a single text field at
    // 20,20.
    s.write("^XA^PW400^LL200^FO20,20^A0N,30,30^FDVELTA^FS^XZ");
    // No event loop runs in this test, so the bytes leave during this wait and not by themselves.
    s.waitForBytesWritten(3000);
    s.disconnectFromHost();
    EXPECT_TRUE(EsperarArquivo(pastaPng, "*.png", 30000)) << impressora.readAll().toStdString();
    impressora.terminate();
    impressora.waitForFinished(10000);
}

TEST_F(Pacote, ServicoNumaInstalacaoNova)
{
    QTemporaryDir raiz;
    ASSERT_EQ(Rodar("dpkg-deb", {"-x", s_deb, raiz.path()}).codigo, 0);
    const QString unidade = raiz.filePath("lib/systemd/system/velta-monitor.service");

    // the unit as systemd reads it, against the installed program and manual page (a copy whose
    // ExecStart names the program in the scratch root; this machine's own units serve the rest)
    QFile original(unidade);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    QString texto = QString::fromUtf8(original.readAll());
    // The replacement below does nothing if this text is absent, and the unit would then be
    // checked against a program outside the scratch root. The final space keeps the options that
    // follow apart from the path.
    ASSERT_TRUE(texto.contains("ExecStart=/usr/bin/velta-monitor "));
    texto.replace("ExecStart=/usr/bin/velta-monitor ", "ExecStart=" + raiz.filePath("usr/lib/velta/velta-monitor") + ' ');
    QTemporaryDir pastaUnidade;
    // The copy keeps the unit's name, because the check on the output searches for complaints
    // under that name.
    QFile copia(pastaUnidade.filePath("velta-monitor.service"));
    ASSERT_TRUE(copia.open(QIODevice::WriteOnly));
    copia.write(texto.toUtf8());
    // Closed so that the text is on disk before systemd-analyze opens the file.
    copia.close();
    QProcessEnvironment comManual = QProcessEnvironment::systemEnvironment();
    comManual.insert("MANPATH", raiz.filePath("usr/share/man"));
    const Resultado verificada = Rodar("systemd-analyze", {"verify", copia.fileName()}, 60000, comManual);
    EXPECT_EQ(verificada.codigo, 0) << verificada.saida.toStdString();
    // Complaints about other units on this machine may appear in the same output; only those that
    // begin with this unit's name count.
    EXPECT_FALSE(verificada.saida.contains("velta-monitor.service:")) << "no complaint about the unit: " << verificada.saida.toStdString();
    // its exposure: at most 3.0
    const Resultado nota = Rodar("systemd-analyze", {"security", "--offline=yes", unidade});
    const auto m = QRegularExpression("Overall exposure level for velta-monitor.service: (\\d+\\.\\d)").match(nota.saida);
    // Needed before the comparison: with no match the captured text would be empty, convert to 0.0
    // and pass as a very good rating. A line that ends in 2.4 gives 2.4, which is within the
    // limit.
    ASSERT_TRUE(m.hasMatch()) << nota.saida.right(2000).toStdString();
    EXPECT_LE(m.captured(1).toDouble(), 3.0) << nota.saida.right(3000).toStdString();
    std::printf("exposição da unidade: %s\n", qPrintable(m.captured(1)));

    // the settings: the page on this machine only, no token unless asked
    QFile padrao(raiz.filePath("etc/default/velta-monitor"));
    ASSERT_TRUE(padrao.open(QIODevice::ReadOnly));
    const QString ajustes = QString::fromUtf8(padrao.readAll());
    // The line breaks on both sides ask for the whole line, so a setting that is commented out or
    // has more text after its value does not match.
    EXPECT_TRUE(ajustes.contains("\nVELTA_MONITOR_LISTEN=127.0.0.1:8080\n")) << ajustes.toStdString();
    EXPECT_TRUE(ajustes.contains("\nVELTA_MONITOR_AUTH=\"\"\n")) << ajustes.toStdString();

    // the installed monitor where no plant exists yet: it stays up, and says so on its page and on
    // its standard error (the journal)
    QProcess monitor;
    monitor.setProcessEnvironment(AmbienteLimpo());
    monitor.setProcessChannelMode(QProcess::MergedChannels);
    const QString planta = raiz.filePath("var/lib/velta/planta");
    monitor.start(raiz.filePath("usr/bin/velta-monitor"), {"--db", planta, "--listen", "127.0.0.1:0"});
    const QString anuncio = Anuncio(monitor);
    // Anuncio() stops reading once the address has appeared, so the warning must have been printed
    // by then.
    EXPECT_TRUE(anuncio.contains("velta-monitor: não há planta em " + planta + " (velta-erpdb init)")) << anuncio.toStdString();
    const quint16 porta = QRegularExpression("painel em http://127.0.0.1:(\\d+)/").match(anuncio).captured(1).toUShort();
    ASSERT_NE(porta, 0) << anuncio.toStdString();
    const QByteArray dados = Obter(porta, "/api/painel");
    // The request succeeds even without a plant; the state is told by the semPlanta field and the
    // message in the answer, not by an HTTP error.
    EXPECT_TRUE(dados.startsWith("HTTP/1.1 200")) << dados.left(300).toStdString();
    EXPECT_TRUE(dados.contains("\"semPlanta\":true")) << dados.left(600).toStdString();
    EXPECT_TRUE(dados.contains("não há planta em")) << dados.left(600).toStdString();
    QThread::msleep(1500);
    EXPECT_EQ(monitor.state(), QProcess::Running) << "no exit, no restart loop";
    monitor.terminate();
    EXPECT_TRUE(monitor.waitForFinished(10000));
    // A request to terminate must end in an orderly exit with code 0, not in death by the signal.
    EXPECT_EQ(monitor.exitCode(), 0);

    // the shift report from the installed files, as a PDF
    const QString plantaDemo = raiz.filePath("demo");
    // A folder of its own, as the path used above has to stay without a plant for the monitor's
    // part of the test.
    ASSERT_EQ(Rodar(raiz.filePath("usr/bin/velta-erpdb"), {"init", plantaDemo, "--demo"}, 120000, AmbienteLimpo()).codigo, 0);
    const QString pdf = raiz.filePath("relatorio.pdf");
    // With --report the monitor writes the file and ends by itself, so Rodar can wait for it; the
    // dashboard runs until it is told to stop.
    const Resultado relatorio = Rodar(raiz.filePath("usr/bin/velta-monitor"),
                                      {"--db", plantaDemo, "--report", "hoje", "--output", pdf}, 60000, AmbienteLimpo());
    EXPECT_EQ(relatorio.codigo, 0) << relatorio.saida.toStdString();
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compares just the signature that opens a PDF file; the report's contents are not looked at.
    EXPECT_TRUE(f.read(5) == "%PDF-");

    // the manual pages read without warnings
    for (const char *programa : {"velta-host", "velta-monitor", "velta-erpdb", "velta-linesim", "velta-labelprinter"}) {
        // The -l option reads the given file instead of searching the installed pages. The
        // warnings go to standard error, which Rodar merges into saida, where the last check looks
        // for them.
        const Resultado man = Rodar("man", {"--warnings", "-l", raiz.filePath(QStringLiteral("usr/share/man/man1/%1.1.gz").arg(programa))});
        EXPECT_EQ(man.codigo, 0) << programa << man.saida.toStdString();
        // Both headings must appear, so a page that comes out empty fails even if man returns 0.
        EXPECT_TRUE(man.saida.contains("NAME") && man.saida.contains("SYNOPSIS")) << programa << man.saida.toStdString();
        EXPECT_FALSE(man.saida.contains("warning")) << programa << man.saida.toStdString();
    }
}

TEST_F(Pacote, LintianSemErros)
{
    // A display limit of 0 lifts the cap on how often one tag is shown, so the list of errors is
    // complete. Checking the package may be slow, hence ten minutes.
    const Resultado r = Rodar("lintian", {"--tag-display-limit", "0", s_deb}, 600000);
    QStringList erros;
    for (const QString &linha : r.saida.split('\n'))
        if (linha.startsWith("E: "))
            erros << linha;
    // Warnings and notes, which start with other letters, do not fail the case. The list is also
    // empty when lintian could not run at all: Rodar then gives -1, and the check of the code
    // catches it.
    EXPECT_TRUE(erros.isEmpty()) << erros.join('\n').toStdString();
    // lintian fails on error tags (and on its own failure)
    EXPECT_EQ(r.codigo, 0) << r.saida.right(3000).toStdString();
}
