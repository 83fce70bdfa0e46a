// The virtual label printer: how a connection's bytes become labels, labels kept as files, and
// the PNG previews of ZPL labels.
#include "apoio_etiquetas.h"

#include "apps/velta-labelprinter/impressora_virtual.h"
#include "apps/velta-labelprinter/previa_etiquetas.h"
#include "labels/gera_etiqueta.h"
#include "platform/datahora.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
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

/// Sends `dados` over one TCP connection to the printer and closes it.
void Enviar(const TImpressoraVirtual &impressora, const QByteArray &dados)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, impressora.porta());
    ASSERT_TRUE(s.waitForConnected(3000));
    s.write(dados);
    ASSERT_TRUE(s.waitForBytesWritten(3000));
    s.disconnectFromHost();
    if (s.state() != QAbstractSocket::UnconnectedState)
        s.waitForDisconnected(3000);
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


// A printer started again on its folder numbers on after the highest label file there (a gap or
// a file left by hand included) and never overwrites a label it kept before.
TEST(ImpressoraVirtual, ReiniciadaContinuaDepoisDoMaiorNumero)
{
    GarantirAplicacao();
    QTemporaryDir dir;
    const QString pasta = QDir(dir.path()).filePath(QStringLiteral("recebidas"));
    auto conteudo = [&](const QString &nome) {
        QFile f(QDir(pasta).filePath(nome));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ausente>");
    };
    {
        TImpressoraVirtual primeira(pasta);
        ASSERT_TRUE(primeira.ouvir(QHostAddress::LocalHost, 0));
        Enviar(primeira, "^XA^FD1^FS^XZ^XA^FD2^FS^XZ");
        ASSERT_TRUE(EsperarAte([&] { return primeira.etiquetas().size() == 2; }, 5000));
    }
    QFile solta(QDir(pasta).filePath(QStringLiteral("etiqueta_000041.prn")));
    ASSERT_TRUE(solta.open(QIODevice::WriteOnly));
    solta.write("41");
    solta.close();

    TImpressoraVirtual segunda(pasta);
    ASSERT_TRUE(segunda.ouvir(QHostAddress::LocalHost, 0));
    Enviar(segunda, "^XA^FD3^FS^XZ");
    ASSERT_TRUE(EsperarAte([&] { return segunda.etiquetas().size() == 1; }, 5000));
    EXPECT_EQ(segunda.arquivos(), QStringList{QDir(pasta).filePath(QStringLiteral("etiqueta_000042.prn"))});
    EXPECT_EQ(conteudo(QStringLiteral("etiqueta_000001.prn")), QByteArray("^XA^FD1^FS^XZ"));
    EXPECT_EQ(conteudo(QStringLiteral("etiqueta_000002.prn")), QByteArray("^XA^FD2^FS^XZ"));
    EXPECT_EQ(conteudo(QStringLiteral("etiqueta_000041.prn")), QByteArray("41"));
    EXPECT_EQ(conteudo(QStringLiteral("etiqueta_000042.prn")), QByteArray("^XA^FD3^FS^XZ"));
}

/// A printer with previews on, and what its renderer answered.
class PreviasPng : public ::testing::Test {
protected:
    void ligar(const QString &pastaRenderizador = TPreviaEtiquetas::PastaRenderizadorPadrao())
    {
        GarantirAplicacao();
        ASSERT_TRUE(impressora.ouvir(QHostAddress::LocalHost, 0));
        impressora.gerarPrevias(pastaPng, pastaRenderizador);
        QObject::connect(impressora.previas(), &TPreviaEtiquetas::previaGravada,
                         [this](int numero, const QString &arquivo, int largura, int altura) {
                             gravadas << Gravada{numero, arquivo, QSize(largura, altura)};
                         });
        QObject::connect(impressora.previas(), &TPreviaEtiquetas::previaFalhou,
                         [this](int numero, const QString &motivo) { falhas << qMakePair(numero, motivo); });
    }
    bool respondidas(qsizetype n, int ms = 30000)
    {
        return EsperarAte([&] { return gravadas.size() + falhas.size() >= n; }, ms);
    }

    struct Gravada {
        int numero;
        QString arquivo;
        QSize tamanho;
    };
    QTemporaryDir dir;
    const QString pastaPng = QDir(dir.path()).filePath(QStringLiteral("png"));
    TImpressoraVirtual impressora{QDir(dir.path()).filePath(QStringLiteral("recebidas"))};
    QList<Gravada> gravadas;
    QList<QPair<int, QString>> falhas;
};

