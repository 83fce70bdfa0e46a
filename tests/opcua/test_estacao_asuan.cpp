// An Asuan station as the operator runs it: the real window (offscreen), the real reading thread
// and rules on a demo plant, the real OPC client module, and the PLC simulator on 127.0.0.1. A
// stop by the Stop button and the window's timed restart write no row for a healthy PLC; a PLC that
// is switched on only after the start, or switched off and on again during the shift, is taken
// back by the station without anybody touching it, and its boxes are recorded.
// Neither the start nor the stop or the close waits for a PLC that takes the connection but never
// answers, or that hangs in the shift.
#include "apoio_plcsim.h"
#include "tests/support/aplicacao_qt.h"
#include "tests/support/planta_temporaria.h"
#include "tests/support/vigia_caixas.h"

#include "core/catalogo_erros.h"
#include "cycle/thread_leitura.h"
#include "devices/gerente_links.h"
#include "station/tf_producao_automatizada.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace velta;
using namespace velta::teste;

static ::testing::Environment *const g_ambiente = ::testing::AddGlobalTestEnvironment(new AmbienteQt);

namespace {

const QString kCaixa18 = QStringLiteral("0000010040000100018R1001%45000g");
const QString kCaixa20 = QStringLiteral("0000010040000100020R1002%46000g");
const QString kGravada = QStringLiteral("Gerado Lote Entrada");

class EstacaoAsuan : public ::testing::Test {
protected:
    PlantaTemporaria planta;
    QTemporaryDir dir;
    quint16 porta = PortaLivre();
    std::unique_ptr<TSimuladorPLC> plc;
    std::unique_ptr<TF_ProducaoAutomatizada> janela;
    VigiaCaixas vigia{50};  ///< closes the warning boxes of the start, as an operator would
    qint64 ultimoEvento = 0;

    void SetUp() override
    {
        if (const QString motivo = MotivoSemSimulador(); !motivo.isEmpty())
            GTEST_SKIP() << motivo.toStdString();
        qputenv("VELTA_OPC_LIB", VELTA_WTCLIENT);
        qputenv("VELTA_PAUSA_ETIQUETA_MS", "0");
        qputenv("ClientName", "ESTACAO01");
        executar(QStringLiteral("UPDATE velta_pcp.parametro_balanca SET plc_tag_server = '127.0.0.1:%1',"
                                " porta_impressora_1 = '%2' WHERE codigo_empresa = 1 AND estacao = 'ESTACAO01'")
                     .arg(porta)
                     .arg(QDir(pastaImpressora()).filePath(QStringLiteral("etiquetas.zpl"))));
        ligarImpressora();
        const auto r = planta.sessao()->executar(
            QStringLiteral("select max(id_producao_automatica) from velta_pcp.producao_automatica"));
        ultimoEvento = r.linhas.empty() ? 0 : static_cast<qint64>(r.linhas[0][0].toDouble());
        janela = std::make_unique<TF_ProducaoAutomatizada>();
        janela->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(janela.get()));
        ASSERT_TRUE(janela->SelecionarLinha(5));
    }
    void TearDown() override
    {
        if (janela) {
            if (janela->executando())
                janela->btnInicioClick();
            janela->close();
            EsperarAte([&] { return !janela->isVisible(); }, 10000);
            janela.reset();
        }
        plc.reset();
        qunsetenv("VELTA_OPC_LIB");
    }

