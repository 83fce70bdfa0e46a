// Simulated equipment of a packing line, over the real transports: a barcode reader and a scale on
// pseudo-terminals linked as COMn in a port directory, a network scale (TCP server streaming
// frames), an Aplipack controller (TCP server sending messages) and a Torfresma controller (TCP
// client sending capture records and keeping the station's replies). Objects run on the event
// loop of the thread that created them.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class QSocketNotifier;
class QTcpServer;
class QTcpSocket;

namespace velta::sim {

/// How a scale writes its frames: start and stop characters (0 = none), the stability mark and
/// the weight field (1-based positions inside the frame, implied decimals).
struct TFormatoQuadro {
    int inicio = 0x02;
    int fim = 0x03;
    int posicaoEstab = 1;
    QChar estavel = QLatin1Char('E');
    QChar instavel = QLatin1Char('I');
    int posicaoPeso = 2;
    int tamanhoPeso = 7;
    int decimais = 3;
};

/// One frame of the weight, start and stop characters included.
QByteArray MontarQuadro(const TFormatoQuadro &formato, double kg, bool estavel);

/// A pseudo-terminal whose station side is linked as <pasta>/<nome> (for instance COM4).
class TPortaPty : public QObject {
    Q_OBJECT
public:
    /// Throws std::runtime_error when the pseudo-terminal or the link cannot be made.
    TPortaPty(const QString &pasta, const QString &nome, QObject *parent = nullptr);
    ~TPortaPty() override;
    QString caminho() const { return m_link; }
    /// Writes to the station; what does not fit in the terminal's buffer is dropped.
    void escrever(const QByteArray &dados);
    /// Everything the station has written so far.
    QByteArray recebido() const { return m_recebido; }

signals:
    void dadosRecebidos(const QByteArray &dados);

private:
    void aoLer();
    int m_mestre = -1;
    int m_escravo = -1;
    QString m_link;
    QSocketNotifier *m_notificador = nullptr;
    QByteArray m_recebido;
};

/// A barcode reader on a serial port.
class TLeitorSerial : public QObject {
    Q_OBJECT
public:
    TLeitorSerial(const QString &pasta, const QString &nome, QObject *parent = nullptr);
    /// Sends a code followed by the terminator (a carriage return by default).
    void enviarCodigo(const QString &codigo, const QByteArray &terminador = QByteArrayLiteral("\r"));
    TPortaPty &porta() { return m_porta; }

private:
    TPortaPty m_porta;
};

/// A scale on a serial port that streams the frame of its current weight every `intervaloMs`.
class TBalancaSerial : public QObject {
    Q_OBJECT
public:
    TBalancaSerial(const QString &pasta, const QString &nome, const TFormatoQuadro &formato, int intervaloMs,
                   QObject *parent = nullptr);
    void definirPeso(double kg, bool estavel = true);
    /// A silent scale sends nothing.
    void silenciar(bool silencio);
    TPortaPty &porta() { return m_porta; }

private:
    void enviar();
    TPortaPty m_porta;
    TFormatoQuadro m_formato;
    QTimer m_relogio;
    double m_kg = 0;
    bool m_estavel = true;
    bool m_silencio = false;
};

/// A scale reached over TCP: a server that streams the frame of its current weight to every client.
class TBalancaRede : public QObject {
    Q_OBJECT
public:
    TBalancaRede(const TFormatoQuadro &formato, int intervaloMs, QObject *parent = nullptr);
    /// Listens on 127.0.0.1 (port 0: any free port); false when the port is taken.
    bool escutar(quint16 porta = 0, const QString &endereco = QStringLiteral("127.0.0.1"));
    quint16 porta() const;
    void definirPeso(double kg, bool estavel = true);
    qsizetype clientes() const { return m_clientes.size(); }

private:
    void enviar();
    QTcpServer *m_servidor;
    QList<QTcpSocket *> m_clientes;
    TFormatoQuadro m_formato;
    QTimer m_relogio;
    double m_kg = 0;
    bool m_estavel = true;
};

/// An Aplipack conveyor controller: a TCP server that sends a message per box to its clients.
class TControladorAplipack : public QObject {
    Q_OBJECT
public:
    explicit TControladorAplipack(QObject *parent = nullptr);
    bool escutar(quint16 porta = 0, const QString &endereco = QStringLiteral("127.0.0.1"));
    quint16 porta() const;
    qsizetype clientes() const { return m_clientes.size(); }
    /// Sends a message (Windows-1252) to every client; the number of clients it was written to.
    int enviar(const QString &mensagem);
    /// Goes away: closes its clients and stops listening; listens again on the same port after
    /// `ausenteMs`.
    void sair(int ausenteMs);
    /// A box message: id at 3-9, product at 11-16, extra at 17-19, weight (kg, "." decimal) at 21-25.
    static QString Mensagem(const QString &id, const QString &produto, const QString &extra, const QString &peso);

signals:
    void clienteConectado();
    void clienteDesconectado();

private:
    QTcpServer *m_servidor;
    QList<QTcpSocket *> m_clientes;
};

/// A Torfresma conveyor controller: connects to the station, sends capture records or ERRO
/// messages and keeps every reply.
class TControladorTorfresma : public QObject {
    Q_OBJECT
public:
    explicit TControladorTorfresma(QObject *parent = nullptr);
    void conectar(const QString &host, quint16 porta);
    /// Closes the connection (a controller that goes away).
    void desconectar();
    bool conectado() const;
    bool desconectado() const;
    /// Writes the text (kept until connected while connecting); false when there is no connection
    /// to write it to.
    bool enviar(const QString &texto);
    /// Sends the text in two writes `pausaMs` apart (a record split over two TCP segments).
    void enviarPartido(const QString &texto, int pausaMs);
    /// The replies received so far, as received (replies carry no terminator, so two replies read
    /// together arrive as one text).
    QString recebido() const { return m_recebido; }

signals:
    void resposta(const QString &texto);
    void conectou();
    /// The connection closed, or an attempt to connect failed.
    void desconectou();

private:
    QTcpSocket *m_socket;
    QString m_recebido;
};

} // namespace velta::sim
