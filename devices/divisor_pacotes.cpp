/*
 * Cuts a stream into packets, keeping an unfinished one in m_buffer between calls so that
 * delimiters split across blocks are still found.
 */
#include "divisor_pacotes.h"

namespace velta {

QStringList TDivisorPacotes::receber(const QString &texto)
{
    QStringList pacotes;
    // Bypasses the buffer: 2500 characters give packets of 1024, 1024 and 452.
    if (m_fim.isEmpty()) {
        for (qsizetype i = 0; i < texto.size(); i += kTamanhoMaximo)
            pacotes << texto.mid(i, kTamanhoMaximo);
        return pacotes;
    }
    m_buffer += texto;
    for (;;) {
        if (!m_dentro) {
            if (m_inicio.isEmpty()) {
                m_dentro = true;
            } else {
                const qsizetype i = m_buffer.indexOf(m_inicio);
                if (i < 0) {
                    // keep only what could be the beginning of a start string
                    m_buffer = m_buffer.right(m_inicio.size() - 1);
                    break;
                }
                // With "<" and ">", "a<12>b<3" yields "12", drops "a" and "b", and keeps "3"
                // waiting.
                m_buffer.remove(0, i + m_inicio.size());
                m_dentro = true;
            }
        }
        const qsizetype f = m_buffer.indexOf(m_fim);
        if (f >= 0 && f <= kTamanhoMaximo) {
            pacotes << m_buffer.left(f);
            m_buffer.remove(0, f + m_fim.size());
            m_dentro = false;
            continue;
        }
        // No stop string within the limit: a full packet is forced out, and a start string, if
        // set, is needed again.
        if (m_buffer.size() >= kTamanhoMaximo) {
            pacotes << m_buffer.left(kTamanhoMaximo);
            m_buffer.remove(0, kTamanhoMaximo);
            m_dentro = false;
            continue;
        }
        break;
    }
    return pacotes;
}

} // namespace velta
