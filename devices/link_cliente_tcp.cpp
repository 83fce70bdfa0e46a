#include "link_cliente_tcp.h"

#include <QTcpSocket>

namespace velta {

TLinkClienteTcp::TLinkClienteTcp(const QString &nome, QObject *parent) : TLink(nome, parent), m_socket(new QTcpSocket(this))
{
    m_socket->setReadBufferSize(kBufferLeitura);
    connect(m_socket, &QTcpSocket::readyRead, this, [this] {
        if (!m_pausada)
            emit dadosRecebidos(m_socket->readAll(), 0);
    });
    connect(m_socket, &QTcpSocket::stateChanged, this, [this](QAbstractSocket::SocketState s) {
        switch (s) {
        case QAbstractSocket::HostLookupState:
        case QAbstractSocket::ConnectingState:
            // a retry of a link that is down leaves it down, so that "since" keeps the time of the loss
            if (estado() != TEstadoLink::Caido)
                definirEstado(TEstadoLink::Conectando);
            break;
        case QAbstractSocket::ConnectedState:
            definirEstado(TEstadoLink::Conectado);
            break;
        case QAbstractSocket::UnconnectedState:
            // what the peer sent before it closed is delivered, also while reading was paused
            m_pausada = false;
            if (m_socket->bytesAvailable() > 0)
                emit dadosRecebidos(m_socket->readAll(), 0);
            if (m_desejado) {
                const bool erro = m_socket->error() != QAbstractSocket::UnknownSocketError;
                definirEstado(TEstadoLink::Caido, erro ? m_socket->errorString() : QStringLiteral("conexão encerrada"));
            } else {
                definirEstado(TEstadoLink::Desligado);
            }
            break;
        default:
            break;
        }
    });
    // An error on a socket whose state does not change (a refused connection reported while the
    // socket is already unconnected) still gives the reason.
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (m_desejado && m_socket->state() == QAbstractSocket::UnconnectedState)
            definirEstado(TEstadoLink::Caido, m_socket->errorString());
    });
}

void TLinkClienteTcp::definirEndereco(const QString &host, quint16 porta)
{
    m_host = host;
    m_porta = porta;
}

void TLinkClienteTcp::conectar()
{
    m_desejado = true;
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        return;
    m_socket->connectToHost(m_host, m_porta);
}

void TLinkClienteTcp::pausarLeitura(bool pausar)
{
    m_pausada = pausar;
    if (!pausar && m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, [this] {
            if (!m_pausada && m_socket->bytesAvailable() > 0)
                emit dadosRecebidos(m_socket->readAll(), 0);
        }, Qt::QueuedConnection);
}

void TLinkClienteTcp::derrubar(const QString &motivo)
{
    m_pausada = false;
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
    if (m_desejado)
        definirEstado(TEstadoLink::Caido, motivo);
}

void TLinkClienteTcp::desconectar()
{
    m_desejado = false;
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
    definirEstado(TEstadoLink::Desligado);
}

} // namespace velta
