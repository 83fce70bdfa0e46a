/*
 * Plays the line's devices from timers and socket events on a Qt event loop. For the scales, a new
 * weight is just stored; the next timer tick turns it into a frame with MontarQuadro and writes it
 * to the pseudo-terminal or to the connected clients. The two TCP servers keep their client lists
 * current through the connect and disconnect signals, and their sending methods walk those lists.
 * Text for the controllers crosses the socket as Windows-1252.
 */
#include "simuladores.h"

#include "platform/codec1252.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace velta::sim {

// With the default format, 12.345 kg and stable, the body is "E0012345": the mark at position 1,
// then 12345 thousandths padded to 7 digits. The start and stop bytes make it 10 bytes long.
QByteArray MontarQuadro(const TFormatoQuadro &f, double kg, bool estavel)
{
    // The body reaches to whichever field ends last: with the defaults, max(1, 2 + 7 - 1) = 8.
    // Positions count from 1 and leave out the start character, hence the - 1 when indexing below.
    const int tamanho = std::max(f.posicaoEstab, f.posicaoPeso + f.tamanhoPeso - 1);
    QByteArray corpo(tamanho, ' ');
    // Rounds instead of truncating, since a decimal weight times a power of ten can land just
    // under the whole number.
    const auto unidades = static_cast<long long>(std::llround(kg * std::pow(10.0, f.decimais)));
    // The last argument cuts a number wider than the field to its leftmost digits, so the frame
    // length stays fixed.
    const QByteArray peso = QByteArray::number(unidades).rightJustified(f.tamanhoPeso, '0', true);
    corpo.replace(f.posicaoPeso - 1, f.tamanhoPeso, peso);
    // A position of 0 means the format carries no stability mark.
    if (f.posicaoEstab > 0)
        corpo[f.posicaoEstab - 1] = static_cast<char>((estavel ? f.estavel : f.instavel).toLatin1());
    QByteArray quadro;
    if (f.inicio)
        quadro.append(static_cast<char>(f.inicio));
    quadro.append(corpo);
    if (f.fim)
        quadro.append(static_cast<char>(f.fim));
    return quadro;
}

// ---- pseudo-terminal -------------------------------------------------------------------------------

