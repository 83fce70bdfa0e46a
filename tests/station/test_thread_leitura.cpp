// The reading thread's life driven through scripted capture and rule sides, inside the real window:
// clean end on stop, the failure and exception paths, Torfresma replies, a lost database, restart,
// and closing the window while the thread still finishes its box or waits for the main thread.
#include "tests/station/apoio_thread_roteirizada.h"
#include "tests/support/aplicacao_qt.h"
#include "tests/support/planta_temporaria.h"

#include "core/catalogo_erros.h"
#include "cycle/eventos_producao.h"
#include "cycle/ciclo_caixa.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

using namespace velta;
using namespace velta::teste;

namespace {

class Thread : public ::testing::Test {
protected:
    PlantaTemporaria planta;
    std::shared_ptr<Registro> registro = std::make_shared<Registro>();
    int criadas = 0;
    std::deque<Captura> roteiro;
    int pausa = 0;
    bool fecharNaPrincipal = false;
    TF_ProducaoAutomatizada *janela = nullptr;

    void abrir(double linha)
    {
        janela = new TF_ProducaoAutomatizada();
        janela->setFabricaThread(FabricaRoteirizada(registro, [this] { auto r = roteiro; roteiro.clear(); return r; },
                                                    pausa, &criadas, fecharNaPrincipal));
        janela->cbMonitorar->setChecked(true);
        janela->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(janela));
        ASSERT_TRUE(janela->SelecionarLinha(linha));
    }
    void TearDown() override
    {
        if (janela) {
            if (janela->executando())
                janela->btnInicioClick();
            janela->close();
            delete janela;
        }
    }
    /// Closes the window as the host's ending does and waits (at most 5 s) until it has closed.
    void fecharEEsperar()
    {
        bool fechou = false;
        QObject::connect(janela, &TF_ProducaoAutomatizada::fechada, [&fechou] { fechou = true; });
        QElapsedTimer relogio;
        relogio.start();
        janela->close();
        ASSERT_TRUE(EsperarAte([&] { return fechou; }, 5000)) << "a janela não fechou";
        EXPECT_FALSE(janela->isVisible());
        EXPECT_LT(relogio.elapsed(), 5000);
    }
    bool houve(const QString &evento, int ms = 5000)
    {
        return EsperarAte([&] { return registro->copia().contains(evento); }, ms);
    }
};

} // namespace

TEST_F(Thread, CaixasRecusadasEGravadasEFimLimpoAoParar)
{
    roteiro = {{QStringLiteral("REG1"), {}}, {QStringLiteral("X2"), {}}, {{}, ErroCiclo(2)},
               {QStringLiteral("REG3"), {}}};
    abrir(1);
    janela->btnInicioClick();
    ASSERT_TRUE(houve(QStringLiteral("caixa:REG3")));
    QStringList e = registro->copia();
    // a refused box is recorded as a failure and the loop goes on; a capture error with no
    // record is recorded with an empty record
    EXPECT_TRUE(e.contains(QStringLiteral("caixa:REG1")));
    EXPECT_TRUE(e.contains(QStringLiteral("falha:ERROR_0006: Código sem ordem de produção|X2")));
    EXPECT_TRUE(e.contains(QStringLiteral("falha:ERROR_0002: Não leitura de peso na balança|")));
    EXPECT_EQ(e.filter(QStringLiteral("falha:")).size(), 2);
    EXPECT_TRUE(e.filter(QStringLiteral("resposta:")).isEmpty());  // only Torfresma lines are answered

    janela->btnInicioClick();  // stop
    ASSERT_TRUE(houve(QStringLiteral("regras liberadas")));
    e = registro->copia();
    EXPECT_LT(e.indexOf(QStringLiteral("fechar")), e.indexOf(QStringLiteral("regras liberadas")));
    ASSERT_TRUE(EsperarAte([&] { return janela->mmMonitorar->toPlainText().contains(QStringLiteral("Terminate")); }));
    const QString log = janela->mmMonitorar->toPlainText();
    EXPECT_TRUE(log.contains(QStringLiteral(": Valor Retorno GetValue(PLC) valido: REG1")));
    EXPECT_TRUE(log.contains(QStringLiteral(": Finalizando Processo")));
    EXPECT_TRUE(log.contains(QStringLiteral(": Finally do execute \"LiberaQuerys\"")));
    EXPECT_TRUE(log.contains(QStringLiteral(": Finally do execute \"Terminate\"")));
    EXPECT_EQ(janela->edtprogresso->text(), QStringLiteral("Parado"));
    EXPECT_FALSE(janela->estacao().vErroThread.load());
}

