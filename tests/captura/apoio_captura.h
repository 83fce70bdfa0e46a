// Support of the tests of a line's capture as the station composes it: a station context on the
// plant's line list, the capture created with what the reading thread hands it (supplier, lookups,
// start failures) and the station's warnings, and the fixture of a line's capture on a temporary
// plant.
#pragma once

#include "tests/devices/apoio_devices.h"

#include "core/contexto_estacao.h"
#include "core/dados_ciclo.h"
#include "devices/captura.h"
#include "tests/support/planta_temporaria.h"
#include "tests/support/vigia_caixas.h"

#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace velta::teste {

/// A station context whose line list is positioned on line `idLinha` of the plant (0: the
/// all-lines entry "TODAS"), with the all-lines statements opened, for station ESTACAO01.
void PrepararContexto(TContextoEstacao &estacao, qint32 idLinha);
/// What the capture of `fornecedor` sees of the station context, as the reading thread hands it
/// over, with a start failure setting the context's flags (and calling `falhaInicio` when given).
TAmbienteDispositivos AmbienteDe(TContextoEstacao &estacao, TFornecedor fornecedor,
                                 std::function<void(const QString &, qint32)> falhaInicio = nullptr);
/// The capture of the context's selected line (its supplier decided as the reading thread does).
std::unique_ptr<TCaptura> CriarCaptura(TContextoEstacao &estacao, TDadosCiclo &dados,
                                       std::function<void(const QString &, qint32)> falhaInicio = nullptr);
/// Supplier mode of the line, as the reading thread copies it.
QString FornecedorDaLinha(qint32 idLinha);
/// Runs a statement on the plant.
void Executar(const QString &sql);

/// The capture of one line on a temporary plant, as the reading thread runs it: the station
/// context on the line, the capture created and prepared, one capture at a time on another thread
/// (stopped by a timer so that a capture that waits returns), and the lines the devices logged.
class TesteCaptura : public ::testing::Test {
protected:
    /// Opens the station context on line `linha` and creates and prepares its capture.
    void Iniciar(qint32 linha);
    /// One capture; `limiteMs` later the stop is asked for, so a capture that waits returns empty.
    QString Capturar(int limiteMs = 10000);
    /// The lines logged so far.
    QStringList Monitor();
    /// A TCP port on 127.0.0.1 that was free a moment ago.
    static quint16 PortaLivre();

    PlantaTemporaria planta;
    VigiaCaixas caixas;
    TContextoEstacao estacao;
    TDadosCiclo dados;
    std::unique_ptr<TCaptura> captura;
    std::atomic<bool> parar{false};

private:
    std::mutex m_trava;
    QStringList m_monitor;
};

} // namespace velta::teste
