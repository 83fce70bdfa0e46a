// Set-up and closing of the station's device objects (serial port objects, client sockets and the
// controller server): configuration from the parameter record or from PORT.INI, detection of the
// scale's port (what the operator must be warned of is handed to `advertir`), and the one closing routine that stores an open port's settings first.
#pragma once

#include "core/aviso.h"
#include "devices/consultas_dispositivos.h"
#include "devices/parametrizacao_periferico.h"

#include <QObject>
#include <QString>

namespace velta {

class TComPort;
class TComDataPacket;

/// Name of the serial-port settings file in the temporary folder.
inline const QString kArquivoConfiguracaoPorta = QStringLiteral("PORT.INI");

/// Stores a serial port's settings into folder + file (blank folder: the temporary folder);
/// errors are ignored, other objects are left alone.
void SalvarConfiguracaoPorta(QObject *dispositivo, const QString &pasta, const QString &arquivo);
/// Closes a device: an open serial port stores its settings in PORT.INI, then is purged and
/// closed; an active socket or server is closed (with its client connections); errors are ignored.
void FecharDispositivo(QObject *dispositivo);
/// Configures and opens the scale's serial port from the record (or PORT.INI when the terminal has
/// no parameters); a client socket is connected as the network scale. True when a serial port was opened.
bool ConfigurarPortaBalanca(QObject *dispositivo, const TParametrizacaoPeriferico &parametros, const TAdvertir &advertir);
/// Configures the reader's port and packet object from the record and opens it.
bool ConfigurarPortaLeitor(QObject *dispositivo, TComDataPacket &pacote, const TParametrizacaoPeriferico &parametros,
                           const TAdvertir &advertir);
/// When the record asks for it, finds the scale by probing its port and then COM1..COM20, and saves
/// a port that differs from the configured one (GravarPortaBalanca of the item).
void DetectarPortaBalanca(const TParametrizacaoPeriferico &parametros, TComPort &porta, IConsultasDispositivos &consultas,
                          const TAdvertir &advertir);

} // namespace velta