TPortaPty::TPortaPty(const QString &pasta, const QString &nome, QObject *parent) : QObject(parent)
{
    char nomeEscravo[256] = {};
    // Both ends stay open for the object's whole life. On Linux, reads on the master fail once no
    // slave descriptor is open, so holding m_escravo lets the station close and reopen the port.
    if (openpty(&m_mestre, &m_escravo, nomeEscravo, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty falhou");
    // Raw on both sides: no echo, no line editing, carriage returns kept as they are.
    termios t{};
    tcgetattr(m_escravo, &t);
    cfmakeraw(&t);
    tcsetattr(m_escravo, TCSANOW, &t);
    // Non-blocking mode is what ends the read loop in aoLer and keeps escrever from stalling the
    // event loop when the terminal's buffer is full.
    fcntl(m_mestre, F_SETFL, fcntl(m_mestre, F_GETFL) | O_NONBLOCK);
    QDir().mkpath(pasta);
    m_link = QDir(pasta).absoluteFilePath(nome);
    // A link left by an earlier run would make QFile::link fail, as it does not replace an
    // existing name.
    QFile::remove(m_link);
    if (!QFile::link(QString::fromLocal8Bit(nomeEscravo), m_link))
        throw std::runtime_error("não foi possível criar o link da porta");
    m_notificador = new QSocketNotifier(m_mestre, QSocketNotifier::Read, this);
    connect(m_notificador, &QSocketNotifier::activated, this, &TPortaPty::aoLer);
}

TPortaPty::~TPortaPty()
{
    // The notifier goes before its descriptor is closed, so the event loop never watches a closed
    // or reused number.
    delete m_notificador;
    QFile::remove(m_link);
    if (m_mestre >= 0)
        ::close(m_mestre);
    if (m_escravo >= 0)
        ::close(m_escravo);
}

void TPortaPty::escrever(const QByteArray &dados)
{
    const ssize_t n = ::write(m_mestre, dados.constData(), static_cast<size_t>(dados.size()));
    (void)n;
}

void TPortaPty::aoLer()
{
    // Drains the terminal in pieces of up to 4096 bytes until read reports nothing more. A signal
    // carries one piece, which may be part of a station message or several together; m_recebido
    // already includes it when the slots run.
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(m_mestre, buf, sizeof buf);
        if (n <= 0)
            break;
        const QByteArray dados(buf, static_cast<int>(n));
        m_recebido += dados;
        emit dadosRecebidos(dados);
    }
}

// ---- serial reader and scale ---------------------------------------------------------------------------

TLeitorSerial::TLeitorSerial(const QString &pasta, const QString &nome, QObject *parent)
    : QObject(parent), m_porta(pasta, nome)
{
}

void TLeitorSerial::enviarCodigo(const QString &codigo, const QByteArray &terminador)
{
    m_porta.escrever(codigo.toLatin1() + terminador);
}

TBalancaSerial::TBalancaSerial(const QString &pasta, const QString &nome, const TFormatoQuadro &formato, int intervaloMs,
                               QObject *parent)
    : QObject(parent), m_porta(pasta, nome), m_formato(formato)
{
    // The first frame leaves one interval after construction, so a weight set right away is the
    // first one sent.
    connect(&m_relogio, &QTimer::timeout, this, &TBalancaSerial::enviar);
    m_relogio.start(intervaloMs);
}

void TBalancaSerial::definirPeso(double kg, bool estavel)
{
    m_kg = kg;
    m_estavel = estavel;
}

void TBalancaSerial::silenciar(bool silencio)
{
    m_silencio = silencio;
}

void TBalancaSerial::enviar()
{
    // The timer keeps running while silent, so frames resume at the next tick with the latest
    // weight.
    if (!m_silencio)
        m_porta.escrever(MontarQuadro(m_formato, m_kg, m_estavel));
}

// ---- network scale ---------------------------------------------------------------------------------------

namespace {

bool Escutar(QTcpServer *servidor, quint16 porta, const QString &endereco)
{
    return servidor->listen(QHostAddress(endereco), porta);
}

} // namespace

TBalancaRede::TBalancaRede(const TFormatoQuadro &formato, int intervaloMs, QObject *parent)
    : QObject(parent), m_servidor(new QTcpServer(this)), m_formato(formato)
{
    connect(m_servidor, &QTcpServer::newConnection, this, [this] {
        // One newConnection signal may stand for several waiting connections, so the queue is
        // emptied each time.
        while (QTcpSocket *s = m_servidor->nextPendingConnection()) {
            m_clientes.append(s);
            connect(s, &QTcpSocket::disconnected, this, [this, s] {
                m_clientes.removeAll(s);
                // Deletion waits for the event loop because this runs inside a signal of the same
                // socket.
                s->deleteLater();
            });
        }
    });
    connect(&m_relogio, &QTimer::timeout, this, &TBalancaRede::enviar);
    m_relogio.start(intervaloMs);
}

bool TBalancaRede::escutar(quint16 porta, const QString &endereco)
{
    return Escutar(m_servidor, porta, endereco);
}

quint16 TBalancaRede::porta() const
{
    return m_servidor->serverPort();
}

void TBalancaRede::definirPeso(double kg, bool estavel)
{
    m_kg = kg;
    m_estavel = estavel;
}

void TBalancaRede::enviar()
{
    // Built once per tick, so the clients all get the same bytes. Ticks before escutar find an
    // empty list and write nothing.
    const QByteArray quadro = MontarQuadro(m_formato, m_kg, m_estavel);
    for (QTcpSocket *s : std::as_const(m_clientes))
        s->write(quadro);
}

// ---- Aplipack ----------------------------------------------------------------------------------------------

TControladorAplipack::TControladorAplipack(QObject *parent) : QObject(parent), m_servidor(new QTcpServer(this))
{
    connect(m_servidor, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *s = m_servidor->nextPendingConnection()) {
            m_clientes.append(s);
            connect(s, &QTcpSocket::disconnected, this, [this, s] {
                m_clientes.removeAll(s);
                s->deleteLater();
                emit clienteDesconectado();
            });
            emit clienteConectado();
        }
    });
}

bool TControladorAplipack::escutar(quint16 porta, const QString &endereco)
{
    return Escutar(m_servidor, porta, endereco);
}

quint16 TControladorAplipack::porta() const
{
    return m_servidor->serverPort();
}

