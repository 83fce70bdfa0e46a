// The serial mode end to end: a barcode reader and a scale on real pseudo-terminals (the line
// simulators), the station's start with its warnings, the capture of a box with its weighing
// window, the network scale, PORT.INI after a start and a stop, and the detection of the scale's port.
#include "apoio_captura.h"

#include "apps/velta-linesim/simuladores.h"
#include "core/catalogo_erros.h"
#include "devices/captura_serial.h"
#include "devices/com_port.h"
#include "devices/validacao_captura.h"
#include "shared/rotinas_banco.h"
#include "platform/db/query.h"
#include "platform/erro.h"

#include <QFile>
#include <QSignalSpy>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace velta;
using namespace velta::teste;

namespace {

constexpr qint64 kSerialLinha1 = 100003;  // a demo pre-label of line 1

class CapturaSerial : public ::testing::Test {
protected:
    void SetUp() override
    {
        Executar(QStringLiteral("UPDATE velta_pcp.linha_producao SET timeout_pesagem = 300 WHERE id_linha_producao IN (1, 2)"));
    }

    /// Starts the station on line `linha` with the reader on COM1 and a scale on COM2.
    void Iniciar(qint32 linha = 1)
    {
        PrepararContexto(estacao, linha);
        dados.vEsteira = FornecedorDaLinha(linha);
        perifericos.reset(static_cast<TCapturaSerial *>(CriarCaptura(estacao, dados).release()));
        perifericos->Preparar();
    }

    /// One capture with `codigo` sent by the reader once the capture waits for it.
    QString Capturar(const QString &codigo)
    {
        perifericos->LimparDadosLeitura();
        leitor([&](sim::TLeitorSerial &l) { l.enviarCodigo(codigo); });
        return CapturarJa();
    }

    /// One capture; a capture that waits longer than 10 s is stopped so that the test fails.
    QString CapturarJa()
    {
        parar = false;
        QTimer vigia;
        vigia.setSingleShot(true);
        QObject::connect(&vigia, &QTimer::timeout, [this] { parar = true; });
        vigia.start(10000);
        const QString r = NaOutraThread([&] { return LerCaixa(*perifericos, dados, parar).registro; });
        EXPECT_FALSE(parar.load()) << "the capture did not return";
        return r;
    }

    PlantaTemporaria planta;
    PastasDispositivos pastas;
    VigiaCaixas caixas;
    SimuladorEmThread<sim::TLeitorSerial> leitor{pastas.portas(), QStringLiteral("COM1")};
    SimuladorEmThread<sim::TBalancaSerial> balanca{pastas.portas(), QStringLiteral("COM2"), sim::TFormatoQuadro{}, 20};
    TContextoEstacao estacao;
    TDadosCiclo dados;
    std::unique_ptr<TCapturaSerial> perifericos;
    std::atomic<bool> parar{false};
};

} // namespace

TEST_F(CapturaSerial, CodigosRecusadosAntesDaPesagem)
{
    Iniciar();
    ASSERT_TRUE(caixas.caixas.isEmpty()) << caixas.textos().join(QLatin1Char('|')).toStdString();
    QSignalSpy pesagens(perifericos.get(), &TCaptura::pesagemIniciada);
    const QString codigo24 = CodigoLeitor(kSerialLinha1).left(24);
    const QString codigo26 = CodigoLeitor(kSerialLinha1) + QLatin1Char('9');
    const QString zeros = CodigoLeitor(0);
    const QString desconhecido = CodigoLeitor(987654);
    struct Caso {
        QString codigo, resultado, erro;
    };
    const std::vector<Caso> casos = {
        {codigo24, kRegistroNaoLido, MensagemErro(19) + QStringLiteral(": ") + codigo24},
        {codigo26, kRegistroNaoLido, MensagemErro(19) + QStringLiteral(": ") + codigo26},
        {zeros, zeros, MensagemErro(1)},
        {desconhecido, desconhecido, MensagemErro(4)},
    };
    for (const auto &c : casos) {
        EXPECT_EQ(Capturar(c.codigo), c.resultado) << c.codigo.toStdString();
        EXPECT_EQ(dados.vERRO, c.erro) << c.codigo.toStdString();
    }
    // a serial that is not a number is no refusal of the capture: reading it as a number to look
    // the pre-label up fails the cycle, which the reading loop takes as its general failure
    try {
        Capturar(QStringLiteral("00000010100001X0003R1A10%"));
        ADD_FAILURE() << "the capture took a serial that is not a number: " << dados.vERRO.toStdString();
    } catch (const Erro &e) {
        EXPECT_EQ(e.mensagem(), QStringLiteral("'00001X0003' is not a valid floating point value"));
    }
    EXPECT_EQ(pesagens.count(), 0);  // none of them opened a weighing window
}

