// What the benchmarks of a Torfresma line share: velta-host on line 4 of a fresh demo plant (its
// own ports for the controller and the label printer), the controller's records, and a wait that
// keeps this program's events flowing (the printer and the controller live here).
#pragma once

#include "platform/db/session.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <functional>

namespace velta {
class TImpressoraVirtual;
}
namespace velta::sim {
class TControladorTorfresma;
}

namespace velta::bench {

constexpr int kLinha = 4;
constexpr qint64 kPrimeiraPreEtiqueta = 400001;  // fresh pre-labels of line 4, product 1002 (order 2004)
inline const QString kResposta = QStringLiteral("200: Transação OK");

/// Ends a benchmark with a message (the library keeps only the pointer, so the text is kept here).
void Falhar(benchmark::State &estado, const QString &mensagem);

/// A QCoreApplication named `nome`, made once.
void GarantirAplicacao(const char *nome);

/// Processes this program's events until `condicao` holds or `ms` passed. It sleeps until the next
/// event rather than polling, so that it takes no processor from the station and sees an answer as
/// soon as its bytes arrive.
bool Aguardar(const std::function<bool()> &condicao, int ms);

quint16 PortaLivre();

/// The processor time (user and system, all threads) process `pid` has used, in milliseconds, read
/// from /proc; NaN when it cannot be read.
double TempoProcessadorMs(qint64 pid);

/// The controller's record of a box: product 1002, the pre-label, 8 pieces, 20.6 kg gross (net
/// 19.92 kg, inside the product's standard-weight band).
QString Registro(qint64 preEtiqueta);

/// The demo plant made ready for the run: line 4's controller port and company 1's printer moved
/// to free ports, `preEtiquetas` fresh pre-labels, and an order item that does not complete.
void PrepararPlanta(db::Session &sessao, quint16 portaLinha, quint16 portaImpressora, int preEtiquetas);

/// One box through the station: the record of `preEtiqueta` sent by `controlador` and its reply
/// waited for (30 s). `estacaoMs`: the time to the reply less the printer's pause after each label
/// it printed meanwhile (`pausaMs`), the station's own share. Returns the reply (empty: none came).
QString MedirCaixa(sim::TControladorTorfresma &controlador, const TImpressoraVirtual &impressora, qint64 preEtiqueta,
                   double pausaMs, double &estacaoMs);

/// velta-host on line 4 of the plant, offscreen, with `extras` on its command line; ended (killed
/// if it must) at the end.
class Estacao {
public:
    /// `pasta`: the station's port and temporary folder.
    Estacao(const QString &planta, const QString &pasta, const QStringList &extras = {});
    ~Estacao();
    Estacao(const Estacao &) = delete;
    Estacao &operator=(const Estacao &) = delete;
    bool rodando() const { return m_processo.state() == QProcess::Running; }
    /// The station's processor time so far (user and system, all its threads), in milliseconds.
    double processadorMs() const;
    /// The last lines the station printed, for a failure's message.
    QString saida();

private:
    QProcess m_processo;
};

} // namespace velta::bench
