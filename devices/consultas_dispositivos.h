// What the captures need from the plant's database, as typed rows: the pre-label a box carries and
// the line it names, the station's scales with their parameters, the PLC's tag names, and the scale
// port found by probing. The devices run no statement: the cycle implements this interface, one
// object per capture, called on the thread of the capture's step (its start on the main thread, a
// box on the reading thread). A database error comes out as the exception of the statement.
#pragma once

#include "devices/parametrizacao_periferico.h"

#include <QString>
#include <optional>
#include <vector>

namespace velta {

/// A pre-label as the capture reads it.
struct TPreEtiquetaCaptura {
    QString idPreEtiqueta;          ///< its serial, as the column's text
    std::optional<qint32> idLinha;  ///< the line it names; none when the column is empty
};

/// What a capture reads of a production line (only the user's active automated lines have one).
struct TLinhaCaptura {
    qint32 timeoutPesagem = 0;  ///< weighing time-out, milliseconds
    qint32 imprimeEtiquetaErro = 0;
    QString hostAutomatizacao;  ///< the controller's address, as stored
    qint32 portAutomatizacao = 0;
};

/// The station's default scale item and the position of its port among the station's ports.
struct TBalancaPadrao {
    double idItem = 0;  ///< ID_PARAMETRO_BALANCA_ITEM
    qint32 indice = 0;  ///< INDICE: the item's port in ItensBalancas' order
};

/// The terminal's PLC tag names.
struct TNomesTagsPLC {
    QString servidor, identificador, leitura, escrita;
};

class IConsultasDispositivos {
public:
    virtual ~IConsultasDispositivos() = default;
    /// The pre-label of a reader's serial.
    virtual std::optional<TPreEtiquetaCaptura> PreEtiquetaPorSerial(double serial) = 0;
    /// The pre-label of a controller's alphanumeric id.
    virtual std::optional<TPreEtiquetaCaptura> PreEtiquetaPorAlfanumerico(const QString &id) = 0;
    /// The line, when it is one of the user's active automated lines.
    virtual std::optional<TLinhaCaptura> LinhaProducao(qint32 idLinha) = 0;
    /// The first default scale item of the station.
    virtual std::optional<TBalancaPadrao> BalancaPadrao(qint32 codigoEmpresa, const QString &nomeEstacao) = 0;
    /// One scale item per distinct port of the station, in the ports' order.
    virtual std::vector<qint32> ItensBalancas(qint32 codigoEmpresa, const QString &nomeEstacao) = 0;
    /// The parameters of a scale item (0: the station's default item); the reset record when the
    /// terminal has none.
    virtual TParametrizacaoPeriferico ParametrosBalanca(qint32 codigoEmpresa, const QString &nomeEstacao, qint32 item) = 0;
    /// The PLC tag names of the terminal.
    virtual std::optional<TNomesTagsPLC> TagsPLC(qint32 codigoEmpresa, const QString &nomeEstacao) = 0;
    /// Stores the serial port where the scale item was found (a blank name is not stored).
    virtual void GravarPortaBalanca(double idItem, const QString &porta) = 0;
};

} // namespace velta
