// Serial ports: packets cut between start and stop strings, the settings taken from the
// parameters and kept in PORT.INI, port names, exclusive opening, and bytes through a real
// pseudo-terminal.
#include "apoio_devices.h"

#include "apps/velta-linesim/simuladores.h"
#include "devices/com_data_packet.h"
#include "devices/divisor_pacotes.h"
#include "devices/porta_serial.h"
#include "platform/codec1252.h"
#include "platform/portas.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velta;
using namespace velta::teste;

// Takes the serial path apart and then runs it whole. TDivisorPacotes cuts blocks of characters
// into packets, AplicarParametrosSerial turns parameters into a TConfiguracaoSerial, and that
// record goes to PORT.INI keys and back. Device paths, the temporary folder and the Windows-1252
// codec are checked on their own. The last tests open a TComPort on a simulated terminal, where
// bytes come back through signals, packets or direct reads, and where waiting is done with
// EsperarAte or Bombear.
TEST(DivisorPacotes, InicioFimELimite)
{
    struct Caso {
        const char *nome;
        QString inicio, fim;
        QStringList blocos;
        QStringList pacotes;
    };
    // Six characters more than the limit and no stop string: the first 1024 come out as one packet
    // and the other 6 give none.
    const QString mil = QString(1030, QLatin1Char('a'));
    // In the first case "ABC\rDE" gives ABC, and DE is held until "F\r" completes DEF. Start and
    // stop strings are not part of a packet. Literals such as "\x02" "E00" are split because a hex
    // escape would otherwise take E00 as more of its digits.
    const std::vector<Caso> casos = {
        {"fim apenas", {}, QStringLiteral("\r"), {QStringLiteral("ABC\rDE"), QStringLiteral("F\r")},
         {QStringLiteral("ABC"), QStringLiteral("DEF")}},
        {"inicio e fim, lixo antes descartado", QStringLiteral("\x02"), QStringLiteral("\x03"),
         {QStringLiteral("zz\x02" "E00"), QStringLiteral("20650\x03yy\x02" "E1\x03")},
         {QStringLiteral("E0020650"), QStringLiteral("E1")}},
        {"inicio de varios caracteres partido", QStringLiteral("<<"), QStringLiteral(">>"),
         {QStringLiteral("xx<"), QStringLiteral("<abc>"), QStringLiteral(">")}, {QStringLiteral("abc")}},
        {"sem fim: cada bloco e um pacote", QStringLiteral("\x02"), {},
         {QStringLiteral("0000101"), QStringLiteral("000010")},
         {QStringLiteral("0000101"), QStringLiteral("000010")}},
        {"1024 caracteres entregues como estao", {}, QStringLiteral("\r"), {mil}, {mil.left(1024)}},
    };
    for (const auto &c : casos) {
        // A new splitter for each case, since text left without a stop string would otherwise run
        // into the next one.
        TDivisorPacotes d;
        d.setInicio(c.inicio);
        d.setFim(c.fim);
        QStringList pacotes;
        // Each call returns just the packets which that block completed, so a block can add none,
        // one or several.
        for (const auto &b : c.blocos)
            pacotes += d.receber(b);
        EXPECT_EQ(pacotes, c.pacotes) << c.nome;
    }
}

TEST(ConfiguracaoSerial, ParametrosAplicadosComAsTabelasDeTaxas)
{
    // The base record shows what stays: a value that cannot be applied leaves the field as it was
    // here.
    const TConfiguracaoSerial nova;
    // The reader's table has no 115200: the rate stays as it was.
    TConfiguracaoSerial leitor = AplicarParametrosSerial(nova, {QString(), 115200, 7, 1, ppPar, cfNenhum}, kTaxasLeitor);
    EXPECT_EQ(leitor.taxa, 9600);
    EXPECT_EQ(leitor.bitsDados, 7);
    EXPECT_EQ(leitor.paridade, TParidadePorta::Par);
    // The same 115200 is accepted with the scale's table. The 2.5 stop bits end as two, while the
    // exact 1.5 further down gives UmEMeio.
    TConfiguracaoSerial balanca = AplicarParametrosSerial(nova, {QString(), 115200, 9, 2.5, ppImpar, cfHardware}, kTaxasBalanca);
    EXPECT_EQ(balanca.taxa, 115200);
    EXPECT_EQ(balanca.bitsDados, 8);  // 9 data bits do not exist: unchanged
    EXPECT_EQ(balanca.bitsParada, TBitsParada::Dois);
    EXPECT_EQ(balanca.fluxo, TFluxoPorta::Hardware);
    EXPECT_EQ(AplicarParametrosSerial(nova, {QString(), 4800, 8, 1.5, ppEspaco, cfSoftware}, kTaxasBalanca).bitsParada,
              TBitsParada::UmEMeio);
}

