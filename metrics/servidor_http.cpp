#include "servidor_http.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>

namespace velta::metricas {

namespace {
constexpr qsizetype kMaxCabecalho = 16 * 1024;

QByteArray TextoStatus(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

void Responder(QTcpSocket *socket, const TRespostaHttp &r, bool cabeca, bool fechar)
{
    QByteArray saida = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + TextoStatus(r.status) + "\r\n";
    saida += "Content-Type: " + r.tipoConteudo + "\r\n";
    saida += "Content-Length: " + QByteArray::number(r.corpo.size()) + "\r\n";
    saida += "Cache-Control: no-store\r\n";
    for (const QByteArray &c : r.cabecalhos)
        saida += c + "\r\n";
    saida += fechar ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    if (!cabeca)
        saida += r.corpo;
    socket->write(saida);
    if (fechar)
        socket->disconnectFromHost();
}
} // namespace

TRespostaHttp TRespostaHttp::Texto(int status, const QByteArray &texto)
{
    TRespostaHttp r;
    r.status = status;
    r.corpo = texto;
    return r;
}

bool LerEnderecoPorta(const QString &texto, QHostAddress &endereco, quint16 &porta)
{
    const qsizetype doisPontos = texto.lastIndexOf(QLatin1Char(':'));
    if (doisPontos <= 0)
        return false;
    QString host = texto.left(doisPontos);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    const uint p = texto.mid(doisPontos + 1).toUInt(&ok);
    if (!ok || p > 65535)
        return false;
    if (host == QLatin1String("localhost"))
        endereco = QHostAddress(QHostAddress::LocalHost);
    else if (!endereco.setAddress(host))
        return false;
    porta = static_cast<quint16>(p);
    return true;
}

TServidorHttp::TServidorHttp(Tratador tratador, QObject *parent)
    : QObject(parent), m_tratador(std::move(tratador)), m_servidor(new QTcpServer(this))
{
    connect(m_servidor, &QTcpServer::newConnection, this, &TServidorHttp::novaConexao);
}

TServidorHttp::~TServidorHttp() = default;

bool TServidorHttp::escutar(const QHostAddress &endereco, quint16 porta, QString *erro)
{
    if (m_servidor->listen(endereco, porta))
        return true;
    if (erro)
        *erro = m_servidor->errorString();
    return false;
}

quint16 TServidorHttp::porta() const
{
    return m_servidor->serverPort();
}

void TServidorHttp::novaConexao()
{
    while (QTcpSocket *socket = m_servidor->nextPendingConnection()) {
        socket->setParent(this);
        auto *ocioso = new QTimer(socket);
        ocioso->setSingleShot(true);
        ocioso->setInterval(esperaOciosa);
        connect(ocioso, &QTimer::timeout, socket, &QTcpSocket::abort);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, ocioso] {
            ocioso->start();
            ler(socket);
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        ocioso->start();
    }
}

void TServidorHttp::ler(QTcpSocket *socket)
{
    QByteArray buffer = socket->property("pedido").toByteArray() + socket->readAll();
    for (;;) {
        const qsizetype fim = buffer.indexOf("\r\n\r\n");
        if (fim < 0) {
            if (buffer.size() > kMaxCabecalho) {
                Responder(socket, TRespostaHttp::Texto(431, "cabeçalho grande demais\n"), false, true);
                return;
            }
            socket->setProperty("pedido", buffer);
            return;
        }
        const QList<QByteArray> linhas = buffer.left(fim).split('\n');
        buffer.remove(0, fim + 4);
        const QList<QByteArray> partes = linhas.value(0).trimmed().split(' ');
        if (partes.size() != 3 || !partes[2].startsWith("HTTP/1.")) {
            Responder(socket, TRespostaHttp::Texto(400, "pedido inválido\n"), false, true);
            return;
        }
        bool fechar = partes[2] == "HTTP/1.0";
        bool comCorpo = false;
        for (qsizetype i = 1; i < linhas.size(); ++i) {
            const QByteArray l = linhas[i].trimmed().toLower();
            if (l.startsWith("connection:"))
                fechar = l.contains("close") || (fechar && !l.contains("keep-alive"));
            else if ((l.startsWith("content-length:") && l.mid(15).trimmed() != "0") || l.startsWith("transfer-encoding:"))
                comCorpo = true;
        }
        if (comCorpo) {
            Responder(socket, TRespostaHttp::Texto(413, "pedidos com corpo não são aceitos\n"), false, true);
            return;
        }
        TPedidoHttp pedido;
        pedido.metodo = QString::fromLatin1(partes[0]);
        const QUrl url(QString::fromUtf8(partes[1]));
        pedido.caminho = url.path();
        pedido.consulta = QUrlQuery(url);
        const bool cabeca = pedido.metodo == QLatin1String("HEAD");
        TRespostaHttp resposta;
        if (pedido.metodo != QLatin1String("GET") && !cabeca) {
            resposta = TRespostaHttp::Texto(405, "método não permitido\n");
            resposta.cabecalhos << "Allow: GET, HEAD";
        } else {
            try {
                resposta = m_tratador(pedido);
            } catch (const std::exception &e) {
                resposta = TRespostaHttp::Texto(500, QByteArray(e.what()) + '\n');
            }
        }
        Responder(socket, resposta, cabeca, fechar);
        if (fechar)
            return;
    }
}

TServidorEmThread::TServidorEmThread(TServidorHttp::Tratador tratador) : m_thread(std::make_unique<QThread>())
{
    m_servidor = new TServidorHttp(std::move(tratador));
    m_servidor->moveToThread(m_thread.get());
    QObject::connect(m_thread.get(), &QThread::finished, m_servidor, &QObject::deleteLater);
    m_thread->setObjectName(QStringLiteral("servidor-http"));
    m_thread->start();
}

TServidorEmThread::~TServidorEmThread()
{
    m_thread->quit();
    m_thread->wait();
}

bool TServidorEmThread::escutar(const QHostAddress &endereco, quint16 porta, QString *erro)
{
    bool ok = false;
    QString motivo;
    QMetaObject::invokeMethod(m_servidor, [&] {
        ok = m_servidor->escutar(endereco, porta, &motivo);
        m_porta = m_servidor->porta();
    }, Qt::BlockingQueuedConnection);
    if (!ok && erro)
        *erro = motivo;
    return ok;
}

} // namespace velta::metricas
