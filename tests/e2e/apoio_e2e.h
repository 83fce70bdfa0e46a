// Support of the end-to-end tests: a plant made by velta-erpdb in a temporary folder, the station
// (velta-host) and other programs as child processes, the virtual label printer in process on the
// demo plant's port, and the reads of what a run left in the database.
#pragma once

#include "apps/velta-labelprinter/impressora_virtual.h"
#include "platform/db/session.h"
#include "tests/support/portas_planta.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>

namespace velta::sim {
class TLeitorSerial;
}

namespace velta::teste {

/// Runs the event loop until `condicao` holds or `ms` have passed; returns the last value of `condicao`.
bool Esperar(const std::function<bool()> &condicao, int ms);

/// A program of this build's bin folder.
QString Programa(const QString &nome);

/// A child process whose standard output and error are collected together; killed when it is
/// still running at destruction.
class TProcessoFilho {
public:
    TProcessoFilho(const QString &programa, const QStringList &argumentos,
                   const QProcessEnvironment &ambiente = QProcessEnvironment::systemEnvironment(),
                   const QString &pastaTrabalho = QString());
    ~TProcessoFilho();

    bool iniciou() const { return m_iniciou; }
    bool rodando() const { return m_processo.state() != QProcess::NotRunning; }
    /// Everything printed so far.
    QString saida();
    /// Waits until `trecho` was printed at least `vezes` times; false after `ms`.
    bool esperarTexto(const QString &trecho, int vezes = 1, int ms = 10000);
    /// SIGTERM, then waits up to `ms`; false when it did not end in time (it is then killed).
    bool encerrar(int ms = 20000);
    /// SIGKILL, as a crash or a power cut ends it, and waits until it is gone.
    void matar();
    int codigoSaida() const { return m_processo.exitCode(); }
    QProcess::ExitStatus estadoSaida() const { return m_processo.exitStatus(); }

private:
    QProcess m_processo;
    QString m_saida;
    bool m_iniciou = false;
};

/// One event row of velta_pcp.producao_automatica.
struct TEvento {
    qint64 id = 0;
    qint64 idPreEtiqueta = 0;
    qint64 idLoteEntrada = 0;
    QString stringPlc;
    QString mensagem;
};

/// One stock row of velta_pcp.lote_entrada.
struct TCaixa {
    qint64 id = 0;
    QString numeroCaixa;
    double peso = 0;
    double taraTotal = 0;
    int quantidade = 0;
    qint64 idItem = 0;
    qint64 idTabelaPcp = 0;
    QString nomeTerminal;
};

/// A plant, the folders a station uses (ports, temporary folder) and the virtual printer, all for
/// one test. The plant's network end points are free ports of 127.0.0.1 chosen for the test
/// (portas()), the printer's being the one the virtual printer listens on.
class TCenario {
public:
    TCenario();
    ~TCenario();

    /// Why the scenario cannot run (plant not made, printer port taken); empty when it can.
    QString problema() const { return m_problema; }

    QString pastaPlanta() const { return m_dir.filePath(QStringLiteral("planta")); }
    QString pastaPortas() const { return m_dir.filePath(QStringLiteral("portas")); }
    QString pastaTemp() const { return m_dir.filePath(QStringLiteral("temp")); }
    std::shared_ptr<db::Session> sessao() const { return m_sessao; }
    TImpressoraVirtual &impressora() { return *m_impressora; }
    const PortasPlanta &portas() const { return m_portas; }

    /// Runs a statement (Oracle dialect) on the plant; rows of the result as text.
    std::vector<QStringList> consultar(const QString &sql, const std::vector<db::Parametro> &parametros = {}) const;
    void executar(const QString &sql) const;

    /// velta-host on line `linha`, offscreen, with this scenario's folders (and `ambienteExtra`).
    /// Waits until it started.
    std::unique_ptr<TProcessoFilho> iniciarEstacao(int linha, const QProcessEnvironment &ambienteExtra = {});

    /// Event rows of the line written after the demo's own rows, oldest first.
    std::vector<TEvento> eventos(int linha) const;
    /// Waits until the line has at least `quantidade` new event rows; false after `ms`.
    bool esperarEventos(int linha, size_t quantidade, int ms = 20000) const;
    /// Stock rows of the line written after the demo's own rows, oldest first.
    std::vector<TCaixa> caixas(int linha) const;
    /// Labels at the printer that contain `trecho`.
    QList<QByteArray> etiquetasCom(const QString &trecho) const;
    /// Every label the printer received, also before it was switched off.
    QList<QByteArray> todasEtiquetas() const;
    /// The printer switched off (nothing listens on its port) and on again.
    void desligarImpressora();
    bool ligarImpressora();

private:
    QTemporaryDir m_dir;
    QString m_problema;
    std::shared_ptr<db::Session> m_sessao;
    std::unique_ptr<TImpressoraVirtual> m_impressora;
    PortasPlanta m_portas;
    QList<QByteArray> m_etiquetasAnteriores;
};

/// The error code at the start of an event message ("ERROR_0005"), or the message itself.
QString CodigoErro(const QString &mensagem);

/// Scans a code on a serial line and waits for its event row; the scan is repeated (up to four
/// times) only when no row came within 8 s. False when none came.
bool Escanear(const TCenario &c, sim::TLeitorSerial &leitor, int linha, const QString &codigo);

} // namespace velta::teste
