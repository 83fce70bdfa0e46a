// The station window on a real demo plant, offscreen: states of the start/stop control, F10, the
// status colour, the restart timer of PLC lines, the grid of the day and its colours, the log.
#include "tests/station/apoio_thread_roteirizada.h"
#include "tests/support/aplicacao_qt.h"
#include "tests/support/planta_temporaria.h"

#include "core/catalogo_erros.h"
#include "shared/excecoes.h"
#include "shared/rotinas_banco.h"
#include "station/modelo_grade.h"

#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

using namespace velta;
using namespace velta::teste;

namespace {

QColor CorPainel(TF_ProducaoAutomatizada &j)
{
    return j.pnInicio->palette().color(QPalette::Window);
}

class Janela : public ::testing::Test {
protected:
    PlantaTemporaria planta;
    std::shared_ptr<Registro> registro = std::make_shared<Registro>();
    int criadas = 0;
    std::deque<Captura> roteiro;
    std::unique_ptr<TF_ProducaoAutomatizada> janela;

    void SetUp() override
    {
        janela = std::make_unique<TF_ProducaoAutomatizada>();
        janela->setFabricaThread(FabricaRoteirizada(registro, [this] { return roteiro; }, 0, &criadas));
        janela->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(janela.get()));
    }
    void TearDown() override
    {
        if (janela && janela->executando())
            janela->btnInicioClick();
        janela.reset();
    }
    bool selecionar(double linha) { return janela->SelecionarLinha(linha); }
    void executar(const QString &sql) { planta.sessao()->executar(sql); }
};

} // namespace

TEST_F(Janela, AbreComALinhaADataEAEstacao)
{
    EXPECT_EQ(janela->DBLookupComboBox1->currentText(), QStringLiteral("LINHA 01 - LEITOR SERIAL E BALANÇA SERIAL"));
    // the pseudo-line TODAS and the five active lines of the user; the inactive one is not listed
    EXPECT_EQ(janela->DBLookupComboBox1->count(), 6);
    EXPECT_GE(janela->DBLookupComboBox1->findText(QStringLiteral("TODAS")), 0);
    EXPECT_EQ(janela->DBLookupComboBox1->findText(QStringLiteral("LINHA 06 - DESATIVADA")), -1);
    EXPECT_EQ(janela->cxDateEdit1->date(), QDate::currentDate());
    EXPECT_EQ(janela->edtestacao->text(), NomeEstacao());
    EXPECT_FALSE(janela->edtestacao->isEnabled());
    EXPECT_EQ(janela->edtprogresso->text(), QStringLiteral("Aguardando iniciar o processo..."));
    EXPECT_EQ(janela->windowTitle(), QStringLiteral("Produção Automática - Conexão Balança/Leitor Serial"));
    EXPECT_EQ(janela->TimerThread->interval(), 1500000);
    EXPECT_FALSE(janela->TimerThread->isActive());
    ASSERT_TRUE(janela->estacao().parametros);
    EXPECT_EQ(janela->estacao().parametros->codigoEmpresa, 1.0);
}

