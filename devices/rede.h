// TCP links of the station: the client connections to an Aplipack controller and to a network
// scale, and the listening server for a Torfresma controller. Sockets live on the main thread and
// deliver their data through its event loop; their errors are swallowed (a broken link shows as
// silence), as the lines expect.
#pragma once

#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

namespace velta {

/// The listening server of a conveyor controller with its client connections, oldest first.
/// When an address is set, connections from any other address are closed at once.
class TServidorSocket : public QTcpServer {
    Q_OBJECT
public:
    explicit TServidorSocket(QObject *parent = nullptr);
    /// Only this address may connect; a null address lets everyone in.
    void setEnderecoPermitido(const QHostAddress &endereco) { m_permitido = endereco; }
    QHostAddress enderecoPermitido() const { return m_permitido; }
    const QList<QTcpSocket *> &conexoes() const { return m_conexoes; }
    QTcpSocket *primeiraConexao() const { return m_conexoes.isEmpty() ? nullptr : m_conexoes.first(); }
    /// Closes every client connection.
    void fecharConexoes();

signals:
    /// A client connection received data.
    void clienteLeu(const QByteArray &dados);
    /// A connection from an address that is not allowed was refused.
    void conexaoRecusada(const QString &endereco);

private:
    void aoConectar();
    QHostAddress m_permitido;
    QList<QTcpSocket *> m_conexoes;
};

/// Opens a client link when it is not active: closes it, waits 250 ms and starts connecting.
/// An error while opening shows the opening box: `prefixoMensagem` followed by the error's text.
void AbrirLinkCliente(QTcpSocket &socket, const QString &host, quint16 porta, const QString &prefixoMensagem);
/// Starts listening on all local addresses when not listening yet; an error shows the opening box.
void AbrirServidor(TServidorSocket &servidor, quint16 porta);
/// The opening box text of the controllers.
QString MensagemAberturaControlador();
/// The opening box text of the network scale, before the error's message.
QString MensagemAberturaBalanca(const QString &ip, quint16 porta);
/// Waits 300 ms, lets events run, waits 300 ms, lets them run again; false (with the box naming
/// host and port) when the link is not connected by then.
bool VerificarConexaoSocket(QTcpSocket &socket, const QString &host, quint16 porta);

} // namespace velta
