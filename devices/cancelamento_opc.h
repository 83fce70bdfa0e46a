// The cancellation of an OPC connection attempt that another thread waits in.
#pragma once

#include <atomic>

namespace velta {

/// Lets one thread abandon a connection attempt that another thread waits in: a flag, and an
/// eventfd the module watches while it waits.
class TCancelamentoOPC {
public:
    TCancelamentoOPC();
    ~TCancelamentoOPC();
    TCancelamentoOPC(const TCancelamentoOPC &) = delete;
    TCancelamentoOPC &operator=(const TCancelamentoOPC &) = delete;

    /// Any thread; for good.
    void cancelar();
    bool cancelado() const { return m_cancelado.load(); }
    /// The eventfd (-1 if the system gave none: then only the flag tells).
    int descritor() const { return m_descritor; }

private:
    int m_descritor = -1;
    std::atomic<bool> m_cancelado{false};
};

} // namespace velta
