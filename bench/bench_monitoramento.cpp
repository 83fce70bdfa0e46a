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
#include "apoio_linha_torfresma.h"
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
using namespace velta::bench;
using velta::teste::PlantaTemporaria;

namespace {

constexpr int kCaixas = 25;  // per phase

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
    GarantirAplicacao("bench_monitoramento");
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
            Estacao estacao(planta.pasta(), pastaEstacao,
                            {QStringLiteral("--metrics"), QStringLiteral("127.0.0.1:%1").arg(portaMetricas)});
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
            // the monitor says where it serves once it listens (its output may have come already)
            QByteArray saidaMonitor;
            const bool monitorOuve = Aguardar([&] {
                saidaMonitor += monitor.readAll();
                return saidaMonitor.contains("painel em http://") || monitor.state() == QProcess::NotRunning;
            }, 20000) && monitor.state() == QProcess::Running;
            if (!conectou || !estacao.rodando() || !monitorOuve) {
                Falhar(estado, QStringLiteral("a estação ou o monitor não começou:\n") + estacao.saida()
                                   + QString::fromLocal8Bit(saidaMonitor + monitor.readAll()));
                return;
            }

            qint64 proxima = kPrimeiraPreEtiqueta;
            auto caixa = [&](double &estacaoMs) -> bool {
                const QString resposta = MedirCaixa(controlador, impressora, proxima++, pausaMs, estacaoMs);
                if (resposta != kResposta) {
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
