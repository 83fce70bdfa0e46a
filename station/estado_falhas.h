// The faults of a running station in one plain value: each link of the line (the devices, the
// label printer, the database) up or down with since-when and a reason, and the line stalled when
// no box reached an outcome for longer than a threshold. Built by pure functions from what the
// links, the label jobs, the database session and the reading thread report; the window's banner
// and lamps and the metrics' alarms are read from it.
#pragma once

#include <QDateTime>
#include <QString>
#include <chrono>
#include <optional>
#include <vector>

namespace velta {

enum class TTipoFalha { Impressora, Banco, Controlador, Balanca, Leitor, Clp, Parada };

/// The metrics' name of a fault kind: printer, database, controller, scale, reader, plc, stalled.
QString NomeAlarme(TTipoFalha tipo);
/// Every kind, in the order the banner names them.
const std::vector<TTipoFalha> &TiposFalha();
/// The kind of a device link from the metrics' name of the link (reader, scale, controller, plc);
/// nothing for another name.
std::optional<TTipoFalha> TipoDoEnlace(const QString &nomeMetrica);

/// One link of the running line as its lamp shows it.
struct TEnlaceEstacao {
    TTipoFalha tipo = TTipoFalha::Controlador;
    QString nome;            ///< as the operator knows it ("Controlador Torfresma", "Impressora")
    bool ativo = true;
    bool conectando = false; ///< up in the sense of no fault, but not connected yet (its lamp says so)
    QDateTime desde;         ///< when it went down (valid while down)
    QString motivo;          ///< why, in Portuguese (while down)
    int etiquetasAguardando = 0;  ///< printer: labels not printed while it is down
};

/// One active fault, as the banner names it.
struct TFalha {
    TTipoFalha tipo = TTipoFalha::Controlador;
    QString nome;
    QDateTime desde;
    QString motivo;
    int etiquetasAguardando = 0;
    bool operator==(const TFalha &) const = default;
};

struct TEstadoFalhas {
    bool rodando = false;
    QDateTime inicio;                    ///< when the line was started
    std::optional<QDateTime> ultimaCaixa;  ///< the last box outcome since the start
    std::vector<TEnlaceEstacao> enlaces;   ///< the line's links, in the order they were first reported
    std::optional<QDateTime> paradaDesde;  ///< stalled since (the last outcome, or the start)
};

/// What the database session says at one moment.
struct TSinalBanco {
    bool disponivel = true;                  ///< the session's connection is there
    std::optional<QDateTime> falhaDesde;     ///< statements fail since (cleared by a success)
    QString motivoFalha;                     ///< the database's own text of the last failure
    std::optional<QDateTime> instrucaoDesde; ///< the statement in progress started then
};

/// The line started (every fault of a previous run forgotten) or stopped (no fault is shown).
TEstadoFalhas IniciarEstacao(const QDateTime &agora);
TEstadoFalhas PararEstacao();

/// A link went up or down. A link already down keeps its since-when; the reason is translated.
TEstadoFalhas Enlace(TEstadoFalhas e, TTipoFalha tipo, const QString &nome, bool ativo, const QDateTime &desde,
                     const QString &motivo, bool conectando = false);
/// A label job's attempt: printed or not, with the labels still waiting. Down from the first
/// failed attempt until a label goes through.
TEstadoFalhas Impressora(TEstadoFalhas e, bool impressa, int aguardando, const QString &motivo, const QDateTime &agora);
/// The database link from the session: down while statements fail or one waits longer than `limite`.
TEstadoFalhas Banco(TEstadoFalhas e, const TSinalBanco &sinal, const QDateTime &agora, std::chrono::milliseconds limite);
/// A box reached an outcome (recorded or refused): the line is not stalled.
TEstadoFalhas Caixa(TEstadoFalhas e, const QDateTime &agora);
/// The stall check: running and no outcome for longer than `limite` since the last one (or the start).
TEstadoFalhas Verificar(TEstadoFalhas e, const QDateTime &agora, std::chrono::milliseconds limite);

/// The active faults, in the order of TiposFalha.
std::vector<TFalha> FalhasAtivas(const TEstadoFalhas &e);
bool FalhaAtiva(const TEstadoFalhas &e, TTipoFalha tipo);
/// The banner's sentence of a fault: "Impressora sem resposta desde 14:08:04 - 3 etiquetas aguardando".
QString TextoFalha(const TFalha &f, const QDateTime &agora);

} // namespace velta
