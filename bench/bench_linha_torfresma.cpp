// A Torfresma line fed as fast as the station answers. The station is velta-host on line 4 of a
// fresh demo plant (its own port for the controller and for the label printer, so that it runs
// beside anything else); the controller (the line simulator's) and the virtual label printer live
// in this program, all over TCP on 127.0.0.1. Each box is a good one: the station records it,
// prints its label with the mandated pause after the copy, and only then answers
// "200: Transação OK", upon which the next box is sent.
//
// One run of kCaixas boxes after one box that warms the station up (its first label layout, its
// first statements). Counters:
//  - caixas_min: boxes per minute over the run (its time is the benchmark's time);
//  - parede_ms: wall time per box, from sending the record to the answer (mean);
//  - pausa_ms: the mandated waits of a box (labels printed for it x the pause after a copy);
//  - estacao_ms / estacao_ms_mediana / estacao_ms_max: the station's own time per box, the wall
//    time less the mandated waits (target: 50 ms or less);
//  - primeira_ms: the station's own time for the warm-up box.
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
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <numeric>

using namespace velta;
using namespace velta::bench;
using velta::teste::PlantaTemporaria;

namespace {

constexpr int kCaixas = 40;

qint64 CaixasDaLinha(db::Session &sessao)
{
    const db::Resultado r = sessao.executar(
        QStringLiteral("SELECT COUNT(*) FROM velta_pcp.lote_entrada WHERE id_linha_producao = :l AND id_lote_entrada > 1"),
        {{QStringLiteral("l"), Variante::Inteiro(kLinha)}});
    return r.linhas.empty() ? -1 : r.linhas.front().front().toInt64();
}

double Mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void LinhaTorfresma(benchmark::State &estado)
{
    GarantirAplicacao("bench_linha_torfresma");
    const double pausaMs = double(TOpcoesEtiqueta{}.pausaAposCopia.count());
    for (auto _ : estado) {
        try {
            PlantaTemporaria planta(PlantaTemporaria::Conteudo::Demo);
            const quint16 portaLinha = PortaLivre();
            TImpressoraVirtual impressora;
            if (!impressora.ouvir(QHostAddress::LocalHost, 0)) {
                Falhar(estado, QStringLiteral("a impressora virtual não escuta: ") + impressora.erro());
                return;
            }
            PrepararPlanta(*planta.sessao(), portaLinha, impressora.porta(), kCaixas + 1);

            const QString pastaEstacao = QDir(planta.pasta()).filePath(QStringLiteral("estacao"));
            QDir().mkpath(pastaEstacao);
            Estacao estacao(planta.pasta(), pastaEstacao);
            sim::TControladorTorfresma controlador;
            // the station listens once its reading thread is up; the controller retries as a real one does
            const bool conectou = Aguardar([&] {
                if (controlador.conectado())
                    return true;
                if (controlador.desconectado())
                    controlador.conectar(QStringLiteral("127.0.0.1"), portaLinha);
                QThread::msleep(20);
                return false;
            }, 60000);
            if (!conectou || !estacao.rodando()) {
                Falhar(estado, QStringLiteral("o controlador não se conectou à estação:\n") + estacao.saida());
                return;
            }

            // One box: its wall time, and the station's own time once the mandated waits of the
            // labels printed for it are taken off.
            struct Medida {
                double parede = 0;
                double pausa = 0;
            };
            auto caixa = [&](qint64 preEtiqueta, Medida &m) -> bool {
                const qsizetype recebidas = controlador.recebido().size();
                const qsizetype etiquetas = impressora.etiquetas().size();
                QElapsedTimer relogio;
                relogio.start();
                controlador.enviar(Registro(preEtiqueta));
                const bool respondeu = Aguardar([&] { return controlador.recebido().size() > recebidas; }, 30000);
                m.parede = double(relogio.nsecsElapsed()) / 1e6;
                // a reply has no terminator: a second piece of the same reply would come at once
                Aguardar([&] { return controlador.recebido().mid(recebidas).size() >= kResposta.size(); }, 200);
                const QString resposta = controlador.recebido().mid(recebidas);
                m.pausa = double(impressora.etiquetas().size() - etiquetas) * pausaMs;
                if (!respondeu || resposta != kResposta) {
                    Falhar(estado, QStringLiteral("caixa %1: resposta \"%2\"\n%3")
                                       .arg(preEtiqueta).arg(resposta, estacao.saida()));
                    return false;
                }
                return true;
            };

            Medida primeira;
            if (!caixa(kPrimeiraPreEtiqueta, primeira))
                return;
            std::vector<double> estacaoMs;
            double paredeTotal = 0, pausaTotal = 0;
            QElapsedTimer corrida;
            corrida.start();
            for (int i = 1; i <= kCaixas; ++i) {
                Medida m;
                if (!caixa(kPrimeiraPreEtiqueta + i, m))
                    return;
                paredeTotal += m.parede;
                pausaTotal += m.pausa;
                estacaoMs.push_back(m.parede - m.pausa);
            }
            const double corridaMs = double(corrida.nsecsElapsed()) / 1e6;
            const qint64 gravadas = CaixasDaLinha(*planta.sessao());
            if (gravadas != kCaixas + 1 || impressora.etiquetas().size() != kCaixas + 1) {
                Falhar(estado, QStringLiteral("%1 caixas gravadas e %2 etiquetas para %3 caixas")
                                   .arg(gravadas).arg(impressora.etiquetas().size()).arg(kCaixas + 1));
                return;
            }
            estado.SetIterationTime(corridaMs / 1000);
            estado.counters["caixas"] = kCaixas;
            estado.counters["caixas_min"] = kCaixas * 60000.0 / corridaMs;
            estado.counters["parede_ms"] = paredeTotal / kCaixas;
            estado.counters["pausa_ms"] = pausaTotal / kCaixas;
            estado.counters["estacao_ms"] = std::accumulate(estacaoMs.begin(), estacaoMs.end(), 0.0) / kCaixas;
            estado.counters["estacao_ms_mediana"] = Mediana(estacaoMs);
            estado.counters["estacao_ms_max"] = *std::max_element(estacaoMs.begin(), estacaoMs.end());
            estado.counters["primeira_ms"] = primeira.parede - primeira.pausa;
        } catch (const std::exception &e) {
            Falhar(estado, QStringLiteral("falha: ") + QString::fromUtf8(e.what()));
            return;
        }
    }
}

} // namespace

BENCHMARK(LinhaTorfresma)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
