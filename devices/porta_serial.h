// The settings of a serial port of the station: what a port object is opened with, how a port's
// parameters apply to them, and their PORT.INI form.
#pragma once

#include "devices/parametrizacao_periferico.h"
#include "platform/pastas.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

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

} // namespace velta
