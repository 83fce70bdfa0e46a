// Printer output through every kind of port: files, a pseudo-terminal as a device, a networked
// printer (the virtual label printer over TCP) and a private CUPS server whose queues print to
// virtual label printers.
#include "apoio_etiquetas.h"

#include "apps/velta-labelprinter/impressora_virtual.h"
#include "labels/impressao_etiqueta.h"
#include "labels/saida_impressora.h"
#include "platform/erro.h"
#include "platform/portas.h"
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
        {"PRN", true, TTipoPorta::DispositivoTexto},
        {"tcp://10.0.0.5:9100", false, TTipoPorta::Rede},
        // Windows port names are devices of this machine, in any letter case, with or without the colon
        {"LPT1", true, TTipoPorta::Dispositivo},      {"lpt2:", false, TTipoPorta::Dispositivo},
        {"COM2", false, TTipoPorta::Dispositivo},     {"PRN", false, TTipoPorta::Dispositivo},
        {"LPT0", false, TTipoPorta::Arquivo},         {"LPT1.txt", false, TTipoPorta::Arquivo},
        {"\\\\SERVIDOR\\ZEBRA", true, TTipoPorta::Fila}, {"\\\\SERVIDOR", false, TTipoPorta::Arquivo},
        {"\\\\SERVIDOR\\ZEBRA\\X", false, TTipoPorta::Arquivo}, {"/tmp/etiqueta", false, TTipoPorta::Arquivo},
    };
    for (const auto &c : casos)
        EXPECT_EQ(ClassificarPorta(QString::fromLatin1(c.porta), c.arquivo), c.tipo) << c.porta;
    EXPECT_EQ(LerFilaCompartilhada(QStringLiteral("\\\\SERVIDOR\\Zebra_Linha5")), QStringLiteral("Zebra_Linha5"));

    struct {
        const char *porta;
        const char *pasta;
        const char *caminho;
    } dispositivos[] = {
        {"LPT1", "", "/dev/lp0"},        {"lpt3:", "", "/dev/lp2"},      {"PRN", "", "/dev/lp0"},
        {"COM2", "", "/dev/ttyS1"},      {"LPT2", "/p", "/p/LPT2"},      {"com1", "/p", "/p/COM1"},
        {"ZEBRA", "", ""},               {"/dev/usb/lp0", "", ""},
    };
    for (const auto &d : dispositivos)
        EXPECT_EQ(CaminhoDispositivoImpressora(QString::fromLatin1(d.porta), QString::fromLatin1(d.pasta)),
                  QString::fromLatin1(d.caminho))
            << d.porta;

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

/// A pseudo-terminal in raw mode: a device whose other end the test reads.
class Pty {
public:
    Pty()
    {
        char nome[256] = {};
        if (openpty(&m_mestre, &m_escravo, nome, nullptr, nullptr) != 0)
            return;
        termios modo{};
        tcgetattr(m_escravo, &modo);
        cfmakeraw(&modo);
        tcsetattr(m_escravo, TCSANOW, &modo);
        m_nome = QString::fromLocal8Bit(nome);
    }
    ~Pty()
    {
        if (m_escravo >= 0)
            close(m_escravo);
        if (m_mestre >= 0)
            close(m_mestre);
    }
    QString nome() const { return m_nome; }
    /// What arrived, up to a line break or 2 s of silence.
    QByteArray ler()
    {
        QByteArray recebido;
        pollfd p{m_mestre, POLLIN, 0};
        while (!recebido.endsWith("\r\n") && poll(&p, 1, 2000) > 0) {
            char buf[256];
            const ssize_t n = read(m_mestre, buf, sizeof buf);
            if (n <= 0)
                break;
            recebido.append(buf, n);
        }
        return recebido;
    }

private:
    int m_mestre = -1;
    int m_escravo = -1;
    QString m_nome;
};

TEST_F(TextoNaPorta, PseudoTerminalComoDispositivo)
{
    Pty pty;
    ASSERT_FALSE(pty.nome().isEmpty());
    ImprimirTextoPorta(QStringLiteral("^XA^FD345^FS^XZ"), pty.nome());
    EXPECT_EQ(pty.ler(), QByteArray("^XA^FD345^FS^XZ\r\n"));
}

/// Windows port names resolved in a port directory of the test (VELTA_PORT_DIR), the working
/// directory moved to an empty folder of its own, so that a port written as a file shows.
class PortasDoWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        GarantirAplicacao();
        m_pastaAnterior = QDir::currentPath();
        QDir().mkpath(trabalho);
        QDir().mkpath(portas);
        QDir::setCurrent(trabalho);
        qputenv("VELTA_PORT_DIR", portas.toUtf8());
    }
    void TearDown() override
    {
        qunsetenv("VELTA_PORT_DIR");
        QDir::setCurrent(m_pastaAnterior);
    }
    QTemporaryDir dir;
    QString trabalho = QDir(dir.path()).filePath(QStringLiteral("trabalho"));
    QString portas = QDir(dir.path()).filePath(QStringLiteral("portas"));
    QString m_pastaAnterior;
};

