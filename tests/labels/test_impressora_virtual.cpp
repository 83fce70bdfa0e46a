// The virtual label printer: how a connection's bytes become labels, and labels kept as files.
#include "apoio_etiquetas.h"

#include "impressora_virtual.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velta;
using namespace velta::teste;

namespace {

TEST(ImpressoraVirtual, SeparacaoDasEtiquetas)
{
    struct Caso {
        QByteArray dados;
        bool fim;
        QList<QByteArray> etiquetas;
        QByteArray resto;
    } casos[] = {
        {"^XA^FD1^FS^XZ\r\n^XA^FD2^FS^XZ\r\n", false, {"^XA^FD1^FS^XZ", "^XA^FD2^FS^XZ"}, "\r\n"},
        {"^XA^FD1^FS^XZ\r\n^XA^FD2", false, {"^XA^FD1^FS^XZ"}, "\r\n^XA^FD2"},       // a block still open waits
        {"^xa^fd1^fs^xz", false, {"^xa^fd1^fs^xz"}, ""},                           // ZPL in lower case
        {"~JA^XA^FD1^XZ", false, {"~JA^XA^FD1^XZ"}, ""},                          // commands before the block go with it
        {"AB   1234,50\r\nCD\r\n", false, {}, "AB   1234,50\r\nCD\r\n"},          // text waits for the close
        {"AB   1234,50\r\nCD\r\n", true, {"AB   1234,50\r\nCD\r\n"}, ""},
        {"^XA^XZ\r\n", true, {"^XA^XZ"}, ""},                                     // blanks at the close are no label
    };
    for (Caso &c : casos) {
        QByteArray dados = c.dados;
        EXPECT_EQ(TImpressoraVirtual::SepararEtiquetas(dados, c.fim), c.etiquetas) << c.dados.toStdString();
        EXPECT_EQ(dados, c.resto) << c.dados.toStdString();
    }
}

TEST(ImpressoraVirtual, GuardaCadaEtiquetaEmUmArquivo)
{
    GarantirAplicacao();
    QTemporaryDir dir;
    const QString pasta = QDir(dir.path()).filePath(QStringLiteral("recebidas"));
    TImpressoraVirtual impressora(pasta);
    ASSERT_TRUE(impressora.ouvir(QHostAddress::LocalHost, 0));
    {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, impressora.porta());
        ASSERT_TRUE(s.waitForConnected(3000));
        s.write("^XA^FD1^FS^XZ\r\n^XA^F");
        ASSERT_TRUE(s.waitForBytesWritten(3000));
        ASSERT_TRUE(EsperarAte([&] { return impressora.etiquetas().size() == 1; }, 5000));
        s.write("D2^FS^XZ\r\nsobra");
        s.disconnectFromHost();
        if (s.state() != QAbstractSocket::UnconnectedState)
            s.waitForDisconnected(3000);
    }
    ASSERT_TRUE(EsperarAte([&] { return impressora.etiquetas().size() == 3; }, 5000));
    EXPECT_EQ(impressora.etiquetas(), (QList<QByteArray>{"^XA^FD1^FS^XZ", "^XA^FD2^FS^XZ", "\r\nsobra"}));
    ASSERT_EQ(impressora.arquivos().size(), 3);
    QFile f(impressora.arquivos().at(1));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("^XA^FD2^FS^XZ"));
    EXPECT_EQ(QDir(pasta).entryList(QDir::Files).size(), 3);
    EXPECT_EQ(impressora.conexoes(), 1);
}

} // namespace