    void executar(const QString &sql) { planta.sessao()->executar(sql); }
    /// The label printer is a file in a folder: no folder, no printer.
    QString pastaImpressora() const { return dir.filePath(QStringLiteral("impressora")); }
    void ligarImpressora() { ASSERT_TRUE(QDir().mkpath(pastaImpressora())); }
    void desligarImpressora() { ASSERT_TRUE(QDir(pastaImpressora()).removeRecursively()); }
    /// The PLC switched on, on the plant's PLC port, with the boxes it will give.
    void ligarPLC(const QStringList &registros) { ligarPLC({}, registros); }
    void ligarPLC(const QStringList &opcoes, const QStringList &registros)
    {
        QStringList args = opcoes;
        for (const QString &r : registros)
            args << QStringLiteral("--record") << r;
        plc = std::make_unique<TSimuladorPLC>(args, porta);
        ASSERT_TRUE(plc->iniciou()) << plc->saida().toStdString();
    }
    /// The messages of the line's event rows written during the test, oldest first.
    QStringList mensagens()
    {
        QStringList m;
        const auto r = planta.sessao()->executar(
            QStringLiteral("select mensagem_erro from velta_pcp.producao_automatica where id_producao_automatica > %1"
                           " order by id_producao_automatica")
                .arg(ultimoEvento));
        for (const auto &l : r.linhas)
            m << l[0].toString();
        return m;
    }
    bool esperarMensagens(int quantidade, int ms = 30000)
    {
        return EsperarAte([&] { return mensagens().size() >= quantidade; }, ms);
    }
    /// No thread is left running (the line selector is given back once the last one ended).
    bool esperarParada() { return EsperarAte([&] { return janela->DBLookupComboBox1->isEnabled(); }, 15000); }
    /// The rows and what the PLC printed, for a failure's message.
    std::string contexto()
    {
        return (mensagens().join(QLatin1Char('\n')) + QLatin1Char('\n') + (plc ? plc->saida() : QString())).toStdString();
    }
    QString status() const { return janela->edtprogresso->text(); }

    /// Watches the PLC link of the thread now running: at the moment the station closes it,
    /// whether that thread had ended (its loop can no longer take the closed link for a failure).
    struct Fechamento {
        int vezes = 0;
        bool comThreadRodando = false;
    };
    void vigiarFechamento(Fechamento &f)
    {
        TThreadLeitura *t = janela->ThreadLeitura();
        ASSERT_TRUE(t && t->captura() && t->captura()->links());
        QObject::connect(t->captura()->links(), &TGerenteLinks::linkMudou, janela.get(),
                         [&f, t](const QString &nome, TEstadoLink estado) {
                             if (nome != QLatin1String("CLP") || estado != TEstadoLink::Desligado)
                                 return;
                             ++f.vezes;
                             f.comThreadRodando = f.comThreadRodando || !t->isFinished();
                         });
    }
};

} // namespace

// The Stop button: the loop is stopped before the PLC link is closed, so that what the capture in
// progress then reads is no failure of the PLC. Stopped while a box's label waits for its printer
// (the thread still runs until the label is out) and while the thread reads the identifier tag
// over and over: the link is closed only once the thread has ended, and no ERROR_9996 row.
TEST_F(EstacaoAsuan, PararPeloBotaoNaoGravaFalhaDoCLP)
{
    ligarPLC({kCaixa18});
    desligarImpressora();
    janela->btnInicioClick();
    ASSERT_TRUE(janela->executando());
    ASSERT_TRUE(esperarMensagens(1)) << contexto();
    QTest::qWait(300);  // recorded; its label waits for the printer
    Fechamento comEtiqueta;
    vigiarFechamento(comEtiqueta);
    janela->btnInicioClick();
    EXPECT_FALSE(janela->executando());
    QTest::qWait(500);
    ligarImpressora();
    ASSERT_TRUE(esperarParada());
    EXPECT_EQ(comEtiqueta.vezes, 1);
    EXPECT_FALSE(comEtiqueta.comThreadRodando) << "o link do CLP foi fechado com a thread ainda na caixa";

    // started again: the PLC has no box left, the thread reads the identifier tag over and over
    janela->btnInicioClick();
    ASSERT_TRUE(janela->executando());
    QTest::qWait(1000);
    Fechamento lendo;
    vigiarFechamento(lendo);
    janela->btnInicioClick();
    ASSERT_TRUE(esperarParada());
    QTest::qWait(300);
    EXPECT_EQ(lendo.vezes, 1);
    EXPECT_FALSE(lendo.comThreadRodando) << "o link do CLP foi fechado com a thread ainda lendo";
    EXPECT_EQ(mensagens(), QStringList{kGravada}) << contexto();
    EXPECT_TRUE(plc->esperarOcorrencias(QStringLiteral("DSR = 0"), 2)) << contexto();
}

