// The framing of a Torfresma connection, the station's main-thread work for what a controller
// sends. Counters:
//  - ms_cpu_por_MB: processor time per MB framed, for good records one after another and for a
//    flood of ERRO marks, at 1 MB and 4 MB fed in reads of 64 KB (linear cost: the same per MB at
//    both sizes);
//  - for the reception (framing, queue, refusals grouped, the connection given up past its bound):
//    the processor time of a 1 MB burst of ERRO marks until nothing of it waits (target: under 2 s).
#include "devices/enquadrador.h"
#include "devices/fila_entradas.h"
#include "devices/recepcao.h"
#include "devices/validacao_captura.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

using namespace velta;

namespace {

constexpr qsizetype kLeitura = 64 * 1024;

QString Rajada(bool marcas, int mb)
{
    const qsizetype tamanho = qsizetype(mb) * 1024 * 1024;
    QString texto;
    texto.reserve(tamanho + 64);
    for (qint64 i = 0; texto.size() < tamanho; ++i) {
        if (marcas)
            texto += QStringLiteral("ERRO1");
        else
            texto += QStringLiteral("000001002%1R1008%20700g").arg(100000 + i % 900000, 10, 10, QLatin1Char('0'));
    }
    texto.truncate(tamanho);
    return texto;
}

void GarantirAplicacao()
{
    static int argc = 1;
    static char nome[] = "bench_enquadramento";
    static char *argv[] = {nome, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

void Enquadramento(benchmark::State &estado)
{
    const bool marcas = estado.range(0) != 0;
    const int mb = static_cast<int>(estado.range(1));
    const QString texto = Rajada(marcas, mb);
    qint64 mensagens = 0;
    for (auto _ : estado) {
        TEnquadrador e(TEnquadrador::Formato::Torfresma);
        std::vector<TMensagemRecebida> saida;
        mensagens = 0;
        for (qsizetype i = 0; i < texto.size(); i += kLeitura) {
            saida.clear();
            e.receber(QStringView(texto).mid(i, std::min(kLeitura, texto.size() - i)), saida);
            mensagens += static_cast<qint64>(saida.size());
        }
        mensagens += static_cast<qint64>(e.expirar().size());
        benchmark::DoNotOptimize(mensagens);
    }
    estado.SetLabel(marcas ? "marcas ERRO1" : "registros");
    estado.counters["mensagens"] = double(mensagens);
    // MB (in thousands) per processor second, inverted: milliseconds of processor per MB
    estado.counters["ms_cpu_por_MB"] =
        benchmark::Counter(mb / 1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(Enquadramento)->ArgsProduct({{0, 1}, {1, 4}})->ArgNames({"marcas", "MB"})->Unit(benchmark::kMillisecond);

void RecepcaoRajadaDeMarcas(benchmark::State &estado)
{
    GarantirAplicacao();
    const QString texto = Rajada(true, 1);
    int fechadas = 0;
    qint64 filas = 0;
    for (auto _ : estado) {
        TFilaEntradas fila;
        TRecepcao recepcao(TEnquadrador::Formato::Torfresma, fila, 1000);
        recepcao.recusavel = [](const QString &t) {
            return CodigoErroTorfresma(t) != 0 || static_cast<bool>(ValidarRegistroCaptura(t));
        };
        bool fechada = false;
        recepcao.aoExceder = [&](quint64, const QString &) { fechada = true; };
        // the reads as the link delivers them, the event loop turning between them
        for (qsizetype i = 0; i < texto.size() && !fechada; i += kLeitura) {
            recepcao.receber(texto.mid(i, kLeitura), 1);
            QCoreApplication::processEvents();
        }
        while (recepcao.aguardando() > 0)
            QCoreApplication::processEvents();
        fechadas += fechada ? 1 : 0;
        filas = fila.tamanho();
    }
    estado.counters["conexao_fechada"] = double(fechadas) / double(estado.iterations());
    estado.counters["linhas"] = double(filas);
}
BENCHMARK(RecepcaoRajadaDeMarcas)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
