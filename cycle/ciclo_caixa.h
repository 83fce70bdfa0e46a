// The rule side of a line's reading thread: one captured box taken through its steps.
//
//   ProcessarCaixa: VerificarCaixa (reads and decisions: pre-label, weight, pieces, order, tare,
//   limits) -> GravarCaixaPlanejada (the lot step and the recording, one write plan in one
//   transaction) -> ImprimirEtiquetaCaixa (the label job). A refused box leaves dados.vERRO set and
//   goes to GravarFalhaCiclo (cycle/falha_caixa.h).
//
// Each step is a function of the box in hand (TCaixaEmCurso): the station it runs on (its log,
// watcher and name), the box's data, and what the cycle keeps from one box to the next
// (TEstadoCiclo, which holds the line it was started on). The steps live in files
// named after what they hold: verificacao_pre_etiqueta, ordem_producao, tara_peso, gravacao_caixa,
// falha_caixa. Each reads (consultas_*, linhas_caixa, lote_*), decides (rules/) and sets the box.
#pragma once

#include "core/contexto_estacao.h"
#include "core/dados_ciclo.h"
#include "cycle/linhas_caixa.h"
#include "cycle/thread_leitura.h"
#include "labels/gera_etiqueta.h"
#include "rules/decisao_lote.h"

#include <QString>
#include <optional>
#include <random>

namespace velta {

/// The station's line as the thread was started on it, handed to the cycle by value: what the
/// window holds may change (another line picked) without a running cycle seeing half of it.
struct TLinhaDoCiclo {
    std::optional<TLinhaSelecionada> linha;  ///< the selected line (none: the list had no row)
    std::optional<TProcessoLinha> processo;  ///< its manual-output process
    QString portaImpressora;                 ///< the label printer's port
};
/// What the station context holds of its selected line now.
TLinhaDoCiclo LinhaDoCiclo(const TContextoEstacao &estacao);

/// What a line's cycle keeps from one box to the next.
struct TEstadoCiclo {
    TEstadoCiclo();

    /// The line the cycle runs for, taken from the station when the thread is built.
    TLinhaDoCiclo linhaIniciada;
    /// The sample draw (seeded from the clock when the thread starts; tests seed it themselves).
    std::mt19937 aleatorio;
    /// Random samples still to draw and the lot-closing flag of the separation lots.
    TEstadoLotes lotes;
    /// Production day of the last order lookup (server date, or the previous day before the
    /// day-start hour).
    TDateTime diaProducao = 0;
    /// The rows the steps share (product details, chosen order, the pre-label's line), as the last
    /// box left them.
    TLinhasCaixa linhas;
    /// The production parameters of the last box's company, read with its order lookup (none:
    /// the company has no row).
    std::optional<TParametrosEmpresa> parametros;
    /// Those parameters, or a row of nulls when there are none.
    const TParametrosEmpresa &ParametrosOuNulos() const
    {
        static const TParametrosEmpresa nulos;
        return parametros ? *parametros : nulos;
    }
    /// The piece count the tare lookup was last bound with: a box without a count is looked up
    /// with the previous box's.
    std::optional<double> pecasTara;
    /// Settings of the label jobs this station starts (the pause after each copy paces the printer).
    TOpcoesEtiqueta opcoesEtiqueta;
    /// How long after its recording a box resent by its Torfresma controller, identical, is
    /// answered as recorded instead of refused as a used pre-label (0: never).
    qint64 janelaReenvioSegundos;
};

/// The station's setting: "janela_reenvio_minutos" of section [esteira] in producao.conf (in
/// VELTA_CONFIG_DIR when set, else the user's configuration folder "velta"); 10 minutes when
/// absent, 0 turns it off.
qint64 JanelaReenvioConfigurada();

/// The box in hand: the station it runs on, its data, and the cycle's state.
struct TCaixaEmCurso {
    TContextoEstacao &estacao;
    TDadosCiclo &dados;
    TEstadoCiclo &ciclo;

    bool SemErro() const { return dados.vERRO.isEmpty(); }
};

/// A captured box through its checks, its recording and its label. Leaves dados.vERRO set when the
/// box is refused; an order item completed by another station meanwhile sends the box back to its
/// checks (at most five times). Unexpected failures (database errors, a text that is not a number)
/// are thrown as velta::Erro.
void ProcessarCaixa(TCaixaEmCurso &c);
/// The checks of a box before its recording: pre-label, weight, pieces, order, limits.
void VerificarCaixa(TCaixaEmCurso &c);
/// True when the box was refused because its order item was completed by another station after
/// the order lookup chose it.
bool EscolhaDeItemVencida(const TCaixaEmCurso &c);

/// The rule side the reading thread runs: the steps above on the station's box data, with the
/// cycle's state kept here.
class TCicloCaixa : public IRegrasCaixa {
public:
    /// Takes the station's selected line as it stands now.
    TCicloCaixa(TContextoEstacao &estacao, TDadosCiclo &dados) : m_caixa{estacao, dados, m_estado}
    {
        m_estado.linhaIniciada = LinhaDoCiclo(estacao);
    }
    TCicloCaixa(const TCicloCaixa &) = delete;
    TCicloCaixa &operator=(const TCicloCaixa &) = delete;

    /// Seeds the sample draw from the clock.
    void SemearAleatorio() override;
    void ProcessarCaixa() override { velta::ProcessarCaixa(m_caixa); }
    void GravarFalhaCiclo() override;
    void GravarFalhaGeral(const QString &mensagemExcecao) override;

    TEstadoCiclo &estado() { return m_estado; }
    TCaixaEmCurso &caixa() { return m_caixa; }

private:
    TEstadoCiclo m_estado;
    TCaixaEmCurso m_caixa;
};

} // namespace velta
