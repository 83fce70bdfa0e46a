#include "link.h"

#include "devices/link_motivo.h"
#include "devices/porta_serial.h"
#include "platform/portas.h"

#include <QFileInfo>

#include <QHostInfo>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>

namespace velta {

QString TextoEstadoLink(TEstadoLink estado)
{
    switch (estado) {
    case TEstadoLink::Desligado: return QStringLiteral("desligado");
    case TEstadoLink::Conectando: return QStringLiteral("conectando");
    case TEstadoLink::Conectado: return QStringLiteral("conectado");
    case TEstadoLink::Caido: return QStringLiteral("caído");
    }
    return {};
}

// ---- link ------------------------------------------------------------------------------------------

TLink::TLink(const QString &nome, QObject *parent) : QObject(parent), m_nome(nome) {}

TEstadoLink TLink::estado() const
{
    QMutexLocker t(&m_trava);
    return m_estado;
}

QString TLink::motivo() const
{
    QMutexLocker t(&m_trava);
    return m_motivo;
}

QDateTime TLink::desde() const
{
    QMutexLocker t(&m_trava);
    return m_desde;
}

void TLink::definirEstado(TEstadoLink estado, const QString &motivo)
{
    {
        QMutexLocker t(&m_trava);
        if (m_estado == estado && m_motivo == motivo)
            return;
        // "since when" is the moment the link left its previous state, not a change of reason
        if (m_estado != estado)
            m_desde = QDateTime::currentDateTime();
        m_estado = estado;
        m_motivo = motivo;
    }
    emit estadoMudou(estado, motivo);
}

// ---- TCP client ----------------------------------------------------------------------------------------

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

// ---- TCP server -----------------------------------------------------------------------------------------

TLinkServidorTcp::TLinkServidorTcp(const QString &nome, QObject *parent) : TLink(nome, parent), m_servidor(new QTcpServer(this))
{
    connect(m_servidor, &QTcpServer::newConnection, this, &TLinkServidorTcp::aoConectar);
}

void TLinkServidorTcp::definirControlador(const QString &host)
{
    m_controlador = host.trimmed();
    m_permitidos.clear();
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
    m_servidor->close();
    definirEstado(TEstadoLink::Desligado);
}

void TLinkServidorTcp::fecharConexoes()
{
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
    if (s && s->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, [this, origem] {
            QTcpSocket *s = m_conexoes.value(origem);
            if (s && !m_pausadas.contains(origem) && s->bytesAvailable() > 0)
                emit dadosRecebidos(s->readAll(), origem);
        }, Qt::QueuedConnection);
}

void TLinkServidorTcp::fecharConexao(quint64 origem, const QString &motivo)
{
    QTcpSocket *s = m_conexoes.take(origem);
    if (!s)
        return;
    m_pausadas.remove(origem);
    s->disconnect(this);
    s->abort();
    s->deleteLater();
    emit conexaoFechada(origem);
    if (m_conexoes.isEmpty() && m_servidor->isListening())
        definirEstado(TEstadoLink::Caido, motivo);
}

void TLinkServidorTcp::atualizarEstado(const QString &motivo)
{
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
            if (m_conexoes.isEmpty())
                definirEstado(TEstadoLink::Caido, m_ultimaRecusa);
            continue;
        }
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

// ---- serial port ------------------------------------------------------------------------------------------

TLinkSerial::TLinkSerial(const QString &nome, TComPort *porta, QObject *parent) : TLink(nome, parent)
{
    definirPorta(porta);
    m_vigia.setInterval(1000);
    connect(&m_vigia, &QTimer::timeout, this, &TLinkSerial::verificarDispositivo);
    connect(this, &TLink::estadoMudou, this, [this](TEstadoLink e) {
        if (e == TEstadoLink::Conectado)
            m_vigia.start();
        else
            m_vigia.stop();
    });
}

void TLinkSerial::verificarDispositivo()
{
    if (!m_porta || !m_porta->aberta())
        return;
    const QString caminho = CaminhoPortaSerial(m_porta->configuracao.porta);
    if (QFileInfo::exists(caminho))
        return;
    m_porta->fechar();
    definirEstado(m_desejado ? TEstadoLink::Caido : TEstadoLink::Desligado,
                  QStringLiteral("o dispositivo \"%1\" desapareceu").arg(caminho));
}

void TLinkSerial::definirPorta(TComPort *porta)
{
    if (m_conexaoFalha)
        disconnect(m_conexaoFalha);
    if (m_conexaoDados)
        disconnect(m_conexaoDados);
    m_porta = porta;
    if (!porta)
        return;
    m_conexaoFalha = connect(porta, &TComPort::falhou, this, [this](const QString &motivo) {
        definirEstado(m_desejado ? TEstadoLink::Caido : TEstadoLink::Desligado, motivo);
    });
    m_conexaoDados = connect(porta, &TComPort::dadosRecebidos, this,
                             [this](const QString &texto) { emit dadosRecebidos(texto.toLatin1(), 0); });
}

void TLinkSerial::conectar()
{
    m_desejado = true;
    if (!m_porta)
        return;
    if (m_porta->aberta()) {
        definirEstado(TEstadoLink::Conectado);
        return;
    }
    try {
        m_porta->abrir();
        m_porta->limparBuffers();
        definirEstado(TEstadoLink::Conectado);
    } catch (const std::exception &e) {
        definirEstado(TEstadoLink::Caido, QString::fromUtf8(e.what()));
    }
}

void TLinkSerial::assumirAberta()
{
    m_desejado = true;
    if (m_porta && m_porta->aberta())
        definirEstado(TEstadoLink::Conectado);
    else
        definirEstado(TEstadoLink::Caido,
                      QStringLiteral("porta \"%1\" não existe ou está indisponível")
                          .arg(m_porta ? m_porta->configuracao.porta : QString()));
}

void TLinkSerial::desconectar()
{
    m_desejado = false;
    definirEstado(TEstadoLink::Desligado);
}

// ---- manager ------------------------------------------------------------------------------------------------

TGerenteLinks::TGerenteLinks(QObject *parent) : QObject(parent) {}

void TGerenteLinks::adicionar(TLink *link)
{
    if (!link || m_tentativas.contains(link))
        return;
    m_links << link;
    Tentativa &t = m_tentativas[link];
    t.relogio = new QTimer(this);
    t.relogio->setSingleShot(true);
    connect(t.relogio, &QTimer::timeout, this, [this, link] { tentar(link); });
    connect(link, &TLink::estadoMudou, this, [this, link](TEstadoLink estado, const QString &) { aoMudar(link, estado); });
    connect(link, &QObject::destroyed, this, [this, link] {
        auto it = m_tentativas.find(link);
        if (it != m_tentativas.end()) {
            delete it->relogio;
            m_tentativas.erase(it);
        }
    });
    aoMudar(link, link->estado());
}

QList<TLink *> TGerenteLinks::links() const
{
    QList<TLink *> r;
    for (const auto &l : m_links)
        if (l)
            r << l.data();
    return r;
}

void TGerenteLinks::suspender()
{
    m_suspenso = true;
    for (auto &t : m_tentativas)
        t.relogio->stop();
}

void TGerenteLinks::aoMudar(TLink *link, TEstadoLink estado)
{
    auto it = m_tentativas.find(link);
    if (it == m_tentativas.end())
        return;
    if (estado == TEstadoLink::Conectado)
        it->pausa = kPausaInicial;
    if (estado == TEstadoLink::Caido && link->desejado() && !m_suspenso && !it->relogio->isActive())
        it->relogio->start(it->pausa);
    emit linkMudou(link->nome(), estado, link->motivo(), link->desde());
}

void TGerenteLinks::tentar(TLink *link)
{
    auto it = m_tentativas.find(link);
    if (it == m_tentativas.end() || m_suspenso || !link->desejado())
        return;
    it->pausa = std::min(it->pausa * 2, kPausaMaxima);
    link->conectar();
    // still down (the attempt failed at once, or a server still waits for its controller): try again
    // later, and say so again (the status line may have been overwritten meanwhile)
    if (link->estado() == TEstadoLink::Caido) {
        if (!it->relogio->isActive())
            it->relogio->start(it->pausa);
        emit linkMudou(link->nome(), link->estado(), link->motivo(), link->desde());
    }
}

QString TGerenteLinks::textoStatus() const
{
    QStringList partes;
    for (const auto &l : m_links) {
        if (!l || !l->desejado() || l->estado() != TEstadoLink::Caido)
            continue;
        QString texto = QStringLiteral("%1 sem conexão desde %2").arg(l->nome(), l->desde().toString(QStringLiteral("HH:mm:ss")));
        if (!l->motivo().isEmpty())
            texto += QStringLiteral(" (%1)").arg(MotivoEmPortugues(l->motivo()));
        partes << texto;
    }
    return partes.join(QStringLiteral("; "));
}

bool TGerenteLinks::todosConectados() const
{
    for (const auto &l : m_links)
        if (l && l->desejado() && l->estado() != TEstadoLink::Conectado)
            return false;
    return true;
}

} // namespace velta
