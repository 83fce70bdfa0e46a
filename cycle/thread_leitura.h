// TThreadLeitura: the background thread of one started station. Box after box it waits for the
// line's equipment to deliver a capture record, puts the box through the production rules, records
// it or records why it was refused, and reports to the window, until it is asked to stop or an
// unexpected error ends it. The object itself lives on the main thread, so its queued slots
// (status steps, grid refresh) run there; `run` is the loop on the thread of its own.
//
// The loop (run), one box per turn; a stop asked (Terminate, Abandonar) is seen between boxes:
//
//          +--------------------------------------------------------------------+
//          v                                                                    |
//   --> WAITING (LerDadosEsteira) --nothing read, no refusal--------------------+
//          |   `--read refused (capture, control bytes)--> REFUSED              |
//          v                                                                    |
//       CHECKING (ProcessarCaixa: the checks; the lot step and the recording    |
//          |      in one transaction; the label job)                            |
//          +--recorded, labelled--> "200: Transação OK" ------------------------+
//          +--recorded, label failed--> "200: Transação OK", then REFUSED       |
//          +--refused (vERRO)--> REFUSED: event row, error label, "400: " ------+
//          +--other exception--> FAILED BOX: "500: ", general-failure row ------+
//          `--ErroConexaoBanco--> DATABASE AWAY --------------------------------+
//
//   An exception out of CHECKING or REFUSED for a box recorded without its label, and an
//   ErroConexaoBanco out of REFUSED or FAILED BOX, go to DATABASE AWAY; any other exception out
//   of REFUSED (its row could not be written) makes it a FAILED BOX.
//   DATABASE AWAY (AguardarBanco): "500: " (a box recorded without its label: "200" and "400: "),
//       bancoIndisponivel; the box's row is tried again after pauses of 0.2 s growing to 2 s until
//       it lands, the stop is asked, or a plain database error repeats 20 times; bancoDisponivel.
//   ENDED WITH ERROR: any other exception out of FAILED BOX (its row could not be written):
//       vErroThread, "500: ", the general-failure row tried once more; then the end.
//   The end (stop asked, or ENDED WITH ERROR): the devices closed, the rule side released.
#pragma once

#include "core/captura_caixa.h"
#include "core/contexto_estacao.h"
#include "core/dados_ciclo.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

namespace velta {

struct TAmbienteDispositivos;

/// The rule side of the loop: validation, recording and the event rows.
class IRegrasCaixa {
public:
    virtual ~IRegrasCaixa() = default;
    virtual void SemearAleatorio() = 0;
    virtual void ProcessarCaixa() = 0;
    virtual void GravarFalhaCiclo() = 0;
    virtual void GravarFalhaGeral(const QString &mensagemExcecao) = 0;
};

class TThreadLeitura : public QThread {
    Q_OBJECT
public:
    /// Builds the thread for the station's selected line, not yet started (the window starts it):
    /// supplier mode and error-label flag from the selected line, the cycle's statements, and the
    /// line's equipment links. Runs on the main thread.
    static std::unique_ptr<TThreadLeitura> Create(TContextoEstacao &estacao, QLineEdit *status);
    /// The supplier of the station's selected line: its own, or for the all-lines entry "TODAS"
    /// Aplipack when an Aplipack line of the user exists, else Torfresma when a Torfresma line exists.
    static TFornecedor FornecedorDaEstacao(const TContextoEstacao &estacao, TFornecedor daLinha);
    /// What the capture of `fornecedor` is handed of the station (all but FalhaInicio): the selected
    /// line, its company, the station name, the lookups, and the controller's address read from the
    /// line's record (every supplier but Asuan reads that record at its start; the all-lines entry
    /// takes the first line of the Aplipack or Torfresma mode).
    static TAmbienteDispositivos AmbienteDispositivos(TContextoEstacao &estacao, TFornecedor fornecedor);

    /// A thread without its capture and rule sides yet; `definirPartes` gives them (Create does).
    TThreadLeitura(TContextoEstacao &estacao, QLineEdit *status);
    void definirPartes(std::unique_ptr<ICapturaCaixa> captura, std::unique_ptr<IRegrasCaixa> regras);
    ~TThreadLeitura() override;

