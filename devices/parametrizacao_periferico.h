// Terminal and scale parameters of a workstation: the record of one scale item
// (TParametrizacaoPeriferico), with the serial settings of each port as one record
// (TParametrosPortaSerial), and the texts of parity and flow control. The cycle fills the record
// from the terminal row, the scale item and the scale model, when the line starts.
#pragma once

#include "platform/variante.h"

#include <QString>

namespace velta {

enum TParidadePeriferico { ppNenhum, ppPar, ppImpar, ppMarca, ppEspaco };
enum TControleFluxo { cfNenhum, cfHardware, cfSoftware };

/// Parity from the column's text: NENHUM, PAR, ÍMPAR, MARCA (any case); anything else is space.
TParidadePeriferico ParidadeDeTexto(const QString &texto);
/// Flow control from the column's text: NENHUM, HARDWARE, SOFTWARE (any case); anything else is none.
TControleFluxo ControleFluxoDeTexto(const QString &texto);

/// The serial settings of one port of the terminal.
struct TParametrosPortaSerial {
    QString porta;  ///< the port's name, upper case ("COM2")
    qint32 bitsSegundos = 0;
    qint32 bitsDados = 0;
    double bitsParada = 0;
    TParidadePeriferico paridade = ppNenhum;
    TControleFluxo controleFluxo = cfNenhum;
};

/// The parameters of one scale item of a terminal and the terminal's reader: the scale's port and
/// frame, the reader's port and framing strings. The row has more columns; these are the ones the
/// station uses.
struct TParametrizacaoPeriferico {
    bool Parametrizado = false;

    // --- the scale ------------------------------------------------------------------------------
    QString Balanca;            ///< the scale model's name
    QString TipoRotinaBalanca;  ///< "G": the generic frame parser
    TParametrosPortaSerial portaBalanca;
    QString balancaComunicacao;  ///< "S" serial scale, "I" network scale
    QString balancaIP;
    qint16 balancaIpPorta = 0;
    qint16 detectar_porta_serial = 0;
    Variante id_parametro_balanca_item = Variante::Numero(0);
    /// The scale's frame.
    qint32 TempoEspera = 0;
    QString CaracterEstab;
    qint32 UtilizaEstabilizacaoBalanca = 1;
    qint32 UtilizaEstabilizacaoBalancao = 1;
    qint32 TamanhoBuffer = 0;
    qint32 TamanhoString = 0;
    qint32 NumeroDecimais = 0;
    qint32 CaracterInicio = 0;
    qint32 CaracterFim = 0;
    qint32 PosicoesInicioPeso = 0;
    qint32 PosicoesInicioEstab = 0;
    qint32 QuantidadeVerificacaoPeso = 0;
    qint16 protocoloBalancaPrix = 0;

    // --- the reader -----------------------------------------------------------------------------
    TParametrosPortaSerial portaLeitor;
    QString StringInicioLeitor;
    QString StringFimLeitor;

    // --- the terminal ---------------------------------------------------------------------------
    qint32 TerminalSemPortaSerial = 0;
    QString portaImpressora1;
};

} // namespace velta
