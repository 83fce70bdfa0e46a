// Support of the OPC UA tests: the PLC simulator (apps/velta-plcsim, node-opcua) started as a
// child process on a free 127.0.0.1 port and stopped at the end, with the lines it printed; and a
// PLC that takes connections and never answers.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace velta::teste {

/// Why the simulator cannot run here (node or node_modules missing); empty when it can.
QString MotivoSemSimulador();

/// A port of 127.0.0.1 that was free a moment ago.
quint16 PortaLivre();

class TSimuladorPLC {
public:
    /// Starts `node plcsim.js --port <porta> --host 127.0.0.1` plus `argumentos`, and waits (120 s at
    /// most) until it listens; `iniciou()` tells whether it did.
    explicit TSimuladorPLC(const QStringList &argumentos = {}, quint16 porta = 0);
    ~TSimuladorPLC();

    bool iniciou() const { return m_iniciou; }
    quint16 porta() const { return m_porta; }
    QString servidor() const { return QStringLiteral("127.0.0.1:%1").arg(m_porta); }
    /// Waits until a printed line contains `trecho` (lines already printed count); false after `ms`.
    bool esperarLinha(const QString &trecho, int ms = 5000) { return esperarOcorrencias(trecho, 1, ms); }
    /// Waits until `trecho` was printed at least `vezes` times; false after `ms`.
    bool esperarOcorrencias(const QString &trecho, int vezes, int ms = 5000);
    /// Everything printed so far (stdout and stderr).
    QString saida();
    /// Ends the process at once (SIGKILL), as a PLC that is switched off.
    void matar();
    /// Freezes the process (SIGSTOP), as a PLC that hangs in the shift: its connections stay open
    /// and nothing is answered any more. The destructor wakes it before it ends it.
    void congelar();

private:
    void coletar();
    std::unique_ptr<QProcess> m_processo;
    quint16 m_porta = 0;
    bool m_iniciou = false;
    QString m_saida;
    bool m_congelado = false;
};

/// A PLC hung half-way, or a wrong device on the PLC's port: a listener on 127.0.0.1 that takes
/// connections and never answers. Plain sockets, usable from any thread without an event loop.
class TCLPMudo {
public:
    explicit TCLPMudo(quint16 porta = 0);  ///< listens on `porta` (0: a free one)
    ~TCLPMudo();
    TCLPMudo(const TCLPMudo &) = delete;
    TCLPMudo &operator=(const TCLPMudo &) = delete;

    bool escutando() const { return m_escuta >= 0; }
    QString servidor() const { return QStringLiteral("127.0.0.1:%1").arg(m_porta); }
    /// Takes one connection that arrives within `ms`; false if none came.
    bool aceitar(int ms);
    int aceitas() const { return static_cast<int>(m_conexoes.size()); }
    /// Waits until the client closed every connection taken (what it sent is read and dropped);
    /// false if one is still open after `ms`.
    bool esperarFechadas(int ms);

private:
    int m_escuta = -1;
    quint16 m_porta = 0;
    std::vector<int> m_conexoes;  ///< -1 once the client closed it
};

} // namespace velta::teste
