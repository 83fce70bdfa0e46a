#include "servidor_http.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <mutex>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velta::metricas {

namespace {

constexpr int kMaxRecusasPor100Ms = 50;

QByteArray TextoStatus(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

QByteArray TextoResposta(const TRespostaHttp &r, bool cabeca, bool fechar)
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
    return saida;
}

/// The listening socket: each accepted handle goes to the server before any socket object is
/// made for it, so that a refused one costs nothing but its close.
class TEscuta : public QTcpServer {
public:
    TEscuta(std::function<void(qintptr)> aceitar, QObject *parent) : QTcpServer(parent), m_aceitar(std::move(aceitar)) {}

protected:
    void incomingConnection(qintptr descritor) override { m_aceitar(descritor); }

private:
    std::function<void(qintptr)> m_aceitar;
};

long LimiteSuave()
{
    rlimit l{};
    if (::getrlimit(RLIMIT_NOFILE, &l) != 0 || l.rlim_cur == RLIM_INFINITY)
        return 1L << 20;
    return static_cast<long>(l.rlim_cur);
}

} // namespace

TRespostaHttp TRespostaHttp::Texto(int status, const QByteArray &texto)
{
    TRespostaHttp r;
    r.status = status;
    r.corpo = texto;
    return r;
}

TCabecalhoHttp LerCabecalhoHttp(QByteArrayView dados, qsizetype desde)
{
    TCabecalhoHttp c;
    auto recusar = [&c](int status) {
        c.estado = TCabecalhoHttp::Invalido;
        c.status = status;
        return c;
    };
    // the end is looked for only within the limit: what lies beyond it is never a head we take
    const QByteArrayView janela = dados.first(std::min(dados.size(), kMaxCabecalhoHttp + 4));
    const qsizetype fim = janela.indexOf(QByteArrayView("\r\n\r\n"), std::max<qsizetype>(0, desde - 3));
    if (fim < 0)
        return dados.size() >= kMaxCabecalhoHttp + 4 ? recusar(431) : c;
    if (fim > kMaxCabecalhoHttp)
        return recusar(431);
    c.tamanho = fim + 4;

    const QList<QByteArray> linhas = dados.first(fim).toByteArray().split('\n');
    const QList<QByteArray> partes = linhas.value(0).trimmed().split(' ');
    if (partes.size() != 3 || partes[0].isEmpty() || partes[1].isEmpty() || !partes[2].startsWith("HTTP/1."))
        return recusar(400);
    c.fechar = partes[2] == "HTTP/1.0";
    for (qsizetype i = 1; i < linhas.size(); ++i) {
        const QByteArray l = linhas[i].trimmed().toLower();
        if (l.startsWith("connection:"))
            c.fechar = l.contains("close") || (c.fechar && !l.contains("keep-alive"));
        else if ((l.startsWith("content-length:") && l.mid(15).trimmed() != "0") || l.startsWith("transfer-encoding:"))
            return recusar(413);
    }
    c.pedido.metodo = QString::fromLatin1(partes[0]);
    const QUrl url(QString::fromUtf8(partes[1]));
    c.pedido.caminho = url.path();
    c.pedido.consulta = QUrlQuery(url);
    c.estado = TCabecalhoHttp::Pronto;
    return c;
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

long ElevarLimiteArquivos()
{
    static std::once_flag uma;
    std::call_once(uma, [] {
        rlimit l{};
        if (::getrlimit(RLIMIT_NOFILE, &l) != 0)
            return;
        // 8192 at most: enough for a station, and no library that still uses select() sees a
        // handle far beyond what it was built for
        const rlim_t alvo = l.rlim_max == RLIM_INFINITY ? 8192 : std::min<rlim_t>(l.rlim_max, 8192);
        if (l.rlim_cur != RLIM_INFINITY && l.rlim_cur < alvo) {
            l.rlim_cur = alvo;
            ::setrlimit(RLIMIT_NOFILE, &l);
        }
    });
    return LimiteSuave();
}

// One connection: reads one request head at a time into its own bounded buffer, answers it, and
// reads the next only once the reply has left for the network.
class TConexaoHttp : public QObject {
public:
    TConexaoHttp(TServidorHttp &servidor, QTcpSocket *socket)
        : QObject(socket), m_servidor(servidor), m_socket(socket)
    {
        m_servidor.m_abertas.insert(this);
        // the socket reads no more from the network than one head: the rest waits in the
        // kernel, which then slows the client down
        m_socket->setReadBufferSize(kMaxCabecalhoHttp + 4);
        m_prazo.setSingleShot(true);
        m_prazo.setInterval(m_servidor.limites.prazoCabecalhoMs);
        m_ocioso.setSingleShot(true);
        m_ocioso.setInterval(m_servidor.limites.esperaOciosaMs);
        connect(&m_prazo, &QTimer::timeout, this, [this] { recusar(408, "pedido incompleto no prazo\n"); });
        connect(&m_ocioso, &QTimer::timeout, m_socket, &QTcpSocket::abort);
        connect(m_socket, &QTcpSocket::readyRead, this, &TConexaoHttp::processar);
        connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
            if (m_socket->bytesToWrite() > 0) {
                m_ocioso.start();  // the client is taking the reply, slowly perhaps
                return;
            }
            processar();
        });
        connect(m_socket, &QTcpSocket::disconnected, m_socket, &QObject::deleteLater);
        // a new connection owes its first head from the start
        m_prazo.start();
    }
    ~TConexaoHttp() override { m_servidor.m_abertas.remove(this); }

    qint64 retidos() const { return m_socket->bytesToWrite() + m_socket->bytesAvailable() + m_entrada.size(); }

