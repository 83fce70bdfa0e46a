// The separation-lot decision of one box: whether the box is refused by its order's control, opens
// a new lot or continues the current one, whether that closes the lot, whether the box is set
// aside as a sample and whether its label is the lot's last. A function of what the database
// holds (the destination's settings, the product's current lot, the order's latest box in a lot,
// the line's open orders of the destination, the pre-label's own lot row), the box, the server
// time and the thread's lot state; no statement runs here. cycle/lote_separacao.cpp reads the
// inputs and writes the outcome.
#pragma once

#include "core/catalogo_erros.h"
#include "platform/datahora.h"
#include "platform/variante.h"

#include <QString>
#include <random>
#include <vector>

namespace velta {

/// The lot and sample settings of the destination of the box's order item.
struct TDestinoLote {
    bool encontrado = false;  ///< the order item has a sales order with a destination
    double idDestino = 0;
    bool utilizaSeparacao = false;
    double qtdeMaximaKgLote = 0;
    double tempoParadaLote = 0;   ///< longest pause within a lot, days
    double coletaPrimeira = 0;    ///< 1: the first box of a lot is a sample
    double coletaUltima = 0;      ///< 1: the last box of a lot is a sample
    bool utilizaColeta = false;
    bool coletaAleatoria = false;
    double qtdeCaixaColeta = 0;   ///< random samples per lot
    bool controlePorOrdem = false;
    double quantidadeProduzir = 0;  ///< the order item's quantity, kg
    double pesoLiquidoProduto = 0;
};

/// The product's latest lot of the production date (id 0 when there is none) and how many of its
/// pre-labels are samples.
struct TLoteAtual {
    double id = 0, limite = 0, produzido = 0, totalAmostras = 0;
    double amostrasMarcadas = 0;
};

/// The latest box of the order's latest lot of the day, with its lot's totals (all 0 without one).
struct TUltimaCaixaOrdem {
    double mediaPesoLiquido = 0, totalPesoLiquido = 0, ultimaSequencia = 0;
    TDateTime dataCriacao = 0;
};

/// An order of the line and destination of the day whose last lot label is not printed yet.
struct TOrdemAtiva {
    double idTabelaPcp = 0, pesoLiquido = 0, restante = 0;
};

/// The pre-label's own row when it already belongs to a lot (all empty otherwise).
struct TPreEtiquetaNoLote {
    double totalPesoLiquido = 0;
    double amostraAutomatica = 0;
    Variante dataSeparacao = Variante::Nulo();
    QString usuarioSeparacao;
};

/// What the reading thread keeps between boxes: the random sample positions of the lot it opened
/// last, and whether the box being handled is expected to be the last of its lot.
struct TEstadoLotes {
    std::vector<qint32> amostrasAleatorias;
    bool fechamentoLote = false;
};

struct TEntradaLote {
    TDestinoLote destino;
    TLoteAtual lote;
    TUltimaCaixaOrdem ultimaCaixa;
    std::vector<TOrdemAtiva> ordensAtivas;  ///< read only with lot control per order
    TPreEtiquetaNoLote propria;
    double ordem = 0;  ///< the box's order (id_tabela_pcp)
    double peso = 0;   ///< the box's net weight, kg
    TDateTime agora = 0;  ///< the server time
};

struct TDecisaoLote {
    enum class Acao {
        Nenhuma,    ///< the destination keeps no lots: nothing is written
        Recusada,   ///< refused by the order control before anything is written
        NovoLote,   ///< the current lot is closed and a new one opened with this box
        Continuar,  ///< the box joins the current lot
    };
    Acao acao = Acao::Nenhuma;
    /// ERROR_0021 / ERROR_0022 with Recusada; ERROR_0020 (sample) or ERROR_0018 (sample
    /// collection without random samples) after the lot was written; none otherwise.
    TErroCiclo erro;

    // --- the lot row -------------------------------------------------------------------------
    double loteAtual = 0;       ///< the lot that continues, or that a new lot closes (0: none)
    double pesoLimite = 0;      ///< of the new lot
    double totalAmostras = 0;   ///< planned samples of the new lot
    double pesoProduzido = 0;   ///< the lot's produced weight with this box
    QString situacao;           ///< "A" open, "F" closed by this box

    // --- the pre-label -----------------------------------------------------------------------
    double posicao = 0;  ///< label position of the box in its lot, from 1
    bool amostra = false;  ///< chosen as a sample now: marked with the server time and the database user
    double amostraAutomatica = 0;
    Variante dataSeparacao = Variante::Nulo();
    QString usuarioSeparacao;
    bool ultimaEtiqueta = false;
};

/// Decides the box's lot. `estado` is the thread's lot state, updated for the next box; the
/// generator draws the random samples of a new lot.
TDecisaoLote DecidirLoteSeparacao(const TEntradaLote &e, TEstadoLotes &estado, std::mt19937 &gerador);

} // namespace velta
