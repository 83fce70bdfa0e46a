/*
 * Sets a flag first and then makes an eventfd readable, so a waiter woken by the descriptor
 * already finds the flag set; repeated calls write nothing.
 */
#include "cancelamento_opc.h"

#include <sys/eventfd.h>
#include <unistd.h>

namespace velta {

TCancelamentoOPC::TCancelamentoOPC() : m_descritor(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TCancelamentoOPC::~TCancelamentoOPC()
{
    if (m_descritor >= 0)
        ::close(m_descritor);
}

void TCancelamentoOPC::cancelar()
{
    if (m_cancelado.exchange(true) || m_descritor < 0)
        return;
    const uint64_t um = 1;
    [[maybe_unused]] const auto n = ::write(m_descritor, &um, sizeof um);
}

} // namespace velta
