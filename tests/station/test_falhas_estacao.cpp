// Whole stations through their faults: the window with its real reading thread on the demo plant's
// Torfresma line, the controller played by the line simulator, the virtual label printer, and the
// station's metrics in this program, served over HTTP as velta-host serves them. For each fault
// (printer off and back, plant locked by another connection or its server stopped, controller away
// and back, no box for longer than the stall threshold) the banner, the link's lamp and the metrics
// (velta_alarm, velta_link_up) show it while it lasts and clear once it is over, and so does the
// supervisor's dashboard: velta-monitor scraping the station, its page in headless Chromium. The
// times each took are printed. The windows are also written as pictures at 1024 x 768 and
// 1920 x 1080, the dashboard with each fault at 1920 x 1080.
#include "tests/support/aplicacao_qt.h"
#include "tests/support/monitor_processo.h"
#include "tests/support/navegador.h"
#include "tests/support/planta_temporaria.h"

#include "apps/velta-labelprinter/impressora_virtual.h"
#include "apps/velta-linesim/simuladores.h"
#include "metrics/metricas_estacao.h"
#include "metrics/registro_metricas.h"
#include "metrics/servidor_http.h"
#include "platform/db/sqlite_backend.h"
#include "station/rotulo_elidido.h"
#include "station/tf_producao_automatizada.h"
#include "station/vigia_falhas.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstdio>
#ifndef VELTA_TESTE_PG
#include <sqlite3.h>
#endif

using namespace velta;
using namespace velta::teste;
using namespace std::chrono_literals;