// The timed restart of an Asuan station (its timer, made short here) while a box's label waits
// for its printer: the old thread stops before its PLC link is closed, the new one takes the next
// box, and no ERROR_9996 row.
TEST_F(EstacaoAsuan, ReinicioTemporizadoNaoGravaFalhaDoCLP)
{
    ligarPLC({kCaixa18, kCaixa20});
    desligarImpressora();
    janela->TimerThread->setInterval(2000);
    janela->btnInicioClick();
    TThreadLeitura *primeira = janela->ThreadLeitura();
    Fechamento fechamento;
    vigiarFechamento(fechamento);
    ASSERT_TRUE(esperarMensagens(1)) << contexto();
    ASSERT_TRUE(EsperarAte([&] { return janela->ThreadLeitura() != primeira; }, 10000));
    janela->TimerThread->setInterval(1500000);
    janela->TimerThread->start();
    EXPECT_TRUE(janela->executando());
    QTest::qWait(500);
    ligarImpressora();
    ASSERT_TRUE(EsperarAte([&] { return fechamento.vezes > 0; }, 10000));
    EXPECT_FALSE(fechamento.comThreadRodando) << "o link do CLP foi fechado com a thread ainda na caixa";
    ASSERT_TRUE(esperarMensagens(2)) << contexto();
    QTest::qWait(500);
    janela->btnInicioClick();
    ASSERT_TRUE(esperarParada());
    QTest::qWait(300);
    EXPECT_EQ(fechamento.vezes, 1);
    EXPECT_EQ(mensagens(), (QStringList{kGravada, kGravada})) << contexto();
}

// A PLC switched on only after the station started: the start warns once and goes on, the status
// line says that the PLC link is down and since when, and the first box is recorded as soon as
// the PLC answers, with no row for the time it was away.
TEST_F(EstacaoAsuan, CLPLigadoDepoisDoInicio)
{
    janela->btnInicioClick();
    ASSERT_TRUE(janela->executando());
    EXPECT_TRUE(EsperarAte([&] { return !vigia.textos().isEmpty(); }, 10000));  // the start's attempt failed
    EXPECT_EQ(vigia.textos(), QStringList{MensagemErro(9995)});
    ASSERT_TRUE(EsperarAte([&] { return status().startsWith(QStringLiteral("CLP sem conexão desde ")); }, 10000))
        << status().toStdString();
    QTest::qWait(1500);  // retried meanwhile: still running, still nothing recorded
    EXPECT_TRUE(janela->executando());
    EXPECT_TRUE(mensagens().isEmpty()) << contexto();

    ligarPLC({kCaixa18});
    ASSERT_TRUE(esperarMensagens(1)) << contexto();
    EXPECT_EQ(mensagens(), QStringList{kGravada});
    EXPECT_TRUE(EsperarAte([&] { return status() == QStringLiteral("ERP Disponível - Aguardando Retorno..."); }))
        << status().toStdString();
    EXPECT_EQ(vigia.textos().size(), 1);
}

// A PLC switched off during the shift and on again: one row tells of the loss (not one per
// retry), the status line tells the link is down, and the next box is recorded once the PLC is
// back, with nobody pressing anything.
TEST_F(EstacaoAsuan, CLPDesligadoEReligadoNoTurno)
{
    ligarPLC({kCaixa18});
    janela->btnInicioClick();
    ASSERT_TRUE(esperarMensagens(1)) << contexto();
    QTest::qWait(300);

    plc->matar();
    ASSERT_TRUE(EsperarAte([&] { return status().startsWith(QStringLiteral("CLP sem conexão desde ")); }, 15000))
        << status().toStdString();
    QTest::qWait(3000);  // several retries while it is away
    EXPECT_EQ(mensagens(), (QStringList{kGravada, MensagemErro(9996)})) << contexto();

    ligarPLC({kCaixa20});
    ASSERT_TRUE(esperarMensagens(3)) << contexto();
    EXPECT_EQ(mensagens(), (QStringList{kGravada, MensagemErro(9996), kGravada})) << contexto();
    EXPECT_TRUE(janela->executando());
    EXPECT_TRUE(vigia.textos().isEmpty());
}

