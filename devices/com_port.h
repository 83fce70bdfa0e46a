// A serial port object the reader and the scales are read through (QSerialPort underneath, port
// names resolved by platform/portas.h), and the routines that probe a port. Port objects live on the
// main thread; their data arrives through its events.
#pragma once

#include "devices/erro_porta_serial.h"
#include "devices/porta_serial.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class QSerialPort;

namespace velta {

/// A port object: its settings, open/close, buffer purge, settings stored in an INI file, and the
/// bytes it receives (each byte is the character of the same code, 0..255).
class TComPort : public QObject {
    Q_OBJECT
public:
    explicit TComPort(QObject *parent = nullptr);
    ~TComPort() override;

    TConfiguracaoSerial configuracao;

    /// Opens the device of `configuracao.porta` with the settings; throws ErroPortaSerial.
    void abrir();
    void fechar();
    bool aberta() const;
    /// Discards what was received and what waits to be sent.
    void limparBuffers();
    /// Waits up to `ms` for data and returns what is there, at most `maximo` bytes, without
    /// handing it to the packet object.
    QByteArray lerDireto(int ms, int maximo);
    /// Grouped reading: the port wakes the station only once kLoteAgrupado bytes wait (the
    /// terminal keeps them meanwhile), for a device that streams data nobody waits for yet.
    /// Turning it off delivers what waits before returning. Kept when the port is opened again.
    void definirLeituraAgrupada(bool agrupada);
    bool leituraAgrupada() const { return m_agrupada; }
    /// Not above 64: Linux hands a read more than 64 bytes at once only up to that VMIN, and a
    /// rest below VMIN would wait for later data.
    static constexpr int kLoteAgrupado = 64;
    /// Stores the settings in the INI file under the object's name; throws Erro.
    void armazenarConfiguracao(const QString &arquivo) const;
    /// Loads the settings from the INI file (missing keys leave the setting).
    void carregarConfiguracao(const QString &arquivo);

signals:
    void dadosRecebidos(const QString &texto);
    /// The open port failed (device gone, I/O error); it has been closed.
    void falhou(const QString &motivo);

private:
    void aoLer();
    /// Bytes that must wait before the port reports data (the terminal's VMIN, with VTIME 0).
    void aplicarMinimoLeitura(int bytes);
    QSerialPort *m_porta;
    bool m_leituraDireta = false;
    bool m_agrupada = false;
};


/// True when the port's device can be opened now for reading and writing, exclusively: a port
/// open elsewhere, or by this station, counts as not existing.
bool PortaSerialExiste(const QString &nomePorta);
/// Closes the port, opens it under `nomePorta` and waits up to 31 times 4 ms for data; the text
/// received (at most 1024 characters), empty when nothing came or the port cannot be opened.
QString LerPortaSerial(TComPort &porta, const QString &nomePorta);

} // namespace velta