TEST_F(CapturaSerial, PesoAnexadoEmGramasESemPesoErro0002)
{
    // Four implied decimals on the scale item, so that the scale can send 5.2345 kg.
    Executar(QStringLiteral("UPDATE velta_pcp.parametro_balanca_item SET numero_decimais = 4 WHERE id_parametro_balanca_item = 1"));
    sim::TFormatoQuadro quatro;
    quatro.decimais = 4;
    SimuladorEmThread<sim::TBalancaSerial> balanca4(pastas.portas(), QStringLiteral("COM2"), quatro, 20);
    balanca4([](sim::TBalancaSerial &b) { b.definirPeso(5.2345); });
    Iniciar();
    QSignalSpy pesagens(perifericos.get(), &TCaptura::pesagemIniciada);
    const QString codigo = CodigoLeitor(kSerialLinha1);
    EXPECT_EQ(Capturar(codigo), codigo + QStringLiteral("5234,5g"));
    EXPECT_EQ(dados.vERRO, QString());
    EXPECT_EQ(dados.vLinhaProducao, 1);
    EXPECT_EQ(dados.vLimite, 300);
    EXPECT_FALSE(dados.pesagemAtiva);
    EXPECT_EQ(pesagens.count(), 1);

    balanca4([](sim::TBalancaSerial &b) { b.definirPeso(5.23); });
    EXPECT_EQ(Capturar(codigo), codigo + QStringLiteral("5230g"));

    balanca4([](sim::TBalancaSerial &b) { b.silenciar(true); });
    Bombear(50);
    EXPECT_EQ(Capturar(codigo), codigo);
    EXPECT_EQ(dados.vERRO, MensagemErro(2));
}

TEST_F(CapturaSerial, JanelaDeTempoZeroFazUmaPassagem)
{
    balanca([](sim::TBalancaSerial &b) { b.definirPeso(20.65); });
    Iniciar();
    const QString codigo = CodigoLeitor(kSerialLinha1);
    ASSERT_EQ(Capturar(codigo), codigo + QStringLiteral("20650g"));
    // Every pass parses the frame once: a window of 300 ms makes many passes over the same weight.
    const qint32 depoisDaJanela = perifericos->objBalanca().estado().QuantidadeVezesPesoVerificado;
    EXPECT_GT(depoisDaJanela, 1);

    Executar(QStringLiteral("UPDATE velta_pcp.linha_producao SET timeout_pesagem = NULL WHERE id_linha_producao = 1"));
    perifericos->LimparDadosLeitura();
    ASSERT_TRUE(EsperarAte([&] { return !perifericos->ultimoTextoBalanca().isEmpty(); }));
    const qint32 antes = perifericos->objBalanca().estado().QuantidadeVezesPesoVerificado;
    leitor([&](sim::TLeitorSerial &l) { l.enviarCodigo(codigo); });
    EXPECT_EQ(CapturarJa(), codigo + QStringLiteral("20650g"));
    EXPECT_EQ(dados.vLimite, 0);
    EXPECT_EQ(perifericos->objBalanca().estado().QuantidadeVezesPesoVerificado, antes + 1);
}

