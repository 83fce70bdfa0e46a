// A station's box latency while its metrics port is attacked: velta-host on line 4 of a fresh demo
// plant fed by a Torfresma controller as fast as it answers (as bench_linha_torfresma), with
// --metrics on. Two phases of kCaixas boxes each:
//  A. nobody touches the metrics port;
//  B. an attacker on a thread of its own holds 1,100 connections to it (each trickling a byte and
//     opened again whenever the station closes it) and sends pipelined GET /metrics on 4 more
//     without reading the replies.
// Counters: estacao_ms_quieta / estacao_ms_ataque (the station's own time per box: the wall time
// less the mandated pause after each label, mean) and their difference in percent (target: 10 %
// or less); conexoes_abertas / conexoes_fechadas by the attacker during B.
#include "apoio_linha_torfresma.h"
#include "tests/support/conexoes_presas.h"
#include "tests/support/planta_temporaria.h"

#include "apps/velta-linesim/simuladores.h"
#include "impressora_virtual.h"
#include "labels/gera_etiqueta.h"

#include <QDir>
#include <QThread>
#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <numeric>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace velta;
using namespace velta::bench;
using velta::teste::PlantaTemporaria;

namespace {

constexpr int kCaixas = 30;  // per phase

/// The attacker: held connections and never-read pipelines, every 100 ms, until stopped.
class Ataque {
public:
    explicit Ataque(quint16 porta) : m_thread([this, porta] { rodar(porta); }) {}
    ~Ataque()
    {
        m_parar = true;
        m_thread.join();
    }
    std::atomic<int> abertas{0}, fechadas{0};

private:
    void rodar(quint16 porta)
    {
        teste::TConexoesPresas presas(porta, 1100);
        std::vector<int> dutos(4, -1);
        QByteArray pedidos;
        for (int i = 0; i < 1000; ++i)
            pedidos += "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n";
        while (!m_parar) {
            presas.turno(200);
            abertas = presas.abertas;
            fechadas = presas.fechadas;
            for (int &fd : dutos) {
                if (fd < 0)
                    fd = teste::AbrirConexaoLocal(porta);
                if (::send(fd, pedidos.constData(), static_cast<size_t>(pedidos.size()), MSG_DONTWAIT | MSG_NOSIGNAL) < 0
                    && errno != EAGAIN && errno != EWOULDBLOCK) {
                    ::close(fd);
                    fd = -1;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        for (int fd : dutos)
            if (fd >= 0)
                ::close(fd);
    }
    std::atomic<bool> m_parar{false};
    std::thread m_thread;
};

void EstacaoAtacada(benchmark::State &estado)
{
    GarantirAplicacao("bench_ataque_http");
    rlimit l{};
    ::getrlimit(RLIMIT_NOFILE, &l);
    l.rlim_cur = l.rlim_max;  // the attacker's own 1,100 connections
    ::setrlimit(RLIMIT_NOFILE, &l);
    const double pausaMs = double(TOpcoesEtiqueta{}.pausaAposCopia.count());
    for (auto _ : estado) {
        try {
            PlantaTemporaria planta(PlantaTemporaria::Conteudo::Demo);
            const quint16 portaLinha = PortaLivre();
            const quint16 portaMetricas = PortaLivre();
            TImpressoraVirtual impressora;
            if (!impressora.ouvir(QHostAddress::LocalHost, 0)) {
                Falhar(estado, QStringLiteral("a impressora virtual não escuta: ") + impressora.erro());
                return;
            }
            PrepararPlanta(*planta.sessao(), portaLinha, impressora.porta(), 2 * kCaixas + 1);
            const QString pastaEstacao = QDir(planta.pasta()).filePath(QStringLiteral("estacao"));
            QDir().mkpath(pastaEstacao);
            Estacao estacao(planta.pasta(), pastaEstacao,
                            {QStringLiteral("--metrics"), QStringLiteral("127.0.0.1:%1").arg(portaMetricas)});
            sim::TControladorTorfresma controlador;
            const bool conectou = Aguardar([&] {
                if (controlador.conectado())
                    return true;
                if (controlador.desconectado())
                    controlador.conectar(QStringLiteral("127.0.0.1"), portaLinha);
                QThread::msleep(20);
                return false;
            }, 60000);
            if (!conectou || !estacao.rodando()) {
                Falhar(estado, QStringLiteral("a estação não começou:\n") + estacao.saida());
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
            auto fase = [&](std::vector<double> &tempos) -> bool {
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
            std::vector<double> quieta, atacada;
            if (!fase(quieta))
                return;
            int abertas = 0, fechadas = 0;
            {
                Ataque ataque(portaMetricas);
                Aguardar([] { return false; }, 2000);  // the attack builds up
                if (!fase(atacada))
                    return;
                abertas = ataque.abertas;
                fechadas = ataque.fechadas;
            }
            const double mediaA = std::accumulate(quieta.begin(), quieta.end(), 0.0) / double(quieta.size());
            const double mediaB = std::accumulate(atacada.begin(), atacada.end(), 0.0) / double(atacada.size());
            estado.SetIterationTime(1);
            estado.counters["estacao_ms_quieta"] = mediaA;
            estado.counters["estacao_ms_ataque"] = mediaB;
            estado.counters["diferenca_pct"] = (mediaB - mediaA) / mediaA * 100;
            estado.counters["conexoes_abertas"] = abertas;
            estado.counters["conexoes_fechadas"] = fechadas;
        } catch (const std::exception &e) {
            Falhar(estado, QStringLiteral("falha: ") + QString::fromUtf8(e.what()));
            return;
        }
    }
}

} // namespace

BENCHMARK(EstacaoAtacada)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