TEST_F(Thread, RespostasTorfresma)
{
    roteiro = {{QStringLiteral("REG1"), {}}, {QStringLiteral("X2"), {}}, {QStringLiteral("!3"), {}},
               {QStringLiteral("REG4\x01"), {}}, {QStringLiteral("REG5"), {}}};
    abrir(4);
    janela->btnInicioClick();
    ASSERT_TRUE(houve(QStringLiteral("caixa:REG5")));
    const QStringList r = registro->copia().filter(QStringLiteral("resposta:"));
    EXPECT_EQ(r, (QStringList{QStringLiteral("resposta:200: Transação OK"),
                              QStringLiteral("resposta:400: ERROR_0006: Código sem ordem de produção"),
                              QStringLiteral("resposta:500: ERROR_9999: Erro geral-falha inesperada"),
                              QStringLiteral("resposta:400: ERROR_9999: Erro geral-registro com caracteres de controle"),
                              QStringLiteral("resposta:200: Transação OK")}));
    // the record with a control byte is kept with the byte shown, not raw
    EXPECT_TRUE(registro->copia().contains(
        QStringLiteral("falha:ERROR_9999: Erro geral-registro com caracteres de controle|REG4\\x01")));
}

TEST_F(Thread, ExcecaoNumaCaixaRecusaSoAquelaCaixa)
{
    roteiro = {{QStringLiteral("!1"), {}}, {QStringLiteral("REG2"), {}}};
    abrir(1);
    janela->btnInicioClick();
    ASSERT_TRUE(houve(QStringLiteral("caixa:REG2")));
    // the box's row carries the failure's own message (its reply the general-failure text with
    // it), no error label is printed for it, and the thread goes on
    EXPECT_TRUE(registro->copia().contains(QStringLiteral("geral:falha inesperada")));
    EXPECT_TRUE(registro->copia().filter(QStringLiteral("falha:")).isEmpty());
    EXPECT_TRUE(janela->executando());
    EXPECT_FALSE(janela->estacao().vErroThread.load());
    EXPECT_TRUE(EsperarAte([&] {
        return janela->mmMonitorar->toPlainText().contains(QStringLiteral("ERRO: \"except on E : Exception do\"falha inesperada"));
    }));
}

TEST_F(Thread, BancoPerdidoRecusaACaixaEsperaESegue)
{
    roteiro = {{QStringLiteral("#1"), {}}, {QStringLiteral("REG2"), {}}};
    abrir(4);
    janela->btnInicioClick();
    // the box is refused at once; its row waits for the database, and so does the line
    ASSERT_TRUE(houve(QStringLiteral("banco fora")));
    ASSERT_TRUE(EsperarAte([&] { return janela->edtprogresso->text().startsWith(QStringLiteral("Banco de dados indisponível desde ")); }));
    EXPECT_EQ(registro->copia().filter(QStringLiteral("resposta:")),
              QStringList{QStringLiteral("resposta:500: ERROR_9999: Erro geral-conexão perdida")});
    EXPECT_FALSE(registro->copia().contains(QStringLiteral("caixa:REG2")));
    EXPECT_TRUE(janela->executando());

    registro->banco = true;
    ASSERT_TRUE(houve(QStringLiteral("caixa:REG2")));
    const QStringList e = registro->copia();
    // the row stores the database's own message
    EXPECT_EQ(e.filter(QStringLiteral("geral:")), QStringList{QStringLiteral("geral:conexão perdida")});
    EXPECT_LT(e.indexOf(QStringLiteral("geral:conexão perdida")), e.indexOf(QStringLiteral("caixa:REG2")));
    EXPECT_EQ(e.filter(QStringLiteral("resposta:")).size(), 2);
    EXPECT_FALSE(janela->estacao().vErroThread.load());
    EXPECT_TRUE(EsperarAte([&] { return !janela->edtprogresso->text().startsWith(QStringLiteral("Banco de dados")); }));
}

