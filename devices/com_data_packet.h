// The packet object linked to a port: the port's text cut into packets, each delivered as a signal.
#pragma once

#include "devices/com_port.h"
#include "devices/divisor_pacotes.h"

#include <QObject>
#include <QString>

namespace velta {

/// Packet object linked to a port: delivers each packet as a signal.
class TComDataPacket : public QObject {
    Q_OBJECT
public:
    explicit TComDataPacket(QObject *parent = nullptr) : QObject(parent) {}
    void setComPort(TComPort *porta);
    TComPort *comPort() const { return m_porta; }
    void setStartString(const QString &s) { m_divisor.setInicio(s); }
    void setStopString(const QString &s) { m_divisor.setFim(s); }
    QString startString() const { return m_divisor.inicio(); }
    QString stopString() const { return m_divisor.fim(); }

signals:
    void Packet(const QString &texto);

private:
    TComPort *m_porta = nullptr;
    QMetaObject::Connection m_conexao;
    TDivisorPacotes m_divisor;
};

} // namespace velta