TEST_F(Janela, TabelaDeEstadosEF10)
{
    // stopped and ready: green and enabled
    EXPECT_EQ(CorPainel(*janela), QColor(0, 128, 0));
    EXPECT_TRUE(janela->pnInicio->isEnabled());

    // not ready (no station name): grey, disabled, and F10 does nothing
    const QString estacao = janela->edtestacao->text();
    janela->edtestacao->clear();
    janela->AtualizarBotaoInicio();
    EXPECT_EQ(CorPainel(*janela), QColor(160, 160, 164));
    EXPECT_FALSE(janela->pnInicio->isEnabled());
    QTest::keyClick(janela.get(), Qt::Key_F10);
    EXPECT_EQ(criadas, 0);
    EXPECT_EQ(janela->btnInicio->text(), QStringLiteral("Iniciar"));

    janela->edtestacao->setText(estacao);
    janela->AtualizarBotaoInicio();
    QTest::keyClick(janela.get(), Qt::Key_F10);
    ASSERT_EQ(criadas, 1);
    EXPECT_EQ(janela->btnInicio->text(), QStringLiteral("Parar"));
    EXPECT_EQ(CorPainel(*janela), QColor(204, 0, 0));
    EXPECT_FALSE(janela->DBLookupComboBox1->isEnabled());
    EXPECT_FALSE(janela->cxDateEdit1->isEnabled());
    EXPECT_FALSE(janela->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(EsperarAte([&] { return janela->edtprogresso->text() == QStringLiteral("ERP Disponível - Aguardando..."); }));

    // F10 while running stops; the thread ends after its cycle and is let go
    QTest::keyClick(janela.get(), Qt::Key_F10);
    EXPECT_EQ(janela->btnInicio->text(), QStringLiteral("Iniciar"));
    EXPECT_EQ(janela->edtprogresso->text(), QStringLiteral("Parado"));
    EXPECT_EQ(CorPainel(*janela), QColor(0, 128, 0));
    EXPECT_TRUE(EsperarAte([&] { return janela->DBLookupComboBox1->isEnabled(); }));  // once the thread has ended
    EXPECT_TRUE(janela->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(janela->ThreadLeitura(), nullptr);
    // the station is told to stop and the thread's devices are closed as it ends; an idle thread
    // may end before the window disconnects it (see LinhaEDataSoVoltamQuandoAThreadTermina for
    // the disconnection of a thread still in its box)
    EXPECT_TRUE(EsperarAte([&] { return registro->copia().contains(QStringLiteral("fechar")); }));
    EXPECT_TRUE(EsperarAte([&] { return registro->copia().contains(QStringLiteral("parar")); }));
    EXPECT_LE(registro->copia().count(QStringLiteral("desconectar")), 1);

    // a close that is not the title bar's (the host's ending) is not refused while running: the
    // window closes once its thread has ended
    janela->btnInicioClick();
    QCloseEvent fechar;
    QCoreApplication::sendEvent(janela.get(), &fechar);  // sendEvent marks it non-spontaneous
    EXPECT_TRUE(EsperarAte([&] { return !janela->isVisible(); }));
}

TEST_F(Janela, CorDoStatusSoParado)
{
    const auto cor = [&] { return janela->edtprogresso->palette().color(QPalette::Text); };
    for (const char *texto : {"Parado", "Aguardando a pesagem...", "parado", "Parado "}) {
        janela->edtprogresso->setText(QString::fromUtf8(texto));
        EXPECT_EQ(cor(), QString::fromUtf8(texto) == QLatin1String("Parado") ? QColor(Qt::red) : QColor(Qt::black)) << texto;
    }
}

TEST_F(Janela, TemporizadorSoNasLinhasAsuan)
{
    ASSERT_TRUE(selecionar(3));  // Aplipack
    janela->btnInicioClick();
    EXPECT_FALSE(janela->TimerThread->isActive());
    janela->btnInicioClick();

    ASSERT_TRUE(selecionar(5));  // Asuan
    janela->btnInicioClick();
    EXPECT_TRUE(janela->TimerThread->isActive());
    EXPECT_TRUE(EsperarAte([&] { return janela->edtprogresso->text() == QStringLiteral("ERP Disponível - Aguardando Retorno..."); }));
    EXPECT_TRUE(registro->copia().contains(QStringLiteral("dsr1")));

    // the timed restart: a new thread runs, and the old one's end leaves the new status alone
    TThreadLeitura *antiga = janela->ThreadLeitura();
    const int antes = criadas;
    janela->TimerThreadTimer();
    EXPECT_EQ(criadas, antes + 1);
    EXPECT_NE(janela->ThreadLeitura(), antiga);
    EXPECT_TRUE(janela->executando());
    janela->edtprogresso->setText(QStringLiteral("ERP Disponível - Aguardando Retorno..."));
    EXPECT_TRUE(EsperarAte([&] { return registro->copia().count(QStringLiteral("fechar")) >= 2; }));
    QTest::qWait(50);
    EXPECT_EQ(janela->edtprogresso->text(), QStringLiteral("ERP Disponível - Aguardando Retorno..."));

    janela->btnInicioClick();
    EXPECT_FALSE(janela->TimerThread->isActive());
}

// A stopped thread still finishing its box reads the window's line statements: the line selector
// and the date stay disabled until it has ended.
TEST_F(Janela, LinhaEDataSoVoltamQuandoAThreadTermina)
{
    janela->setFabricaThread(FabricaRoteirizada(registro, [] { return std::deque<Captura>{{QStringLiteral("CAIXA1"), {}}}; }, 1500));
    janela->cbMonitorar->setChecked(true);
    janela->btnInicioClick();
    ASSERT_TRUE(janela->executando());
    // stopped once the box has been taken and is being processed
    ASSERT_TRUE(EsperarAte([&] { return janela->mmMonitorar->toPlainText().contains(QStringLiteral("CAIXA1")); }));
    janela->btnInicioClick();
    EXPECT_FALSE(janela->executando());
    // a thread still in its box is told to stop and disconnected by the stop itself
    EXPECT_TRUE(registro->copia().contains(QStringLiteral("parar")));
    EXPECT_TRUE(registro->copia().contains(QStringLiteral("desconectar")));
    EXPECT_FALSE(janela->DBLookupComboBox1->isEnabled());
    EXPECT_FALSE(janela->cxDateEdit1->isEnabled());
    EXPECT_FALSE(registro->copia().contains(QStringLiteral("caixa:CAIXA1")));
    ASSERT_TRUE(EsperarAte([&] { return janela->DBLookupComboBox1->isEnabled(); }));
    EXPECT_TRUE(janela->cxDateEdit1->isEnabled());
    EXPECT_TRUE(registro->copia().contains(QStringLiteral("caixa:CAIXA1")));  // the box was finished first
}

// Without a window manager the window still covers the screen's available area.
TEST_F(Janela, AbreNaAreaDisponivelDaTela)
{
    ASSERT_NE(janela->screen(), nullptr);
    EXPECT_TRUE(EsperarAte([&] { return janela->frameGeometry().size() == janela->screen()->availableGeometry().size(); }))
        << janela->width() << "x" << janela->height();
}

TEST_F(Janela, MudarALinhaReabreProcessoMasNaoParametros)
{
    ASSERT_TRUE(selecionar(2));  // a line of company 2
    ASSERT_TRUE(janela->estacao().linha);
    EXPECT_EQ(janela->estacao().linha->idLinhaProducao, 2);
    EXPECT_EQ(janela->estacao().idLinhaProcesso, 2);
    ASSERT_TRUE(janela->estacao().parametros);
    EXPECT_EQ(janela->estacao().parametros->codigoEmpresa, 1.0);
}

TEST_F(Janela, GradeDoDiaTodasEUmaLinha)
{
    // line 3: a box refused for its serial "0000000000" (pre-label 0, which names no pre-label), a
    // refused box with pre-label, a record without pre-label; line 1 has the demo's rows;
    // yesterday's row of line 3 is not shown
    executar(QStringLiteral(
        "insert into velta_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_pre_etiqueta, "
        "data_criacao, usuario_criacao, string_plc, mensagem_erro) values "
        "(100, 3, 0, sysdate, 'OPERADOR', '0000010010000000000R1010%20700g', 'ERROR_0001: Não leitura de pré-etiqueta na balança')"));
    executar(QStringLiteral(
        "insert into velta_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_pre_etiqueta, "
        "data_criacao, usuario_criacao, string_plc, mensagem_erro) values "
        "(101, 3, 100011, sysdate, 'OPERADOR', 'x', 'ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)')"));
    executar(QStringLiteral(
        "insert into velta_pcp.producao_automatica (id_producao_automatica, id_linha_producao, data_criacao, "
        "usuario_criacao, mensagem_erro, origem_automatica) values (102, 3, sysdate, 'OPERADOR', 'ERROR_9999: Erro geral', 0)"));
    executar(QStringLiteral(
        "insert into velta_pcp.producao_automatica (id_producao_automatica, id_linha_producao, data_criacao, "
        "usuario_criacao, mensagem_erro) values (103, 3, sysdate - 1, 'OPERADOR', 'ERROR_9999: Erro geral')"));
    const int demoLinha1 = static_cast<int>(
        planta.sessao()->executar(QStringLiteral("select count(*) from velta_pcp.producao_automatica where id_linha_producao = 1 "
                                                 "and data_criacao >= trunc(sysdate)")).linhas[0][0].toDouble());

    auto &grade = janela->modeloGrade();
    ASSERT_TRUE(selecionar(3));
    janela->btnatualizarClick();
    ASSERT_EQ(grade.rowCount(), 3);
    EXPECT_EQ(grade.valor(0, QStringLiteral("id_producao_automatica")).toDouble(), 102);  // newest first
    EXPECT_TRUE(grade.valor(0, QStringLiteral("id_pre_etiqueta")).isNull());
    EXPECT_EQ(grade.valor(1, QStringLiteral("codigo_produto")).toString(), QStringLiteral("1001"));
    EXPECT_EQ(grade.data(grade.index(1, 0), Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 128));
    EXPECT_EQ(grade.data(grade.index(0, 10), Qt::BackgroundRole).value<QColor>(), QColor(255, 117, 117));
    EXPECT_EQ(grade.valor(2, QStringLiteral("id_producao_automatica")).toDouble(), 100);
    EXPECT_EQ(grade.valor(2, QStringLiteral("id_pre_etiqueta")).toString(), QStringLiteral("0"));
    EXPECT_TRUE(grade.valor(2, QStringLiteral("codigo_produto")).isNull());
    EXPECT_EQ(grade.data(grade.index(2, 0), Qt::BackgroundRole).value<QColor>(), QColor(255, 117, 117));

    ASSERT_TRUE(selecionar(0));
    janela->btnatualizarClick();
    EXPECT_EQ(grade.rowCount(), 3 + demoLinha1);
    bool serialZerado = false;
    for (int r = 0; r < grade.rowCount(); ++r)
        serialZerado = serialZerado || grade.valor(r, QStringLiteral("id_producao_automatica")).toDouble() == 100;
    EXPECT_TRUE(serialZerado);

    // another date shows that day's rows only
    ASSERT_TRUE(selecionar(3));
    janela->cxDateEdit1->setDate(QDate::currentDate().addDays(-1));
    janela->btnatualizarClick();
    ASSERT_EQ(grade.rowCount(), 1);
    EXPECT_EQ(grade.valor(0, QStringLiteral("id_producao_automatica")).toDouble(), 103);
}

TEST_F(Janela, GradeBuscaPorPaginas)
{
    for (int i = 0; i < 70; ++i)
        executar(QStringLiteral("insert into velta_pcp.producao_automatica (id_producao_automatica, id_linha_producao, "
                                "data_criacao, usuario_criacao, mensagem_erro) values (%1, 4, sysdate, 'OPERADOR', 'm%1')")
                     .arg(1000 + i));
    ASSERT_TRUE(selecionar(4));
    auto &grade = janela->modeloGrade();
    grade.abrir(ParaTDateTime(QDate::currentDate()), 4);
    EXPECT_EQ(grade.rowCount(), TModeloGrade::kTamanhoPagina);
    while (grade.canFetchMore({}))
        grade.fetchMore({});
    ASSERT_EQ(grade.rowCount(), 70);
    for (int r = 1; r < 70; ++r)
        ASSERT_GT(grade.valor(r - 1, QStringLiteral("id_producao_automatica")).toDouble(),
                  grade.valor(r, QStringLiteral("id_producao_automatica")).toDouble());

    // seventy rows: the grid scrolls across only, and every cell of a row tells its whole message
    QCoreApplication::processEvents();
    EXPECT_FALSE(janela->cxGrid1->verticalScrollBar()->isVisible());
    EXPECT_TRUE(janela->cxGrid1->horizontalScrollBar()->isVisible());
    for (const int coluna : {0, 5, grade.columnCount() - 1})
        EXPECT_EQ(grade.data(grade.index(3, coluna), Qt::ToolTipRole).toString(), grade.valor(3, QStringLiteral("mensagem")).toString());
}

TEST(CorDaLinha, TabelaDeMensagens)
{
    const QColor geral(255, 117, 117), usada(255, 255, 128);
    struct Caso {
        Variante mensagem;
        QColor esperada;
    };
    const Caso casos[] = {
        {Variante::Nulo(), QColor()},
        {Variante::Texto(QStringLiteral("Gerado Lote Entrada")), QColor()},
        {Variante::Texto(QStringLiteral("ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)")), usada},
        {Variante::Texto(QStringLiteral("ERROR_0014: Linha de produção não está ativa")), geral},
        {Variante::Texto(QStringLiteral("ERROR_9999: Erro geral")), geral},
        {Variante::Texto(QStringLiteral("ERROR_0001: x")), geral},
        {Variante::Texto(QStringLiteral("  ERROR_0004: com brancos")), geral},
        {Variante::Texto(MensagemErro0022(QStringLiteral("000002003"), 15.5)), geral},
        {Variante::Texto(QStringLiteral("Falha: ERROR na leitura")), QColor()},
        {Variante::Texto(QStringLiteral("ERROR_0000: zero")), QColor()},
    };
    for (const auto &c : casos)
        EXPECT_EQ(CorFundoLinha(c.mensagem, geral, usada), c.esperada) << c.mensagem.toString().toStdString();
}

TEST_F(Janela, LinhaDoMonitorEmFormatoEOrdem)
{
    janela->Monitoragem(QStringLiteral("nao fica"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(janela->mmMonitorar->toPlainText().isEmpty());

    janela->cbMonitorar->setChecked(true);
    EXPECT_TRUE(janela->pnlLog->isVisibleTo(janela.get()));
    std::thread outra([&] {
        for (int i = 0; i < 20; ++i)
            janela->estacao().Monitoragem(QStringLiteral("linha %1").arg(i));
    });
    outra.join();
    ASSERT_TRUE(EsperarAte([&] { return janela->mmMonitorar->blockCount() >= 20; }));
    const QStringList linhas = janela->mmMonitorar->toPlainText().split(QLatin1Char('\n'));
    static const QRegularExpression formato(QStringLiteral(R"(^\d\d/\d\d/\d{4} \d\d:\d\d:\d\d:\d{3}: linha (\d+)$)"));
    for (int i = 0; i < 20; ++i) {
        const auto m = formato.match(linhas.value(i));
        ASSERT_TRUE(m.hasMatch()) << linhas.value(i).toStdString();
        EXPECT_EQ(m.captured(1).toInt(), i);
    }
    janela->cbMonitorar->setChecked(false);
    EXPECT_FALSE(janela->pnlLog->isVisibleTo(janela.get()));
}

TEST_F(Janela, FalhaAoCriarAThreadVaiAoManipuladorEAJanelaFicaParada)
{
    QStringList mostradas;
    DefinirManipuladorExcecao([&](QObject *, const std::exception &e) { mostradas << MensagemExcecao(e); });
    janela->setFabricaThread([](TContextoEstacao &, QLineEdit *) -> std::unique_ptr<TThreadLeitura> {
        throw ErroBanco(QStringLiteral("ORA-00942: table or view does not exist"));
    });
    QTest::mouseClick(janela->btnInicio, Qt::LeftButton);
    EXPECT_EQ(mostradas, QStringList{QStringLiteral("ORA-00942: table or view does not exist")});
    EXPECT_FALSE(janela->executando());
    EXPECT_TRUE(janela->DBLookupComboBox1->isEnabled());

    // a start ended after a warning the operator already saw shows nothing more
    janela->setFabricaThread([](TContextoEstacao &, QLineEdit *) -> std::unique_ptr<TThreadLeitura> { throw EAbort(); });
    QTest::mouseClick(janela->btnInicio, Qt::LeftButton);
    EXPECT_EQ(mostradas.size(), 1);
    EXPECT_FALSE(janela->executando());
    DefinirManipuladorExcecao({});
}
