// The dashboard as a wall screen, in a headless Chromium at 1920 x 1080: velta-monitor on a demo
// plant with twelve running lines (a station played by a small /metrics server of the test on
// 127.0.0.1), its alarms listed when a station raises them and greyed when they end, every running
// line's tile in one screen, the inactive ones hidden, refusal reasons with their texts, texts of
// the database shown as text, and the shift report downloaded from the page. Then the monitor on a
// machine without a plant (it waits and says so) and behind a token.
#include "apps/velta-monitor/painel.h"
#include "tests/support/monitor_processo.h"
#include "tests/support/navegador.h"
#include "tests/support/planta_temporaria.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace velta;
using namespace velta::teste;

namespace {

struct AmbienteCore : ::testing::Environment {
    void SetUp() override
    {
        static int argc = 1;
        static char nome[] = "teste";
        static char *argv[] = {nome, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }
};
[[maybe_unused]] auto *const g_ambiente = ::testing::AddGlobalTestEnvironment(new AmbienteCore);

bool Esperar(const std::function<bool()> &condicao, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!condicao()) {
        if (t.elapsed() > ms)
            return condicao();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

/// A station's /metrics played by the test: answers each request with `texto` as it is now.
class TEstacaoFalsa {
public:
    TEstacaoFalsa()
    {
        m_servidor.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_servidor, &QTcpServer::newConnection, &m_servidor, [this] {
            while (QTcpSocket *s = m_servidor.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    if (!s->readAll().contains("\r\n\r\n"))
                        return;
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain; version=0.0.4\r\nConnection: close\r\nContent-Length: " +
                             QByteArray::number(texto.size()) + "\r\n\r\n" + texto);
                    s->disconnectFromHost();
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/metrics").arg(m_servidor.serverPort()); }
    QByteArray texto;

private:
    QTcpServer m_servidor;
};

/// GET of a path; the status and the body.
std::pair<int, QByteArray> Obter(quint16 porta, const QString &caminho)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, porta);
    if (!s.waitForConnected(3000))
        return {0, {}};
    s.write("GET " + caminho.toUtf8() + " HTTP/1.1\r\nHost: teste\r\nConnection: close\r\n\r\n");
    QByteArray r;
    while (s.state() == QAbstractSocket::ConnectedState && s.waitForReadyRead(5000))
        r += s.readAll();
    r += s.readAll();
    const qsizetype fim = r.indexOf("\r\n\r\n");
    if (fim < 0)
        return {0, {}};
    return {r.mid(9, 3).toInt(), r.mid(fim + 4)};
}

const int kLinhasRodando[] = {1, 2, 3, 4, 5, 11, 12, 13, 14, 15, 16, 17};

/// The station's text: every line of kLinhasRodando running with its links; line 4's printer alarm
/// as given.
QByteArray Metricas(bool alarmeImpressora, int aguardando)
{
    QByteArray t;
    for (int l : kLinhasRodando) {
        const QByteArray n = QByteArray::number(l);
        t += "velta_station_running{line=\"" + n + "\"} 1\n";
        for (const char *enlace : {"controller", "scale", "database"})
            t += QByteArray("velta_link_up{line=\"") + n + "\",link=\"" + enlace + "\"} 1\n";
        const bool falha = l == 4 && alarmeImpressora;
        t += "velta_link_up{line=\"" + n + "\",link=\"printer\"} " + (falha ? "0" : "1") + "\n";
        t += "velta_labels_total{line=\"" + n + "\",result=\"printed\"} " + QByteArray::number(100 + l) + "\n";
        t += "velta_labels_total{line=\"" + n + "\",result=\"failed\"} " + (l == 4 ? "2" : "0") + "\n";
        t += "velta_labels_waiting{line=\"" + n + "\"} " + QByteArray::number(l == 4 ? aguardando : 0) + "\n";
        t += "velta_last_box_timestamp_seconds{line=\"" + n + "\"} " + QByteArray::number(QDateTime::currentSecsSinceEpoch() - 30) + "\n";
        for (const char *tipo : {"printer", "database", "controller", "stalled"})
            t += QByteArray("velta_alarm{line=\"") + n + "\",kind=\"" + tipo + "\"} " +
                 (falha && QByteArray(tipo) == "printer" ? "1" : "0") + "\n";
    }
    return t;
}

QString Imagem(const QString &nome)
{
    const QString arquivo = QStringLiteral(VELTA_BINARY_DIR "/Testing/monitor/") + nome;
    QDir().mkpath(QFileInfo(arquivo).path());
    return arquivo;
}

} // namespace

TEST(PainelParede, AlarmesVisaoGeralEHistorico)
{
    PlantaTemporaria planta;
    db::Session &s = *planta.sessao();
    // seven more automated lines (twelve run), one with markup in its description; line 18 has no
    // station and no production: hidden
    for (int l = 11; l <= 18; ++l)
        s.executar(QStringLiteral("INSERT INTO velta_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, ativa, "
                                  "utiliza_esteira_automatizada) VALUES (:l, 1, :d, 1, 1)"),
                   {{"l", Variante::Inteiro(l)},
                    {"d", Variante::Texto(l == 13 ? QStringLiteral("<img src=x onerror=\"window.xss=1\">LINHA 13")
                                                  : QStringLiteral("LINHA %1 - EXTRA").arg(l))}});
    s.executar("INSERT INTO velta_pcp.producao_automatica (id_producao_automatica, id_linha_producao, data_criacao, "
               "usuario_criacao, mensagem_erro) VALUES (700001, 4, SYSDATE, USER, "
               "'ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)')");

    TEstacaoFalsa estacao;
    estacao.texto = Metricas(false, 0);
    TMonitor monitor({QStringLiteral("--db"), planta.pasta(), QStringLiteral("--stations"), estacao.url(),
                      QStringLiteral("--scrape-interval"), QStringLiteral("300")});
    ASSERT_NE(monitor.porta, 0) << monitor.saida().toStdString();

    QTemporaryDir perfil;
    TNavegador n(perfil.path());
    ASSERT_TRUE(n.problema().isEmpty()) << n.problema().toStdString();
    ASSERT_FALSE(n.comando({{"abrir", monitor.origem()}, {"largura", 1920}, {"altura", 1080}}, 30000).contains("erro"));
    const auto rodando = [&] {
        return n.avaliar("document.querySelectorAll('.tile:not([hidden])[data-situacao=\"rodando\"]').length").toInt();
    };
    ASSERT_TRUE(Esperar([&] { return rodando() == 12; }, 20000)) << rodando() << monitor.saida().toStdString();

    // every running line in one screen: twelve tiles inside 1920 x 1080, the inactive ones hidden
    EXPECT_EQ(n.avaliar("[...document.querySelectorAll('.tile:not([hidden])')].filter(t => t.getBoundingClientRect().bottom "
                        "<= window.innerHeight && t.getBoundingClientRect().right <= window.innerWidth).length").toInt(), 12);
    EXPECT_TRUE(n.avaliar("document.getElementById('resumo-6').hidden && document.getElementById('resumo-18').hidden").toBool());
    EXPECT_EQ(n.avaliar("document.getElementById('resumo-6').offsetHeight + document.getElementById('linha-18').offsetHeight").toInt(), 0)
        << "a hidden line takes no room";
    EXPECT_TRUE(n.avaliar("document.getElementById('inativas').textContent").toString().startsWith("2 linhas inativas"));
    // the station's figures on line 4's tile; a refusal reason with its text
    EXPECT_EQ(n.avaliar("document.querySelector('#resumo-4 [data-r=\"impressas\"]').textContent").toString(), "104");
    EXPECT_EQ(n.avaliar("document.querySelector('#resumo-4 [data-r=\"falhas\"]').textContent").toString(), "2");
    EXPECT_EQ(n.avaliar("document.querySelector('#resumo-4 [data-r=\"ultima\"]').textContent").toString().left(3), "há ");
    EXPECT_EQ(n.avaliar("document.querySelector('#resumo-4 [data-r=\"recusas\"] li').textContent").toString(),
              "1" + monitor::DescricaoErro("ERROR_0005"));
    EXPECT_FALSE(monitor::DescricaoErro("ERROR_0005").isEmpty());
    // markup from the database is text
    EXPECT_EQ(n.avaliar("document.querySelector('#resumo-13 h2').textContent").toString(),
              "Linha 13 - <img src=x onerror=\"window.xss=1\">LINHA 13");
    EXPECT_EQ(n.avaliar("document.querySelectorAll('img').length").toInt(), 0);
    EXPECT_TRUE(n.avaliar("window.xss === undefined").toBool());

    // the printer alarm of line 4: listed on top while it lasts, greyed below once it ended
    const QString ativo = QStringLiteral("!!document.querySelector('#alarmes tr[data-alarme=\"printer\"][data-linha-alarme=\"4\"][data-ativo=\"1\"]')");
    const QString encerrado = QStringLiteral("!!document.querySelector('#alarmes tr.encerrado[data-alarme=\"printer\"][data-linha-alarme=\"4\"]')");
    EXPECT_FALSE(n.avaliar(ativo).toBool());
    QElapsedTimer relogio;
    estacao.texto = Metricas(true, 3);
    relogio.start();
    ASSERT_TRUE(Esperar([&] { return n.avaliar(ativo).toBool(); }, 10000));
    const qint64 ateMostrar = relogio.elapsed();
    EXPECT_EQ(n.avaliar("document.querySelector('#alarmes tr.ativo td:nth-child(3)').textContent").toString(),
              "Impressora sem resposta - 3 etiquetas aguardando");
    EXPECT_EQ(n.avaliar("document.querySelector('#alarmes tr.ativo td:nth-child(2)').textContent").toString(),
              "Linha 4 - LINHA 04 - TORFRESMA");
    EXPECT_EQ(n.avaliar("document.getElementById('resumo-4').dataset.situacao").toString(), "alarme");
    EXPECT_FALSE(n.comando({{"captura", Imagem("parede_alarme.png")}, {"tela", true}}).contains("erro"));
    estacao.texto = Metricas(false, 0);
    relogio.start();
    ASSERT_TRUE(Esperar([&] { return !n.avaliar(ativo).toBool() && n.avaliar(encerrado).toBool(); }, 10000));
    const qint64 ateLimpar = relogio.elapsed();
    EXPECT_EQ(n.avaliar("getComputedStyle(document.querySelector('#alarmes tr.encerrado td')).color").toString(),
              "rgb(138, 144, 150)");
    EXPECT_EQ(n.avaliar("document.getElementById('resumo-4').dataset.situacao").toString(), "rodando");
    std::printf("alarme na página em %lld ms, encerrado em %lld ms\n", static_cast<long long>(ateMostrar),
                static_cast<long long>(ateLimpar));

    // the station goes away: its own alarm
    estacao.texto.clear();
    EXPECT_FALSE(n.comando({{"captura", Imagem("parede.png")}, {"tela", true}}).contains("erro"));

    // the shift report from the page's link: line 4's refusal of today
    const QString csv = n.avaliar("fetch(document.getElementById('relatorio-csv').href).then(r => r.text())").toString();
    EXPECT_TRUE(csv.contains("4;ERROR_0005;" + monitor::DescricaoErro("ERROR_0005") + ";1")) << csv.toStdString();
    const QString pdf = n.avaliar("fetch(document.getElementById('relatorio-pdf').href).then(r => r.headers.get('content-type'))").toString();
    EXPECT_EQ(pdf, "application/pdf");
    n.comando({{"sair", true}});
}

TEST(PainelParede, SemPlantaEsperaEDiz)
{
    QTemporaryDir raiz;
    const QString pasta = raiz.filePath("planta");
    TMonitor monitor({QStringLiteral("--db"), pasta});
    ASSERT_NE(monitor.porta, 0) << monitor.saida().toStdString();
    EXPECT_TRUE(monitor.saida().contains("não há planta em " + pasta + " (velta-erpdb init)")) << monitor.saida().toStdString();
    const auto [status, corpo] = Obter(monitor.porta, "/api/painel");
    EXPECT_EQ(status, 200);
    const QJsonObject dados = QJsonDocument::fromJson(corpo).object();
    EXPECT_TRUE(dados["semPlanta"].toBool());
    EXPECT_TRUE(dados["erroBanco"].toString().contains("não há planta")) << corpo.toStdString();
    EXPECT_EQ(Obter(monitor.porta, "/api/relatorio.csv").first, 503);
    // the page says so in a browser
    QTemporaryDir perfil;
    TNavegador n(perfil.path());
    ASSERT_TRUE(n.problema().isEmpty()) << n.problema().toStdString();
    ASSERT_FALSE(n.comando({{"abrir", monitor.origem()}}, 30000).contains("erro"));
    EXPECT_TRUE(Esperar([&] { return n.avaliar("document.getElementById('aviso').textContent").toString().startsWith("Sem planta: não há planta"); },
                        10000)) << n.avaliar("document.getElementById('aviso').textContent").toString().toStdString();
    n.comando({{"sair", true}});
    // the plant made meanwhile is taken without a restart
    {
        PlantaTemporaria feita;  // a plant in another folder, copied where the monitor looks
        QDir().mkpath(pasta);
        for (const QString &f : QDir(feita.pasta()).entryList(QDir::Files))
            QFile::copy(feita.pasta() + "/" + f, pasta + "/" + f);
    }
    EXPECT_TRUE(Esperar([&] { return !QJsonDocument::fromJson(Obter(monitor.porta, "/api/painel").second).object()["semPlanta"].toBool(); },
                        15000)) << monitor.saida().toStdString();
    EXPECT_TRUE(monitor.rodando());
    EXPECT_TRUE(monitor.saida().contains("banco de dados disponível")) << monitor.saida().toStdString();
}

TEST(PainelParede, Token)
{
    PlantaTemporaria planta;
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath("token");
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("s3gredo-do-painel-0123456789\n");
    f.close();
    ::chmod(QFile::encodeName(arquivo).constData(), 0600);
    TMonitor monitor({QStringLiteral("--db"), planta.pasta(), QStringLiteral("--token-file"), arquivo});
    ASSERT_NE(monitor.porta, 0) << monitor.saida().toStdString();
    for (const char *caminho : {"/", "/api/painel", "/api/relatorio.csv", "/api/painel?token=s3gredo-do-painel-012345678"})
        EXPECT_EQ(Obter(monitor.porta, caminho).first, 401) << caminho;
    EXPECT_EQ(Obter(monitor.porta, "/api/painel?token=s3gredo-do-painel-0123456789").first, 200);
    EXPECT_EQ(Obter(monitor.porta, "/?token=s3gredo-do-painel-0123456789").first, 200);
    // the page opened with its token works: its script asks for the data with it
    QTemporaryDir perfil;
    TNavegador n(perfil.path());
    ASSERT_TRUE(n.problema().isEmpty()) << n.problema().toStdString();
    ASSERT_FALSE(n.comando({{"abrir", monitor.origem() + "?token=s3gredo-do-painel-0123456789"}}, 30000).contains("erro"));
    EXPECT_TRUE(Esperar([&] { return n.avaliar("Number(document.body.dataset.atualizacoes || 0)").toInt() >= 1; }, 15000));
    EXPECT_TRUE(n.avaliar("document.getElementById('relatorio-pdf').href").toString().endsWith("&token=s3gredo-do-painel-0123456789"));
    EXPECT_TRUE(n.avaliar("document.getElementById('aviso').hidden").toBool());
    n.comando({{"sair", true}});
    // a token file others can read is refused before the page is offered
    ::chmod(QFile::encodeName(arquivo).constData(), 0640);
    TMonitor aberto({QStringLiteral("--db"), planta.pasta(), QStringLiteral("--token-file"), arquivo});
    EXPECT_EQ(aberto.porta, 0);
    EXPECT_TRUE(aberto.saida().contains("chmod 600")) << aberto.saida().toStdString();
}