TEST(ConfiguracaoSerial, ChavesDoPortIniETextosDeParidadeEFluxo)
{
    TConfiguracaoSerial c;
    c.porta = QStringLiteral("COM3");
    c.taxa = 19200;
    c.bitsDados = 7;
    c.bitsParada = TBitsParada::UmEMeio;
    c.paridade = TParidadePorta::Marca;
    c.fluxo = TFluxoPorta::Software;
    using Chaves = std::vector<std::pair<QString, QString>>;
    // The order of the keys is part of the check, and the tests below pick keys by position.
    EXPECT_EQ(ChavesIni(c), (Chaves{{"Port", "COM3"}, {"BaudRate", "19200"}, {"StopBits", "1.5"}, {"DataBits", "7"},
                                    {"Parity", "Mark"}, {"FlowControl", "Software"}}));
    c.taxa = 250000;  // not one of the named rates
    const Chaves personalizada = ChavesIni(c);
    EXPECT_EQ(personalizada.at(1), (std::pair<QString, QString>{"BaudRate", "Custom"}));
    EXPECT_EQ(personalizada.at(2), (std::pair<QString, QString>{"CustomBaudRate", "250000"}));

    const std::vector<std::pair<TParidadePorta, QString>> paridades = {
        {TParidadePorta::Nenhuma, "None"}, {TParidadePorta::Impar, "Odd"}, {TParidadePorta::Par, "Even"},
        {TParidadePorta::Marca, "Mark"}, {TParidadePorta::Espaco, "Space"}};
    for (const auto &[p, texto] : paridades) {
        c.paridade = p;
        // Parity is at index 5 only because the rate is still 250000: CustomBaudRate comes in
        // after BaudRate and moves Parity from 4 to 5. With a named rate this index would be
        // FlowControl.
        EXPECT_EQ(ChavesIni(c).at(5).second, texto);
        // Reading starts from a default record, so the parity has to come from the keys.
        EXPECT_EQ(ConfiguracaoDeChavesIni(TConfiguracaoSerial{}, ChavesIni(c)).paridade, p) << texto.toStdString();
    }
    const std::vector<std::pair<TFluxoPorta, QString>> fluxos = {{TFluxoPorta::Hardware, "Hardware"},
                                                                 {TFluxoPorta::Software, "Software"},
                                                                 {TFluxoPorta::Nenhum, "None"},
                                                                 {TFluxoPorta::Personalizado, "Custom"}};
    for (const auto &[f, texto] : fluxos) {
        c.fluxo = f;
        EXPECT_EQ(ChavesIni(c).back().second, texto);
        EXPECT_EQ(ConfiguracaoDeChavesIni(TConfiguracaoSerial{}, ChavesIni(c)).fluxo, f) << texto.toStdString();
    }
    // The whole record survives the file, custom rate included.
    EXPECT_EQ(ConfiguracaoDeChavesIni(TConfiguracaoSerial{}, ChavesIni(c)), c);
}

TEST(ConfiguracaoSerial, SecaoSemNomeNoPortIniGuardaOUltimo)
{
    QTemporaryDir dir;
    const QString arquivo = dir.filePath(QStringLiteral("PORT.INI"));
    {
        // The inner block closes the file, which flushes it before GravarSecaoIni works on the
        // same path.
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Outra]\nPort=COM9\n");
    }
    TConfiguracaoSerial leitor, balanca;
    leitor.porta = QStringLiteral("COM1");
    balanca.porta = QStringLiteral("COM2");
    balanca.taxa = 4800;
    // Reader and scale write to the same nameless section, so the second call replaces the keys of
    // the first and COM1 is gone.
    GravarSecaoIni(arquivo, QString(), leitor);
    GravarSecaoIni(arquivo, QString(), balanca);
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString texto = QString::fromUtf8(f.readAll());
    // The whole text is compared, so a second "[]" section, leftover reader keys or a change to
    // [Outra] would all fail.
    EXPECT_EQ(texto, QStringLiteral("[Outra]\nPort=COM9\n[]\nPort=COM2\nBaudRate=4800\nStopBits=1\nDataBits=8\n"
                                    "Parity=None\nFlowControl=None\n"));
    EXPECT_EQ(ConfiguracaoDeChavesIni(TConfiguracaoSerial{}, LerSecaoIni(arquivo, QString())), balanca);
}