/// The previews drawn by the real renderer; skipped where its packages are not installed.
class PreviasDesenhadas : public PreviasPng {
protected:
    void SetUp() override
    {
        const QString motivo = TPreviaEtiquetas::MotivoIndisponivel(TPreviaEtiquetas::PastaRenderizadorPadrao());
        if (!motivo.isEmpty())
            GTEST_SKIP() << "prévias PNG indisponíveis: " << motivo.toStdString();
    }
};

/// Share of the image's pixels that are dark, in the rectangle `r` (all of it when null).
double Escuros(const QImage &imagem, QRect r = {})
{
    if (r.isNull())
        r = imagem.rect();
    r &= imagem.rect();
    qint64 escuros = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            escuros += qGray(imagem.pixel(x, y)) < 128;
    return r.isEmpty() ? 0 : double(escuros) / (double(r.width()) * r.height());
}

// The box label of the demo plant's layout 1, filled by a label job from the plant's own data and
// sent over TCP as a station prints it, becomes a PNG of the layout's size (^PW800, ^LL560) with
// its text, its rule and its barcode drawn where the layout puts them.
TEST_F(PreviasDesenhadas, EtiquetaDaPlantaDemoViraUmPng)
{
    PlantaTemporaria planta(PlantaTemporaria::Conteudo::Demo);
    ligar();
    ColetorMensagens coletor;

    TEtiqueta e = EtiquetaBasica(QStringLiteral("tcp://127.0.0.1:%1").arg(impressora.porta()), 1,
                                 QStringLiteral("000012345678"));
    e.sequencialProduto = 101;
    e.codigoEmpresa = Variante::Numero(1);
    e.codigoFabricaCodBar = QStringLiteral("12");
    e.pesoLiquido = 19.75L;
    e.pesoBruto = 20.5L;
    e.dataProducao = CodificarData(2026, 12, 15);
    e.dataValidade = CodificarData(2027, 3, 15);
    e.idTabelaPcp = Variante::Numero(42);
    TOpcoesEtiqueta opcoes;
    opcoes.pausaAposCopia = std::chrono::milliseconds(0);
    opcoes.pastaEtiquetas = QDir(dir.path()).filePath(QStringLiteral("VELTA"));
    auto job = TGeraEtiquetaTesteira::CriarEtq(e, opcoes);
    ASSERT_TRUE(EsperarAte([&] { return job->processoTerminado() && impressora.etiquetas().size() == 1; }, 10000))
        << coletor.textos().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(coletor.mensagens.isEmpty()) << coletor.textos().join(QLatin1Char('|')).toStdString();

    const QByteArray zpl = impressora.etiquetas().first();
    ASSERT_TRUE(zpl.contains("^PW800") && zpl.contains("^LL560")) << zpl.toStdString();
    ASSERT_TRUE(zpl.contains("CONTRA FIL\xc3\x89 BOVINO") && zpl.contains("19,750")) << zpl.toStdString();

    ASSERT_TRUE(respondidas(1));
    ASSERT_TRUE(falhas.isEmpty()) << falhas.first().second.toStdString();
    ASSERT_EQ(gravadas.size(), 1);
    EXPECT_EQ(gravadas.first().numero, 1);
    EXPECT_EQ(gravadas.first().arquivo, QDir(pastaPng).absoluteFilePath(QStringLiteral("etiqueta_000001.png")));
    EXPECT_EQ(gravadas.first().tamanho, QSize(800, 560));
    EXPECT_EQ(QDir(pastaPng).entryList(QDir::Files), QStringList{QStringLiteral("etiqueta_000001.png")});

    QImage imagem;
    ASSERT_TRUE(imagem.load(gravadas.first().arquivo));
    EXPECT_EQ(imagem.size(), QSize(800, 560));
    const double total = Escuros(imagem);
    EXPECT_GT(total, 0.02);  // ink, and not a page filled black
    EXPECT_LT(total, 0.5);
    EXPECT_GT(Escuros(imagem, QRect(24, 16, 300, 30)), 0.05);   // the company name's line
    EXPECT_GT(Escuros(imagem, QRect(24, 88, 752, 2)), 0.9);     // the rule of ^GB752,2,2
    EXPECT_GT(Escuros(imagem, QRect(24, 320, 200, 120)), 0.25); // the bars of the box number
    EXPECT_LT(Escuros(imagem, QRect(600, 320, 190, 230)), 0.01);  // right of the barcode: blank
}

