// The print spooler of the workstation, reached through CUPS: the list of installed printers,
// the default destination, the process's current printer, and raw jobs that carry bytes to a
// printer unchanged. It knows nothing of labels or layouts; it only moves bytes to a queue.
// The server is the one libcups finds (CUPS_SERVER, client.conf, the local socket).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace velta::spooler {

/// Names of the installed printers, in the spooler's order; empty when the spooler cannot be reached.
QStringList Impressoras();
/// The spooler's default destination; empty when there is none.
QString ImpressoraPadrao();
/// True when the spooler knows a printer of that name.
bool ImpressoraExiste(const QString &nome);

/// The current printer of the process: the spooler's default until SelecionarImpressora names
/// another one, which then stays current for the rest of the process. Safe from any thread.
QString ImpressoraAtual();
/// Makes `nome` the current printer; an empty name returns to the spooler's default.
void SelecionarImpressora(const QString &nome);

/// One raw job on one printer, in the steps of a spool job: open the printer, create the job,
/// send its bytes, schedule it. Each step returns false on failure and leaves the code of the
/// failure in ultimoErro(). A job created but not scheduled is cancelled when the object is
/// destroyed, so a failed label leaves nothing half-done in the queue.
class TrabalhoBruto {
public:
    TrabalhoBruto() = default;
    ~TrabalhoBruto();
    TrabalhoBruto(const TrabalhoBruto &) = delete;
    TrabalhoBruto &operator=(const TrabalhoBruto &) = delete;

    /// Connects to the spooler and checks that the printer exists.
    bool abrir(const QString &impressora);
    /// Creates the job and starts its one document of type raw.
    bool criar(const QString &titulo);
    /// Sends bytes of the document; may be called several times.
    bool enviar(const QByteArray &dados);
    /// Closes the document; the spooler then prints the job.
    bool escalonar();

    /// The spooler's status code of the failed step (an IPP status), never 0 after a failure.
    int ultimoErro() const { return m_erro; }
    QString ultimoErroTexto() const { return m_erroTexto; }
    int idTrabalho() const { return m_idTrabalho; }
    QString impressora() const { return m_impressora; }

private:
    bool falhar();
    void fechar();

    void *m_http = nullptr;  // http_t of libcups, kept out of this header
    QString m_impressora;
    int m_idTrabalho = 0;
    bool m_documentoAberto = false;
    bool m_escalonado = false;
    int m_erro = 0;
    QString m_erroTexto;
};

} // namespace velta::spooler
