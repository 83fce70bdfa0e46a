// Stations recording boxes on one PostgreSQL plant (a private cluster), through their reading
// threads and the real production rules, labels to files: the throughput of four stations at
// once (two on each of two lines and companies) against one station alone, in boxes per second
// of all stations together, and the validation and recording of one box by one station.
#include "tests/pg/apoio_estacoes.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

using namespace velta;
using namespace velta::teste;

namespace {

constexpr int kCaixasPorEstacao = 1000;

/// One run: a fresh demo plant, `estacoes` of the four-station plan, every one recording its boxes.
double Rodada(int estacoes, int caixas)
{
    PlantaTemporaria planta;
    RotearDataBasePorThread(planta.sessao());
    QTemporaryDir etiquetas;
    std::vector<PlanoEstacao> planos = PlanoQuatroEstacoes(caixas);
    if (estacoes == 1)
        planos.erase(planos.begin() + 1, planos.end());
    PrepararPlanta(planta, planos, 12, etiquetas.path());
    std::vector<std::unique_ptr<EstacaoConcorrente>> lista;
    for (const PlanoEstacao &p : planos)
        lista.push_back(std::make_unique<EstacaoConcorrente>(planta, p));
    const auto inicio = std::chrono::steady_clock::now();
    for (auto &e : lista)
        e->iniciar();
    for (auto &e : lista)
        if (!e->aguardarEParar(std::chrono::minutes(30)) || !e->erros().isEmpty())
            throw Erro(QStringLiteral("%1: %2").arg(e->plano().nome, e->erros().join(QLatin1Char(' '))));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
}

void BM_Estacoes(benchmark::State &state)
{
    const int estacoes = static_cast<int>(state.range(0));
    const int caixas = static_cast<int>(state.range(1));
    double total = 0;
    for (auto _ : state) {
        const double segundos = Rodada(estacoes, caixas);
        state.SetIterationTime(segundos);
        total += segundos;
    }
    state.counters["caixas_por_s"] = benchmark::Counter(double(estacoes) * caixas * double(state.iterations()) / total);
    state.counters["ms_por_caixa_estacao"] = benchmark::Counter(1000.0 * total / (double(caixas) * double(state.iterations())));
}

} // namespace

// four stations at once, and one station alone; one box of one station is the per-box time of a
// one-station run
BENCHMARK(BM_Estacoes)->Args({4, kCaixasPorEstacao})->Args({1, kCaixasPorEstacao})->Iterations(1)->UseManualTime()
    ->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