// A label the renderer cannot draw, and a label that is no ZPL: both are kept as every label is;
// the first is reported without a file, the second asks for no preview; the renderer goes on
// drawing the labels after them.
TEST_F(PreviasDesenhadas, FalhaDeUmaPreviaNaoPerdeAEtiqueta)
{
    ligar();
    Enviar(impressora, "^XA^XZ\r\n^XA^PW200^LL100^FO10,10^GB180,80,40^FS^XZ\r\n");
    Enviar(impressora, "AB   1234,50\r\n");
    ASSERT_TRUE(EsperarAte([&] { return impressora.etiquetas().size() == 3; }, 5000));  // labels numbered in this order
    Enviar(impressora, "^XA^PW160^LL80^FO0,0^GB160,80,80^FS^XZ");
    ASSERT_TRUE(EsperarAte([&] { return impressora.etiquetas().size() == 4; }, 5000));
    ASSERT_TRUE(respondidas(3));
    EXPECT_EQ(impressora.arquivos().size(), 4);

    ASSERT_EQ(falhas.size(), 1);
    EXPECT_EQ(falhas.first().first, 1);
    EXPECT_FALSE(falhas.first().second.isEmpty());
    ASSERT_EQ(gravadas.size(), 2);
    EXPECT_EQ(gravadas.at(0).numero, 2);
    EXPECT_EQ(gravadas.at(0).tamanho, QSize(200, 100));
    EXPECT_EQ(gravadas.at(1).numero, 4);
    EXPECT_EQ(gravadas.at(1).tamanho, QSize(160, 80));
    EXPECT_EQ(QDir(pastaPng).entryList(QDir::Files),
              (QStringList{QStringLiteral("etiqueta_000002.png"), QStringLiteral("etiqueta_000004.png")}));
    QImage cheia;
    ASSERT_TRUE(cheia.load(gravadas.at(1).arquivo));
    EXPECT_GT(Escuros(cheia), 0.95);  // a box as large as the label fills it
}

// A renderer that dies with a label in hand fails that label's preview, and the next label starts
// it again (here it dies again); the labels are kept all the same.
TEST_F(PreviasPng, RenderizadorQueMorreEReiniciado)
{
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
        GTEST_SKIP() << "node não está instalado";
    const QDir falso(QDir(dir.path()).filePath(QStringLiteral("falso")));
    ASSERT_TRUE(falso.mkpath(QStringLiteral("node_modules/zpl-renderer-js")));
    QFile pacote(falso.filePath(QStringLiteral("node_modules/zpl-renderer-js/package.json")));
    ASSERT_TRUE(pacote.open(QIODevice::WriteOnly));
    pacote.write("{}");
    pacote.close();
    QFile script(falso.filePath(QStringLiteral("previa.js")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("process.stdin.once('data', () => process.exit(3));\n");
    script.close();
    ligar(falso.path());

    Enviar(impressora, "^XA^FD1^FS^XZ");
    ASSERT_TRUE(respondidas(1, 10000));
    Enviar(impressora, "^XA^FD2^FS^XZ");
    ASSERT_TRUE(respondidas(2, 10000));
    EXPECT_EQ(impressora.etiquetas(), (QList<QByteArray>{"^XA^FD1^FS^XZ", "^XA^FD2^FS^XZ"}));
    EXPECT_TRUE(gravadas.isEmpty());
    ASSERT_EQ(falhas.size(), 2);
    EXPECT_EQ(falhas.at(0), qMakePair(1, QStringLiteral("o renderizador terminou com o código 3")));
    EXPECT_EQ(falhas.at(1), qMakePair(2, QStringLiteral("o renderizador terminou com o código 3")));
    EXPECT_EQ(impressora.previas()->pendentes(), 0);
}

// Without the renderer (no Node.js packages there), every ZPL label is still kept and each one
// reports why it has no preview.
TEST_F(PreviasPng, SemRenderizadorAsEtiquetasSaoGuardadas)
{
    ligar(QDir(dir.path()).filePath(QStringLiteral("sem_renderizador")));
    Enviar(impressora, "^XA^FD1^FS^XZ^XA^FD2^FS^XZ");
    ASSERT_TRUE(EsperarAte([&] { return impressora.etiquetas().size() == 2; }, 5000));
    ASSERT_TRUE(respondidas(2, 5000));
    EXPECT_EQ(impressora.arquivos().size(), 2);
    EXPECT_TRUE(gravadas.isEmpty());
    ASSERT_EQ(falhas.size(), 2);
    EXPECT_EQ(falhas.at(0).first, 1);
    EXPECT_EQ(falhas.at(1).first, 2);
    EXPECT_EQ(falhas.at(0).second,
              TPreviaEtiquetas::MotivoIndisponivel(QDir(dir.path()).filePath(QStringLiteral("sem_renderizador"))));
    EXPECT_TRUE(QDir(pastaPng).entryList(QDir::Files).isEmpty());
}

} // namespace
