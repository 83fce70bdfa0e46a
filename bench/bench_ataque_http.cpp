// A station's box latency while its metrics port is attacked: velta-host on line 4 of a fresh demo
// plant fed by a Torfresma controller as fast as it answers (as bench_linha_torfresma), with
// --metrics on. Boxes go through in three conditions, taking turns in rounds (kRodadas rounds of
// kCaixas boxes each, so that the machine's drift falls on all alike):
//  A. nobody touches the metrics port;
//  B. an attacker holds 1,100 connections to it (each trickling a byte and opened again whenever
//     the station closes it) and sends pipelined GET /metrics on 4 more without reading the
//     replies. On a plant the attacker is another machine: here it is a process of its own (this
//     program started again with --atacante) at the lowest priority, so that its own processor
//     time does not count as the station's;
//  C. the same attacker at the station's priority, which on this machine's few cores also takes
//     processor time from the station (for comparison, not the target).
// Counters: estacao_ms_quieta / _ataque / _ataque_mesma_prioridade (the station's own time per
// box: the wall time less the mandated pause after each label, median), diferenca_pct (B against
// A, target: 10 % or less) and diferenca_mesma_prioridade_pct (C against A); cpu_ms_caixa_* (the
// station process's processor time per box in each condition); conexoes_abertas /
// conexoes_fechadas by the attacker during B.
#include "apoio_linha_torfresma.h"
#include "tests/support/conexoes_presas.h"
#include "tests/support/planta_temporaria.h"

#include "apps/velta-linesim/simuladores.h"
#include "impressora_virtual.h"
#include "labels/gera_etiqueta.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QThread>
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <algorithm>
#include <optional>
#include <poll.h>
#include <string_view>
#include <sys/prctl.h>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace velta;
using namespace velta::bench;
using velta::teste::PlantaTemporaria;