int TControladorAplipack::enviar(const QString &mensagem)
{
    // Encoded first because the check below compares byte counts, not characters.
    const QByteArray bytes = ParaWindows1252(mensagem);
    int escritos = 0;
    for (QTcpSocket *s : std::as_const(m_clientes)) {
        // A client that is closing, or that does not accept the whole message, is left out of the
        // count.
        if (s->state() != QAbstractSocket::ConnectedState || s->write(bytes) != bytes.size())
            continue;
        s->flush();
        ++escritos;
    }
    return escritos;
}

void TControladorAplipack::sair(int ausenteMs)
{
    // Address and port are read before close(), after which the server no longer reports them.
    const quint16 porta = m_servidor->serverPort();
    const QHostAddress endereco = m_servidor->serverAddress();
    // abort() emits disconnected at once, and that handler removes the socket from m_clientes;
    // looping over a copy keeps the iteration valid.
    const QList<QTcpSocket *> clientes = m_clientes;
    for (QTcpSocket *s : clientes)
        s->abort();
    m_servidor->close();
    QTimer::singleShot(ausenteMs, this, [this, porta, endereco] { m_servidor->listen(endereco, porta); });
}

QString TControladorAplipack::Mensagem(const QString &id, const QString &produto, const QString &extra,
                                       const QString &peso)
{
    // Fields are padded or cut to fixed widths, 2+7+1+6+3+1+5 = 25 characters. Id "123", product
    // "4567", extra "A" and weight "12.50" give "01123    ;4567  A  ;12.50"; a weight of "112.345"
    // would be cut to "112.3".
    return QStringLiteral("01") + id.leftJustified(7, QLatin1Char(' '), true) + QLatin1Char(';')
           + produto.leftJustified(6, QLatin1Char(' '), true) + extra.leftJustified(3, QLatin1Char(' '), true)
           + QLatin1Char(';') + peso.leftJustified(5, QLatin1Char(' '), true);
}

// ---- Torfresma -----------------------------------------------------------------------------------------------

TControladorTorfresma::TControladorTorfresma(QObject *parent) : QObject(parent), m_socket(new QTcpSocket(this))
{
    connect(m_socket, &QTcpSocket::readyRead, this, [this] {
        // Windows-1252 uses one byte per character, so a read that stops anywhere still decodes
        // whole characters.
        const QString texto = DeWindows1252(m_socket->readAll());
        m_recebido += texto;
        emit resposta(texto);
    });
    connect(m_socket, &QTcpSocket::connected, this, &TControladorTorfresma::conectou);
    // Watches the state rather than the disconnected signal, which a failed connection attempt
    // does not emit.
    connect(m_socket, &QAbstractSocket::stateChanged, this, [this](QAbstractSocket::SocketState estado) {
        if (estado == QAbstractSocket::UnconnectedState)
            emit desconectou();
    });
}

void TControladorTorfresma::conectar(const QString &host, quint16 porta)
{
    m_socket->connectToHost(host, porta);
}

void TControladorTorfresma::desconectar()
{
    m_socket->disconnectFromHost();
}

void TControladorTorfresma::enviarPartido(const QString &texto, int pausaMs)
{
    // An odd length leaves the extra character in the second part: "ABCDE" goes out as "AB" and
    // "CDE". Another enviar during the pause lands between the two, and the second part is dropped
    // if the connection has closed by then.
    const QString segunda = texto.mid(texto.size() / 2);
    enviar(texto.left(texto.size() / 2));
    QTimer::singleShot(pausaMs, this, [this, segunda] { enviar(segunda); });
}

bool TControladorTorfresma::conectado() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

bool TControladorTorfresma::desconectado() const
{
    // Not the opposite of conectado: while connecting or closing, both return false.
    return m_socket->state() == QAbstractSocket::UnconnectedState;
}

bool TControladorTorfresma::enviar(const QString &texto)
{
    // while connecting the socket keeps what is written and sends it once connected
    const auto estado = m_socket->state();
    if (estado == QAbstractSocket::UnconnectedState || estado == QAbstractSocket::ClosingState)
        return false;
    const QByteArray bytes = ParaWindows1252(texto);
    if (m_socket->write(bytes) != bytes.size())
        return false;
    m_socket->flush();
    return true;
}

} // namespace velta::sim