namespace {

constexpr int kLinha = 4;
constexpr qint64 kPrimeiraPreEtiqueta = 400001;  // fresh pre-labels of line 4, product 1002
/// How long a fault is given to show or clear; what it took is printed.
constexpr int kLimiteMs = 10000;

quint16 PortaLivre()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

/// The controller's record of a box of product 1002 with 8 pieces (20.6 kg gross).
QString Registro(qint64 preEtiqueta, const QString &gramas = QStringLiteral("20600"))
{
    return QStringLiteral("000001002%1R1008%%2g").arg(preEtiqueta, 10, 10, QLatin1Char('0')).arg(gramas);
}

/// Processes events for `ms` (a fault that must last that long).
void Durante(int ms)
{
    EsperarAte([] { return false; }, ms);
}

/// The output folder of the tests' pictures.
QString PastaSaida()
{
    const QString pasta = QStringLiteral(VELTA_BINARY_DIR "/saida_testes");
    QDir().mkpath(pasta);
    return pasta;
}

#ifndef VELTA_TESTE_PG
/// Another program's connection holding the write lock of every file of the plant.
class TravaPlanta {
public:
    explicit TravaPlanta(const QString &pasta)
    {
        for (const QString &esquema : db::EsquemasErp()) {
            sqlite3 *c = nullptr;
            const QByteArray arquivo = QDir(pasta).filePath(esquema + QStringLiteral(".db")).toUtf8();
            if (sqlite3_open(arquivo.constData(), &c) != SQLITE_OK) {
                sqlite3_close(c);
                continue;
            }
            sqlite3_busy_timeout(c, 5000);
            if (sqlite3_exec(c, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK)
                ++m_travados;
            m_conexoes.push_back(c);
        }
    }
    ~TravaPlanta() { soltar(); }
    int travados() const { return m_travados; }
    void soltar()
    {
        for (sqlite3 *c : m_conexoes) {
            sqlite3_exec(c, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(c);
        }
        m_conexoes.clear();
    }

private:
    std::vector<sqlite3 *> m_conexoes;
    int m_travados = 0;
};
#endif

/// The supervisor's view of the station: its metrics registry served over HTTP from a thread of its
/// own (as velta-host --metrics does), velta-monitor on the same plant scraping it every 300 ms,
/// and the dashboard open in headless Chromium at 1920 x 1080.
class TPainel {
public:
    TPainel(metricas::TRegistroMetricas &registro, const QStringList &planta)
        : m_servidor([&registro](const metricas::TPedidoHttp &) {
              metricas::TRespostaHttp r;
              r.tipoConteudo = metricas::TRegistroMetricas::kTipoConteudo;
              r.corpo = registro.exposicao();
              return r;
          })
    {
        QString erro;
        if (!m_servidor.escutar(QHostAddress::LocalHost, 0, &erro)) {
            m_problema = QStringLiteral("métricas: ") + erro;
            return;
        }
        m_monitor = std::make_unique<TMonitor>(
            planta + QStringList{QStringLiteral("--stations"), QStringLiteral("http://127.0.0.1:%1/metrics").arg(m_servidor.porta()),
                                 QStringLiteral("--scrape-interval"), QStringLiteral("300")});
        if (m_monitor->porta == 0) {
            m_problema = QStringLiteral("velta-monitor não começou: ") + m_monitor->saida();
            return;
        }
        m_navegador = std::make_unique<TNavegador>(m_perfil.path());
        if (!m_navegador->problema().isEmpty()) {
            m_problema = m_navegador->problema();
            return;
        }
        const QJsonObject r = m_navegador->comando({{"abrir", m_monitor->origem()}, {"largura", 1920}, {"altura", 1080}}, 30000);
        if (r.contains("erro"))
            m_problema = QStringLiteral("navegador: ") + r["erro"].toString();
    }
    ~TPainel()
    {
        if (m_navegador)
            m_navegador->comando({{"sair", true}});
    }
    QString problema() const { return m_problema; }
    /// Whether the page lists an active alarm of `tipo` on line 4, and no ended one is shown as active.
    bool alarmeAtivo(const QString &tipo)
    {
        return m_navegador->avaliar(QStringLiteral("!!document.querySelector('#alarmes tr[data-alarme=\"%1\"]"
                                                   "[data-linha-alarme=\"4\"][data-ativo=\"1\"]')").arg(tipo))
            .toBool();
    }
    /// Whether the page has taken data from the monitor since `n` updates.
    int atualizacoes() { return m_navegador->avaliar(QStringLiteral("Number(document.body.dataset.atualizacoes || 0)")).toInt(); }
    void capturar(const QString &arquivo) { m_navegador->comando({{"captura", arquivo}, {"tela", true}}); }
    QString saidaMonitor() { return m_monitor ? m_monitor->saida().right(3000) : QString(); }

private:
    metricas::TServidorEmThread m_servidor;
    std::unique_ptr<TMonitor> m_monitor;
    QTemporaryDir m_perfil;
    std::unique_ptr<TNavegador> m_navegador;
    QString m_problema;
};

class FalhasEstacao : public ::testing::Test {
protected:
    PlantaTemporaria planta;
    QTemporaryDir pasta;
    metricas::TRegistroMetricas registro;
    metricas::TMetricasEstacao metricas{registro};
    std::unique_ptr<TImpressoraVirtual> impressora = std::make_unique<TImpressoraVirtual>();
    std::unique_ptr<sim::TControladorTorfresma> controlador = std::make_unique<sim::TControladorTorfresma>();
    quint16 portaImpressora = 0;
    quint16 portaLinha = 0;
    TF_ProducaoAutomatizada *janela = nullptr;
    std::unique_ptr<TPainel> painel;
    qint64 proximaPreEtiqueta = kPrimeiraPreEtiqueta;

    void SetUp() override
    {
        qputenv("ClientName", "ESTACAO01");
        qputenv("VELTA_PORT_DIR", pasta.path().toUtf8());
        qputenv("VELTA_TEMP_DIR", pasta.path().toUtf8());
        qputenv("VELTA_PAUSA_ETIQUETA_MS", "0");
        ASSERT_TRUE(impressora->ouvir(QHostAddress::LocalHost, 0)) << impressora->erro().toStdString();
        portaImpressora = impressora->porta();
        portaLinha = PortaLivre();
        db::Session &s = *planta.sessao();
        s.executar(QStringLiteral("UPDATE velta_pcp.linha_producao SET port_automatizacao = :p WHERE id_linha_producao = 4"),
                   {{QStringLiteral("p"), Variante::Inteiro(portaLinha)}});
        s.executar(QStringLiteral("UPDATE velta_pcp.parametro_balanca SET porta_impressora_1 = :p WHERE codigo_empresa = 1"),
                   {{QStringLiteral("p"), Variante::Texto(QStringLiteral("tcp://127.0.0.1:%1").arg(portaImpressora))}});
        s.executar(QStringLiteral("UPDATE velta_pcp.item_tabela_pcp SET quantidade_produzir = 100000 WHERE id_item_tabela_pcp = 3006"));
        for (int i = 0; i < 10; ++i)
            s.executar(QStringLiteral("INSERT INTO velta_pcp.pre_etiqueta (id_pre_etiqueta, id_alfa, id_linha_producao, "
                                      "sequencial_produto, id_tabela_pcp, pecas, data_criacao, amostra, amostra_automatica) "
                                      "VALUES (:id, :alfa, 4, 102, 2004, 8, SYSDATE, 'N', 0)"),
                       {{QStringLiteral("id"), Variante::Numero(double(kPrimeiraPreEtiqueta + i))},
                        {QStringLiteral("alfa"), Variante::Texto(QStringLiteral("PF%1").arg(i + 1, 5, 10, QLatin1Char('0')))}});
        janela = new TF_ProducaoAutomatizada();
        janela->estacao().observador = &metricas;
        // a statement waiting a second counts the database as not answering (5 s in a plant)
        janela->vigiaFalhas().definirLimiteEsperaBanco(1000ms);
    }
    void TearDown() override
    {
        painel.reset();
        if (janela) {
            if (janela->executando())
                janela->btnInicioClick();
            janela->close();
            EsperarAte([&] { return !janela->isVisible(); }, 20000);
            delete janela;
        }
        qunsetenv("VELTA_PAUSA_ETIQUETA_MS");
    }

    /// Shows the window and starts line 4; the controller connects as a real one does. With
    /// `comPainel`, the supervisor's dashboard watches the station from then on.
    void iniciar(bool comPainel = false)
    {
        janela->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(janela));
        ASSERT_TRUE(janela->SelecionarLinha(kLinha));
        janela->btnInicioClick();
        ASSERT_TRUE(janela->executando());
        ASSERT_TRUE(conectarControlador());
        if (comPainel) {
#ifdef VELTA_TESTE_PG
            const QStringList base{QStringLiteral("--pg"), planta.conninfo()};
#else
            const QStringList base{QStringLiteral("--db"), planta.pasta()};
#endif
            painel = std::make_unique<TPainel>(registro, base);
            ASSERT_TRUE(painel->problema().isEmpty()) << painel->problema().toStdString();
            // the page has the station running before a fault is made
            ASSERT_TRUE(EsperarAte([&] { return painel->atualizacoes() >= 2; }, 20000)) << painel->saidaMonitor().toStdString();
        }
    }
    bool conectarControlador()
    {
        return EsperarAte([&] {
            if (controlador->conectado())
                return true;
            if (controlador->desconectado())
                controlador->conectar(QStringLiteral("127.0.0.1"), portaLinha);
            return false;
        }, 20000);
    }
    /// Sends a record; the station's reply (waited for up to `ms`).
    QString enviar(const QString &registroCaixa, int ms = 20000)
    {
        const qsizetype antes = controlador->recebido().size();
        controlador->enviar(registroCaixa);
        if (!EsperarAte([&] { return controlador->recebido().size() > antes; }, ms))
            return QStringLiteral("<sem resposta>");
        return controlador->recebido().mid(antes);
    }
    QString boaCaixa() { return Registro(proximaPreEtiqueta++); }

    double metrica(const QString &nome, const std::map<QString, QString> &rotulos)
    {
        for (const metricas::TAmostra &a : metricas::LerExposicao(registro.exposicao()))
            if (a.nome == nome && a.rotulos == rotulos)
                return a.valor;
        return std::nan("");
    }
    double alarme(const QString &tipo) { return metrica("velta_alarm", {{"line", "4"}, {"kind", tipo}}); }
    double enlace(const QString &link) { return metrica("velta_link_up", {{"line", "4"}, {"link", link}}); }
    /// The banner's line naming `inicio`, empty when there is none.
    QString faixa(const QString &inicio)
    {
        for (const QString &t : janela->textosFalhas())
            if (t.startsWith(inicio))
                return t;
        return {};
    }
    /// The lamp of a link kind: 1 up, 0 down, -1 missing.
    int lampada(const QString &tipo)
    {
        auto *l = janela->pnEnlaces->findChild<QFrame *>(QStringLiteral("lampada_") + tipo);
        return l ? (l->property("ativo").toBool() ? 1 : 0) : -1;
    }
    /// Banner, lamp and metrics all say the fault `tipo` is on (or all say it is off), waited for;
    /// then the dashboard, when one watches. The times from `inicio` (the fault's start or end,
    /// now when not given) are printed.
    void esperarFalha(const QString &tipo, const QString &textoFaixa, bool ativa, const QString &link = QString(),
                      const QElapsedTimer *inicio = nullptr)
    {
        QElapsedTimer agora;
        agora.start();
        const QElapsedTimer &t = inicio ? *inicio : agora;
        const bool ok = EsperarAte([&] {
            return faixa(textoFaixa).isEmpty() != ativa && alarme(tipo) == (ativa ? 1 : 0)
                   && (link.isEmpty() || (lampada(tipo) == (ativa ? 0 : 1) && enlace(link) == (ativa ? 0 : 1)));
        }, kLimiteMs);
        std::printf("[ falha ] %s %s na estação em %lld ms\n", qPrintable(tipo), ativa ? "mostrada" : "encerrada",
                    static_cast<long long>(t.elapsed()));
        ASSERT_TRUE(ok) << tipo.toStdString() << (ativa ? " on" : " off") << ": faixa "
                        << janela->textosFalhas().join(QStringLiteral(" | ")).toStdString() << "; alarme " << alarme(tipo)
                        << "; lampada " << lampada(tipo) << "; link " << (link.isEmpty() ? 0 : enlace(link)) << "\n"
                        << registro.exposicao().toStdString();
        if (!painel)
            return;
        const bool noPainel = EsperarAte([&] { return painel->alarmeAtivo(tipo) == ativa; }, kLimiteMs);
        std::printf("[ falha ] %s %s no painel em %lld ms\n", qPrintable(tipo), ativa ? "mostrada" : "encerrada",
                    static_cast<long long>(t.elapsed()));
        ASSERT_TRUE(noPainel) << tipo.toStdString() << (ativa ? " on" : " off") << " no painel\n"
                              << painel->saidaMonitor().toStdString();
        if (ativa)
            painel->capturar(QStringLiteral("%1/painel_falha_%2.png").arg(PastaSaida(), tipo));
    }
};

} // namespace

TEST_F(FalhasEstacao, ImpressoraDesligadaEReligada)
{
    ASSERT_NO_FATAL_FAILURE(iniciar(true));
    ASSERT_EQ(enviar(boaCaixa()), QStringLiteral("200: Transação OK"));
    ASSERT_TRUE(EsperarAte([&] { return impressora->etiquetas().size() == 1; }, kLimiteMs));
    EXPECT_EQ(enlace("printer"), 1);

    // switched off: the next box is recorded and its label waits for the printer
    impressora.reset();
    QElapsedTimer inicio;
    inicio.start();
    controlador->enviar(boaCaixa());
    ASSERT_NO_FATAL_FAILURE(esperarFalha("printer", "Impressora sem resposta desde ", true, "printer", &inicio));
    const QString texto = faixa("Impressora sem resposta desde ");
    EXPECT_TRUE(texto.contains(QStringLiteral(" - 1 etiqueta aguardando (conexão recusada)"))) << texto.toStdString();
    EXPECT_EQ(metrica("velta_labels_waiting", {{"line", "4"}}), 1);
    Durante(10000);
    EXPECT_FALSE(faixa("Impressora sem resposta desde ").isEmpty());
    EXPECT_EQ(alarme("printer"), 1);

    // back on its port: the waiting label goes through and everything clears by itself
    impressora = std::make_unique<TImpressoraVirtual>();
    ASSERT_TRUE(impressora->ouvir(QHostAddress::LocalHost, portaImpressora)) << impressora->erro().toStdString();
    QElapsedTimer fim;
    fim.start();
    ASSERT_NO_FATAL_FAILURE(esperarFalha("printer", "Impressora sem resposta desde ", false, "printer", &fim));
    EXPECT_EQ(metrica("velta_labels_waiting", {{"line", "4"}}), 0);
    EXPECT_TRUE(EsperarAte([&] { return controlador->recebido().count(QStringLiteral("200: Transação OK")) == 2; }, kLimiteMs));
    EXPECT_TRUE(EsperarAte([&] { return impressora->etiquetas().size() == 1; }, kLimiteMs));
}

#ifdef VELTA_TESTE_PG
TEST_F(FalhasEstacao, ServidorParado)
{
    ASSERT_NO_FATAL_FAILURE(iniciar(true));
    ASSERT_EQ(enviar(boaCaixa()), QStringLiteral("200: Transação OK"));
    EXPECT_EQ(enlace("database"), 1);
    PostgresTemporario *servidor = PostgresTemporario::Instancia();
    servidor->parar();
    QElapsedTimer inicio;
    inicio.start();
    controlador->enviar(boaCaixa());
    const bool mostrada = [&] {
        esperarFalha("database", "Banco de dados sem resposta desde ", true, "database", &inicio);
        return !::testing::Test::HasFatalFailure();
    }();
    if (mostrada) {
        Durante(10000);
        EXPECT_FALSE(faixa("Banco de dados sem resposta desde ").isEmpty());
    }
    servidor->retomar();
    QElapsedTimer fim;
    fim.start();
    ASSERT_TRUE(mostrada);
    ASSERT_NO_FATAL_FAILURE(esperarFalha("database", "Banco de dados sem resposta desde ", false, "database", &fim));
}
#else
TEST_F(FalhasEstacao, PlantaTravadaPorOutraConexao)
{
    ASSERT_NO_FATAL_FAILURE(iniciar(true));
    ASSERT_EQ(enviar(boaCaixa()), QStringLiteral("200: Transação OK"));
    EXPECT_EQ(enlace("database"), 1);
    {
        QElapsedTimer inicio;
        inicio.start();
        TravaPlanta trava(planta.pasta());
        ASSERT_GT(trava.travados(), 0);
        controlador->enviar(boaCaixa());
        ASSERT_NO_FATAL_FAILURE(esperarFalha("database", "Banco de dados sem resposta desde ", true, "database", &inicio));
        Durante(10000);
        EXPECT_FALSE(faixa("Banco de dados sem resposta desde ").isEmpty());
        trava.soltar();
        QElapsedTimer fim;
        fim.start();
        ASSERT_NO_FATAL_FAILURE(esperarFalha("database", "Banco de dados sem resposta desde ", false, "database", &fim));
    }
    // the box held up by the lock was recorded once the plant was free
    EXPECT_TRUE(EsperarAte([&] { return controlador->recebido().count(QStringLiteral("200: Transação OK")) == 2; }, kLimiteMs))
        << controlador->recebido().toStdString();
}

#endif

TEST_F(FalhasEstacao, ControladorSaiEVolta)
{
    ASSERT_NO_FATAL_FAILURE(iniciar(true));
    ASSERT_EQ(enviar(boaCaixa()), QStringLiteral("200: Transação OK"));
    QElapsedTimer inicio;
    inicio.start();
    controlador->desconectar();
    ASSERT_NO_FATAL_FAILURE(esperarFalha("controller", "Controlador Torfresma sem conexão desde ", true, "controller", &inicio));
    Durante(3000);
    controlador = std::make_unique<sim::TControladorTorfresma>();
    ASSERT_TRUE(conectarControlador());
    QElapsedTimer fim;
    fim.start();
    ASSERT_NO_FATAL_FAILURE(esperarFalha("controller", "Controlador Torfresma sem conexão desde ", false, "controller", &fim));
    EXPECT_EQ(enviar(boaCaixa()), QStringLiteral("200: Transação OK"));
}

TEST_F(FalhasEstacao, LinhaParadaSemCaixa)
{
    janela->vigiaFalhas().definirLimiteParada(1500ms);
    ASSERT_NO_FATAL_FAILURE(iniciar(true));
    ASSERT_NO_FATAL_FAILURE(esperarFalha("stalled", "Linha parada desde ", true));
    // a box clears it, and the threshold counts from that box: the stall starts 1.5 s after it
    QElapsedTimer fim;
    fim.start();
    ASSERT_EQ(enviar(boaCaixa()), QStringLiteral("200: Transação OK"));
    ASSERT_NO_FATAL_FAILURE(esperarFalha("stalled", "Linha parada desde ", false, QString(), &fim));
    EXPECT_GT(metrica("velta_last_box_timestamp_seconds", {{"line", "4"}}), QDateTime::currentSecsSinceEpoch() - 60);
    QElapsedTimer aposCaixa;
    aposCaixa.start();
    ASSERT_NO_FATAL_FAILURE(esperarFalha("stalled", "Linha parada desde ", true, QString(), &aposCaixa));
    // stopped: no fault is left on screen or in the alarms
    janela->btnInicioClick();
    EXPECT_TRUE(janela->textosFalhas().isEmpty());
    EXPECT_EQ(alarme("stalled"), 0);
}

TEST_F(FalhasEstacao, JanelaComFalhaEMotivos)
{
    ASSERT_NO_FATAL_FAILURE(iniciar());
    // (another weight each time: the controller's repeat of a record is ignored)
    const qint64 usada = proximaPreEtiqueta++;
    ASSERT_EQ(enviar(Registro(usada)), QStringLiteral("200: Transação OK"));
    EXPECT_TRUE(enviar(Registro(usada, QStringLiteral("20650"))).startsWith(QStringLiteral("400: ERROR_0005")));
    EXPECT_TRUE(enviar(Registro(499999)).startsWith(QStringLiteral("400: ERROR_0004")));
    EXPECT_TRUE(enviar(Registro(usada, QStringLiteral("20700"))).startsWith(QStringLiteral("400: ERROR_0005")));
    controlador->desconectar();
    ASSERT_NO_FATAL_FAILURE(esperarFalha("controller", "Controlador Torfresma sem conexão desde ", true, "controller"));

    // the day's figures and the refusals by reason, most frequent first
    ASSERT_TRUE(EsperarAte([&] { return janela->lblRecusadas->text() == QStringLiteral("Recusadas: 3"); }, kLimiteMs))
        << janela->lblRecusadas->text().toStdString();
    EXPECT_EQ(janela->lblGravadas->text(), QStringLiteral("Caixas gravadas: 1"));
    // (the product records its standard weight, 20 kg a box)
    EXPECT_EQ(janela->lblQuilos->text(), QStringLiteral("Peso líquido: 20,000 kg"));
    EXPECT_TRUE(janela->lblUltimaCaixa->text().startsWith(QStringLiteral("Última caixa: ")));
    ASSERT_EQ(janela->tbMotivos->rowCount(), 2);
    EXPECT_EQ(janela->tbMotivos->item(0, 0)->text(), QStringLiteral("2"));
    EXPECT_EQ(janela->tbMotivos->item(0, 1)->text(), QStringLiteral("Código com etiqueta de caixa gerada (Caixa já utilizada)"));
    EXPECT_EQ(janela->tbMotivos->item(1, 0)->text(), QStringLiteral("1"));

    const QString estado = janela->edtprogresso->text();
    EXPECT_TRUE(estado.startsWith(QStringLiteral("Controlador Torfresma sem conexão desde "))) << estado.toStdString();
    EXPECT_EQ(janela->edtprogresso->palette().color(QPalette::Text), QColor(Qt::red));
    // a status longer than its line shows its start
    EXPECT_TRUE(EsperarAte([&] { return janela->edtprogresso->cursorPosition() == 0; }, kLimiteMs));

    for (const QSize tamanho : {QSize(1024, 768), QSize(1920, 1080)}) {
        janela->setWindowState(Qt::WindowNoState);
        janela->resize(tamanho);
        ASSERT_TRUE(EsperarAte([&] { return janela->size() == tamanho; }, 5000)) << janela->width() << "x" << janela->height();
        Durante(200);
        // the newest row is the refused one: its reason reads under the grid, whole
        EXPECT_TRUE(janela->lblMotivoLinha->isVisible());
        EXPECT_TRUE(janela->lblMotivoLinha->text().contains(QStringLiteral("ERROR_0005"))) << janela->lblMotivoLinha->text().toStdString();
        EXPECT_LE(janela->lblMotivoLinha->heightForWidth(janela->lblMotivoLinha->width()), janela->lblMotivoLinha->height());
        // the banner's text is cut at its end if at all, and starts with what failed
        auto *rotulo = janela->pnFalhas->findChild<TRotuloElidido *>(QStringLiteral("lblFalha0"));
        ASSERT_NE(rotulo, nullptr);
        EXPECT_TRUE(rotulo->textoVisivel().startsWith(QStringLiteral("Controlador Torfresma sem conexão")))
            << rotulo->textoVisivel().toStdString();
        const QString arquivo = QStringLiteral("%1/estacao_falha_%2x%3.png").arg(PastaSaida()).arg(tamanho.width()).arg(tamanho.height());
        ASSERT_TRUE(janela->grab().save(arquivo)) << arquivo.toStdString();
    }
}
