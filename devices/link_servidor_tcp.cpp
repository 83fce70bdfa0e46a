/*
 * Accepts connections on a listening socket, checks each peer against the permitted addresses and
 * files the accepted ones under a number. That number travels with the data in dadosRecebidos and
 * comes back in escrever, pausarLeitura and fecharConexao, so callers never hold a socket. The
 * state follows the connection table: Conectado while it has an entry, otherwise waiting or down
 * with a reason. The address and port must be set before conectar, which starts the listening.
 */
#include "link_servidor_tcp.h"

#include <QHostInfo>
#include <QTcpServer>
#include <QTcpSocket>

namespace velta {

TLinkServidorTcp::TLinkServidorTcp(const QString &nome, QObject *parent) : TLink(nome, parent), m_servidor(new QTcpServer(this))
{
    connect(m_servidor, &QTcpServer::newConnection, this, &TLinkServidorTcp::aoConectar);
}

void TLinkServidorTcp::definirControlador(const QString &host)
{
    m_controlador = host.trimmed();
    m_permitidos.clear();
    // Kept apart from the list because an empty list has two meanings: no controller named lets
    // everyone in, a name that failed to resolve lets nobody in. The name is looked up here only,
    // and every address it gives is permitted.
    m_restrito = !m_controlador.isEmpty();
    if (!m_restrito)
        return;
    QHostAddress endereco;
    if (endereco.setAddress(m_controlador)) {
        m_permitidos << endereco;
        return;
    }
    m_permitidos = QHostInfo::fromName(m_controlador).addresses();
}

bool TLinkServidorTcp::escutando() const
{
    return m_servidor->isListening();
}

quint16 TLinkServidorTcp::portaEscuta() const
{
    // The port really bound: when m_porta is 0 the system picks one, and this tells which.
    return m_servidor->serverPort();
}

void TLinkServidorTcp::conectar()
{
    m_desejado = true;
    if (m_servidor->isListening())
        return;
    if (!m_servidor->listen(QHostAddress::Any, m_porta)) {
        m_erroEscuta = m_servidor->errorString();
        definirEstado(TEstadoLink::Caido, m_erroEscuta);
        return;
    }
    m_erroEscuta.clear();
    if (m_restrito && m_permitidos.isEmpty())
        atualizarEstado(QStringLiteral("o endereço do controlador \"%1\" não foi resolvido: toda conexão é recusada")
                            .arg(m_controlador));
    else
        atualizarEstado();
}

void TLinkServidorTcp::desconectar()
{
    m_desejado = false;
    fecharConexoes();
    m_servidor->close();
    definirEstado(TEstadoLink::Desligado);
}

void TLinkServidorTcp::pararEscuta()
{
    m_desejado = false;
    // With the server no longer listening, the last connection's end leaves the state at
    // Desligado, since the disconnected handler sets Caido only while listening.
    m_servidor->close();
    definirEstado(TEstadoLink::Desligado);
}

void TLinkServidorTcp::fecharConexoes()
{
    // The table is emptied first and the loop runs on a copy. Each socket is cut off from this
    // object before abort, whose disconnected signal would otherwise run the handler and report a
    // closing for each one.
    const auto conexoes = m_conexoes;
    m_conexoes.clear();
    m_pausadas.clear();
    for (QTcpSocket *s : conexoes) {
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }
    if (m_servidor->isListening())
        atualizarEstado();
}

bool TLinkServidorTcp::escrever(quint64 origem, const QByteArray &dados)
{
    QTcpSocket *s = m_conexoes.value(origem);
    if (!s || s->state() != QAbstractSocket::ConnectedState)
        return false;
    // True means the bytes were handed to a connected socket, not that the controller has received
    // them.
    s->write(dados);
    s->flush();
    return true;
}

void TLinkServidorTcp::pausarLeitura(quint64 origem, bool pausar)
{
    if (pausar) {
        m_pausadas.insert(origem);
        return;
    }
    m_pausadas.remove(origem);
    QTcpSocket *s = m_conexoes.value(origem);
    // readyRead does not come again for bytes already waiting, so they are delivered from here.
    // The call is queued, so that the data arrives after the caller has returned rather than
    // inside its call.
    if (s && s->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, [this, origem] {
            // Looked up again because the connection may have been closed, paused or read before
            // the queued call runs.
            QTcpSocket *conexao = m_conexoes.value(origem);
            if (conexao && !m_pausadas.contains(origem) && conexao->bytesAvailable() > 0)
                emit dadosRecebidos(conexao->readAll(), origem);
        }, Qt::QueuedConnection);
}

void TLinkServidorTcp::fecharConexao(quint64 origem, const QString &motivo)
{
    QTcpSocket *s = m_conexoes.take(origem);
    if (!s)
        return;
    m_pausadas.remove(origem);
    // The handler is cut off before abort, so conexaoFechada is emitted once, below. An unknown
    // number has already returned without a signal.
    s->disconnect(this);
    s->abort();
    s->deleteLater();
    emit conexaoFechada(origem);
    if (m_conexoes.isEmpty() && m_servidor->isListening())
        definirEstado(TEstadoLink::Caido, motivo);
}

void TLinkServidorTcp::atualizarEstado(const QString &motivo)
{
    // The order matters: an open connection outweighs any reason, a given reason outweighs an
    // earlier refusal, and a link already down by a refusal keeps that reason instead of going
    // back to waiting.
    if (!m_conexoes.isEmpty())
        definirEstado(TEstadoLink::Conectado);
    else if (!motivo.isEmpty())
        definirEstado(TEstadoLink::Caido, motivo);
    else if (estado() == TEstadoLink::Caido && !m_ultimaRecusa.isEmpty())
        definirEstado(TEstadoLink::Caido, m_ultimaRecusa);
    else
        definirEstado(TEstadoLink::Conectando, QStringLiteral("aguardando o controlador"));
}

void TLinkServidorTcp::aoConectar()
{
    // One signal may stand for several pending connections, so all are taken until none is left.
    while (QTcpSocket *s = m_servidor->nextPendingConnection()) {
        bool permitido = !m_restrito;
        for (const QHostAddress &a : std::as_const(m_permitidos))
            permitido = permitido || s->peerAddress().isEqual(a, QHostAddress::TolerantConversion);
        if (!permitido) {
            // an IPv4 peer of a dual-stack server is named as IPv4 ("127.0.0.1", not "::ffff:127.0.0.1")
            bool ipv4 = false;
            const quint32 v4 = s->peerAddress().toIPv4Address(&ipv4);
            const QString endereco = ipv4 ? QHostAddress(v4).toString() : s->peerAddress().toString();
            s->abort();
            s->deleteLater();
            m_ultimaRecusa = m_permitidos.isEmpty()
                                 ? QStringLiteral("conexão recusada de %1: o endereço do controlador \"%2\" não foi resolvido")
                                       .arg(endereco, m_controlador)
                                 : QStringLiteral("conexão recusada de %1: não é o controlador da linha").arg(endereco);
            emit conexaoRecusada(endereco);
            // While the controller is connected, a refused stranger is only signalled and the link
            // stays up.
            if (m_conexoes.isEmpty())
                definirEstado(TEstadoLink::Caido, m_ultimaRecusa);
            continue;
        }
        // Numbers rise from 1 and are not reused, so a late reply to a closed connection finds no
        // entry instead of reaching the next one.
        const quint64 origem = m_proximaOrigem++;
        m_conexoes.insert(origem, s);
        m_ultimaRecusa.clear();
        s->setReadBufferSize(kBufferLeitura);
        connect(s, &QTcpSocket::readyRead, this, [this, s, origem] {
            if (!m_pausadas.contains(origem))
                emit dadosRecebidos(s->readAll(), origem);
        });
        connect(s, &QTcpSocket::disconnected, this, [this, s, origem] {
            // what the controller sent before it closed is delivered, also while reading was paused
            m_pausadas.remove(origem);
            if (s->bytesAvailable() > 0)
                emit dadosRecebidos(s->readAll(), origem);
            m_conexoes.remove(origem);
            s->deleteLater();
            emit conexaoFechada(origem);
            if (m_conexoes.isEmpty() && m_servidor->isListening())
                definirEstado(TEstadoLink::Caido, QStringLiteral("o controlador desconectou"));
        });
        definirEstado(TEstadoLink::Conectado);
    }
}

} // namespace velta
