// The station's equipment links: one abstract link with connect/disconnect and a state (connected,
// connecting, down with a reason, since when) reported by signals, one class per transport (serial
// port, TCP client, TCP server of a controller), and the one owner of reconnection, which retries a
// link that is down in the background with a bounded pause and tells the window which link is down.
// Links live on the main thread; their data arrives through its event loop. The state can be read
// from any thread.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

class QTcpServer;
class QTcpSocket;

namespace velta {

class TComPort;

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

/// The links of one station: the one place that retries a link that is down (in the background,
/// the pause doubling from kPausaInicial to kPausaMaxima, never a busy loop), and the state the
/// window and the metrics show. Lives on the main thread.
class TGerenteLinks : public QObject {
    Q_OBJECT
public:
    static constexpr int kPausaInicial = 250;
    static constexpr int kPausaMaxima = 5000;

    explicit TGerenteLinks(QObject *parent = nullptr);
    /// Takes the link into the manager (not its ownership).
    void adicionar(TLink *link);
    QList<TLink *> links() const;
    /// Main thread: stops all retries (the station is stopping).
    void suspender();
    /// The status line text while a link is down ("<link> sem conexão desde hh:mm:ss (<reason>)"),
    /// empty while every wanted link is up.
    QString textoStatus() const;
    /// Every link the station wants is connected.
    bool todosConectados() const;

signals:
    /// A link changed its state (main thread).
    void linkMudou(const QString &nome, velta::TEstadoLink estado, const QString &motivo, const QDateTime &desde);

private:
    void aoMudar(TLink *link, TEstadoLink estado);
    void tentar(TLink *link);
    struct Tentativa {
        QTimer *relogio = nullptr;
        int pausa = kPausaInicial;
    };
    QList<QPointer<TLink>> m_links;
    QHash<TLink *, Tentativa> m_tentativas;
    bool m_suspenso = false;
};

/// The state's text for the log and the metrics ("conectado", "conectando", "caído", "desligado").
QString TextoEstadoLink(TEstadoLink estado);

} // namespace velta
