// The TCP client link: the station connects to its equipment (the Aplipack controller, a network
// scale); a lost connection takes the link down with the socket's reason.
#pragma once

#include "devices/link.h"

#include <QString>

class QTcpSocket;

namespace velta {

/// A TCP client link (Aplipack controller, network scale).
class TLinkClienteTcp : public TLink {
    Q_OBJECT
public:
    TLinkClienteTcp(const QString &nome, QObject *parent = nullptr);
    void definirEndereco(const QString &host, quint16 porta);
    QString host() const { return m_host; }
    quint16 porta() const { return m_porta; }
    void conectar() override;
    void desconectar() override;
    QTcpSocket *socket() const { return m_socket; }
    /// Stops reading (what arrives waits in the socket, bounded by kBufferLeitura, then in the
    /// system) or reads again.
    void pausarLeitura(bool pausar);
    /// Closes the connection for `motivo`; the link is down and retried like a lost one.
    void derrubar(const QString &motivo);

private:
    QTcpSocket *m_socket;
    bool m_pausada = false;
    QString m_host;
    quint16 m_porta = 0;
};

} // namespace velta
