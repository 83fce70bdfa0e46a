#include "rede.h"

#include "devices/link_cliente_tcp.h"

#include <QCoreApplication>
#include <QThread>

namespace velta {

QString MensagemAberturaControlador()
{
    return QStringLiteral("Não foi possível abrir a porta de comunicação \"");
}

QString MensagemAberturaBalanca(const QString &ip, quint16 porta)
{
    return MensagemAberturaControlador() + ip + QLatin1Char(':') + QString::number(porta) + QLatin1Char('\r');
}

void AbrirLinkCliente(QTcpSocket &socket, const QString &host, quint16 porta, const QString &prefixoMensagem,
                      const TAdvertir &advertir)
{
    if (socket.state() != QAbstractSocket::UnconnectedState)
        return;
    socket.abort();
    QThread::msleep(250);
    socket.connectToHost(host, porta);
    if (socket.state() == QAbstractSocket::UnconnectedState && socket.error() != QAbstractSocket::UnknownSocketError)
        advertir(prefixoMensagem + socket.errorString());
}

void AbrirLinkCliente(TLinkClienteTcp &link, const QString &host, quint16 porta, const QString &prefixoMensagem,
                      const TAdvertir &advertir)
{
    QTcpSocket &socket = *link.socket();
    if (socket.state() != QAbstractSocket::UnconnectedState)
        return;
    socket.abort();
    QThread::msleep(250);
    link.definirEndereco(host, porta);
    link.conectar();
    if (socket.state() == QAbstractSocket::UnconnectedState && socket.error() != QAbstractSocket::UnknownSocketError)
        advertir(prefixoMensagem + socket.errorString());
}

bool VerificarConexaoSocket(QTcpSocket &socket, const QString &host, quint16 porta, const TAdvertir &advertir)
{
    for (int i = 0; i < 2; ++i) {
        QThread::msleep(300);
        QCoreApplication::processEvents();
    }
    if (socket.state() == QAbstractSocket::ConnectedState)
        return true;
    advertir(QStringLiteral("Porta de Comunicação parametrizada \"%1:%2\" não existe ou está indisponível.")
                           .arg(host)
                           .arg(porta));
    return false;
}

} // namespace velta