TEST_F(Thread, FalhaQueNaoSeGravaEncerraAThread)
{
    roteiro = {{QStringLiteral("!!1"), {}}};
    abrir(1);
    janela->btnInicioClick();
    ASSERT_TRUE(EsperarAte([&] { return !janela->executando(); }));
    EXPECT_TRUE(EsperarAte([&] { return janela->ThreadLeitura() == nullptr; }));
    EXPECT_EQ(janela->edtprogresso->text(), QStringLiteral("Parado"));
    EXPECT_EQ(janela->btnInicio->text(), QStringLiteral("Iniciar"));
    EXPECT_EQ(janela->pnInicio->palette().color(QPalette::Window), QColor(0, 128, 0));
    EXPECT_EQ(criadas, 1);
    EXPECT_TRUE(janela->estacao().vErroThread.load());
    EXPECT_TRUE(janela->mmMonitorar->toPlainText().contains(QStringLiteral("ERRO: linha da falha não gravada")));
}

TEST_F(Thread, ExcecaoComReinicioCriaNovaThread)
{
    roteiro = {{QStringLiteral("!!1"), {}}};
    abrir(1);
    janela->cbReiniciaThread->setChecked(true);
    janela->btnInicioClick();
    ASSERT_TRUE(EsperarAte([&] { return criadas == 2 && janela->ThreadLeitura() != nullptr; }));
    EXPECT_TRUE(janela->executando());
    EXPECT_EQ(janela->btnInicio->text(), QStringLiteral("Parar"));
    // a manual stop clears the restart: the station stays stopped
    janela->btnInicioClick();
    ASSERT_TRUE(EsperarAte([&] { return registro->copia().count(QStringLiteral("regras liberadas")) == 2; }));
    QTest::qWait(50);
    EXPECT_EQ(criadas, 2);
    EXPECT_FALSE(janela->executando());
}

TEST_F(Thread, FecharLogoAposPararEsperaACaixaEmCurso)
{
    pausa = 300;  // a box that takes a while to record
    roteiro = {{QStringLiteral("LENTA"), {}}};
    abrir(1);
    janela->btnInicioClick();
    // stop while the box is in the rules, then close at once
    ASSERT_TRUE(EsperarAte([&] { return janela->mmMonitorar->toPlainText().contains(QStringLiteral("LENTA")); }));
    janela->btnInicioClick();
    fecharEEsperar();
    EXPECT_TRUE(registro->copia().contains(QStringLiteral("caixa:LENTA")));  // the cycle finished before the close did
    EXPECT_TRUE(registro->copia().contains(QStringLiteral("regras liberadas")));
    delete janela;
    janela = nullptr;
}

TEST_F(Thread, AThreadSoltaNaoMudaOStatusDaQueAEstaSubstituindo)
{
    pausa = 2000;  // the old thread is still in its box when the window lets it go
    roteiro = {{QStringLiteral("LENTA"), {}}};
    abrir(3);  // Aplipack: its waiting text differs from the one of line 5
    janela->btnInicioClick();
    ASSERT_TRUE(EsperarAte([&] { return janela->mmMonitorar->toPlainText().contains(QStringLiteral("LENTA")); }));
    TThreadLeitura *antiga = janela->ThreadLeitura();
    janela->btnInicioClick();
    ASSERT_TRUE(janela->SelecionarLinha(5));
    janela->btnInicioClick();
    ASSERT_TRUE(EsperarAte([&] { return janela->edtprogresso->text() == QStringLiteral("ERP Disponível - Aguardando Retorno..."); }));
    // a start step of the old thread delivered late (its run began after the new start) is silent
    ASSERT_FALSE(registro->copia().contains(QStringLiteral("caixa:LENTA")));  // still alive in its box
    antiga->Aguardando();
    EXPECT_EQ(janela->edtprogresso->text(), QStringLiteral("ERP Disponível - Aguardando Retorno..."));

    // stop and close at once: the window waits for both ending threads, the old one still in its box
    janela->btnInicioClick();
    fecharEEsperar();
    EXPECT_TRUE(registro->copia().contains(QStringLiteral("caixa:LENTA")));
    delete janela;
    janela = nullptr;
}