TEST_F(CapturaSerial, QuadroGuardadoNoTerminalContaSoSeChegouNoCicloDaCaixa)
{
    // A scale that sends one frame and then nothing (as one that sends only a stable weight) and a
    // window of no length: the frame decides only when it came after the box's cycle began. Between
    // windows the scale's frames wait in the terminal and are read in groups.
    Executar(QStringLiteral("UPDATE velta_pcp.linha_producao SET timeout_pesagem = NULL WHERE id_linha_producao = 1"));
    balanca([](sim::TBalancaSerial &b) { b.silenciar(true); });
    Iniciar();
    ASSERT_TRUE(caixas.caixas.isEmpty()) << caixas.textos().join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(perifericos->ComPortBalanca()->leituraAgrupada());
    const QString codigo = CodigoLeitor(kSerialLinha1);
    auto quadro = [&](double kg) {
        balanca([kg](sim::TBalancaSerial &b) { b.porta().escrever(sim::MontarQuadro(sim::TFormatoQuadro{}, kg, true)); });
    };

    // sent after the cycle began, still in the terminal when the code arrives: taken
    perifericos->LimparDadosLeitura();
    Bombear(50);
    quadro(18.4);
    Bombear(200);
    leitor([&](sim::TLeitorSerial &l) { l.enviarCodigo(codigo); });
    EXPECT_EQ(CapturarJa(), codigo + QStringLiteral("18400g"));
    // grouped again once the step's purge ran on the main thread
    ASSERT_TRUE(EsperarAte([&] { return perifericos->ComPortBalanca()->leituraAgrupada(); }));

    // sent before the next cycle began: the previous box's, not this one's
    quadro(7.25);
    Bombear(200);
    perifericos->LimparDadosLeitura();
    Bombear(50);
    leitor([&](sim::TLeitorSerial &l) { l.enviarCodigo(codigo); });
    CapturarJa();
    EXPECT_EQ(dados.vERRO, MensagemErro(2));
}

TEST_F(CapturaSerial, BalancaDeRede)
{
    SimuladorEmThread<sim::TBalancaRede> rede(sim::TFormatoQuadro{}, 20);
    const quint16 porta = rede([](sim::TBalancaRede &r) {
        r.escutar();
        r.definirPeso(12.5);
        return r.porta();
    });
    Executar(QStringLiteral("UPDATE velta_pcp.parametro_balanca_item SET ip_porta = %1 WHERE id_parametro_balanca_item = 2").arg(porta));
    Executar(QStringLiteral("INSERT INTO velta_pcp.pre_etiqueta (id_pre_etiqueta, id_alfa, id_linha_producao, sequencial_produto)"
                            " VALUES (200001, 'RD00001', 2, 103)"));
    Iniciar(2);
    EXPECT_TRUE(caixas.caixas.isEmpty()) << caixas.textos().join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(perifericos->ssClientBalanca());
    EXPECT_EQ(perifericos->ssClientBalanca()->state(), QAbstractSocket::ConnectedState);
    const QString codigo = CodigoLeitor(200001);
    EXPECT_EQ(Capturar(codigo), codigo + QStringLiteral("12500g"));
    EXPECT_EQ(dados.vERRO, QString());

    // Starting again while connected does not open the link anew.
    QTcpSocket *antes = perifericos->ssClientBalanca();
    const quint16 portaLocal = antes->localPort();
    perifericos->SetarConfiguracaoBalanca();
    EXPECT_EQ(perifericos->ssClientBalanca()->localPort(), portaLocal);
}

TEST_F(CapturaSerial, PortIniDepoisDeIniciarEParar)
{
    Executar(QStringLiteral("UPDATE velta_pcp.parametro_balanca SET bits_segundos = 19200, paridade = 'Par' WHERE id_parametro_balanca = 1"));
    Iniciar();
    ASSERT_TRUE(perifericos->ComPortLeitor()->aberta());
    ASSERT_TRUE(perifericos->ComPortBalanca()->aberta());
    EXPECT_FALSE(QFile::exists(pastas.portIni()));
    // The reading thread hands the closing to the main thread and does not wait for it.
    NaOutraThread([&] {
        perifericos->FecharDispositivos();
        return 0;
    });
    EXPECT_TRUE(EsperarAte([&] { return !perifericos->ComPortLeitor()->aberta() && !perifericos->ComPortBalanca()->aberta(); }));
    QFile f(pastas.portIni());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), QStringLiteral("[]\nPort=COM2\nBaudRate=19200\nStopBits=1\nDataBits=8\n"
                                                             "Parity=Even\nFlowControl=None\n"));
}