TEST(NomesDePorta, CaminhosDoDispositivo)
{
    // COM numbers start at 1 and ttyS numbers at 0, so COM12 is ttyS11, in either letter case.
    // When a folder is given, the COM name becomes a file name in it. An absolute path ignores the
    // folder, and another bare name goes under /dev.
    EXPECT_EQ(CaminhoPortaSerial(QStringLiteral("COM1"), QString()), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(CaminhoPortaSerial(QStringLiteral("com12"), QString()), QStringLiteral("/dev/ttyS11"));
    EXPECT_EQ(CaminhoPortaSerial(QStringLiteral("COM12"), QStringLiteral("/tmp/portas")), QStringLiteral("/tmp/portas/COM12"));
    EXPECT_EQ(CaminhoPortaSerial(QStringLiteral("/dev/pts/3"), QStringLiteral("/tmp/portas")), QStringLiteral("/dev/pts/3"));
    EXPECT_EQ(CaminhoPortaSerial(QStringLiteral("ttyUSB0"), QString()), QStringLiteral("/dev/ttyUSB0"));
}

// The station's temporary folder is a folder of its own inside the system's, made when missing;
// VELTA_TEMP_DIR names another one.
TEST(PastaTemporaria, PastaDaEstacaoDentroDaDoSistema)
{
    QTemporaryDir sistema;
    // Environment variables belong to the whole process, so both are saved here and put back at
    // the end for the tests that follow. The checks in between are EXPECTs, which do not leave the
    // function; a failing ASSERT would skip the restore.
    const QByteArray tmpAnterior = qgetenv("TMPDIR");
    const QByteArray velta = qgetenv("VELTA_TEMP_DIR");
    qputenv("TMPDIR", sistema.path().toLocal8Bit());
    qunsetenv("VELTA_TEMP_DIR");
    const QString pasta = PastaTemporaria();
    EXPECT_EQ(pasta, QDir(sistema.path()).absoluteFilePath(QStringLiteral("VELTA")) + QLatin1Char('/'));
    // Nothing but the call to PastaTemporaria could have made this folder, since the parent is
    // new.
    EXPECT_TRUE(QFileInfo(pasta).isDir());
    // Neither level of "outra/sub" exists yet, so the whole path has to be created.
    const QString propria = QDir(sistema.path()).filePath(QStringLiteral("outra/sub"));
    qputenv("VELTA_TEMP_DIR", propria.toLocal8Bit());
    // The second call follows the changed variable, so the folder must not be remembered from the
    // first call.
    EXPECT_EQ(PastaTemporaria(), propria + QLatin1Char('/'));
    EXPECT_TRUE(QFileInfo(propria).isDir());
    qputenv("TMPDIR", tmpAnterior);
    // qgetenv returns an empty array for a variable that was not set, so an empty saved value is
    // restored by removing the variable.
    if (tmpAnterior.isEmpty())
        qunsetenv("TMPDIR");
    if (velta.isEmpty())
        qunsetenv("VELTA_TEMP_DIR");
    else
        qputenv("VELTA_TEMP_DIR", velta);
}

TEST(Codec1252, DifereDoLatin1NaFaixa80)
{
    // The euro sign, the dash and the curly quotes sit between 0x80 and 0x9F in Windows-1252, a
    // range that holds control characters in Latin-1.
    const QString texto = QStringLiteral("200: Transação OK € – “x”");
    const QByteArray b = ParaWindows1252(texto);
    EXPECT_EQ(b, QByteArray("200: Transa\xE7\xE3o OK \x80 \x96 \x93x\x94"));
    EXPECT_EQ(DeWindows1252(b), texto);
    // A character that the code page lacks becomes "?", so such text does not survive the way
    // back.
    EXPECT_EQ(ParaWindows1252(QStringLiteral("ɐ")), QByteArray("?"));
    // 0x81 has no character in Windows-1252 and is kept as the code point of the same number.
    EXPECT_EQ(DeWindows1252(QByteArray("\x81\xFF")), QString(QChar(0x81)) + QChar(0xFF));
}

TEST(PortaSerial, BytesDaPortaViramCaracteresDeMesmoCodigoEmPacotes)
{
    // Declared first and so destroyed last, after the terminal and the port that use its folder.
    PastasDispositivos pastas;
    sim::TPortaPty pty(pastas.portas(), QStringLiteral("COM12"));  // a name of more than four characters
    EXPECT_TRUE(PortaSerialExiste(QStringLiteral("COM12")));
    EXPECT_FALSE(PortaSerialExiste(QStringLiteral("COM13")));

    TComPort porta;
    porta.configuracao.porta = QStringLiteral("COM12");
    TComDataPacket pacote;
    pacote.setComPort(&porta);
    pacote.setStartString(QStringLiteral("\x02"));
    pacote.setStopString(QStringLiteral("\x03"));
    QStringList recebidos;
    QObject::connect(&pacote, &TComDataPacket::Packet, [&](const QString &s) { recebidos << s; });
    // Opened after the packet object and the signal are connected, so no early byte can be missed.
    porta.abrir();
    // Open here: the port counts as not existing for anyone else, this station included.
    EXPECT_FALSE(PortaSerialExiste(QStringLiteral("COM12")));

    QByteArray todos;
    // Starts at 4 to leave out 2 and 3, the start and stop characters. The other 252 values
    // include CR, LF, XON and XOFF, which a terminal not in raw mode would change or swallow.
    for (int i = 4; i < 256; ++i)
        todos.append(static_cast<char>(i));
    pty.escrever(QByteArray("\x02") + todos + QByteArray("\x03"));
    ASSERT_TRUE(EsperarAte([&] { return !recebidos.isEmpty(); }));
    // fromLatin1 gives each byte the character of the same code: 0x80 stays U+0080 and is not read
    // as the euro sign of Windows-1252.
    EXPECT_EQ(recebidos.first(), QString::fromLatin1(todos));

    porta.fechar();
    EXPECT_TRUE(PortaSerialExiste(QStringLiteral("COM12")));
}

TEST(PortaSerial, LeituraAgrupadaGuardaNoTerminalEEntregaAoDesligar)
{
    PastasDispositivos pastas;
    sim::TPortaPty pty(pastas.portas(), QStringLiteral("COM5"));
    TComPort porta;
    porta.configuracao.porta = QStringLiteral("COM5");
    QByteArray recebido;
    QObject::connect(&porta, &TComPort::dadosRecebidos, [&](const QString &s) { recebido += s.toLatin1(); });
    porta.abrir();
    porta.definirLeituraAgrupada(true);

    // a frame waits in the terminal; turning grouping off delivers it before returning
    pty.escrever("\x02" "E0018400\x03");
    // Time enough for a wrong early delivery to show up. The frame is 10 bytes, too few to fill a
    // group.
    Bombear(200);
    EXPECT_TRUE(recebido.isEmpty());
    porta.definirLeituraAgrupada(false);
    // Compared with no waiting in between, so the delivery has to happen inside the call.
    EXPECT_EQ(recebido, QByteArray("\x02" "E0018400\x03"));
    recebido.clear();
    pty.escrever("ab");
    EXPECT_TRUE(EsperarAte([&] { return recebido == "ab"; }));

    // a full group wakes the station without anybody asking, and all that waits is read
    porta.definirLeituraAgrupada(true);
    recebido.clear();
    // Three full groups and 10 bytes more. The last 10 could not wake the station by themselves,
    // so the full count arrives only if a wake-up reads past the group size.
    const QByteArray lotes(3 * TComPort::kLoteAgrupado + 10, 'x');
    pty.escrever(lotes);
    EXPECT_TRUE(EsperarAte([&] { return recebido.size() == lotes.size(); })) << recebido.size();

    // kept when the port is opened again; a direct read still returns what is there
    porta.fechar();
    porta.abrir();
    EXPECT_TRUE(porta.leituraAgrupada());
    recebido.clear();
    pty.escrever("cd");
    // The bytes go to the caller and not through dadosRecebidos: recebido is still empty at the
    // end of the test.
    EXPECT_EQ(porta.lerDireto(2000, 100), QByteArray("cd"));
    pty.escrever("ef");
    // "ef" stays in the terminal, so neither the reopening nor the direct read has switched
    // grouping off.
    Bombear(200);
    EXPECT_TRUE(recebido.isEmpty());
}

TEST(PortaSerial, LerPortaSerialDevolveOQueChegaOuVazio)
{
    PastasDispositivos pastas;
    // The simulators run in threads of their own because LerPortaSerial is called straight from
    // the test, with nothing here to keep a scale sending meanwhile.
    SimuladorEmThread<sim::TBalancaSerial> balanca(pastas.portas(), QStringLiteral("COM4"), sim::TFormatoQuadro{}, 20);
    // 20.65 goes out with three decimals and no point, filled with zeros to seven digits: 20650
    // becomes 0020650 after the E.
    balanca([](sim::TBalancaSerial &b) { b.definirPeso(20.65); });
    // A port that exists but sends nothing. Its result below is the same empty text as for the
    // missing COM7, so a caller cannot tell the two apart by the result.
    SimuladorEmThread<sim::TPortaPty> muda(pastas.portas(), QStringLiteral("COM2"));
    TComPort porta;
    EXPECT_EQ(LerPortaSerial(porta, QStringLiteral("COM2")), QString());
    EXPECT_EQ(LerPortaSerial(porta, QStringLiteral("COM7")), QString());  // no such port
    // The same object has just met a silent port and a missing one, and must still switch to COM4.
    const QString lido = LerPortaSerial(porta, QStringLiteral("COM4"));
    // Looks for the frame inside the text, since the read may bring other characters around it.
    EXPECT_TRUE(lido.contains(QStringLiteral("E0020650"))) << lido.toStdString();
    // The port is left open on the last name read, with its configuration changed to match, so
    // closing it is up to the caller.
    EXPECT_TRUE(porta.aberta());
    EXPECT_EQ(porta.configuracao.porta, QStringLiteral("COM4"));
}
