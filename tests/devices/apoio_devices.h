// Support of the device tests: the application object (offscreen), event pumping while another
// thread works, simulators on threads of their own, the environment folders of the devices and a
// reader code.
#pragma once

#include <gtest/gtest.h>

#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <future>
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

/// A 25-character reader code carrying `serial` at positions 10 to 19.
QString CodigoLeitor(qint64 serial);

} // namespace velta::teste
