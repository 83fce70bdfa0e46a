// A station watched from outside, end to end: velta-host with --metrics on the demo plant's
// Torfresma line (the controller played by the simulator), its /metrics after a known sequence of
// boxes and while its controller link goes down and up, and velta-monitor's page in a headless
// Chromium: the figures match the database, they change without a reload when boxes arrive, and
// the controller's lamp turns off when the controller goes away.
#include "tests/support/aplicacao_qt_core.h"
#include "tests/e2e/apoio_e2e.h"
#include "tests/support/navegador.h"
#include "apps/velta-linesim/simuladores.h"
#include "apps/velta-monitor/painel.h"
#include "metrics/registro_metricas.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace velta;
using namespace velta::teste;

namespace {

[[maybe_unused]] auto *const g_ambiente = ::testing::AddGlobalTestEnvironment(new AmbienteQtCore);

/// The port a program printed after "prefixo".
quint16 PortaImpressa(TProcessoFilho &p, const QString &prefixo)
{
    if (!p.esperarTexto(prefixo, 1, 20000))
        return 0;
    const QRegularExpression re(QRegularExpression::escape(prefixo) + QStringLiteral("[^:]*:(\\d+)"));
    return static_cast<quint16>(re.match(p.saida()).captured(1).toUInt());
}

/// GET of a path on 127.0.0.1:porta; the body, empty on failure.
QByteArray Obter(quint16 porta, const QString &caminho)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, porta);
    if (!s.waitForConnected(3000))
        return {};
    s.write("GET " + caminho.toUtf8() + " HTTP/1.1\r\nHost: teste\r\nConnection: close\r\n\r\n");
    QByteArray r;
    while (s.state() == QAbstractSocket::ConnectedState && s.waitForReadyRead(5000))
        r += s.readAll();
    r += s.readAll();
    const qsizetype fim = r.indexOf("\r\n\r\n");
    return fim < 0 ? QByteArray() : r.mid(fim + 4);
}

double Valor(const QByteArray &texto, const QString &nome, const std::map<QString, QString> &rotulos)
{
    for (const metricas::TAmostra &a : metricas::LerExposicao(texto))
        if (a.nome == nome && a.rotulos == rotulos)
            return a.valor;
    return std::nan("");
}

/// A free port on 127.0.0.1 for a program that takes a fixed one.
quint16 PortaLivre()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

class EstacaoMonitorada : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!c.problema().isEmpty())
            GTEST_FAIL() << c.problema().toStdString();
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        ambiente.insert(QStringLiteral("VELTA_PORT_DIR"), c.pastaPortas());
        ambiente.insert(QStringLiteral("VELTA_TEMP_DIR"), c.pastaTemp());
        estacao = std::make_unique<TProcessoFilho>(
            Programa(QStringLiteral("velta-host")),
            QStringList{QStringLiteral("--db"), c.pastaPlanta(), QStringLiteral("--station"), QStringLiteral("ESTACAO01"),
                        QStringLiteral("--start-line"), QStringLiteral("4"), QStringLiteral("--no-modal"),
                        QStringLiteral("--metrics"), QStringLiteral("127.0.0.1:0")},
            ambiente);
        ASSERT_TRUE(estacao->iniciou());
        portaMetricas = PortaImpressa(*estacao, QStringLiteral("métricas em http://127.0.0.1"));
        ASSERT_NE(portaMetricas, 0) << estacao->saida().toStdString();
        ASSERT_TRUE(conectarControlador()) << estacao->saida().toStdString();
    }
    void TearDown() override
    {
        if (estacao) {
            EXPECT_TRUE(estacao->encerrar(20000)) << estacao->saida().toStdString();
        }
    }

    /// The controller connects to the station's server; it retries as a real one does.
    bool conectarControlador()
    {
        return Esperar([&] {
            if (controlador->conectado())
                return true;
            if (controlador->desconectado())
                controlador->conectar(QStringLiteral("127.0.0.1"), c.portas().torfresma);
            return false;
        }, 20000);
    }
    /// Sends a record and returns the station's reply.
    QString enviar(const QString &registro)
    {
        const QString antes = controlador->recebido();
        controlador->enviar(registro);
        if (!Esperar([&] { return controlador->recebido().size() > antes.size(); }, 20000))
            return QStringLiteral("<sem resposta>");
        Esperar([] { return false; }, 150);
        return controlador->recebido().mid(antes.size());
    }
    QByteArray metricas() { return Obter(portaMetricas, QStringLiteral("/metrics")); }

    TCenario c;
    std::unique_ptr<TProcessoFilho> estacao;
    std::unique_ptr<sim::TControladorTorfresma> controlador = std::make_unique<sim::TControladorTorfresma>();
    quint16 portaMetricas = 0;
};

} // namespace