private:
    void processar()
    {
        while (!m_fechando && m_socket->bytesToWrite() == 0) {
            if (m_entrada.size() < kMaxCabecalhoHttp + 4)
                m_entrada += m_socket->read(kMaxCabecalhoHttp + 4 - m_entrada.size());
            if (m_entrada.isEmpty()) {
                if (!m_prazo.isActive() && !m_ocioso.isActive())
                    m_ocioso.start();
                return;
            }
            if (!m_prazo.isActive()) {
                // the first bytes of a request: its head has a fixed time to arrive whole
                m_ocioso.stop();
                m_prazo.start();
            }
            const TCabecalhoHttp c = LerCabecalhoHttp(m_entrada, m_examinados);
            if (c.estado == TCabecalhoHttp::Incompleto) {
                m_examinados = m_entrada.size();
                return;
            }
            if (c.estado == TCabecalhoHttp::Invalido) {
                static const char *const textos[] = {"pedido inválido\n", "pedidos com corpo não são aceitos\n",
                                                     "cabeçalho grande demais\n"};
                recusar(c.status, textos[c.status == 400 ? 0 : c.status == 413 ? 1 : 2]);
                return;
            }
            m_prazo.stop();
            m_entrada.remove(0, c.tamanho);
            m_examinados = 0;
            const bool cabeca = c.pedido.metodo == QLatin1String("HEAD");
            m_socket->write(TextoResposta(m_servidor.atender(c.pedido), cabeca, c.fechar));
            m_ocioso.start();  // a client that never takes its reply is cut off
            if (c.fechar) {
                m_fechando = true;
                m_socket->disconnectFromHost();
            }
            // the reply leaves from the event loop; bytesWritten brings the next request
        }
    }

    void recusar(int status, const QByteArray &texto)
    {
        if (m_fechando)
            return;
        m_fechando = true;
        m_prazo.stop();
        m_socket->write(TextoResposta(TRespostaHttp::Texto(status, texto), false, true));
        m_socket->disconnectFromHost();
        m_ocioso.start();  // a client that never takes the refusal is cut off all the same
    }

    TServidorHttp &m_servidor;
    QTcpSocket *m_socket;
    QByteArray m_entrada;  ///< the head being read (and what followed it), at most one head's size
    qsizetype m_examinados = 0;
    QTimer m_prazo, m_ocioso;
    bool m_fechando = false;
};

