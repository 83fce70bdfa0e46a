// A small HTTP/1.1 server on QTcpServer, enough for a scraper and a browser on a plant's network:
// GET and HEAD, keep-alive, a handler that answers each request from the server's own thread.
// Requests with a body, oversized heads and idle connections are turned away. Not a general
// web server: no TLS, no chunked requests, no ranges.
//
// It must never hurt the process it serves (a station recording boxes): a few connections at a
// time (the others closed at once), a complete request head within a fixed time, one request at a
// time per connection with its input left unread while the reply is unsent (so a client that
// sends without reading holds one reply and a bounded input, not the replies of all it sent), and
// file handles kept in reserve for the process's own work.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrlQuery>
#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;
class QThread;

namespace velta::metricas {
class TConexaoHttp;
}

namespace velta::metricas {

struct TPedidoHttp {
    QString metodo;
    QString caminho;  ///< path without the query
    QUrlQuery consulta;
};

struct TRespostaHttp {
    int status = 200;
    QByteArray tipoConteudo = "text/plain; charset=utf-8";
    QByteArray corpo;
    /// Extra header lines, each without its CR LF.
    QList<QByteArray> cabecalhos;

    static TRespostaHttp Texto(int status, const QByteArray &texto);
};

/// The largest request head taken (request line and header lines with their blank line).
constexpr qsizetype kMaxCabecalhoHttp = 16 * 1024;

/// What the start of a connection's input holds.
struct TCabecalhoHttp {
    enum Estado { Incompleto, Pronto, Invalido };
    Estado estado = Incompleto;
    qsizetype tamanho = 0;  ///< Pronto: bytes of the head with its blank line
    int status = 0;         ///< Invalido: the status of the refusal (400, 413, 431)
    TPedidoHttp pedido;     ///< Pronto
    bool fechar = false;    ///< Pronto: the client asked to close after the reply
};

/// Reads the request head at the start of `dados`. The blank line that ends it is looked for
/// from `desde` on (what was examined before need not be examined again). A head longer than
/// kMaxCabecalhoHttp is refused whether its end arrived or not.
TCabecalhoHttp LerCabecalhoHttp(QByteArrayView dados, qsizetype desde = 0);

/// "ADDRESS:PORT" (an IPv6 address in brackets) into its parts; false when it is not one.
bool LerEnderecoPorta(const QString &texto, QHostAddress &endereco, quint16 &porta);

/// Raises the process's soft limit of open files up to its hard limit (at most 8192); once per
/// process. Returns the soft limit in force.
long ElevarLimiteArquivos();

struct TLimitesHttp {
    int maxConexoes = 16;           ///< connections served at once; more are closed at once
    int prazoCabecalhoMs = 5000;    ///< a request head must be complete this long after it starts
    int esperaOciosaMs = 30000;     ///< a connection without traffic is closed after this long
    /// File handles kept for the process: a connection is refused when the handle it got is
    /// within this many of the soft limit (0: a quarter of the limit, at least 64).
    long reservaArquivos = 0;
};

class TServidorHttp : public QObject {
    Q_OBJECT
public:
    using Tratador = std::function<TRespostaHttp(const TPedidoHttp &)>;

    explicit TServidorHttp(Tratador tratador, QObject *parent = nullptr, TLimitesHttp limites = {});
    ~TServidorHttp() override;

    /// Listens on the address; false with the reason in `erro`. Port 0 takes a free port.
    bool escutar(const QHostAddress &endereco, quint16 porta, QString *erro = nullptr);
    quint16 porta() const;

    TLimitesHttp limites;

    /// Connections being served.
    int conexoes() const { return static_cast<int>(m_abertas.size()); }
    /// Connections closed at once since the start (over the cap or short of file handles).
    qint64 recusadas() const { return m_recusadas; }
    /// Bytes held for the open connections: replies not yet sent and input not yet handled.
    qint64 bytesRetidos() const;

private:
    friend class TConexaoHttp;
    void aceitar(qintptr descritor);
    TRespostaHttp atender(const TPedidoHttp &pedido);

    Tratador m_tratador;
    QTcpServer *m_servidor;
    QSet<TConexaoHttp *> m_abertas;
    qint64 m_recusadas = 0;
    QElapsedTimer m_janelaRecusas;
    int m_recusasNaJanela = 0;
};

/// A TServidorHttp on a thread of its own, so that it answers whatever the program's main thread
/// is doing. Serves the handler until destroyed. The thread runs at a lower priority (its nice
/// value `kMenosPrioridade` above the program's): when the processor is short, a flood of
/// connections waits for the station's own threads, never the other way round.
class TServidorEmThread {
public:
    explicit TServidorEmThread(TServidorHttp::Tratador tratador, TLimitesHttp limites = {});
    ~TServidorEmThread();
    bool escutar(const QHostAddress &endereco, quint16 porta, QString *erro = nullptr);
    quint16 porta() const { return m_porta; }
    static constexpr int kMenosPrioridade = 10;

private:
    std::unique_ptr<QThread> m_thread;
    TServidorHttp *m_servidor = nullptr;  ///< lives on m_thread, deleted when it ends
    quint16 m_porta = 0;
};

} // namespace velta::metricas
