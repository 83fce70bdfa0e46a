// The splitter that cuts the text a port receives into packets between a start and a stop string.
#pragma once

#include <QString>
#include <QStringList>

namespace velta {

/// Cuts received text into packets. With a stop string: a packet ends at each stop string and,
/// when a start string is set, begins after it; both are left out. Without a stop string every
/// received block is a packet. At most 1024 characters are collected before they are delivered.
class TDivisorPacotes {
public:
    static constexpr int kTamanhoMaximo = 1024;
    void setInicio(const QString &s) { m_inicio = s; }
    void setFim(const QString &s) { m_fim = s; }
    QString inicio() const { return m_inicio; }
    QString fim() const { return m_fim; }
    void limpar() { m_buffer.clear(); m_dentro = false; }
    /// The packets completed by this block of received text.
    QStringList receber(const QString &texto);

private:
    QString m_inicio, m_fim, m_buffer;
    bool m_dentro = false;  ///< the start string was seen (or none is needed)
};

} // namespace velta
