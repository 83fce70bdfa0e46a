// The serial port link: a port object opened with its settings, down when the port fails or its
// device disappears.
#pragma once

#include "devices/link.h"

#include <QMetaObject>
#include <QTimer>

namespace velta {

class TComPort;

/// A serial port link: opens the port object with its settings, and reports the port going away.
class TLinkSerial : public TLink {
    Q_OBJECT
public:
    TLinkSerial(const QString &nome, TComPort *porta, QObject *parent = nullptr);
    TComPort *porta() const { return m_porta; }
    /// Sets the port object (the scale's is chosen from the station's list at start).
    void definirPorta(TComPort *porta);
    void conectar() override;
    void desconectar() override;
    /// The port was opened by the start-up routines: the link takes it as connected.
    void assumirAberta();

private:
    /// Once a second while connected: a device that disappeared (an adapter unplugged, its device
    /// file gone) takes the link down even when the port reports no error.
    void verificarDispositivo();
    TComPort *m_porta = nullptr;
    QMetaObject::Connection m_conexaoFalha, m_conexaoDados;
    QTimer m_vigia;
};

} // namespace velta
