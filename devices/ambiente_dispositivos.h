// What the devices need of the station: the line, the controller's address, the lookups and the
// callbacks the cycle fills when it starts the line.
#pragma once

#include "devices/consultas_dispositivos.h"

#include <QString>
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

} // namespace velta
