// The serial line of a started station on the demo plant, with a barcode reader and a scale on real
// pseudo-terminals (the line simulators):
//  - Leitura: a reader packet written to the pseudo-terminal until the main thread has read and
//    queued it (handover_*) and until the capture step, waiting on a reading thread as the station
//    does, returns with it (captura_*); median and 99th percentile in milliseconds.
//  - Ociosa: 10 s of a station waiting for a box (the capture step waiting with nothing arriving,
//    the scale streaming its frames), CPU of the station's two threads (the main thread with the
//    device events and the reading thread) and of the whole process, in % of one core.
// Device events arrive on the main thread, so main() keeps its event loop running and the
// benchmarks run on a thread of their own.
#include "apoio_captura.h"

#include "apps/velta-linesim/simuladores.h"
#include "devices/captura_serial.h"
#include "devices/com_port.h"

#include <QApplication>
#include <QMetaObject>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <ctime>
#include <future>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#include <mutex>
#include <thread>
#include <vector>

using namespace velta;
using namespace velta::teste;
using Relogio = std::chrono::steady_clock;

namespace {

/// Ends a benchmark with a message (the library keeps only the pointer, so the text is kept here).
void Falhar(benchmark::State &estado, std::string mensagem)
{
    static std::string guardada;
    guardada = std::move(mensagem);
    estado.SkipWithError(guardada.c_str());
}

/// Runs `f` on the main thread and waits for it.
template <typename F>
void NaPrincipal(F f)
{
    QMetaObject::invokeMethod(qApp, f, Qt::BlockingQueuedConnection);
}

double CpuThread()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double CpuProcesso()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double Percentil(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const auto i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

/// The station's reading thread: one long-lived thread that runs the capture steps asked of it.
class ThreadLeitura {
public:
    ThreadLeitura() : m_thread([this] { Laco(); }) {}
    ~ThreadLeitura()
    {
        {
            std::lock_guard<std::mutex> t(m_trava);
            m_fim = true;
        }
        m_sinal.notify_one();
        m_thread.join();
    }
    template <typename F>
    auto Executar(F f) -> std::future<decltype(f())>
    {
        auto tarefa = std::make_shared<std::packaged_task<decltype(f())()>>(std::move(f));
        auto futuro = tarefa->get_future();
        {
            std::lock_guard<std::mutex> t(m_trava);
            m_tarefas.push_back([tarefa] { (*tarefa)(); });
        }
        m_sinal.notify_one();
        return futuro;
    }

private:
    void Laco()
    {
        std::unique_lock<std::mutex> t(m_trava);
        for (;;) {
            m_sinal.wait(t, [this] { return m_fim || !m_tarefas.empty(); });
            if (m_tarefas.empty())
                return;
            auto tarefa = std::move(m_tarefas.front());
            m_tarefas.pop_front();
            t.unlock();
            tarefa();
            t.lock();
        }
    }
    std::mutex m_trava;
    std::condition_variable m_sinal;
    std::deque<std::function<void()>> m_tarefas;
    bool m_fim = false;
    std::thread m_thread;
};

/// A station started on line 1 in serial mode: reader on COM1, scale on COM2 streaming every 20 ms.
struct Estacao {
    PlantaTemporaria planta;
    PastasDispositivos pastas;
    std::unique_ptr<VigiaCaixas> caixas;
    SimuladorEmThread<sim::TLeitorSerial> leitor{pastas.portas(), QStringLiteral("COM1")};
    SimuladorEmThread<sim::TBalancaSerial> balanca{pastas.portas(), QStringLiteral("COM2"), sim::TFormatoQuadro{}, 20};
    TContextoEstacao estacao;
    TDadosCiclo dados;
    std::unique_ptr<TCapturaSerial> perifericos;
    ThreadLeitura leitura;

    Estacao()
    {
        balanca([](sim::TBalancaSerial &b) { b.definirPeso(20.7); });
        NaPrincipal([this] {
            caixas = std::make_unique<VigiaCaixas>();
            PrepararContexto(estacao, 1);
            dados.vEsteira = FornecedorDaLinha(1);
            perifericos.reset(static_cast<TCapturaSerial *>(CriarCaptura(estacao, dados).release()));
            perifericos->Preparar();
        });
        if (!caixas->caixas.isEmpty())
            throw std::runtime_error("the station warned at its start: "
                                     + caixas->textos().join(QLatin1Char('|')).toStdString());
        // the watcher polls for message boxes: it is the bench's, not the station's, so it goes
        NaPrincipal([this] { caixas.reset(); });
    }
    ~Estacao()
    {
        NaPrincipal([this] {
            perifericos->FecharDispositivos();
            perifericos.reset();
        });
    }
};

/// Made on first use and ended before the event loop stops (its teardown runs on the main thread).
std::unique_ptr<Estacao> g_estacao;

Estacao &EstacaoIniciada()
{
    if (!g_estacao)
        g_estacao = std::make_unique<Estacao>();
    return *g_estacao;
}

void Leitura(benchmark::State &estado)
{
    Estacao &e = EstacaoIniciada();
    std::vector<double> handover, captura;
    std::atomic<bool> parar{false};
    // The hand-over ends when the reader's bytes were read on the main thread and queued: this
    // slot runs after the station's own, in the same event. The bench thread then only waits for
    // the capture step, so it takes no processor from the station while measuring.
    std::atomic<Relogio::rep> entregue{0};
    QMetaObject::Connection conexao;
    NaPrincipal([&] {
        conexao = QObject::connect(e.perifericos->ComPortLeitor(), &TComPort::dadosRecebidos, qApp,
                                   [&] { entregue = Relogio::now().time_since_epoch().count(); });
    });
    int n = 0;
    for (auto _ : estado) {
        e.perifericos->LimparDadosLeitura();
        // A packet of another length than a reader code: the capture step returns as soon as it
        // holds it, without the weighing window that a valid code opens.
        const QString pacote = QStringLiteral("PACOTE%1").arg(++n, 6, 10, QLatin1Char('0'));
        auto passo = e.leitura.Executar([&] { return LerCaixa(*e.perifericos, e.dados, parar).registro; });
        // let the capture step settle into its wait, at a varying phase
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + (n * 397) % 5000));

        entregue = 0;
        // timed from the write on the reader's side, not from the hop to the simulator's thread
        Relogio::time_point t0;
        e.leitor([&](sim::TLeitorSerial &l) {
            t0 = Relogio::now();
            l.enviarCodigo(pacote);
        });
        if (passo.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            parar = true;
            passo.wait();
            Falhar(estado, "the capture step did not return within 5 s");
            break;
        }
        const auto t2 = Relogio::now();
        passo.get();
        // the station's slot queued the packet before this one ran: wait for it, briefly
        for (int i = 0; i < 1000 && entregue == 0; ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        if (e.dados.vERRO.isEmpty() || entregue == 0) {
            Falhar(estado, "the capture step did not take the packet");
            break;
        }
        const auto t1 = Relogio::time_point(Relogio::duration(entregue.load()));
        handover.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        captura.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
    }
    NaPrincipal([&] { QObject::disconnect(conexao); });
    if (!handover.empty()) {
        estado.counters["handover_med_ms"] = Percentil(handover, 0.5);
        estado.counters["handover_p99_ms"] = Percentil(handover, 0.99);
        estado.counters["captura_med_ms"] = Percentil(captura, 0.5);
        estado.counters["captura_p99_ms"] = Percentil(captura, 0.99);
        estado.counters["captura_max_ms"] = Percentil(captura, 1.0);
    }
}

void Ociosa(benchmark::State &estado)
{
    Estacao &e = EstacaoIniciada();
    for (auto _ : estado) {
        e.perifericos->LimparDadosLeitura();
        std::atomic<bool> parar{false};
        double cpuPrincipal0 = 0, cpuPrincipal1 = 0;
        NaPrincipal([&] { cpuPrincipal0 = CpuThread(); });
        const double processo0 = CpuProcesso();
        const auto t0 = Relogio::now();
        auto passo = e.leitura.Executar([&] {
            const double c0 = CpuThread();
            const QString r = LerCaixa(*e.perifericos, e.dados, parar).registro;
            return std::make_pair(r, CpuThread() - c0);
        });
        std::this_thread::sleep_for(std::chrono::seconds(10));
        parar = true;
        const auto [registro, cpuLeitura] = passo.get();
        const double parede = std::chrono::duration<double>(Relogio::now() - t0).count();
        const double processo = CpuProcesso() - processo0;
        NaPrincipal([&] { cpuPrincipal1 = CpuThread(); });
        if (!registro.isEmpty()) {
            Falhar(estado, "a box arrived while the line was idle");
            break;
        }
        estado.counters["cpu_estacao_pct"] = 100.0 * (cpuLeitura + cpuPrincipal1 - cpuPrincipal0) / parede;
        estado.counters["cpu_leitura_pct"] = 100.0 * cpuLeitura / parede;
        estado.counters["cpu_principal_pct"] = 100.0 * (cpuPrincipal1 - cpuPrincipal0) / parede;
        estado.counters["cpu_processo_pct"] = 100.0 * processo / parede;  // simulators included
    }
}

/// The floor under Leitura's hand-over: a bare pseudo-terminal, a byte written on one thread and
/// read on another that waits in poll(), no station code at all. Its tail is the machine's (thread
/// wake-ups, the terminal's buffer work), which the station's figures carry as well.
void PtyNua(benchmark::State &estado)
{
    int mestre = -1, escravo = -1;
    if (openpty(&mestre, &escravo, nullptr, nullptr, nullptr) != 0) {
        Falhar(estado, "openpty failed");
        return;
    }
    termios t{};
    tcgetattr(escravo, &t);
    cfmakeraw(&t);
    tcsetattr(escravo, TCSANOW, &t);
    std::atomic<Relogio::rep> lido{0};
    std::atomic<bool> fim{false};
    std::thread leitor([&] {
        pollfd p{escravo, POLLIN, 0};
        char b[64];
        while (!fim) {
            if (poll(&p, 1, 100) > 0 && read(escravo, b, sizeof b) > 0)
                lido = Relogio::now().time_since_epoch().count();
        }
    });
    std::vector<double> atraso;
    int n = 0;
    for (auto _ : estado) {
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + (++n * 397) % 5000));
        lido = 0;
        const auto t0 = Relogio::now();
        if (write(mestre, "x", 1) != 1) {
            Falhar(estado, "write to the pseudo-terminal failed");
            break;
        }
        for (int i = 0; i < 50000 && lido == 0; ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        if (lido == 0) {
            Falhar(estado, "the byte was not read within 5 s");
            break;
        }
        atraso.push_back(std::chrono::duration<double, std::milli>(Relogio::time_point(Relogio::duration(lido.load())) - t0).count());
    }
    fim = true;
    leitor.join();
    close(mestre);
    close(escravo);
    if (!atraso.empty()) {
        estado.counters["pty_med_ms"] = Percentil(atraso, 0.5);
        estado.counters["pty_p99_ms"] = Percentil(atraso, 0.99);
    }
}

} // namespace

BENCHMARK(PtyNua)->Iterations(400)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Leitura)->Iterations(400)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Ociosa)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    int rc = 0;
    std::thread bancada([&] {
        try {
            benchmark::RunSpecifiedBenchmarks();
        } catch (const std::exception &ex) {
            fprintf(stderr, "%s\n", ex.what());
            rc = 1;
        }
        g_estacao.reset();
        QMetaObject::invokeMethod(&app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    app.exec();
    bancada.join();
    benchmark::Shutdown();
    return rc;
}
