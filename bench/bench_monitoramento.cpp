// The station watched while it works: velta-host on line 4 of a fresh demo plant fed by a
// Torfresma controller as fast as it answers (as bench_linha_torfresma), with --metrics on, and
// velta-monitor on the same plant. Three phases of kCaixas boxes each:
//  A. nobody scrapes;
//  B. /metrics and the dashboard's /api/painel are asked once a second each (a plant's Prometheus
//     and one open page);
//  C. both are asked back to back, one request at a time, for the latency figures.
// Counters: estacao_ms_a / estacao_ms_b (the station's own time per box, the wall time less the
// mandated pause after each label, mean) and their difference in percent (target: 2 % or less);
// metrics_p50_ms / metrics_p99_ms and painel_p50_ms / painel_p99_ms over the requests of B and C
// (target for /metrics: 50 ms).
#include "tests/support/planta_temporaria.h"

#include "apps/velta-linesim/simuladores.h"
#include "impressora_virtual.h"
#include "labels/gera_etiqueta.h"

#include <QCoreApplication>
#include <QDir>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <memory>
#include <numeric>

using namespace velta;
using velta::teste::PlantaTemporaria;

namespace {

constexpr int kCaixas = 25;  // per phase
constexpr int kLinha = 4;
constexpr qint64 kPrimeiraPreEtiqueta = 400001;  // fresh pre-labels of line 4, product 1002 (order 2004)
const QString kResposta = QStringLiteral("200: Transação OK");

/// Ends a benchmark with a message (the library keeps only the pointer, so the text is kept here).
void Falhar(benchmark::State &estado, const QString &mensagem)
{
    static std::string guardada;
    guardada = mensagem.toStdString();
    estado.SkipWithError(guardada.c_str());
}

void GarantirAplicacao()
{
    static int argc = 1;
    static char nome[] = "bench_monitoramento";
    static char *argv[] = {nome, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

/// Keeps this program's events flowing (the printer and the controller live here) until
/// `condicao` holds. It sleeps until the next event rather than polling, so that it takes no
/// processor from the station and sees an answer as soon as its bytes arrive.
bool Aguardar(const std::function<bool()> &condicao, int ms)
{
    const QDeadlineTimer limite(ms);
    QTimer despertador;  // wakes the wait to look at the deadline
    despertador.start(20);
    while (!condicao()) {
        if (limite.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

quint16 PortaLivre()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

/// The controller's record of a box: product 1002, the pre-label, 8 pieces, 20.6 kg gross (net
/// 19.92 kg, inside the product's standard-weight band).
QString Registro(qint64 preEtiqueta)
{
    return QStringLiteral("000001002%1R1008%20600g").arg(preEtiqueta, 10, 10, QLatin1Char('0'));
}

/// The demo plant made ready for the run: line 4's controller port and company 1's printer moved
/// to free ports, fresh pre-labels, and an order item that does not complete.
void PrepararPlanta(db::Session &sessao, quint16 portaLinha, quint16 portaImpressora, int preEtiquetas)
{
    sessao.executar(QStringLiteral("UPDATE velta_pcp.linha_producao SET port_automatizacao = :p WHERE id_linha_producao = :l"),
                    {{QStringLiteral("p"), Variante::Inteiro(portaLinha)}, {QStringLiteral("l"), Variante::Inteiro(kLinha)}});
    sessao.executar(QStringLiteral("UPDATE velta_pcp.parametro_balanca SET porta_impressora_1 = :p WHERE codigo_empresa = 1"),
                    {{QStringLiteral("p"), Variante::Texto(QStringLiteral("tcp://127.0.0.1:%1").arg(portaImpressora))}});
    sessao.executar(QStringLiteral("UPDATE velta_pcp.item_tabela_pcp SET quantidade_produzir = 100000 "
                                   "WHERE id_item_tabela_pcp = 3006"));
    for (int i = 0; i < preEtiquetas; ++i)
        sessao.executar(QStringLiteral("INSERT INTO velta_pcp.pre_etiqueta (id_pre_etiqueta, id_alfa, id_linha_producao, "
                                       "sequencial_produto, id_tabela_pcp, pecas, data_criacao, amostra, amostra_automatica) "
                                       "VALUES (:id, :alfa, 4, 102, 2004, 8, SYSDATE, 'N', 0)"),
                        {{QStringLiteral("id"), Variante::Numero(double(kPrimeiraPreEtiqueta + i))},
                         {QStringLiteral("alfa"), Variante::Texto(QStringLiteral("PB%1").arg(i + 1, 5, 10, QLatin1Char('0')))}});
}

/// velta-host on line 4 of the plant, offscreen; killed when still running at the end.
class Estacao {
public:
    /// `pasta`: the station's port and temporary folder.
    Estacao(const QString &planta, const QString &pasta, quint16 portaMetricas)
    {
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        ambiente.insert(QStringLiteral("VELTA_PORT_DIR"), pasta);
        ambiente.insert(QStringLiteral("VELTA_TEMP_DIR"), pasta);
        m_processo.setProcessChannelMode(QProcess::MergedChannels);
        m_processo.setProcessEnvironment(ambiente);
        m_processo.start(QStringLiteral(VELTA_HOST),
                         {QStringLiteral("--db"), planta, QStringLiteral("--station"), QStringLiteral("ESTACAO01"),
                          QStringLiteral("--start-line"), QString::number(kLinha), QStringLiteral("--no-modal"),
                          QStringLiteral("--metrics"), QStringLiteral("127.0.0.1:%1").arg(portaMetricas)});
        m_processo.waitForStarted(10000);
    }
    ~Estacao()
    {
        if (m_processo.state() == QProcess::NotRunning)
            return;
        m_processo.terminate();
        if (!m_processo.waitForFinished(20000)) {
            m_processo.kill();
            m_processo.waitForFinished(5000);
        }
    }
    bool rodando() const { return m_processo.state() == QProcess::Running; }
    /// The last lines the station printed, for a failure's message.
    QString saida() { return QString::fromLocal8Bit(m_processo.readAll()).right(2000); }

private:
    QProcess m_processo;
};

double Percentil(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(std::ceil(p * double(v.size())) - 1));
    return v[i];
}

/// One HTTP GET at a time on a kept-alive connection, driven by this program's event loop; the time
/// of each answer, from the request to its last byte.
class Cliente {
public:
    Cliente(quint16 porta, QByteArray caminho) : m_porta(porta), m_caminho(std::move(caminho))
    {
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { ler(); });
    }
    bool ocupado() const { return m_ocupado; }
    void pedir()
    {
        if (m_ocupado)
            return;
        if (m_socket.state() != QAbstractSocket::ConnectedState) {
            m_socket.abort();
            m_socket.connectToHost(QHostAddress::LocalHost, m_porta);
            if (!m_socket.waitForConnected(2000))
                return;
        }
        m_ocupado = true;
        m_buffer.clear();
        m_relogio.start();
        m_socket.write("GET " + m_caminho + " HTTP/1.1\r\nHost: bench\r\n\r\n");
    }
    std::vector<double> tempos;
    int falhas = 0;

private:
    void ler()
    {
        m_buffer += m_socket.readAll();
        const qsizetype fim = m_buffer.indexOf("\r\n\r\n");
        if (fim < 0)
            return;
        const qsizetype i = m_buffer.indexOf("Content-Length: ");
        const qsizetype tamanho = m_buffer.mid(i + 16, m_buffer.indexOf("\r\n", i) - i - 16).toLongLong();
        if (m_buffer.size() < fim + 4 + tamanho)
            return;
        if (m_buffer.startsWith("HTTP/1.1 200"))
            tempos.push_back(double(m_relogio.nsecsElapsed()) / 1e6);
        else
            ++falhas;
        m_ocupado = false;
    }
    quint16 m_porta;
    QByteArray m_caminho;
    QTcpSocket m_socket;
    QByteArray m_buffer;
    QElapsedTimer m_relogio;
    bool m_ocupado = false;
};

void EstacaoObservada(benchmark::State &estado)
{
    GarantirAplicacao();
    const double pausaMs = double(TOpcoesEtiqueta{}.pausaAposCopia.count());
    for (auto _ : estado) {
        try {
            PlantaTemporaria planta(PlantaTemporaria::Conteudo::Demo);
            const quint16 portaLinha = PortaLivre();
            const quint16 portaMetricas = PortaLivre();
            const quint16 portaPainel = PortaLivre();
            TImpressoraVirtual impressora;
            if (!impressora.ouvir(QHostAddress::LocalHost, 0)) {
                Falhar(estado, QStringLiteral("a impressora virtual não escuta: ") + impressora.erro());
                return;
            }
            PrepararPlanta(*planta.sessao(), portaLinha, impressora.porta(), 3 * kCaixas + 1);

            const QString pastaEstacao = QDir(planta.pasta()).filePath(QStringLiteral("estacao"));
            QDir().mkpath(pastaEstacao);
            Estacao estacao(planta.pasta(), pastaEstacao, portaMetricas);
            QProcess monitor;
            monitor.setProcessChannelMode(QProcess::MergedChannels);
            monitor.start(QStringLiteral(VELTA_MONITOR),
                          {QStringLiteral("--db"), planta.pasta(), QStringLiteral("--listen"),
                           QStringLiteral("127.0.0.1:%1").arg(portaPainel), QStringLiteral("--stations"),
                           QStringLiteral("http://127.0.0.1:%1/metrics").arg(portaMetricas)});
            sim::TControladorTorfresma controlador;
            const bool conectou = Aguardar([&] {
                if (controlador.conectado())
                    return true;
                if (controlador.desconectado())
                    controlador.conectar(QStringLiteral("127.0.0.1"), portaLinha);
                QThread::msleep(20);
                return false;
            }, 60000);
            if (!conectou || !estacao.rodando() || !monitor.waitForReadyRead(20000)) {
                Falhar(estado, QStringLiteral("a estação ou o monitor não começou:\n") + estacao.saida()
                                   + QString::fromLocal8Bit(monitor.readAll()));
                return;
            }

            qint64 proxima = kPrimeiraPreEtiqueta;
            auto caixa = [&](double &estacaoMs) -> bool {
                const qsizetype recebidas = controlador.recebido().size();
                const qsizetype etiquetas = impressora.etiquetas().size();
                QElapsedTimer relogio;
                relogio.start();
                controlador.enviar(Registro(proxima++));
                const bool respondeu = Aguardar([&] { return controlador.recebido().size() > recebidas; }, 30000);
                const double parede = double(relogio.nsecsElapsed()) / 1e6;
                Aguardar([&] { return controlador.recebido().mid(recebidas).size() >= kResposta.size(); }, 200);
                const QString resposta = controlador.recebido().mid(recebidas);
                estacaoMs = parede - double(impressora.etiquetas().size() - etiquetas) * pausaMs;
                if (!respondeu || resposta != kResposta) {
                    Falhar(estado, QStringLiteral("caixa %1: resposta \"%2\"\n%3").arg(proxima - 1).arg(resposta, estacao.saida()));
                    return false;
                }
                return true;
            };
            auto fase = [&](const std::function<void()> &aCada, int intervaloMs, std::vector<double> &tempos) -> bool {
                QTimer relogio;
                QObject::connect(&relogio, &QTimer::timeout, aCada);
                if (aCada)
                    relogio.start(intervaloMs);
                for (int i = 0; i < kCaixas; ++i) {
                    double ms = 0;
                    if (!caixa(ms))
                        return false;
                    tempos.push_back(ms);
                }
                return true;
            };

            double aquecimento = 0;
            if (!caixa(aquecimento))
                return;
            Cliente metricas(portaMetricas, "/metrics"), painel(portaPainel, "/api/painel");
            std::vector<double> a, b, c;
            if (!fase({}, 0, a))
                return;
            if (!fase([&] { metricas.pedir(); painel.pedir(); }, 1000, b))
                return;
            if (!fase([&] { metricas.pedir(); painel.pedir(); }, 5, c))
                return;
            const double mediaA = std::accumulate(a.begin(), a.end(), 0.0) / double(a.size());
            const double mediaB = std::accumulate(b.begin(), b.end(), 0.0) / double(b.size());
            estado.SetIterationTime(1);
            estado.counters["estacao_ms_a"] = mediaA;
            estado.counters["estacao_ms_b"] = mediaB;
            estado.counters["diferenca_pct"] = (mediaB - mediaA) / mediaA * 100;
            estado.counters["estacao_ms_c"] = std::accumulate(c.begin(), c.end(), 0.0) / double(c.size());
            estado.counters["metrics_pedidos"] = double(metricas.tempos.size());
            estado.counters["metrics_p50_ms"] = Percentil(metricas.tempos, 0.5);
            estado.counters["metrics_p99_ms"] = Percentil(metricas.tempos, 0.99);
            estado.counters["painel_pedidos"] = double(painel.tempos.size());
            estado.counters["painel_p50_ms"] = Percentil(painel.tempos, 0.5);
            estado.counters["painel_p99_ms"] = Percentil(painel.tempos, 0.99);
            estado.counters["falhas_http"] = metricas.falhas + painel.falhas;
            monitor.terminate();
            monitor.waitForFinished(10000);
        } catch (const std::exception &e) {
            Falhar(estado, QStringLiteral("falha: ") + QString::fromUtf8(e.what()));
            return;
        }
    }
}

} // namespace

BENCHMARK(EstacaoObservada)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