namespace {

constexpr int kCaixas = 10;   // per block
constexpr int kRodadas = 8;   // blocks of each condition

/// The attacker's loop (in its own process): held connections and never-read pipelines, every
/// 100 ms, until its standard input closes; then prints "abertas fechadas".
int Atacar(quint16 porta)
{
    rlimit l{};
    ::getrlimit(RLIMIT_NOFILE, &l);
    l.rlim_cur = l.rlim_max;  // its own 1,100 connections
    ::setrlimit(RLIMIT_NOFILE, &l);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    teste::TConexoesPresas presas(porta, 1100);
    std::vector<int> dutos(4, -1);
    std::string pedidos;
    for (int i = 0; i < 1000; ++i)
        pedidos += "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n";
    for (;;) {
        presas.turno(200);
        for (int &fd : dutos) {
            if (fd < 0)
                fd = teste::AbrirConexaoLocal(porta);
            if (::send(fd, pedidos.data(), pedidos.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0 && errno != EAGAIN
                && errno != EWOULDBLOCK) {
                ::close(fd);
                fd = -1;
            }
        }
        pollfd entrada{STDIN_FILENO, POLLIN, 0};
        if (::poll(&entrada, 1, 100) > 0) {
            char c;
            if (::read(STDIN_FILENO, &c, 1) <= 0)
                break;
        }
    }
    std::printf("%d %d\n", presas.abertas, presas.fechadas);
    std::fflush(stdout);
    for (int fd : dutos)
        if (fd >= 0)
            ::close(fd);
    return 0;
}

/// This program started again as the attacker of `porta`, at nice `prioridade`.
class Ataque {
public:
    Ataque(quint16 porta, int prioridade)
    {
        m_processo.setProgram(QCoreApplication::applicationFilePath());
        m_processo.setArguments({QStringLiteral("--atacante"), QString::number(porta)});
        m_processo.setChildProcessModifier([prioridade] { [[maybe_unused]] const int n = ::nice(prioridade); });
        m_processo.start();
        m_processo.waitForStarted(10000);
    }
    ~Ataque() { parar(); }
    bool rodando() const { return m_processo.state() == QProcess::Running; }
    /// Stops it; its counts of connections opened and closed.
    std::pair<int, int> parar()
    {
        if (m_processo.state() == QProcess::NotRunning)
            return m_contas;
        m_processo.closeWriteChannel();
        if (!m_processo.waitForFinished(10000))
            m_processo.kill();
        m_processo.waitForFinished(2000);
        const QList<QByteArray> n = m_processo.readAllStandardOutput().trimmed().split(' ');
        if (n.size() == 2)
            m_contas = {n[0].toInt(), n[1].toInt()};
        return m_contas;
    }

private:
    QProcess m_processo;
    std::pair<int, int> m_contas{0, 0};
};

void EstacaoAtacada(benchmark::State &estado)
{
    GarantirAplicacao("bench_ataque_http");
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
            PrepararPlanta(*planta.sessao(), portaLinha, impressora.porta(), 3 * kRodadas * kCaixas + 1);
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
            // The three conditions take turns in rounds of kCaixas boxes (quiet, attacker at the
            // lowest priority, attacker at the station's), so that the machine's drift over the run
            // falls on each alike; each condition's figure is the median of its boxes.
            struct Condicao {
                int prioridade;  ///< of the attacker; -1: no attack
                std::vector<double> tempos;
                double cpuMs = 0;
                std::pair<int, int> contas{0, 0};
            };
            Condicao condicoes[] = {{-1, {}}, {19, {}}, {0, {}}};
            auto bloco = [&](Condicao &c) -> bool {
                std::optional<Ataque> ataque;
                if (c.prioridade >= 0) {
                    ataque.emplace(portaMetricas, c.prioridade);
                    if (!ataque->rodando()) {
                        Falhar(estado, QStringLiteral("o atacante não começou"));
                        return false;
                    }
                    Aguardar([] { return false; }, 2000);  // the attack builds up
                }
                const double cpuAntes = estacao.processadorMs();
                for (int i = 0; i < kCaixas; ++i) {
                    double ms = 0;
                    if (!caixa(ms))
                        return false;
                    c.tempos.push_back(ms);
                }
                c.cpuMs += estacao.processadorMs() - cpuAntes;
                if (ataque) {
                    const auto [abertas, fechadas] = ataque->parar();
                    c.contas.first += abertas;
                    c.contas.second += fechadas;
                }
                return true;
            };
            auto mediana = [](std::vector<double> v) {
                std::sort(v.begin(), v.end());
                return v.empty() ? 0.0 : v[v.size() / 2];
            };

            double aquecimento = 0;
            if (!caixa(aquecimento))
                return;
            for (int r = 0; r < kRodadas; ++r)
                for (Condicao &c : condicoes)
                    if (!bloco(c))
                        return;
            const double quieta = mediana(condicoes[0].tempos), baixa = mediana(condicoes[1].tempos),
                         mesma = mediana(condicoes[2].tempos);
            const double porCaixa = double(kRodadas * kCaixas);
            estado.SetIterationTime(1);
            estado.counters["estacao_ms_quieta"] = quieta;
            estado.counters["estacao_ms_ataque"] = baixa;
            estado.counters["estacao_ms_ataque_mesma_prioridade"] = mesma;
            estado.counters["diferenca_pct"] = (baixa - quieta) / quieta * 100;
            estado.counters["diferenca_mesma_prioridade_pct"] = (mesma - quieta) / quieta * 100;
            estado.counters["cpu_ms_caixa_quieta"] = condicoes[0].cpuMs / porCaixa;
            estado.counters["cpu_ms_caixa_ataque"] = condicoes[1].cpuMs / porCaixa;
            estado.counters["cpu_ms_caixa_ataque_mesma_prioridade"] = condicoes[2].cpuMs / porCaixa;
            estado.counters["conexoes_abertas"] = condicoes[1].contas.first;
            estado.counters["conexoes_fechadas"] = condicoes[1].contas.second;
        } catch (const std::exception &e) {
            Falhar(estado, QStringLiteral("falha: ") + QString::fromUtf8(e.what()));
            return;
        }
    }
}

} // namespace

BENCHMARK(EstacaoAtacada)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (argc == 3 && std::string_view(argv[1]) == "--atacante")
        return Atacar(static_cast<quint16>(std::stoi(argv[2])));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
