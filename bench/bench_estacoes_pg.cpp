// Stations recording boxes on one PostgreSQL plant (a private cluster), through their reading
// threads and the real production rules, labels to files: the throughput of four stations at
// once (two on each of two lines and companies) against one station alone, in boxes per second
// of all stations together, and the validation and recording of one box by one station; and four
// stations through a server restart: the time from the server being back to the first box recorded.
#include "tests/pg/apoio_estacoes.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <thread>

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

/// Four stations through a server restart: the server is stopped in immediate mode once a third
/// of the boxes are recorded, started again 3 s later; the time from its being back (accepting
/// connections) to the first box recorded after it, and the boxes refused meanwhile.
void BM_VoltaDoServidor(benchmark::State &state)
{
    const int caixas = static_cast<int>(state.range(0));
    double totalVolta = 0, totalRecusadas = 0;
    for (auto _ : state) {
        PlantaTemporaria planta;
        RotearDataBasePorThread(planta.sessao());
        QTemporaryDir etiquetas;
        std::vector<PlanoEstacao> planos = PlanoQuatroEstacoes(caixas);
        PrepararPlanta(planta, planos, 12, etiquetas.path());
        std::vector<std::unique_ptr<EstacaoConcorrente>> lista;
        for (const PlanoEstacao &p : planos)
            lista.push_back(std::make_unique<EstacaoConcorrente>(planta, p));
        const QString gravadas = QStringLiteral("select count(*) from velta_pcp.lote_entrada where nome_terminal like 'ESTACAO%'");
        auto observadora = planta.outraSessao();
        for (auto &e : lista)
            e->iniciar();
        while (Numero(*observadora, gravadas) < 4.0 * caixas / 3)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        PostgresTemporario *pg = PostgresTemporario::Instancia();
        pg->parar();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        pg->retomar();
        const auto volta = std::chrono::steady_clock::now();
        // the first count on a new connection, then the first box beyond it
        double antes = -1;
        for (;;) {
            try {
                const double n = Numero(*observadora, gravadas);
                if (antes < 0)
                    antes = n;
                else if (n > antes)
                    break;
            } catch (const ErroConexaoBanco &) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - volta).count();
        state.SetIterationTime(segundos);
        totalVolta += segundos;
        for (auto &e : lista)
            if (!e->aguardarEParar(std::chrono::minutes(30)))
                throw Erro(QStringLiteral("%1 não terminou").arg(e->plano().nome));
        // refused for the outage: outcomes other than recorded and a sample of line 1's lots
        totalRecusadas += Numero(*observadora, QStringLiteral(
            "select count(*) from velta_pcp.producao_automatica where id_pre_etiqueta between 1100000 and 1499999 "
            "and mensagem_erro <> 'Gerado Lote Entrada' and mensagem_erro not like 'ERROR_0020%'"));
    }
    state.counters["s_ate_primeira_caixa"] = benchmark::Counter(totalVolta / double(state.iterations()));
    state.counters["caixas_recusadas"] = benchmark::Counter(totalRecusadas / double(state.iterations()));
}

} // namespace

// four stations at once, and one station alone; one box of one station is the per-box time of a
// one-station run
BENCHMARK(BM_Estacoes)->Args({4, kCaixasPorEstacao})->Args({1, kCaixasPorEstacao})->Iterations(1)->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_VoltaDoServidor)->Args({600})->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
