// The reception of a controller's connections: each connection's bytes framed into messages and
// queued in order for the capture, within bounds of work per turn of the event loop.
#pragma once

#include "devices/enquadrador.h"
#include "devices/fila_entradas.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>

namespace velta {

/// The reception of a controller's connections: each connection's bytes are framed by the messages'
/// own format and the messages queued in order; what waits for its end when the connection has been
/// silent for `esperaMs` is ended by the framing (taken or refused). A read the queue cannot take is
/// handed to `aoRecusar` (the controller may be answered at once). Main thread.
///
/// The work is bounded: one turn of the event loop frames at most kFatiaCaracteres characters and
/// queues at most kFatiaMensagens messages of a connection; what is left waits for the next turn
/// (a zero timer), and meanwhile `pausarLeitura` is asked to stop reading that connection. A
/// connection that sends more than kRecusasMaximas refused messages within kJanelaRecusasMs (refused
/// by the framing, or that `recusavel` says will be refused), or more than
/// TFilaEntradas::kLimiteRecusas reads beyond the queue in that time, is given up: what it had not
/// delivered is dropped, one refused read with the reason is queued (nothing is sent back for it),
/// and `aoExceder` closes it.
class TRecepcao : public QObject {
    Q_OBJECT
public:
    static constexpr int kFatiaCaracteres = 16384;
    static constexpr int kFatiaMensagens = 128;
    static constexpr int kRecusasMaximas = 30;
    static constexpr int kJanelaRecusasMs = 10000;

    TRecepcao(TEnquadrador::Formato formato, TFilaEntradas &fila, int esperaMs, QObject *parent = nullptr);
    std::function<void(const TEntrada &)> aoRecusar;
    std::function<bool(const QString &)> recusavel;
    std::function<void(quint64 origem, const QString &motivo)> aoExceder;
    std::function<void(quint64 origem, bool pausar)> pausarLeitura;

    void receber(const QString &texto, quint64 origem);
    /// The connection closed: what it sent is framed, and its incomplete rest ended now.
    void encerrar(quint64 origem);
    /// Characters received and not framed yet, of all connections.
    qsizetype aguardando() const;

private:
    struct Conexao {
        explicit Conexao(TEnquadrador::Formato f) : enquadrador(f) {}
        TEnquadrador enquadrador;
        QString entrada;       ///< received, not framed yet (from `lido` on)
        qsizetype lido = 0;
        bool pausada = false;
        QElapsedTimer ultima;  ///< since the last character framed
        std::deque<qint64> recusas;     ///< when its last refused messages came (ms of m_desde)
        std::deque<qint64> excedentes;  ///< when its last reads beyond the queue came
        bool excedida = false;
    };
    /// Frames what connection `origem` has waiting, within the turn's bounds; false when the turn's
    /// budget ran out first.
    bool trabalhar(quint64 origem, Conexao &c, qsizetype &caracteres, int &mensagens);
    void turno();
    void colocar(const TMensagemRecebida &m, quint64 origem, Conexao &c);
    void exceder(quint64 origem, Conexao &c);
    void expirar();
    void armarRelogio();
    TEnquadrador::Formato m_formato;
    TFilaEntradas &m_fila;
    int m_esperaMs;
    QHash<quint64, std::shared_ptr<Conexao>> m_conexoes;
    QTimer m_relogio;
    QTimer m_proximoTurno;
    QElapsedTimer m_desde;
};

} // namespace velta
