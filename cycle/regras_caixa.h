// The rule steps of the reading thread for one captured box: cutting the capture record, the
// pre-label and order checks, tare and weights, separation lot and samples, the recording of the
// box with its number, the produced quantity, the event rows and the label jobs. The thread
// (cycle/thread_leitura.*) calls them; this class owns the statements they run, so a test can
// drive every step against a real database without a window, a thread or a device.
//
// Not here: capturing the box from the equipment, answering a Torfresma controller and queueing
// the window's status updates; the thread does those around these steps.
#pragma once

#include "core/contexto_estacao.h"
#include "core/dados_ciclo.h"
#include "cycle/linhas_caixa.h"
#include "cycle/plano_gravacao.h"
#include "labels/gera_etiqueta.h"
#include "platform/db/query.h"
#include "rules/decisao_lote.h"

#include <QString>
#include <optional>
#include <random>
#include <vector>

namespace velta {

struct TEtiqueta;

class TRegrasCaixa {
public:
    TRegrasCaixa(TContextoEstacao &estacao, TDadosCiclo &dados);
    ~TRegrasCaixa();
    TRegrasCaixa(const TRegrasCaixa &) = delete;
    TRegrasCaixa &operator=(const TRegrasCaixa &) = delete;

    /// Seeds the sample draw from the clock (the thread calls it at its start); tests seed it themselves.
    void SemearAleatorio();
    void SemearAleatorio(quint32 semente);
    /// Steps 1 to 5 of a captured box (cut, checks, order, weights, lot and sample, recording with box number,
    /// produced quantity, success record, label job awaited). Leaves dados.vERRO set when the box is refused.
    /// Unexpected failures (database errors, a text that is not a number) are thrown as velta::Erro.
    void ProcessarCaixa();
    /// The failure path of a refused box or failed capture: event row, and the error label when
    /// dados.vImprimiEtiquetaErro is 1.
    void GravarFalhaCiclo();
    /// The general-failure record after an exception ended the loop (the exception's own message).
    void GravarFalhaGeral(const QString &mensagemExcecao);
    /// The start-up failure record of the PLC link.
    void GravarFalhaInicio(const QString &mensagem, qint32 idLinha);

    // --- the steps of ProcessarCaixa, in their order ------------------------------------------
    /// The checks of a box before its recording: pre-label, weight, pieces, order, limits.
    void VerificarCaixa();
    /// True when the box was refused because its order item was completed by another station
    /// after the order lookup chose it; the box is then checked again.
    bool EscolhaDeItemVencida() const;
    /// Product code, serial, pre-label used / exists / line / pending sample / company. A used
    /// pre-label whose record is the resend of the box it recorded (ReenvioDaCaixaGravada) is no
    /// failure: dados.caixaReenviada says so, and nothing is checked or recorded for it.
    void VerificarPreEtiqueta();
    /// Weight part of the record in grams to kg (ERROR_0002).
    void LerPeso();
    /// Pieces of the record (ERROR_0010 for Asuan lines).
    void LerPecas();
    /// Process type, origin, warehouse and per-box flags, then the order validation.
    void DefinirProcessoEOrdem();
    void ValidarOrdemProducao(const QString &codigo);
    void BuscarOrdemProducao(const QString &codigo);
    void DefinirDatasProducao();
    void CalcularTara();
    /// Piece limits, net weight, standard weight or weight range, remaining pieces.
    void VerificarPecasEPeso();
    /// The box's order item locked (none: completed meanwhile), its lot read and decided, and its
    /// write plan; runs inside GravarCaixaPlanejada's transaction.
    std::optional<TPlanoGravacao> PlanejarCaixa();
    /// Plans and writes a box that passed every check in one transaction: either all of it lands
    /// or none of it (a box the lot step refuses keeps what that step wrote, and dados says why).
    /// False when its order item was completed by another station meanwhile; `numeroCaixa` gets
    /// the recorded box's number.
    bool GravarCaixaPlanejada(QString &numeroCaixa);
    /// Fills the box's label record and runs its label job to the end; ERROR_9992 when that fails.
    void GravarCaixa(qint32 quantidade, const QString &numeroCaixa);
    double BuscarLayoutEtiqueta();
    double SugerePesoPadrao(const Variante &codigoProduto);
    /// The error label of a refused box; true when it was printed.
    bool ImpressaoErro(qint32 quantidade, const QString &numero, double idioma);
    /// The label record of a recorded box (without running a job).
    TEtiqueta MontarEtiquetaCaixa(qint32 quantidade, const QString &numeroCaixa);
    /// The label record of an error label (without running a job).
    TEtiqueta MontarEtiquetaErro(qint32 quantidade, const QString &numero, double idioma);
    /// Validity date of the box from the product details (null when none can be computed).
    Variante CalcularDataValidade() const;

    /// Settings of the label jobs this station starts (the pause after each copy paces the printer).
    TOpcoesEtiqueta opcoesEtiqueta;
    /// How long after its recording a box resent by its Torfresma controller, identical, is
    /// answered as recorded instead of refused as a used pre-label (0: never); from the station's
    /// settings.
    qint64 janelaReenvioSegundos = JanelaReenvioConfigurada();
    /// The station's setting: "janela_reenvio_minutos" of section [esteira] in producao.conf (in
    /// VELTA_CONFIG_DIR when set, else the user's configuration folder "velta"); 10 minutes when
    /// absent, 0 turns it off.
    static qint64 JanelaReenvioConfigurada();

    const std::vector<qint32> &ListaAmostrasAleatorias() const { return m_estadoLotes.amostrasAleatorias; }
    bool IndicadorFechamentoLote() const { return m_estadoLotes.fechamentoLote; }
    /// Production day of the last order lookup (server date, or the previous day before the day-start hour).
    TDateTime DiaProducaoAtual() const { return m_diaProducao; }

    /// The rows the steps share (product details, chosen order, the pre-label's line), as the
    /// last box left them.
    TLinhasCaixa linhas;

    // --- the thread's private statements ------------------------------------------------------
    /// The tare statement, kept from box to box: a box without a piece count is looked up with
    /// the previous box's count.
    db::Query Q_Tara;

private:
    bool SemErro() const { return m_dados.vERRO.isEmpty(); }
    /// The box recorded for the used pre-label of the record in hand is the one now resent.
    bool ReenvioDeCaixaGravada();
    /// The line of a failure row: the last pre-label's, or the selected line before any.
    qint32 LinhaDaFalha() const;
    void GravarFalhaEtiqueta();
    /// Runs a label job and waits until it has finished; true when every copy was printed. A
    /// reading thread asked to give up its waits (the window's ending) has the job give up too.
    bool ExecutarEtiqueta(const TEtiqueta &etq, bool registrarNoMonitor);
    /// Tells the station's watcher how a label job ended.
    void RelatarEtiqueta(bool impressa);
    /// The box as its lot step reads and writes it.
    TCaixaNoLote CaixaNoLote() const;
    /// The recording of the box from its values.
    TRegistroCaixa RegistroDaCaixa() const;
    /// A column of the window's company parameters (null when the company has none).
    Variante Parametro(const QString &coluna) const;

    TContextoEstacao &m_estacao;
    TDadosCiclo &m_dados;
    std::mt19937 m_aleatorio;
    TEstadoLotes m_estadoLotes;
    TDateTime m_diaProducao = 0;
};

} // namespace velta
