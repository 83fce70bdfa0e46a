// The link to an Asuan line's PLC through the OPC client module: one connection to the PLC's OPC
// server with its group and items (the write tag, the identifier tag and the data tags). It is a
// link like the others: the link manager retries it while it is down, and the station takes boxes
// again as soon as it is back. Every connection, the first one at the station's start too, is made
// off the main thread (an unreachable server may take the module's whole request time-out, and a
// server that takes the connection and never answers that much for every step); the outcome of
// each attempt is told (tentativaConcluida). An attempt still running when the link is closed or destroyed
// is cancelled: the module gives up its waits at once and what the attempt made is closed, so
// that closing the station never waits for a PLC that accepts the connection but does not answer.
// A connection keeps its attempt's cancellation: the station's stop gives what waits on the PLC a
// short moment and then gives the connection's requests up, so that a PLC that hangs in the shift
// holds neither the stop nor the close. A read that fails on the reading thread takes the link down.
#pragma once

#include "devices/link.h"

#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace velta {

class IClienteOPC;
class TCancelamentoOPC;

/// The tag names of the line's PLC (the plant's PLC parameters).
struct TTagsPLC {
    QString servidor, identificador, leitura, escrita;
    int ultimoDado = 31;  ///< data items 0 to ultimoDado
};

/// The handles of one connection to the PLC, as a whole: never changed once made, so that a reader
/// on another thread always holds one complete connection.
struct TSessaoPLC {
    qint32 conexao = -1;
    qint32 grupo = 0;
    qint32 itemEscrita = 0;        ///< the station is ready (DSR)
    qint32 itemIdentificador = 0;  ///< a box is in the data tags (DTR)
    std::array<qint32, 32> itensDados{};
    std::vector<qint32> itensAdicionados;
    /// Gives up the connection's requests (they fail at once); null for a connection that cannot be
    /// cancelled.
    std::shared_ptr<TCancelamentoOPC> cancelamento;
};

/// The outcome of one connection attempt: the connection, or why there is none (9995 the server
/// was not reached, 9996 the write or identifier item was refused or the identifier cannot be
/// read); 9993 when some data items were refused (the connection is kept, as at every start).
struct TConexaoPLC {
    std::shared_ptr<const TSessaoPLC> sessao;
    int codigo = 0;
    QString motivo;
};

class TLinkPLC : public TLink {
    Q_OBJECT
public:
    explicit TLinkPLC(const QString &nome, QObject *parent = nullptr);
    ~TLinkPLC() override;

    /// The module and the tags the connections are made with.
    void definirCliente(std::shared_ptr<IClienteOPC> opc, const TTagsPLC &tags);
    IClienteOPC *cliente() const { return m_opc.get(); }
    const TTagsPLC &tags() const { return m_tags; }

    /// Main thread (the start, the link manager): an attempt in the background; the outcome
    /// arrives as tentativaConcluida and a state change. A link that is down stays so (same reason,
    /// same "since") while it is tried.
    void conectar() override;
    /// Main thread: closes the connection; no more attempts until conectar.
    void desconectar() override;
    /// Main thread, from the station's stop: what waits on the PLC now or starts waiting (a read
    /// of the reading thread, the stop's own write) has `ms` to end; after that the requests of
    /// the connection are given up and fail at once. The link stays open until desconectar, which
    /// also withdraws a give-up not yet due.
    void abandonarApos(int ms);

    /// Any thread: the current connection, null while the link is not up.
    std::shared_ptr<const TSessaoPLC> sessao() const;
    /// Any thread: a read on `sessao` failed. When it is still the current connection the link goes
    /// down (true: this call took it down); a connection already replaced or closed is left alone.
    bool falhou(const std::shared_ptr<const TSessaoPLC> &sessao, const QString &motivo);
    /// Any thread: waits until a connection is there, `parar` is set or `ms` passed.
    std::shared_ptr<const TSessaoPLC> esperarSessao(const std::atomic<bool> &parar, int ms) const;

    /// One connection with its items, made in the calling thread. Once `cancelamento` (if given) is
    /// cancelled the attempt ends at once, without a connection and with what it made closed.
    /// The connection made keeps `cancelamento`.
    static TConexaoPLC Conectar(IClienteOPC &opc, const TTagsPLC &tags,
                                const std::shared_ptr<TCancelamentoOPC> &cancelamento = nullptr);
    /// Removes the items and the group and disconnects.
    static void Desconectar(IClienteOPC &opc, const TSessaoPLC &sessao);

signals:
    /// Main thread: an attempt ended with `codigo` as in TConexaoPLC (0: connected), just before
    /// its connection, if any, is taken. Not for an attempt given up by desconectar.
    void tentativaConcluida(int codigo, const QString &motivo);

private:
    void concluir();
    void aceitar(const TConexaoPLC &r);
    void fecharVelha();
    void retirarAbandono();

    std::shared_ptr<IClienteOPC> m_opc;
    TTagsPLC m_tags;
    mutable QMutex m_trava;
    mutable QWaitCondition m_mudou;
    std::shared_ptr<const TSessaoPLC> m_sessao;
    /// A connection that failed, closed by the next attempt (off the main thread).
    std::shared_ptr<const TSessaoPLC> m_velha;
    std::unique_ptr<QThread> m_tentativa;
    /// Cancels the attempt running in m_tentativa.
    std::shared_ptr<TCancelamentoOPC> m_cancelamento;
    TConexaoPLC m_resultado;
    bool m_temResultado = false;
    /// The give-up of abandonarApos, waiting for its moment; m_abandonoPendente (under m_trava)
    /// withdraws it.
    std::unique_ptr<QThread> m_abandono;
    bool m_abandonoPendente = false;
    QWaitCondition m_abandonoRetirado;
};

} // namespace velta