TEST_F(PortasDoWindows, LptEComSaoOsDispositivosDaPastaDePortas)
{
    for (const char *nome : {"LPT1", "COM2"}) {
        Pty pty;
        ASSERT_FALSE(pty.nome().isEmpty());
        const QString link = QDir(portas).filePath(QString::fromLatin1(nome));
        QFile::remove(link);
        ASSERT_TRUE(QFile::link(pty.nome(), link));
        ImprimirTextoPorta(QStringLiteral("^XA^FD%1^FS^XZ").arg(QString::fromLatin1(nome)), QString::fromLatin1(nome).toLower());
        EXPECT_EQ(pty.ler(), QStringLiteral("^XA^FD%1^FS^XZ\r\n").arg(QString::fromLatin1(nome)).toUtf8());
    }
    EXPECT_TRUE(QDir(trabalho).isEmpty());
}

// A port naming a device that is not there fails with the port's message and creates no file.
TEST_F(PortasDoWindows, DispositivoAusenteFalhaSemCriarArquivo)
{
    const QString semDispositivo = QStringLiteral("/dev/velta_sem_dispositivo");
    for (const QString &porta : {QStringLiteral("LPT1"), QStringLiteral("COM7"), QStringLiteral("PRN"), semDispositivo}) {
        try {
            ImprimirTextoPorta(QStringLiteral("^XA^XZ"), porta);
            ADD_FAILURE() << porta.toStdString();
        } catch (const Erro &e) {
            EXPECT_EQ(e.mensagem(), QStringLiteral("Problemas ao abrir conexão com a porta ") + porta + QStringLiteral(" da impressora !"));
        }
    }
    const QString arquivo = QDir(dir.path()).filePath(QStringLiteral("etiqueta_345"));
    Gravar(arquivo, "X\r\n");
    TEtiqueta etq;
    QStringList mensagens;
    TImpressaoEtiqueta impressao{etq, QStringLiteral("data_base"), [&](const QString &t, int, bool) { mensagens << t; }};
    EXPECT_FALSE(impressao.ImprimirArquivoPorta(arquivo, QStringLiteral("LPT2")));
    EXPECT_EQ(mensagens, QStringList{QStringLiteral("Problemas ao abrir a porta LPT2 da impressora !")});

    EXPECT_TRUE(QDir(trabalho).isEmpty());
    EXPECT_TRUE(QDir(portas).isEmpty());
    EXPECT_FALSE(QFile::exists(semDispositivo));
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

// A shared printer "\\\\HOST\\QUEUE" is the spooler's queue of that name, as a raw job; the
// current printer stays as it was. A queue the spooler does not know fails with the port's message.
TEST_F(Spooler, ImpressoraCompartilhadaEAFilaDeMesmoNome)
{
    const qsizetype antes = generica->etiquetas().size();
    const QString porta = QStringLiteral("\\\\SERVIDOR\\Zebra_Generic_Raw");
    ImprimirTextoPorta(QStringLiteral("^XA^FDA\u00e7\u00e3o^FS^XZ"), porta);
    ASSERT_TRUE(Recebeu(generica, antes + 1));
    EXPECT_EQ(generica->etiquetas().last(), QByteArray("^XA^FDA\xc3\xa7\xc3\xa3o^FS^XZ"));
    EXPECT_EQ(spooler::ImpressoraAtual(), QStringLiteral("Escritorio"));

    // a label file goes as its own code page's bytes, the lines joined
    Gravar(arquivo, "LINHA 1\r\nPE\xc7" "AS\r\n");
    EXPECT_TRUE(impressao.ImprimirArquivoPorta(arquivo, porta)) << mensagens.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(Recebeu(generica, antes + 2));
    EXPECT_EQ(generica->etiquetas().last(), QByteArray("LINHA 1PE\xc7" "AS\r\n"));

    const QString semFila = QStringLiteral("\\\\SERVIDOR\\Inexistente");
    try {
        ImprimirTextoPorta(QStringLiteral("^XA^XZ"), semFila);
        ADD_FAILURE() << "sem erro";
    } catch (const Erro &e) {
        EXPECT_EQ(e.mensagem(), QStringLiteral("Problemas ao abrir conexão com a porta ") + semFila + QStringLiteral(" da impressora !"));
    }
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