TEST_F(CapturaSerial, AvisosQueEncerramOuSeguemOInicio)
{
    // Reader port missing: the warning names it and the start goes on.
    Executar(QStringLiteral("UPDATE velta_pcp.parametro_balanca SET porta_leitor = 'COM8' WHERE id_parametro_balanca = 1"));
    Iniciar();
    ASSERT_EQ(caixas.caixas.size(), 1);
    EXPECT_EQ(caixas.caixas[0].titulo, QStringLiteral(".:: Advertência ::."));
    EXPECT_EQ(caixas.caixas[0].icone, QMessageBox::Warning);
    EXPECT_EQ(caixas.caixas[0].texto,
              QStringLiteral("Porta de Comunicação parametrizada \"COM8\" não existe ou está indisponível."));
    EXPECT_TRUE(perifericos->ComPortBalanca()->aberta());
    perifericos.reset();

    caixas.caixas.clear();
    Executar(QStringLiteral("UPDATE velta_pcp.parametro_balanca SET terminal_sem_porta_serial = 1 WHERE id_parametro_balanca = 1"));
    EXPECT_THROW(Iniciar(), AbortoSilencioso);
    EXPECT_EQ(caixas.textos(), QStringList{QStringLiteral("ATENÇÃO! Terminal sem porta serial configurada. Por favor verifique.")});

    caixas.caixas.clear();
    Executar(QStringLiteral("UPDATE velta_pcp.parametro_balanca_item SET padrao = 0"));
    EXPECT_THROW(Iniciar(), AbortoSilencioso);
    EXPECT_EQ(caixas.textos(), QStringList{QStringLiteral("ATENÇÃO! Não existem balanças parametrizadas. Por favor verifique.")});
}

TEST_F(CapturaSerial, DeteccaoDaPortaDaBalanca)
{
    auto portaGravada = [] {
        db::Query q;
        q.setSQL(QStringLiteral("SELECT porta FROM velta_pcp.parametro_balanca_item WHERE id_parametro_balanca_item = 1"));
        q.open();
        return q.fieldByName(QStringLiteral("porta")).asString();
    };
    Executar(QStringLiteral("UPDATE velta_pcp.parametro_balanca_item SET detectar_porta_serial = 1"));

    // The configured port answers: nothing is probed, nothing is written.
    balanca([](sim::TBalancaSerial &b) { b.definirPeso(1); });
    Iniciar();
    EXPECT_EQ(perifericos->ComPortBalanca()->configuracao.porta, QStringLiteral("COM2"));
    EXPECT_EQ(portaGravada(), QStringLiteral("COM2"));
    perifericos.reset();

    // A silent COM2, nothing on COM3, scales on COM4 and COM6: COM1.. are probed in order, the
    // first that answers is kept open and saved.
    balanca([](sim::TBalancaSerial &b) { b.silenciar(true); });
    SimuladorEmThread<sim::TBalancaSerial> com4(pastas.portas(), QStringLiteral("COM4"), sim::TFormatoQuadro{}, 20);
    SimuladorEmThread<sim::TBalancaSerial> com6(pastas.portas(), QStringLiteral("COM6"), sim::TFormatoQuadro{}, 20);
    Bombear(60);
    Iniciar();
    EXPECT_TRUE(caixas.caixas.isEmpty()) << caixas.textos().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(perifericos->ComPortBalanca()->configuracao.porta, QStringLiteral("COM4"));
    EXPECT_TRUE(perifericos->ComPortBalanca()->aberta());
    EXPECT_EQ(portaGravada(), QStringLiteral("COM4"));
}

TEST_F(CapturaSerial, BalancaNaoLocalizada)
{
    Executar(QStringLiteral("UPDATE velta_pcp.parametro_balanca_item SET detectar_porta_serial = 1"));
    balanca([](sim::TBalancaSerial &b) { b.silenciar(true); });
    Iniciar();
    EXPECT_EQ(caixas.textos(), QStringList{QStringLiteral("Atenção! Balança não localizada! Verifique se a Balança está "
                                                          "ligada e conectada na Estação de Trabalho!!")});
}
