// The TCP server link of a conveyor controller, which connects to the station: its connections,
// each with an id of its own, and the refusal of any address that is not the line's controller.
#pragma once

#include "devices/link.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QSet>
#include <QString>

class QTcpServer;
class QTcpSocket;

namespace velta {

/// The listening server of a conveyor controller, with its client connections. Each connection has
/// an id of its own, so that a reply goes to the connection its record came from. When the line names
/// its controller, connections from any other address are refused (reported as a state reason and
/// by conexaoRecusada); a name that does not resolve refuses every connection.
class TLinkServidorTcp : public TLink {
    Q_OBJECT
public:
    TLinkServidorTcp(const QString &nome, QObject *parent = nullptr);
    void definirPorta(quint16 porta) { m_porta = porta; }
    /// The controller's address as the line names it; empty lets every address in. A name that
    /// does not resolve lets nobody in.
    void definirControlador(const QString &host);
    void conectar() override;
    void desconectar() override;
    /// Closes the client connections; the server keeps listening.
    void fecharConexoes();
    /// Stops listening (no new connection) and keeps the open connections, so that the box in
    /// hand still gets its reply; desconectar closes them.
    void pararEscuta();
    bool escutando() const;
    quint16 portaEscuta() const;
    int conexoes() const { return static_cast<int>(m_conexoes.size()); }
    /// Writes to the connection `origem`; false when it is gone.
    bool escrever(quint64 origem, const QByteArray &dados);
    /// Stops reading the connection `origem` (what arrives waits in its socket, bounded by
    /// kBufferLeitura, then in the system) or reads it again.
    void pausarLeitura(quint64 origem, bool pausar);
    /// Closes the connection `origem` for `motivo` (the controller may connect again).
    void fecharConexao(quint64 origem, const QString &motivo);
    /// The error text of the last failed listen.
    QString erroEscuta() const { return m_erroEscuta; }

signals:
    /// A connection from an address that is not the line's controller was closed at once.
    void conexaoRecusada(const QString &endereco);
    void conexaoFechada(quint64 origem);

private:
    void aoConectar();
    void atualizarEstado(const QString &motivo = QString());
    QTcpServer *m_servidor;
    quint16 m_porta = 0;
    QString m_controlador;
    QList<QHostAddress> m_permitidos;
    bool m_restrito = false;
    QHash<quint64, QTcpSocket *> m_conexoes;
    QSet<quint64> m_pausadas;
    quint64 m_proximaOrigem = 1;
    QString m_erroEscuta;
    QString m_ultimaRecusa;
};

} // namespace velta