    TDadosCiclo &dados() { return m_dados; }
    /// The capture side (the line's equipment), null before definirPartes.
    ICapturaCaixa *captura() const { return m_captura.get(); }
    TFornecedor fornecedor() const { return m_dados.Fornecedor(); }

    /// Resets the per-cycle data (before every cycle, and by the window before the start).
    void LimparDadosLeitura();
    /// Main thread, from the window's stop: closes the line's equipment links. A PLC link is not
    /// closed under a running loop (its capture would fail on the closed link): it is closed by
    /// DesconectarAoFim once the loop has ended.
    void DesconectarThread();
    /// Main thread, after the loop ended: closes what DesconectarThread left open.
    void DesconectarAoFim();
    /// Main thread, from the window's stop: the supplier's stop actions (PLC ready signal off,
    /// controller connections closed).
    void PararEstacao();
    /// Asks the loop to stop; it leaves at its next check, after the current box.
    void Terminate();
    /// Asks the loop to stop and to give up what it waits for (a label waiting for its printer):
    /// the application is ending.
    void Abandonar();
    bool Terminated() const { return m_parar.load(); }
    /// Main thread, when the window lets the thread go: its late status texts (a start step still
    /// queued while it stops) no longer overwrite the status of the thread that replaced it.
    void SoltarStatus() { FEdit = nullptr; }

    /// The equipment asked for the station to stop (the PLC server cannot be reached).
    bool pedidoParada() const { return m_pedidoParada; }
    void PedirParada();

    /// Set by the window before the start.
    Variante utiliza_rendimento = Variante::Nulo();
    double idioma = 0;

public slots:
    /// Queued from the loop; run on the main thread.
    void Aguardando();
    void Sincronizar();
    void ExecutaBotaoAtualizar();

signals:
    /// The window's grid refresh (its refresh button).
    void atualizarGrade();
    /// The database cannot be reached since that moment; the loop waits for it.
    void bancoIndisponivel(const QDateTime &desde);
    /// The database answers again.
    void bancoDisponivel();
    /// The station must stop (the window's stop).
    void estacaoDeveParar();

protected:
    void run() override;

private:
    /// One box: capture, rules, recording or refusal, reply, status.
    void Ciclo();
    /// A box that failed unexpectedly is refused; the loop goes on.
    bool RecusarCaixa(const QString &mensagem);
    /// A box lost to an unreachable database: refused, and its row written once it is back.
    void AguardarBanco(const QString &mensagem);
    /// The controller's reply for the box in hand, where the line's controller expects one.
    void Responder(const QString &texto);
    void Responder500(const QString &mensagem);
    /// The box was recorded but its label was not printed.
    bool CaixaGravadaSemEtiqueta() const;
    void Enfileirar(void (TThreadLeitura::*passo)());
    /// Tells the station's watcher of a refused box.
    void Recusada(const QString &erro);
    void Monitorar(const QString &mensagem);
    void Status(const QString &texto);
    bool ehAsuanOuTorfresma() const;

    TContextoEstacao &m_estacao;
    QPointer<QLineEdit> FEdit;
    TDadosCiclo m_dados;
    std::unique_ptr<ICapturaCaixa> m_captura;
    std::unique_ptr<IRegrasCaixa> m_regras;
    std::atomic<bool> m_parar{false};
    bool m_pedidoParada = false;
    /// The box in hand has had its refusal's reply (the loop's end must not answer it again).
    bool m_caixaRespondida = false;
    bool m_desconectarAoFim = false;
    /// The station's watcher (metrics), its line, and the arrival of the box in hand.
    metricas::IObservadorEstacao *m_observador = nullptr;
    qint32 m_linhaEstacao = 0;
    QElapsedTimer m_chegada;
    /// Seconds since the box in hand arrived.
    double SegundosDesdeChegada() const { return static_cast<double>(m_chegada.nsecsElapsed()) / 1e9; }
};

} // namespace velta