// A PLC hung half-way (or a wrong device on its port) at the start: it takes the connection and
// never answers. The start does not wait for it (its first connection is tried in the background
// like every later one), and closing the window while that attempt waits ends the station at once,
// with nothing left connected to the PLC, no warning and no row.
TEST_F(EstacaoAsuan, IniciarEFecharComCLPMudo)
{
    TCLPMudo mudo(porta);
    ASSERT_TRUE(mudo.escutando());
    QElapsedTimer t;
    t.start();
    janela->btnInicioClick();
    EXPECT_LT(t.elapsed(), 2000);  // well below the module's 5 s: the start did not wait for the PLC
    ASSERT_TRUE(janela->executando());
    ASSERT_TRUE(EsperarAte([&] { return mudo.aceitar(0); }, 5000));  // the start's attempt

    t.restart();
    janela->close();
    ASSERT_TRUE(EsperarAte([&] { return !janela->isVisible(); }, 10000));
    janela.reset();
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_TRUE(mudo.esperarFechadas(1000));
    EXPECT_TRUE(vigia.textos().isEmpty()) << vigia.textos().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(mensagens().isEmpty()) << contexto();
}

// A PLC hung half-way (or a wrong device on its port) takes the connection and never answers. The
// station started while its port was closed retries the PLC in the background; closing the
// window while such an attempt waits for the PLC's answer (each step may wait 5 s) ends the
// station at once, with nothing left connected to the PLC.
TEST_F(EstacaoAsuan, FecharDuranteTentativaNumCLPMudo)
{
    janela->btnInicioClick();
    ASSERT_TRUE(janela->executando());
    EXPECT_TRUE(EsperarAte([&] { return !vigia.textos().isEmpty(); }, 10000));  // the start's attempt failed
    EXPECT_EQ(vigia.textos(), QStringList{MensagemErro(9995)});
    TCLPMudo mudo(porta);
    ASSERT_TRUE(mudo.escutando());
    ASSERT_TRUE(EsperarAte([&] { return mudo.aceitar(0); }, 15000));  // the link manager's attempt

    QElapsedTimer t;
    t.start();
    janela->close();
    ASSERT_TRUE(EsperarAte([&] { return !janela->isVisible(); }, 10000));
    janela.reset();
    EXPECT_LT(t.elapsed(), 2000);  // well below the module's 5 s: the close did not wait for the PLC
    EXPECT_TRUE(mudo.esperarFechadas(1000));
    EXPECT_TRUE(mensagens().isEmpty()) << contexto();
}

// A PLC that hangs in the shift (its process frozen: the connection stays open and nothing is
// answered any more) while the thread reads its identifier tag over and over: each read may wait
// the module's 5 s. The Stop button, and the window's close, give what waits on the PLC a short
// moment and then give it up: the station stops at once, the link is closed only once the thread
// has ended, and no row (a stop is no failure of the PLC).
TEST_F(EstacaoAsuan, PararEFecharComCLPTravadoNoTurno)
{
    for (const bool fechar : {false, true}) {
        const char *caso = fechar ? "fechar" : "parar";
        ligarPLC({});
        janela->btnInicioClick();
        ASSERT_TRUE(janela->executando()) << caso;
        ASSERT_TRUE(EsperarAte([&] { return plc->saida().contains(QStringLiteral("DSR = 1")); }, 10000))
            << caso << contexto();
        QTest::qWait(300);
        Fechamento fechamento;
        vigiarFechamento(fechamento);
        plc->congelar();
        QTest::qWait(300);  // the thread now waits in a read that gets no answer

        QElapsedTimer t;
        t.start();
        if (fechar) {
            janela->close();
            ASSERT_TRUE(EsperarAte([&] { return !janela->isVisible(); }, 10000)) << caso;
        } else {
            janela->btnInicioClick();
            ASSERT_TRUE(esperarParada()) << caso;
        }
        const qint64 ms = t.elapsed();
        EXPECT_LT(ms, 2000) << caso;  // well below the module's 5 s: nothing waited for the PLC
        EXPECT_EQ(fechamento.vezes, 1) << caso;
        EXPECT_FALSE(fechamento.comThreadRodando) << caso << ": o link do CLP foi fechado com a thread ainda lendo";
        EXPECT_TRUE(mensagens().isEmpty()) << caso << contexto();
        plc.reset();
    }
    janela.reset();
}
