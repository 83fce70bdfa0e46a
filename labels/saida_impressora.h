// Printer output: hands a finished label text (ZPL or text lines) to a printer named by a port
// text. The port text chooses the way out: "GENERIC" (any letter case) a raw spooler job on the
// first printer whose name contains it, "TSPRN" the current printer used as a text device,
// "tcp://HOST:PORT" a networked label printer (raw port, usually 9100), the Windows port names
// "LPTn", "COMn" and "PRN" the devices they stand for on this machine (platform/portas.h), a shared
// printer "\\HOST\QUEUE" a raw job on the spooler's queue QUEUE, and any other text the file of
// that name. A device (a port name or a path under /dev) is never created: when it does not exist
// the output fails. No page formatting is done here: label printers take the text as it is.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

namespace velta {

/// How a port text is served.
enum class TTipoPorta {
    Generic,          // raw spooler job
    DispositivoTexto, // the current printer as a text device
    Rede,             // tcp://HOST:PORT
    Dispositivo,      // LPTn, COMn, PRN: a device of this machine, never created
    Fila,             // \\HOST\QUEUE: a raw job on the spooler's queue QUEUE
    Arquivo,          // a file (or, under /dev, a device) of that name
};

/// The way out of a port text. `arquivoEtiqueta` is true for label files, where "PRN" is also the
/// current printer as a text device; for text in memory "PRN" is the device of that name.
TTipoPorta ClassificarPorta(const QString &porta, bool arquivoEtiqueta);
/// The queue of a shared printer text "\\HOST\QUEUE"; empty when the text is not of that form.
QString LerFilaCompartilhada(const QString &porta);
/// Host and port of "tcp://HOST:PORT"; false when the text is not of that form.
bool LerEnderecoRede(const QString &porta, QString &host, quint16 &portaTcp);

/// One opened printer output. Texts are encoded in UTF-8 or, for label files, Windows-1252.
class TSaidaImpressora {
public:
    enum class Codificacao { Utf8, Windows1252 };
    TSaidaImpressora();
    ~TSaidaImpressora();
    TSaidaImpressora(const TSaidaImpressora &) = delete;
    TSaidaImpressora &operator=(const TSaidaImpressora &) = delete;

    /// Opens (creates or overwrites) the output of a port text that is not "GENERIC".
    bool abrir(const QString &porta, bool arquivoEtiqueta, Codificacao codificacao);
    bool escrever(const QString &texto);
    /// Closes the output; a text device prints its page(s) here.
    bool fechar();

    class Destino;

private:
    std::unique_ptr<Destino> m_destino;
    Codificacao m_codificacao = Codificacao::Utf8;
};

/// The system's text of the last output of this thread that failed to open or write ("Connection
/// refused", "No such file or directory"), for the printer's state; empty when none failed since
/// LimparFalhaSaida.
QString UltimaFalhaSaida();
void LimparFalhaSaida();

/// Line break written after a label text: the one the label printers and their files use.
inline const QString kQuebraLinhaImpressora = QStringLiteral("\r\n");

/// Sends a text in memory to the port, as UTF-8 followed by a line break. A blank text sends
/// nothing. Throws velta::Erro "Problemas ao abrir conexão com a porta <porta> da impressora !"
/// whatever step fails.
void ImprimirTextoPorta(const QString &texto, const QString &porta);

/// Makes the first installed printer whose name contains `parteNome` (any letter case) the
/// current printer, then sends the text as UTF-8 in one raw job on the current printer. Reports
/// nothing; returns whether the job was scheduled.
bool ImprimirTextoSpool(const QString &parteNome, const QString &texto);

} // namespace velta
