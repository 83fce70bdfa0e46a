// What the reading thread and its steps see of the station window: the window's statements whose
// current rows are the selected line, process and company parameters, the station's state flags,
// and the monitor log. The window owns one; tests build one without a window.
#pragma once

#include "core/aviso.h"
#include "metrics/observador_estacao.h"
#include "platform/datahora.h"
#include "platform/db/query.h"

#include <QDebug>
#include <QString>
#include <atomic>
#include <functional>

namespace velta {

class TContextoEstacao {
public:
    /// Line list: its current row is the selected line (column names of velta_pcp.linha_producao).
    db::Query Q_Empresa;
    /// Manual-output processes of the selected line: current row = the selected process.
    db::Query Q_Processo;
    /// Production parameters of a company (reopened by the thread for each box's company).
    db::Query Q_Parametros;
    /// Terminal and scale parameters of the company and station.
    db::Query Q_ParametrosProducao;
    db::Query Q_ValidaTodasLinhasAplipack;
    db::Query Q_ValidaTodasLinhasTorfresma;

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
