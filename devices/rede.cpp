#include "rede.h"

#include "devices/avisos.h"

#include <QCoreApplication>
#include <QThread>

namespace velta {

TServidorSocket::TServidorSocket(QObject *parent) : QTcpServer(parent)
{
    connect(this, &QTcpServer::newConnection, this, &TServidorSocket::aoConectar);
}

void TServidorSocket::aoConectar()
{
    while (QTcpSocket *s = nextPendingConnection()) {
        if (!m_permitido.isNull() && !s->peerAddress().isEqual(m_permitido, QHostAddress::TolerantConversion)) {
            emit conexaoRecusada(s->peerAddress().toString());
            s->abort();
            s->deleteLater();
            continue;
        }
        m_conexoes.append(s);
        connect(s, &QTcpSocket::readyRead, this, [this, s] { emit clienteLeu(s->readAll()); });
        connect(s, &QTcpSocket::disconnected, this, [this, s] {
            m_conexoes.removeAll(s);
            s->deleteLater();
        });
        // Errors of a client connection raise nothing: a lost controller shows as silence.
        connect(s, &QTcpSocket::errorOccurred, this, [](QAbstractSocket::SocketError) {});
    }
}

void TServidorSocket::fecharConexoes()
{
    const QList<QTcpSocket *> conexoes = m_conexoes;
    m_conexoes.clear();
    for (QTcpSocket *s : conexoes) {
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }
}

QString MensagemAberturaControlador()
{
    return QStringLiteral("Não foi possível abrir a porta de comunicação \"");
}

QString MensagemAberturaBalanca(const QString &ip, quint16 porta)
{
    return MensagemAberturaControlador() + ip + QLatin1Char(':') + QString::number(porta) + QLatin1Char('\r');
}

void AbrirLinkCliente(QTcpSocket &socket, const QString &host, quint16 porta, const QString &prefixoMensagem)
{
    if (socket.state() != QAbstractSocket::UnconnectedState)
        return;
    socket.abort();
    QThread::msleep(250);
    socket.connectToHost(host, porta);
    if (socket.state() == QAbstractSocket::UnconnectedState && socket.error() != QAbstractSocket::UnknownSocketError)
        MostrarAdvertencia(prefixoMensagem + socket.errorString());
}

void AbrirServidor(TServidorSocket &servidor, quint16 porta)
{
    if (servidor.isListening())
        return;
    servidor.fecharConexoes();
    servidor.close();
    QThread::msleep(250);
    if (!servidor.listen(QHostAddress::Any, porta))
        MostrarAdvertencia(MensagemAberturaControlador() + servidor.errorString());
}

bool VerificarConexaoSocket(QTcpSocket &socket, const QString &host, quint16 porta)
{
    for (int i = 0; i < 2; ++i) {
        QThread::msleep(300);
        QCoreApplication::processEvents();
    }
    if (socket.state() == QAbstractSocket::ConnectedState)
        return true;
    MostrarAdvertencia(QStringLiteral("Porta de Comunicação parametrizada \"%1:%2\" não existe ou está indisponível.")
                           .arg(host)
                           .arg(porta));
    return false;
}

} // namespace velta
