// Support of the device tests: the application object (offscreen), a watcher that answers the
// station's message boxes and keeps what they said, event pumping while another thread works, a
// station context on the plant's line list, the environment folders of the devices, and the
// fixture of a line's capture on a temporary plant.
#pragma once

#include "core/contexto_estacao.h"
#include "core/dados_ciclo.h"
#include "devices/captura.h"
#include "tests/support/planta_temporaria.h"
#include "tests/support/vigia_caixas.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>
#include <type_traits>

/// QStrings in test messages as text.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace velta::teste {

/// Lets the main thread's events run for `ms`.
void Bombear(int ms);
/// Lets events run until `condicao` holds or `ms` pass; the condition's last value.
bool EsperarAte(const std::function<bool()> &condicao, int ms = 5000);

/// Runs `f` on a thread of its own while the main thread keeps its events running.
template <typename F>
auto NaOutraThread(F f) -> decltype(f())
{
    std::packaged_task<decltype(f())()> tarefa(std::move(f));
    auto futuro = tarefa.get_future();
    std::thread t(std::move(tarefa));
    while (futuro.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        Bombear(5);
    t.join();
    return futuro.get();
}

/// A simulator living on a thread of its own, so that its timers and sockets keep running while
/// the station blocks the main thread (as the real equipment does).
template <typename T>
class SimuladorEmThread {
public:
    template <typename... A>
    explicit SimuladorEmThread(A &&...args)
    {
        m_thread.start();
        m_contexto.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &m_contexto, [&] { m_obj = new T(std::forward<A>(args)...); }, Qt::BlockingQueuedConnection);
    }
    ~SimuladorEmThread()
    {
        QMetaObject::invokeMethod(&m_contexto, [this] { delete m_obj; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    /// Runs `f` on the simulator's thread and waits for its result.
    template <typename F>
    auto operator()(F f) -> decltype(f(std::declval<T &>()))
    {
        using R = decltype(f(std::declval<T &>()));
        if constexpr (std::is_void_v<R>) {
            QMetaObject::invokeMethod(&m_contexto, [&] { f(*m_obj); }, Qt::BlockingQueuedConnection);
        } else {
            R r{};
            QMetaObject::invokeMethod(&m_contexto, [&] { r = f(*m_obj); }, Qt::BlockingQueuedConnection);
            return r;
        }
    }

private:
    QThread m_thread;
    QObject m_contexto;
    T *m_obj = nullptr;
};

/// Folders the devices use: the port directory (VELTA_PORT_DIR) and the temporary folder
/// (VELTA_TEMP_DIR), both set for the life of the object.
class PastasDispositivos {
public:
    PastasDispositivos();
    ~PastasDispositivos();
    QString portas() const { return m_portas.path(); }
    QString temporaria() const { return m_temp.path(); }
    QString portIni() const { return m_temp.path() + QStringLiteral("/PORT.INI"); }

private:
    QTemporaryDir m_portas, m_temp;
};

/// A station context whose line list is positioned on line `idLinha` of the plant (0: the
/// all-lines entry "TODAS"), with the all-lines statements opened, for station ESTACAO01.
void PrepararContexto(TContextoEstacao &estacao, qint32 idLinha);
/// What the capture of `fornecedor` sees of the station context, as the reading thread hands it
/// over, with a start failure setting the context's flags (and calling `falhaInicio` when given).
TAmbienteDispositivos AmbienteDe(TContextoEstacao &estacao, TFornecedor fornecedor,
                                 std::function<void(const QString &, qint32)> falhaInicio = nullptr);
/// The capture of the context's selected line (its supplier decided as the reading thread does).
std::unique_ptr<TCaptura> CriarCaptura(TContextoEstacao &estacao, TDadosCiclo &dados,
                                       std::function<void(const QString &, qint32)> falhaInicio = nullptr);
/// Supplier mode of the line, as the reading thread copies it.
QString FornecedorDaLinha(qint32 idLinha);
/// Runs a statement on the plant.
void Executar(const QString &sql);

/// A 25-character reader code carrying `serial` at positions 10 to 19.
QString CodigoLeitor(qint64 serial);
/// The capture of one line on a temporary plant, as the reading thread runs it: the station
/// context on the line, the capture created and prepared, one capture at a time on another thread
/// (stopped by a timer so that a capture that waits returns), and the lines the devices logged.
class TesteCaptura : public ::testing::Test {
protected:
    /// Opens the station context on line `linha` and creates and prepares its capture.
    void Iniciar(qint32 linha);
    /// One capture; `limiteMs` later the stop is asked for, so a capture that waits returns empty.
    QString Capturar(int limiteMs = 10000);
    /// The lines logged so far.
    QStringList Monitor();
    /// A TCP port on 127.0.0.1 that was free a moment ago.
    static quint16 PortaLivre();

    PlantaTemporaria planta;
    VigiaCaixas caixas;
    TContextoEstacao estacao;
    TDadosCiclo dados;
    std::unique_ptr<TCaptura> captura;
    std::atomic<bool> parar{false};

private:
    std::mutex m_trava;
    QStringList m_monitor;
};

} // namespace velta::teste