TEST_F(EstacaoMonitorada, MetricasAposCaixasConhecidas)
{
    const std::map<QString, QString> linha{{"line", "4"}};
    // from the start: counters at 0, the station running
    ASSERT_TRUE(Esperar([&] { return Valor(metricas(), "velta_station_running", linha) == 1; }, 10000)) << metricas().toStdString();
    QByteArray m = metricas();
    EXPECT_EQ(Valor(m, "velta_boxes_total", {{"line", "4"}, {"outcome", "recorded"}}), 0);
    EXPECT_EQ(Valor(m, "velta_box_net_kilograms_total", linha), 0);

    struct Caso {
        QString registro;
        QString resposta;
    };
    const std::vector<Caso> casos = {
        {"0000010020000100015R1008%20700g", "200: Transação OK"},
        {"0000010020000100015R1008%20650g", "400: ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)"},
        {"0000010020000999999R1008%20700g", "400: ERROR_0004: Código não gerado no encaixotamento (Caixa não existe)"},
        {"ERRO3", "400: ERROR_0026: Falha comunicaçõa balança (ERRO3) Torfresma"},
        {"0000010020000100016R1008%20600g", "200: Transação OK"},
        {"0000010020000100017R1008%20600g", "200: Transação OK"},
        // the same pre-label again (another weight: the controller's repeat of a record is ignored)
        {"0000010020000100017R1008%20650g", "400: ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)"},
    };
    for (const Caso &caso : casos)
        ASSERT_EQ(enviar(caso.registro), caso.resposta) << caso.registro.toStdString();

    m = metricas();
    EXPECT_EQ(Valor(m, "velta_boxes_total", {{"line", "4"}, {"outcome", "recorded"}}), 3) << m.toStdString();
    EXPECT_EQ(Valor(m, "velta_boxes_total", {{"line", "4"}, {"outcome", "refused"}, {"code", "ERROR_0005"}}), 2);
    EXPECT_EQ(Valor(m, "velta_boxes_total", {{"line", "4"}, {"outcome", "refused"}, {"code", "ERROR_0004"}}), 1);
    EXPECT_EQ(Valor(m, "velta_boxes_total", {{"line", "4"}, {"outcome", "refused"}, {"code", "ERROR_0026"}}), 1);
    // the standard-weight product records 20 kg a box
    EXPECT_DOUBLE_EQ(Valor(m, "velta_box_net_kilograms_total", linha), 60);
    EXPECT_EQ(Valor(m, "velta_box_seconds_count", linha), 7);
    EXPECT_EQ(Valor(m, "velta_box_seconds_bucket", {{"line", "4"}, {"le", "+Inf"}}), 7);
    // one label per recorded box (line 4 prints no error labels), all at the virtual printer
    ASSERT_TRUE(Esperar([&] { return c.impressora().etiquetas().size() >= 3; }, 10000));
    EXPECT_EQ(Valor(metricas(), "velta_labels_total", {{"line", "4"}, {"result", "printed"}}), 3);
    EXPECT_EQ(Valor(metricas(), "velta_labels_total", {{"line", "4"}, {"result", "failed"}}), 0);
    // the printer took every label; the database answers the host's probe
    EXPECT_EQ(Valor(metricas(), "velta_link_up", {{"line", "4"}, {"link", "printer"}}), 1);
    EXPECT_EQ(Valor(metricas(), "velta_link_up", {{"line", "4"}, {"link", "database"}}), 1);
    // the same figures as the rows the station wrote
    const auto eventos = c.eventos(4);
    EXPECT_EQ(eventos.size(), casos.size());
    EXPECT_EQ(c.caixas(4).size(), 3u);

    // the controller's link as the device sees it: down when the controller goes away, up again
    // when it comes back, and the station takes records again
    const std::map<QString, QString> controlador_{{"line", "4"}, {"link", "controller"}};
    EXPECT_EQ(Valor(metricas(), "velta_link_up", controlador_), 1);
    controlador->desconectar();
    EXPECT_TRUE(Esperar([&] { return Valor(metricas(), "velta_link_up", controlador_) == 0; }, 10000))
        << metricas().toStdString();
    EXPECT_EQ(Valor(metricas(), "velta_station_running", linha), 1);  // the thread waits for it
    controlador = std::make_unique<sim::TControladorTorfresma>();
    ASSERT_TRUE(conectarControlador());
    EXPECT_TRUE(Esperar([&] { return Valor(metricas(), "velta_link_up", controlador_) == 1; }, 10000))
        << metricas().toStdString();
    // (line 4's pre-labels are all used by now: the station's answer shows it took the record;
    // another weight than the recorded box's, so that it is no resend of that box)
    EXPECT_EQ(enviar("0000010020000100016R1008%20650g"),
              "400: ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)");
    EXPECT_EQ(Valor(metricas(), "velta_boxes_total", {{"line", "4"}, {"outcome", "refused"}, {"code", "ERROR_0005"}}), 3);
}

