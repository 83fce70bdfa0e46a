// What the reading thread and its steps see of the station window: the selected line, its
// process and its company's parameters as values read by the window (no statement is kept here),
// the printer's port and the controllers of the all-lines entry, the station's state flags, and
// the monitor log. The window owns one; tests build one without a window.
#pragma once

#include "core/aviso.h"
#include "metrics/observador_estacao.h"
#include "platform/datahora.h"
#include "platform/variante.h"

#include <QDebug>
#include <QString>
#include <atomic>
#include <functional>
#include <optional>

namespace velta {

/// The address of a line's conveyor controller.
struct TControladorLinha {
    QString host;
    qint32 porta = 0;
};

/// The first of a line's processes whose output weighing is manual.
struct TProcessoLinha {
    double idProcesso = 0;
    double codigoAlmoxarifado = 0;
    QString agrupar;
    double processosDoGrupo = 0;  ///< how many of the line's processes share its group
};

/// The selected line as the thread and its steps read it: a row of the line list, which also
/// holds the pseudo-line "TODAS" (every line; id 0, company 1).
struct TLinhaSelecionada {
    qint32 idLinhaProducao = 0;
    double codigoEmpresa = 0;
    QString descricao;
    QString fornecedorEsteira;  ///< FORNECEDOR_ESTEIRA_AUTOMAT as stored (empty: serial devices)
    qint32 imprimeEtiquetaErro = 0;
    double idLayoutPreEtqErro = 0;  ///< the line's error-label layout (below 1: none)

    /// The all-lines entry of the list.
    bool TodasAsLinhas() const { return descricao == QLatin1String("TODAS"); }
};

/// A company's production parameters as the steps read them: a row of the parameters statement.
/// A column the readers bind or keep as it is stays a Variante (null when absent); the others
/// are converted as their readers convert them (null: 0 or an empty text).
struct TParametrosEmpresa {
    double codigoEmpresa = 0;
    QString horaTransacao;  ///< the server's time of day when read, HH24:MI
    QString horaInicioDia;  ///< before it, the production day is the previous day
    /// Stock movement types of production, reprocessing and reclassification.
    Variante producao = Variante::Nulo(), reprocessamento = Variante::Nulo(), reclassificacao = Variante::Nulo();
    double taraCarretilha = 0, taraGancheira = 0;
    double informarLayoutReprocesso = 0;  ///< 1: reprocessing boxes use the item's reprocessing layout
    double imprimeEmpresa = 0;            ///< 1: the line's factory code follows the box number
};

class TContextoEstacao {
public:
    /// The selected line, set by the window as the operator picks one (none before the line list
    /// was read, or when it has no row).
    std::optional<TLinhaSelecionada> linha;
    /// The selected line, or a line of nulls (id 0, no supplier) when there is none.
    const TLinhaSelecionada &LinhaOuNula() const
    {
        static const TLinhaSelecionada nula;
        return linha ? *linha : nula;
    }
    /// The selected line's manual-output process, read when the line is selected (none: the line
    /// has none), and the line it was read for.
    std::optional<TProcessoLinha> processo;
    double idLinhaProcesso = 0;
    /// Production parameters of the selected line's company, read by the window with the line
    /// (none: the company has no row). The reading thread reads each box's company's own.
    std::optional<TParametrosEmpresa> parametros;
    /// The label printer's port of the station's terminal parameters (the company's default scale
    /// item), read with the company's parameters.
    QString portaImpressora;
    /// The controller of the first line of each conveyor supplier the operator may run, read with
    /// the line list (none: the supplier has no such line). The all-lines entry runs the supplier
    /// that has one, with that controller.
    std::optional<TControladorLinha> primeiraLinhaAplipack;
    std::optional<TControladorLinha> primeiraLinhaTorfresma;

    QString nomeEstacao;
    TDateTime dataProducao = 0;  ///< the window's production date

    std::atomic<qint32> codigoSIF{0};
    std::atomic<bool> vErroThread{false};
    std::atomic<bool> vReiniciaThread{false};
    /// The window's "Reiniciar Processo Automaticamente" box (hidden, so normally false).
    std::atomic<bool> cbReiniciaThread{false};

    /// Told of each box's outcome, the label jobs and the links when the host watches the station.
    metricas::IObservadorEstacao *observador = nullptr;

    /// Adds a line to the monitor log when it is on; callable from any thread, never waits.
    std::function<void(const QString &)> Monitoragem = [](const QString &) {};
    /// Shows a message of the line's equipment to the operator (the window sets its message box;
    /// without a window it goes to the log); callable from any thread, never waits off the main one.
    std::function<void(TTipoAviso, const QString &)> Avisar = [](TTipoAviso, const QString &texto) {
        qWarning().noquote() << texto;
    };
};

} // namespace velta