TServidorHttp::TServidorHttp(Tratador tratador, QObject *parent, TLimitesHttp limites_)
    : QObject(parent), limites(limites_), m_tratador(std::move(tratador)),
      m_servidor(new TEscuta([this](qintptr d) { aceitar(d); }, this))
{
    // out of handles, the listening socket stops accepting: it tries again a moment later
    connect(m_servidor, &QTcpServer::acceptError, this, [this] {
        m_servidor->pauseAccepting();
        QTimer::singleShot(200, this, [this] { m_servidor->resumeAccepting(); });
    });
}

TServidorHttp::~TServidorHttp()
{
    // the connections count themselves out of this object: they go while it is whole
    qDeleteAll(findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly));
}

bool TServidorHttp::escutar(const QHostAddress &endereco, quint16 porta, QString *erro)
{
    ElevarLimiteArquivos();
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

qint64 TServidorHttp::bytesRetidos() const
{
    qint64 total = 0;
    for (const TConexaoHttp *c : m_abertas)
        total += c->retidos();
    return total;
}

void TServidorHttp::aceitar(qintptr descritor)
{
    const long limite = LimiteSuave();
    const long reserva = limites.reservaArquivos > 0 ? limites.reservaArquivos : std::max(64L, limite / 4);
    // handles are given lowest first: this one's number is how many the process holds at least
    if (m_abertas.size() >= limites.maxConexoes || descritor >= limite - reserva) {
        static const char ocupado[] = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        [[maybe_unused]] const auto n = ::send(static_cast<int>(descritor), ocupado, sizeof ocupado - 1,
                                               MSG_DONTWAIT | MSG_NOSIGNAL);
        ::close(static_cast<int>(descritor));
        ++m_recusadas;
        // a flood of connections costs the process no more than this many refusals per 100 ms:
        // past them the kernel's backlog holds the others until accepting resumes
        if (!m_janelaRecusas.isValid() || m_janelaRecusas.elapsed() >= 100) {
            m_janelaRecusas.start();
            m_recusasNaJanela = 0;
        }
        if (++m_recusasNaJanela >= kMaxRecusasPor100Ms) {
            m_servidor->pauseAccepting();
            QTimer::singleShot(100, this, [this] { m_servidor->resumeAccepting(); });
        }
        return;
    }
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descritor)) {
        ::close(static_cast<int>(descritor));
        delete socket;
        return;
    }
    new TConexaoHttp(*this, socket);
}

TRespostaHttp TServidorHttp::atender(const TPedidoHttp &pedido)
{
    if (pedido.metodo != QLatin1String("GET") && pedido.metodo != QLatin1String("HEAD")) {
        TRespostaHttp r = TRespostaHttp::Texto(405, "método não permitido\n");
        r.cabecalhos << "Allow: GET, HEAD";
        return r;
    }
    try {
        return m_tratador(pedido);
    } catch (const std::exception &e) {
        return TRespostaHttp::Texto(500, QByteArray(e.what()) + '\n');
    }
}

TServidorEmThread::TServidorEmThread(TServidorHttp::Tratador tratador, TLimitesHttp limites)
    : m_thread(std::make_unique<QThread>())
{
    m_servidor = new TServidorHttp(std::move(tratador), nullptr, limites);
    m_servidor->moveToThread(m_thread.get());
    QObject::connect(m_thread.get(), &QThread::finished, m_servidor, &QObject::deleteLater);
    m_thread->setObjectName(QStringLiteral("servidor-http"));
    // a Linux thread has a nice value of its own: lowered here, from the thread itself
    QObject::connect(m_thread.get(), &QThread::started, m_thread.get(), [] {
        const auto tid = static_cast<id_t>(::gettid());
        errno = 0;
        const int atual = ::getpriority(PRIO_PROCESS, tid);
        if (errno == 0)
            [[maybe_unused]] const int r = ::setpriority(PRIO_PROCESS, tid, std::min(19, atual + kMenosPrioridade));
    }, Qt::DirectConnection);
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