namespace {

/// A figure of a line on the page, as displayed.
QString CampoPagina(TNavegador &n, int linha, const QString &campo)
{
    return n.avaliar(QStringLiteral("(document.querySelector('[data-linha=\"%1\"] [data-campo=\"%2\"]') || {}).textContent || ''")
                         .arg(linha).arg(campo)).toString();
}

QString Contagem(TCenario &c, const QString &condicao)
{
    const auto r = c.consultar(QStringLiteral("SELECT COUNT(*) FROM velta_pcp.producao_automatica WHERE id_linha_producao = 4 "
                                              "AND data_criacao >= TRUNC(SYSDATE) AND ") + condicao);
    return r.empty() ? QString() : r.front().value(0);
}

} // namespace

TEST_F(EstacaoMonitorada, PainelNoNavegador)
{
    ASSERT_EQ(enviar("0000010020000100015R1008%20700g"), "200: Transação OK");
    ASSERT_EQ(enviar("0000010020000999999R1008%20700g"),
              "400: ERROR_0004: Código não gerado no encaixotamento (Caixa não existe)");

    const quint16 portaPainel = PortaLivre();
    TProcessoFilho monitor(Programa(QStringLiteral("velta-monitor")),
                           {QStringLiteral("--db"), c.pastaPlanta(), QStringLiteral("--listen"),
                            QStringLiteral("127.0.0.1:%1").arg(portaPainel), QStringLiteral("--stations"),
                            QStringLiteral("http://127.0.0.1:%1/metrics").arg(portaMetricas),
                            QStringLiteral("--scrape-interval"), QStringLiteral("300")});
    ASSERT_TRUE(monitor.esperarTexto(QStringLiteral("painel em http://"), 1, 20000)) << monitor.saida().toStdString();
    const QString origem = QStringLiteral("http://127.0.0.1:%1/").arg(portaPainel);

    QTemporaryDir perfil;
    TNavegador n(perfil.path());
    ASSERT_TRUE(n.problema().isEmpty()) << n.problema().toStdString();
    ASSERT_FALSE(n.comando({{"abrir", origem}}, 30000).contains("erro"));
    ASSERT_TRUE(Esperar([&] { return n.avaliar("Number(document.body.dataset.atualizacoes || 0)").toInt() >= 1; }, 15000))
        << monitor.saida().toStdString();

    // the day's figures of line 4 as the database has them
    const QString gravadas = Contagem(c, QStringLiteral("mensagem_erro = 'Gerado Lote Entrada'"));
    const QString recusadas = Contagem(c, QStringLiteral("(mensagem_erro IS NULL OR mensagem_erro <> 'Gerado Lote Entrada')"));
    EXPECT_EQ(gravadas, "1");
    EXPECT_EQ(CampoPagina(n, 4, "dia-gravadas"), gravadas);
    EXPECT_EQ(CampoPagina(n, 4, "dia-recusadas"), recusadas);
    EXPECT_EQ(CampoPagina(n, 4, "dia-quilos"), "20,000");
    // the last boxes, newest first: the refused one (no pre-label for a code that does not exist), then the recorded one
    EXPECT_EQ(n.avaliar("document.querySelector('#linha-4 [data-tabela=\"ultimas\"] tbody tr:nth-child(1) td:nth-child(5)').textContent")
                  .toString(), "ERROR_0004: Código não gerado no encaixotamento (Caixa não existe)");
    EXPECT_EQ(n.avaliar("document.querySelector('#linha-4 [data-tabela=\"ultimas\"] tbody tr:nth-child(2) td:nth-child(2)').textContent")
                  .toString(), "100015");
    // the open item of line 4 with its one box
    EXPECT_EQ(n.avaliar("document.querySelector('#linha-4 [data-item=\"3006\"] [data-campo=\"progresso\"]').textContent").toString(),
              "1 / 100 cx");
    // both charts were drawn by the library the monitor serves
    // (the refusal bars named by the reason's text, not its code)
    EXPECT_EQ(n.avaliar("Chart.getChart(document.querySelector('#linha-4 [data-grafico=\"recusas\"]')).data.labels.flat().join(' ')")
                  .toString(), monitor::DescricaoErro("ERROR_0004"));
    // the station's lamps: it runs the line
    ASSERT_TRUE(Esperar([&] { return n.avaliar("document.querySelector('#linha-4 [data-campo=\"estado\"]').dataset.estado") == "rodando"; },
                        10000));

    // a new box shows without a reload
    n.avaliar("window.marcaDoTeste = 'mesma página'");
    ASSERT_EQ(enviar("0000010020000100016R1008%20600g"), "200: Transação OK");
    EXPECT_TRUE(Esperar([&] { return CampoPagina(n, 4, "dia-gravadas") == "2"; }, 10000)) << CampoPagina(n, 4, "dia-gravadas").toStdString();
    EXPECT_EQ(CampoPagina(n, 4, "dia-quilos"), "40,000");
    EXPECT_EQ(n.avaliar("window.marcaDoTeste || 'recarregada'").toString(), "mesma página");
    EXPECT_EQ(n.avaliar("document.querySelector('#linha-4 [data-tabela=\"ultimas\"] tbody tr td:nth-child(2)').textContent")
                  .toString(), "100016");

    // the controller's lamp: lit while it is connected, off once it went away, without a reload
    const QString lampada = QStringLiteral("(document.querySelector('#linha-4 [data-enlace=\"controller\"]') || {dataset: {}}).dataset.valor");
    EXPECT_TRUE(Esperar([&] { return n.avaliar(lampada) == "1"; }, 10000)) << n.avaliar(lampada).toString().toStdString();
    controlador->desconectar();
    EXPECT_TRUE(Esperar([&] { return n.avaliar(lampada) == "0"; }, 15000)) << n.avaliar(lampada).toString().toStdString();
    EXPECT_EQ(n.avaliar("window.marcaDoTeste || 'recarregada'").toString(), "mesma página");

    const QString imagem = QStringLiteral(VELTA_BINARY_DIR "/Testing/monitor/painel.png");
    QDir().mkpath(QFileInfo(imagem).path());
    EXPECT_FALSE(n.comando({{"captura", imagem}}).contains("erro"));
    std::printf("imagem do painel: %s\n", qPrintable(imagem));

    // nothing was loaded from outside the monitor (data: URLs, such as the browser's own icon of the
    // report's date field, carry their content)
    for (const QJsonValue &url : n.comando({{"pedidos", true}})["valor"].toArray())
        EXPECT_TRUE(url.toString().startsWith(origem) || url.toString() == "about:blank" || url.toString().startsWith("data:"))
            << url.toString().toStdString();
    n.comando({{"sair", true}});
    EXPECT_TRUE(monitor.encerrar(10000));
}
