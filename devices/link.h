// One equipment link of the station: the abstract link with connect/disconnect and a state reported
// by signals. Each transport is a class of its own (link_cliente_tcp.h, link_servidor_tcp.h,
// link_serial.h, link_plc.h); the one owner of reconnection is TGerenteLinks (gerente_links.h).
// Links live on the main thread and change their state there; their data arrives through its
// event loop. The state can be read from any thread.
//
// States, and what moves a link between them ("wanted": conectar was called, desconectar was not):
//
//                  conectar                         connected
//    Desligado --------------------> Conectando --------------------> Conectado
//      ^   |  \                           |     (socket up; a server     |   ^
//      |   |   \ conectar opens a port    |      accepted a controller)  |   |
//      |   |    +--------------------------|---------------------------->+   |
//      |   |                               | the attempt fails             |   | a retry succeeds
//      |   | conectar fails (listen, open, v                               |   |
//      |   +----- refused) -----------> Caido <---- loss while wanted -----+   |
//      |                                 |  \     (peer closed, port error,    |
//      |                                 |   \     device gone, derrubar, a    |
//      |                                 |    \    PLC read failed)            |
//      +------ desconectar --------------+     +-------------------------------+
//              (from any state; a loss while not wanted also ends here)
//
// - Caido always carries a reason (motivo); Conectando may ("aguardando o controlador").
// - Caido is left when the link is up again (a retry that succeeds, a controller that connects to
//   a server) or by desconectar. TGerenteLinks retries a wanted link that is down, the pause
//   doubling from 250 ms to 5 s, until the station stops it; a retry still under way leaves the
//   link Caido (it does not pass through Conectando). A server whose connections the station
//   closes waits for its controller again (Conectando).
// - "desde" is the moment the link entered its present state: a new reason in the same state keeps
//   it, so the status line shows the time of the loss, not of the last retry.
// - Every change emits estadoMudou once; setting the same state and reason again emits nothing.
#pragma once

#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QString>

namespace velta {

/// The most a TCP link's socket holds of what it received and was not read yet.
inline constexpr qint64 kBufferLeitura = 64 * 1024;

enum class TEstadoLink {
    Desligado,   ///< not asked to connect (or closed by the station)
    Conectando,  ///< connecting, or a server waiting for its controller
    Conectado,
    Caido,       ///< down, with a reason; retried by the link manager
};

/// One equipment link. Non-public state changes go through definirEstado, which emits.
class TLink : public QObject {
    Q_OBJECT
public:
    /// `nome` is the device as the operator knows it ("Balança", "Controlador Torfresma").
    explicit TLink(const QString &nome, QObject *parent = nullptr);
    QString nome() const { return m_nome; }

    /// Main thread: starts connecting; the outcome arrives as state changes.
    virtual void conectar() = 0;
    /// Main thread: closes the link; it stays closed (no retries) until conectar.
    virtual void desconectar() = 0;

    /// Any thread.
    TEstadoLink estado() const;
    QString motivo() const;
    QDateTime desde() const;
    /// True while the station wants the link up: conectar was called and desconectar was not.
    bool desejado() const { return m_desejado; }

signals:
    void estadoMudou(velta::TEstadoLink estado, const QString &motivo);
    /// Bytes received; `origem` tells connections of a server apart (0 for other links).
    void dadosRecebidos(const QByteArray &dados, quint64 origem);

protected:
    void definirEstado(TEstadoLink estado, const QString &motivo = QString());
    bool m_desejado = false;

private:
    QString m_nome;
    mutable QMutex m_trava;
    TEstadoLink m_estado = TEstadoLink::Desligado;
    QString m_motivo;
    QDateTime m_desde = QDateTime::currentDateTime();
};

/// The state's text for the log and the metrics ("conectado", "conectando", "caído", "desligado").
QString TextoEstadoLink(TEstadoLink estado);

} // namespace velta