TEST_F(Thread, SaidaDoAplicativoDuranteOFechamentoAindaEsperaAThread)
{
    pausa = 1000;              // the box is still in the rules when the window closes
    fecharNaPrincipal = true;  // and the thread's end needs the main thread
    roteiro = {{QStringLiteral("LENTA"), {}}};
    abrir(1);
    janela->btnInicioClick();
    ASSERT_TRUE(EsperarAte([&] { return janela->mmMonitorar->toPlainText().contains(QStringLiteral("LENTA")); }));
    // a second Ctrl+C: the application's exit is asked while the window waits for the thread
    QTimer::singleShot(100, [] { QCoreApplication::exit(0); });
    fecharEEsperar();
    EXPECT_TRUE(registro->copia().contains(QStringLiteral("caixa:LENTA")));
    EXPECT_TRUE(registro->copia().contains(QStringLiteral("fechar")));  // served by the main thread before the close returned
    delete janela;
    janela = nullptr;
    // the exit asked above would end every later event loop of this program at once (a message
    // box's too): one run of the application's loop clears it
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

TEST_F(Thread, FecharComAdvertenciaDaThreadAbertaTerminaLogo)
{
    // the reading thread waits for a warning box the main thread shows, and for the main thread
    // to close its devices: the window's close closes the box and serves the thread
    fecharNaPrincipal = true;
    roteiro = {{QStringLiteral("AVISO"), {}}};
    abrir(1);
    // the close is asked from within the box's own event loop, as a signal handler would run
    bool fechou = false;
    bool pedido = false;
    QElapsedTimer relogio;
    QObject::connect(janela, &TF_ProducaoAutomatizada::fechada, [&fechou] { fechou = true; });
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        if (!pedido && qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            pedido = true;
            relogio.start();
            janela->close();
        }
    });
    vigia.start(20);
    janela->btnInicioClick();
    ASSERT_TRUE(EsperarAte([&] { return fechou; }, 10000)) << "a janela não fechou";
    ASSERT_TRUE(pedido);
    EXPECT_LT(relogio.elapsed(), 5000);
    EXPECT_TRUE(registro->copia().contains(QStringLiteral("aviso fechado")));
    EXPECT_TRUE(registro->copia().contains(QStringLiteral("fechar")));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    delete janela;
    janela = nullptr;
}

TEST_F(Thread, LinhaDeFalhaCabeNasColunasEFicaNaLinhaSelecionada)
{
    // a refused read that is oversized and holds control bytes, before any pre-label was read
    abrir(4);
    TDadosCiclo dados;
    TCicloCaixa regras(janela->estacao(), dados);
    const QString lido = QString(10000, QLatin1Char('0')) + QChar(0) + QStringLiteral("g");
    dados.leitura.registro = RegistroVisivel(lido);
    dados.vERRO = MensagemErro(9999) + QStringLiteral("-") + kMotivoControle;
    regras.GravarFalhaCiclo();
    const auto r = planta.sessao()->executar(QStringLiteral(
        "select id_linha_producao, string_plc, mensagem_erro from velta_pcp.producao_automatica "
        "where id_producao_automatica = (select max(id_producao_automatica) from velta_pcp.producao_automatica)"));
    ASSERT_EQ(r.linhas.size(), 1u);
    EXPECT_EQ(r.linhas[0][0].toInt64(), 4);
    EXPECT_EQ(r.linhas[0][1].toString(), QString(200, QLatin1Char('0')));
    EXPECT_EQ(r.linhas[0][2].toString(), MensagemErro(9999) + QStringLiteral("-") + kMotivoControle
                                             + QStringLiteral(" (registro de 10005 caracteres cortado em 200)"));
    EXPECT_EQ(RegistroVisivel(QStringLiteral("A\x01" "B\x7f")), QStringLiteral("A\\x01B\\x7F"));
    EXPECT_FALSE(RegistroComControle(QStringLiteral("0000010020000100015R1008%20700g")));
}
