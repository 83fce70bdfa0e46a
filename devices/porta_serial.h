// Serial ports of the station: the settings of a port and their PORT.INI form, the packet
// splitter that cuts received text between a start and a stop string, and the port and packet
// objects the reader and the scales are read through (QSerialPort underneath, port names resolved
// by platform/portas.h). Objects live on the main thread; their data arrives through its events.
#pragma once

#include "devices/parametrizacao_periferico.h"
#include "platform/erro.h"
#include "platform/pastas.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

class QSerialPort;

namespace velta {

enum class TBitsParada { Um, UmEMeio, Dois };
enum class TParidadePorta { Nenhuma, Impar, Par, Marca, Espaco };
enum class TFluxoPorta { Hardware, Software, Nenhum, Personalizado };

/// Settings of one port object; a new port object is COM1, 9600 baud, 8N1, no flow control.
struct TConfiguracaoSerial {
    QString porta = QStringLiteral("COM1");
    qint32 taxa = 9600;
    qint32 bitsDados = 8;
    TBitsParada bitsParada = TBitsParada::Um;
    TParidadePorta paridade = TParidadePorta::Nenhuma;
    TFluxoPorta fluxo = TFluxoPorta::Nenhum;
    bool operator==(const TConfiguracaoSerial &) const = default;
};

/// Rates the scale parameters may choose; any other value leaves the port's rate as it is.
extern const QList<qint32> kTaxasBalanca;
/// Rates the reader parameters may choose.
extern const QList<qint32> kTaxasLeitor;

/// The port settings after applying a port's parameters (rate, data bits, stop bits, parity, flow
/// control; not its name): a rate outside `taxasPermitidas` and data bits outside 5..8 leave the setting.
TConfiguracaoSerial AplicarParametrosSerial(TConfiguracaoSerial cfg, const TParametrosPortaSerial &parametros,
                                            const QList<qint32> &taxasPermitidas);

/// The keys and values of the settings in PORT.INI, in file order.
std::vector<std::pair<QString, QString>> ChavesIni(const TConfiguracaoSerial &cfg);
/// Settings from PORT.INI keys; keys that are missing or unreadable leave the setting.
TConfiguracaoSerial ConfiguracaoDeChavesIni(TConfiguracaoSerial cfg, const std::vector<std::pair<QString, QString>> &chaves);
/// Replaces section `secao` of the INI file with the settings (other sections stay); throws Erro.
void GravarSecaoIni(const QString &arquivo, const QString &secao, const TConfiguracaoSerial &cfg);
/// Keys of section `secao` of the INI file; empty when the file or the section is missing.
std::vector<std::pair<QString, QString>> LerSecaoIni(const QString &arquivo, const QString &secao);

/// Cuts received text into packets. With a stop string: a packet ends at each stop string and,
/// when a start string is set, begins after it; both are left out. Without a stop string every
/// received block is a packet. At most 1024 characters are collected before they are delivered.
class TDivisorPacotes {
public:
    static constexpr int kTamanhoMaximo = 1024;
    void setInicio(const QString &s) { m_inicio = s; }
    void setFim(const QString &s) { m_fim = s; }
    QString inicio() const { return m_inicio; }
    QString fim() const { return m_fim; }
    void limpar() { m_buffer.clear(); m_dentro = false; }
    /// The packets completed by this block of received text.
    QStringList receber(const QString &texto);

private:
    QString m_inicio, m_fim, m_buffer;
    bool m_dentro = false;  ///< the start string was seen (or none is needed)
};

/// A serial port failed to open or to be used.
class ErroPortaSerial : public Erro {
public:
    using Erro::Erro;
};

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

/// Packet object linked to a port: delivers each packet as a signal.
class TComDataPacket : public QObject {
    Q_OBJECT
public:
    explicit TComDataPacket(QObject *parent = nullptr) : QObject(parent) {}
    void setComPort(TComPort *porta);
    TComPort *comPort() const { return m_porta; }
    void setStartString(const QString &s) { m_divisor.setInicio(s); }
    void setStopString(const QString &s) { m_divisor.setFim(s); }
    QString startString() const { return m_divisor.inicio(); }
    QString stopString() const { return m_divisor.fim(); }

signals:
    void Packet(const QString &texto);

private:
    TComPort *m_porta = nullptr;
    QMetaObject::Connection m_conexao;
    TDivisorPacotes m_divisor;
};

/// True when the port's device can be opened now for reading and writing, exclusively: a port
/// open elsewhere, or by this station, counts as not existing.
bool PortaSerialExiste(const QString &nomePorta);
/// Closes the port, opens it under `nomePorta` and waits up to 31 times 4 ms for data; the text
/// received (at most 1024 characters), empty when nothing came or the port cannot be opened.
QString LerPortaSerial(TComPort &porta, const QString &nomePorta);

} // namespace velta
