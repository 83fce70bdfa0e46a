// Printer output through every kind of port: files, a pseudo-terminal as a device, a networked
// printer (the virtual label printer over TCP) and a private CUPS server whose queues print to
// virtual label printers.
#include "apoio_etiquetas.h"

#include "impressora_virtual.h"
#include "labels/impressao_etiqueta.h"
#include "labels/saida_impressora.h"
#include "platform/erro.h"
#include "platform/spooler.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using namespace velta;
using namespace velta::teste;

namespace {

QByteArray Ler(const QString &arquivo)
{
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ausente>");
}

void Gravar(const QString &arquivo, const QByteArray &bytes)
{
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

TEST(Portas, ClassificacaoDoTextoDaPorta)
{
    struct {
        const char *porta;
        bool arquivo;
        TTipoPorta tipo;
    } casos[] = {
        {"generic", false, TTipoPorta::Generic},    {"GeNeRiC", true, TTipoPorta::Generic},
        {"TSPRN", false, TTipoPorta::DispositivoTexto}, {"tsprn", false, TTipoPorta::Arquivo},
        {"PRN", false, TTipoPorta::Arquivo},          {"PRN", true, TTipoPorta::DispositivoTexto},
        {"tcp://10.0.0.5:9100", false, TTipoPorta::Rede}, {"LPT1", true, TTipoPorta::Arquivo},
    };
    for (const auto &c : casos)
        EXPECT_EQ(ClassificarPorta(QString::fromLatin1(c.porta), c.arquivo), c.tipo) << c.porta;

    QString host;
    quint16 porta = 0;
    EXPECT_TRUE(LerEnderecoRede(QStringLiteral("tcp://impressora-linha5:9100"), host, porta));
    EXPECT_EQ(host, QStringLiteral("impressora-linha5"));
    EXPECT_EQ(porta, 9100);
    EXPECT_FALSE(LerEnderecoRede(QStringLiteral("tcp://impressora"), host, porta));
    EXPECT_FALSE(LerEnderecoRede(QStringLiteral("tcp://:9100"), host, porta));
}

class TextoNaPorta : public ::testing::Test {
protected:
    void SetUp() override { GarantirAplicacao(); }
    QTemporaryDir dir;
    QString arquivo = QDir(dir.path()).filePath(QStringLiteral("LPT1"));
};

TEST_F(TextoNaPorta, ArquivoRecebeUtf8ComQuebraDeLinhaESobrescreve)
{
    Gravar(arquivo, "conteudo antigo bem mais longo");
    ImprimirTextoPorta(QStringLiteral("^XA^FDAção^FS^XZ"), arquivo);
    EXPECT_EQ(Ler(arquivo), QByteArray("^XA^FDA\xc3\xa7\xc3\xa3o^FS^XZ\r\n"));
    // a blank text sends nothing
    ImprimirTextoPorta(QStringLiteral("  \r\n "), arquivo);
    EXPECT_EQ(Ler(arquivo), QByteArray("^XA^FDA\xc3\xa7\xc3\xa3o^FS^XZ\r\n"));
}

TEST_F(TextoNaPorta, PortaQueNaoAbreLevantaAMensagem)
{
    for (const QString &porta : {QStringLiteral("/nao/existe/LPT9"), QStringLiteral("tcp://127.0.0.1:%1").arg(PortaLivre()),
                                 QStringLiteral("tcp://sem-porta")}) {
        try {
            ImprimirTextoPorta(QStringLiteral("^XA^XZ"), porta);
            ADD_FAILURE() << porta.toStdString();
        } catch (const Erro &e) {
            EXPECT_EQ(e.mensagem(), QStringLiteral("Problemas ao abrir conexão com a porta ") + porta + QStringLiteral(" da impressora !"));
        }
    }
}

TEST_F(TextoNaPorta, PseudoTerminalComoDispositivo)
{
    int mestre = -1, escravo = -1;
    char nome[256] = {};
    ASSERT_EQ(openpty(&mestre, &escravo, nome, nullptr, nullptr), 0);
    termios modo{};
    tcgetattr(escravo, &modo);
    cfmakeraw(&modo);
    tcsetattr(escravo, TCSANOW, &modo);

    ImprimirTextoPorta(QStringLiteral("^XA^FD345^FS^XZ"), QString::fromLocal8Bit(nome));

    QByteArray recebido;
    pollfd p{mestre, POLLIN, 0};
    while (!recebido.endsWith("\r\n") && poll(&p, 1, 2000) > 0) {
        char buf[256];
        const ssize_t n = read(mestre, buf, sizeof buf);
        if (n <= 0)
            break;
        recebido.append(buf, n);
    }
    close(escravo);
    close(mestre);
    EXPECT_EQ(recebido, QByteArray("^XA^FD345^FS^XZ\r\n"));
}

TEST_F(TextoNaPorta, ImpressoraDeRede)
{
    TImpressoraVirtual impressora(QDir(dir.path()).filePath(QStringLiteral("recebidas")));
    ASSERT_TRUE(impressora.ouvir(QHostAddress::LocalHost, 0)) << impressora.erro().toStdString();
    const QString porta = QStringLiteral("tcp://127.0.0.1:%1").arg(impressora.porta());
    ImprimirTextoPorta(QStringLiteral("^XA^FD1^FS^XZ"), porta);
    ImprimirTextoPorta(QStringLiteral("^XA^FD2^FS^XZ"), porta);
    ASSERT_TRUE(EsperarAte([&] { return impressora.etiquetas().size() == 2; }, 5000));
    EXPECT_EQ(impressora.etiquetas(), (QList<QByteArray>{"^XA^FD1^FS^XZ", "^XA^FD2^FS^XZ"}));
    EXPECT_EQ(Ler(impressora.arquivos().at(1)), QByteArray("^XA^FD2^FS^XZ"));
}

// --- label files to ports -------------------------------------------------------------------------

class ArquivoNaPorta : public ::testing::Test {
protected:
    void SetUp() override { GarantirAplicacao(); }
    QTemporaryDir dir;
    QString arquivo = QDir(dir.path()).filePath(QStringLiteral("etiqueta_345"));
    QString porta = QDir(dir.path()).filePath(QStringLiteral("LPT1"));
    TEtiqueta etq;
    QStringList mensagens;
    QList<int> fontes;
    TImpressaoEtiqueta impressao{etq, QStringLiteral("data_base"), [this](const QString &t, int f, bool som) {
                                     EXPECT_TRUE(som);
                                     mensagens << t;
                                     fontes << f;
                                 }};
};

TEST_F(ArquivoNaPorta, LinhasJuntasEmWindows1252)
{
    Gravar(arquivo, "LINHA 1\r\nPE\xc7" "AS\r\nLINHA 3\r\n");
    EXPECT_TRUE(impressao.ImprimirArquivoPorta(arquivo, porta));
    EXPECT_EQ(Ler(porta), QByteArray("LINHA 1PE\xc7" "ASLINHA 3\r\n"));
    EXPECT_FALSE(impressao.disparaSomErro);
    EXPECT_TRUE(mensagens.isEmpty());
}

TEST_F(ArquivoNaPorta, ArquivoVazioOuAusente)
{
    Gravar(arquivo, "");
    EXPECT_TRUE(impressao.ImprimirArquivoPorta(arquivo, porta));
    EXPECT_FALSE(QFile::exists(porta));
    EXPECT_FALSE(impressao.ImprimirArquivoPorta(QDir(dir.path()).filePath(QStringLiteral("nada")), porta));
    EXPECT_TRUE(impressao.disparaSomErro);
    EXPECT_FALSE(QFile::exists(porta));
    EXPECT_TRUE(mensagens.isEmpty());
}

TEST_F(ArquivoNaPorta, FalhasDaPortaEDoArquivo)
{
    Gravar(arquivo, "X\r\n");
    EXPECT_FALSE(impressao.ImprimirArquivoPorta(arquivo, QStringLiteral("/nao/existe/LPT1")));
    EXPECT_EQ(mensagens, QStringList{QStringLiteral("Problemas ao abrir a porta /nao/existe/LPT1 da impressora !")});
    EXPECT_EQ(fontes, QList<int>{20});

    // a device that takes no bytes
    mensagens.clear();
    EXPECT_FALSE(impressao.ImprimirArquivoPorta(arquivo, QStringLiteral("/dev/full")));
    EXPECT_EQ(mensagens, QStringList{QStringLiteral("Problemas ao enviar dados para a impressora !")});

    // a label "file" that cannot be read
    mensagens.clear();
    EXPECT_FALSE(impressao.ImprimirArquivoPorta(dir.path(), porta));
    ASSERT_EQ(mensagens.size(), 1);
    EXPECT_TRUE(mensagens[0].startsWith(QStringLiteral("Problemas ao")) && mensagens[0].endsWith(QStringLiteral("\"") + dir.path() + QStringLiteral("\"!")))
        << mensagens[0].toStdString();
}

TEST_F(ArquivoNaPorta, ImpressoraDeRede)
{
    TImpressoraVirtual impressora;
    ASSERT_TRUE(impressora.ouvir(QHostAddress::LocalHost, 0));
    Gravar(arquivo, "AB   1234,50\r\nCD\r\n");
    EXPECT_TRUE(impressao.ImprimirArquivoPorta(arquivo, QStringLiteral("tcp://127.0.0.1:%1").arg(impressora.porta())));
    ASSERT_TRUE(EsperarAte([&] { return impressora.etiquetas().size() == 1; }, 5000));
    EXPECT_EQ(impressora.etiquetas().at(0), QByteArray("AB   1234,50CD\r\n"));
}

// --- the spooler ----------------------------------------------------------------------------------

/// One private CUPS server for this program: "Zebra_Generic_Raw" prints to the virtual printer
/// `generica`, "Escritorio" (the default) to `padrao`.
class Spooler : public ::testing::Test {
protected:
    static inline ServidorCupsPrivado *cups = nullptr;
    static inline TImpressoraVirtual *generica = nullptr;
    static inline TImpressoraVirtual *padrao = nullptr;
    static inline bool disponivel = false;

    static void SetUpTestSuite()
    {
        GarantirAplicacao();
        generica = new TImpressoraVirtual;
        padrao = new TImpressoraVirtual;
        generica->ouvir(QHostAddress::LocalHost, 0);
        padrao->ouvir(QHostAddress::LocalHost, 0);
        cups = new ServidorCupsPrivado;
        disponivel = cups->iniciar({{QStringLiteral("Escritorio"), padrao->porta(), true},
                                    {QStringLiteral("Zebra_Generic_Raw"), generica->porta(), false}});
    }
    static void TearDownTestSuite()
    {
        delete cups;
        delete generica;
        delete padrao;
    }
    void SetUp() override
    {
        if (!disponivel)
            GTEST_SKIP() << "servidor CUPS privado indisponível: " << cups->motivo().toStdString();
        spooler::SelecionarImpressora(QString());
    }

    QTemporaryDir dir;
    QString arquivo = QDir(dir.path()).filePath(QStringLiteral("etiqueta_345"));
    TEtiqueta etq;
    QStringList mensagens;
    TImpressaoEtiqueta impressao{etq, QStringLiteral("data_base"), [this](const QString &t, int, bool) { mensagens << t; }};

    static bool Recebeu(TImpressoraVirtual *impressora, qsizetype n) { return EsperarAte([&] { return impressora->etiquetas().size() >= n; }); }
};

TEST_F(Spooler, ListaEPadrao)
{
    EXPECT_TRUE(spooler::Impressoras().contains(QStringLiteral("Zebra_Generic_Raw")));
    EXPECT_EQ(spooler::ImpressoraPadrao(), QStringLiteral("Escritorio"));
    EXPECT_EQ(spooler::ImpressoraAtual(), QStringLiteral("Escritorio"));
    EXPECT_TRUE(spooler::ImpressoraExiste(QStringLiteral("Escritorio")));
    EXPECT_FALSE(spooler::ImpressoraExiste(QStringLiteral("Inexistente")));
}

TEST_F(Spooler, GenericEmMinusculasEscolheAImpressoraGenericParaORestoDoProcesso)
{
    const qsizetype antes = generica->etiquetas().size();
    const qsizetype antesPadrao = padrao->etiquetas().size();
    ImprimirTextoPorta(QStringLiteral("^XA^FDGENERIC^FS^XZ"), QStringLiteral("generic"));
    ASSERT_TRUE(Recebeu(generica, antes + 1));
    EXPECT_EQ(generica->etiquetas().last(), QByteArray("^XA^FDGENERIC^FS^XZ"));
    EXPECT_EQ(spooler::ImpressoraAtual(), QStringLiteral("Zebra_Generic_Raw"));

    // a later spool-file job goes to the printer now current, with the file's bytes unchanged
    Gravar(arquivo, "^XA^FDA\xe7\xe3o^FS^XZ\r\n");
    EXPECT_EQ(impressao.ImprimirArquivoSpool(arquivo, QString()), 0);
    ASSERT_TRUE(Recebeu(generica, antes + 2));
    EXPECT_EQ(generica->etiquetas().last(), QByteArray("^XA^FDA\xe7\xe3o^FS^XZ"));
    EXPECT_EQ(padrao->etiquetas().size(), antesPadrao);
    EXPECT_TRUE(mensagens.isEmpty());
}

TEST_F(Spooler, SemImpressoraComONomeUsaAAtual)
{
    const qsizetype antes = padrao->etiquetas().size();
    EXPECT_TRUE(ImprimirTextoSpool(QStringLiteral("NENHUMA"), QStringLiteral("texto cru")));
    ASSERT_TRUE(Recebeu(padrao, antes + 1));
    EXPECT_EQ(padrao->etiquetas().last(), QByteArray("texto cru"));
    EXPECT_EQ(spooler::ImpressoraAtual(), QStringLiteral("Escritorio"));
}

TEST_F(Spooler, ArquivoParaImpressoraInexistente)
{
    Gravar(arquivo, "X");
    const int codigo = impressao.ImprimirArquivoSpool(arquivo, QStringLiteral("Inexistente"));
    EXPECT_NE(codigo, 0);
    EXPECT_EQ(mensagens, QStringList{QStringLiteral(
                             "Impressora Padrão não localizada !\rCaso não exista impressora Padrão Instale uma ou use impressão "
                             "diretamente para porta da Impressora selecionando por exemplo a porta \"LPT1\"!")});
    EXPECT_EQ(impressao.tamanhoFonteMsg, 9);
}

TEST_F(Spooler, ArquivoDeEtiquetaComoTextoNaImpressoraAtual)
{
    const qsizetype antes = padrao->etiquetas().size();
    Gravar(arquivo, "LINHA DE TEXTO\r\n");
    EXPECT_TRUE(impressao.ImprimirArquivoPorta(arquivo, QStringLiteral("PRN"))) << mensagens.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(Recebeu(padrao, antes + 1));
    // the text device prints a page document
    EXPECT_TRUE(padrao->etiquetas().last().startsWith("%PDF")) << padrao->etiquetas().last().left(40).toStdString();
}

} // namespace
