// The capture of a box from a line's equipment: the base of the supplier captures (serial reader
// and scale, Aplipack, Torfresma, Asuan), with what they share: the station they run for, the cycle
// fields they set, their links and the manager that retries them, the lookups they are handed, and
// the error texts of a refused read. Captures live on the main thread (their links deliver
// there); LerDadosEsteira runs on the reading thread, waits for the links' data and hands the box
// over as a value.
#pragma once

#include "devices/captura.h"
#include "core/aviso.h"
#include "core/captura_caixa.h"
#include "devices/consultas_dispositivos.h"
#include "devices/fila_entrada.h"
#include "devices/gerente_links.h"
#include "host/excecoes.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>

namespace velta {

/// What the devices need of the station: the selected line and its company, the station name, the
/// controller's address, the lookups on the database, the monitor log, the error catalogue's texts
/// and what to do with a failure at start (the event row, the window's flags). The cycle fills it
/// when it starts the line.
struct TAmbienteDispositivos {
    qint32 idLinha = 0;  ///< the selected line (0: the all-lines entry)
    qint32 codigoEmpresa = 0;
    QString nomeEstacao;
    /// The controller's address: the selected line's, or for the all-lines entry the first line's
    /// of the supplier (empty and 0 when there is none).
    QString hostControlador;
    quint16 portaControlador = 0;
    /// The capture's own lookups.
    std::shared_ptr<IConsultasDispositivos> consultas;
    std::function<void(const QString &)> Monitoragem;
    /// The text of a catalogue code ("ERROR_0002: ...").
    std::function<QString(int)> MensagemErro;
    /// A start failure of the PLC link: the ERROR_999x text and the line of its event row (negative:
    /// no row). The station's start goes on; the window learns that the thread failed.
    std::function<void(const QString &vERRO, qint32 idLinha)> FalhaInicio;
};

/// Ends the start of the station after a warning was emitted; nothing else is shown.
class AbortoSilencioso : public EAbort {};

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

class TCaptura : public QObject, public ICapturaCaixa {
    Q_OBJECT
public:
    /// The capture of the supplier. `dados` outlives it.
    static std::unique_ptr<TCaptura> Criar(TFornecedor fornecedor, const TAmbienteDispositivos &ambiente, TDadosCaptura &dados);

    ~TCaptura() override;
    TFornecedor fornecedor() const { return m_fornecedor; }

    /// Main thread, from the thread's creation: configures and opens the links (warnings shown
    /// once); throws AbortoSilencioso when the start must end after a warning.
    virtual void Preparar() = 0;

    /// Reading thread: the supplier's record read into a box, with the refusal the read ended in.
    TLeituraCaixa LerDadosEsteira(const std::atomic<bool> &parar) final;
    void LimparDadosLeitura() override {}
    /// Any thread: closing is queued to the main thread and never waited for; closing also happens
    /// when the capture is destroyed (on the main thread, after the reading thread ended).
    void FecharDispositivos() override;
    void Aguardando() override {}
    void Sincronizar() override {}
    void PararEstacao() override;
    void DesconectarThread() override;
    TGerenteLinks *links() override { return &m_links; }

    /// How long the rest of a record may wait for the bytes that complete it.
    static constexpr int kEsperaRegistroMs = 1000;

signals:
    /// A weighing window opened (serial mode): the status "Lendo Peso..." belongs on the window.
    void pesagemIniciada();
    /// The PLC server could not be reached: the station must stop.
    void estacaoDeveParar();
    /// A message for the operator (a port missing at start, the scale not found, a failure of the
    /// weighing routine); emitted on the thread that found it, the station shows it.
    void aviso(velta::TTipoAviso tipo, const QString &texto);

protected:
    TCaptura(TFornecedor fornecedor, const TAmbienteDispositivos &ambiente, TDadosCaptura &dados);
    /// Reading thread: the supplier's capture record, possibly empty; a failure calls Recusar.
    virtual QString LerRegistro(const std::atomic<bool> &parar) = 0;
    /// Main thread: closes every link of the capture (FecharDispositivo on each).
    virtual void FecharTodos() = 0;

    void Monitor(const QString &linha) const;
    /// Emits a warning for the operator.
    void Advertir(const QString &texto) { emit aviso(TTipoAviso::Advertencia, texto); }
    /// Advertir as a callable for the start-up routines.
    TAdvertir Advertencia()
    {
        return [this](const QString &texto) { Advertir(texto); };
    }
    /// The catalogue text of a failure; the general failure carries its reason ("ERROR_9999: Erro
    /// geral-<reason>").
    QString TextoFalha(const TFalhaCaptura &falha) const;
    QString TextoErro(int codigo) const;
    /// The read in hand is refused: the code and its catalogue text (the general failure with its
    /// reason), or the code and a text of its own.
    void Recusar(int codigo) { Recusar(codigo, TextoErro(codigo)); }
    void Recusar(const TFalhaCaptura &falha) { Recusar(falha.codigo, TextoFalha(falha)); }
    void Recusar(int codigo, const QString &texto) { m_recusa = {codigo, texto}; }
    bool Recusada() const { return m_recusa.codigo != 0; }
    /// The capture's lookups on the plant (the station hands them over with the environment).
    IConsultasDispositivos &Consultas() const { return *m_ambiente.consultas; }
    /// Runs `f` on the main thread without waiting for it.
    void NaThreadPrincipal(std::function<void()> f);
    QString NomeEstacaoAtual() const { return m_ambiente.nomeEstacao; }

    TFornecedor m_fornecedor;
    TAmbienteDispositivos m_ambiente;
    TDadosCaptura &m_dados;
    TGerenteLinks m_links;

private:
    /// The refusal of the read in hand (reading thread).
    struct {
        int codigo = 0;
        QString texto;
    } m_recusa;
};

} // namespace velta
