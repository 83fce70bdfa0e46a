// A small HTTP/1.1 server on QTcpServer, enough for a scraper and a browser on a plant's network:
// GET and HEAD, keep-alive, a handler that answers each request from the server's own thread.
// Requests with a body, oversized headers and idle connections are turned away. Not a general
// web server: no TLS, no chunked requests, no ranges.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QUrlQuery>
#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;
class QThread;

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

/// "ADDRESS:PORT" (an IPv6 address in brackets) into its parts; false when it is not one.
bool LerEnderecoPorta(const QString &texto, QHostAddress &endereco, quint16 &porta);

class TServidorHttp : public QObject {
    Q_OBJECT
public:
    using Tratador = std::function<TRespostaHttp(const TPedidoHttp &)>;

    explicit TServidorHttp(Tratador tratador, QObject *parent = nullptr);
    ~TServidorHttp() override;

    /// Listens on the address; false with the reason in `erro`. Port 0 takes a free port.
    bool escutar(const QHostAddress &endereco, quint16 porta, QString *erro = nullptr);
    quint16 porta() const;

    /// Idle connections are closed after this many milliseconds.
    int esperaOciosa = 30000;

private:
    void novaConexao();
    void ler(QTcpSocket *socket);

    Tratador m_tratador;
    QTcpServer *m_servidor;
};

/// A TServidorHttp on a thread of its own, so that it answers whatever the program's main thread
/// is doing. Serves the handler until destroyed.
class TServidorEmThread {
public:
    explicit TServidorEmThread(TServidorHttp::Tratador tratador);
    ~TServidorEmThread();
    bool escutar(const QHostAddress &endereco, quint16 porta, QString *erro = nullptr);
    quint16 porta() const { return m_porta; }

private:
    std::unique_ptr<QThread> m_thread;
    TServidorHttp *m_servidor = nullptr;  ///< lives on m_thread, deleted when it ends
    quint16 m_porta = 0;
};

} // namespace velta::metricas
