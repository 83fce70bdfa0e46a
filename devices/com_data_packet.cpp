/*
 * Links a packet object to a port and emits each packet the splitter completes from the port's
 * text.
 */
#include "com_data_packet.h"

namespace velta {

void TComDataPacket::setComPort(TComPort *porta)
{
    // Without this, the former port would keep feeding the same splitter.
    if (m_conexao)
        disconnect(m_conexao);
    m_porta = porta;
    m_divisor.limpar();
    if (porta)
        m_conexao = connect(porta, &TComPort::dadosRecebidos, this, [this](const QString &texto) {
            for (const QString &p : m_divisor.receber(texto))
                emit Packet(p);
        });
}

} // namespace velta
