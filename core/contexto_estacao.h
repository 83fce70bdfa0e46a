// What the reading thread and its steps see of the station window: the window's statements whose
// current rows are the selected line, process and company parameters, the values the window read
// with them (the printer's port, the controllers of the all-lines entry), the station's state
// flags, and the monitor log. The window owns one; tests build one without a window.
#pragma once

#include "core/aviso.h"
#include "metrics/observador_estacao.h"
#include "platform/datahora.h"
#include "platform/db/query.h"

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

class TContextoEstacao {
public:
    /// Line list: its current row is the selected line (column names of velta_pcp.linha_producao).
    db::Query Q_Empresa;
    /// The selected line's manual-output process, read when the line is selected (none: the line
    /// has none), and the line it was read for.
    std::optional<TProcessoLinha> processo;
    double idLinhaProcesso = 0;
    /// Production parameters of a company (reopened by the thread for each box's company).
    db::Query Q_Parametros;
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
