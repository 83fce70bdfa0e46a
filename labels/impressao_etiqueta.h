// Printing one copy of a label: chooses the record's layout, fills it (ZPL template or record
// layout) and hands the text to the printer. It is the body of a label job, kept apart from the
// job's thread so that it runs the same on any thread; problems go to the operator through the
// message function the job supplies, which returns once the operator has closed the dialog.
#pragma once

#include "labels/etiqueta.h"
#include "platform/erro.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace velta {

/// Raised when a label cannot be printed at all (its layout does not exist): the job ends.
class TErroEtiquetaAbortada : public Erro {
public:
    using Erro::Erro;
};

class TMensagemAberta;

class TImpressaoEtiqueta {
public:
    /// Shows a message (text, font size in points, error sound) and returns when it was closed.
    using ExibidorMensagem = std::function<void(const QString &texto, int tamanhoFonte, bool som)>;
    /// Opens a message that stays on screen while the caller goes on.
    using AbridorMensagem = std::function<std::shared_ptr<TMensagemAberta>(const QString &texto, int tamanhoFonte, bool som)>;

    TImpressaoEtiqueta(TEtiqueta &etiqueta, QString dataBaseNameThread, ExibidorMensagem exibir);

    /// Prints the main (false) or the secondary (true) layout of the record; the outcome is also
    /// kept in etiquetaImpressa. A secondary layout below 1 prints nothing and returns true.
    /// Throws TErroEtiquetaAbortada when the layout does not exist (after its dialog), and lets a
    /// database failure outside the layout's own steps, and a database that cannot be reached
    /// (ErroConexaoBanco) anywhere, through.
    bool ImprimirEtiqueta(bool secundaria);
    /// One copy: the main layout, then the secondary one when the main printed. With an opener of
    /// messages, a copy that fails keeps its (last) message on screen and is tried again every
    /// `intervaloNovaTentativaMs` until it prints (the message then closes by itself), the operator
    /// dismisses the message or `desistir` says so; a layout that was printed is not printed again.
    /// Messages before the last one of an attempt are shown one after the other and awaited.
    /// Returns whether the copy printed. TErroEtiquetaAbortada still ends the job, after its message.
    /// A database that cannot be reached (ErroConexaoBanco) is waited for in the same way, with
    /// TextoEsperaBanco on screen; without an opener it ends the job.
    bool ImprimirCopia(const std::function<bool()> &desistir);
    /// Sends a label file to a port; false when it failed (the operator saw why).
    bool ImprimirArquivoPorta(const QString &arquivo, const QString &porta);
    /// Sends a label file's bytes in a spooler job to the printer (empty: the current printer);
    /// 0 when the job was scheduled, otherwise the spooler's error code.
    int ImprimirArquivoSpool(const QString &arquivo, const QString &impressora);

    /// How messages that must not hold up the printing are opened (the job's dialogs); without it
    /// every message goes to the ExibidorMensagem and a failed copy is not tried again.
    AbridorMensagem abrirMensagem;
    int intervaloNovaTentativaMs = 1000;
    /// Told after each attempt at a copy (printed or not), with the system's text of a failed
    /// output or else the attempt's last message: the printer's state for whoever watches it.
    std::function<void(bool impressa, const QString &motivo)> aoTentar;

    bool etiquetaImpressa = false;
    bool Impressaodll = false;
    QString mensagemSincronizada;
    qint32 tamanhoFonteMsg = 0;
    bool disparaSomErro = false;

    /// Folder of the label files; the temporary folder's "VELTA" unless set.
    QString pastaEtiquetas;
    /// Clock of the time stamps in taken label file names.
    std::function<QDateTime()> relogio = [] { return QDateTime::currentDateTime(); };

    /// The folder of label files of this workstation: the station's temporary folder.
    static QString PastaEtiquetasPadrao();
    /// The message of a copy that waits for the database.
    static QString TextoEsperaBanco(const QString &numeroCaixa, const QString &motivo);

private:
    void Mensagem(const QString &texto, int tamanhoFonte);
    void RelatarTentativa(bool impressa);
    bool ImprimirLayoutZPL(double idLayout, const QString &sql);
    bool ImprimirLayoutRegistros(double idLayout, const QString &descricao, const QString &sql, double ativo);

    struct Pendente {
        QString texto;
        int tamanhoFonte;
        bool som;
    };
    /// Shows a message that must be answered: opened and awaited (or the job gives up).
    void MostrarEEsperar(const Pendente &p, const std::function<bool()> &desistir);

    TEtiqueta &etiqueta;
    QString dataBaseNameThread;
    ExibidorMensagem m_exibir;
    /// While a copy is attempted with an opener, its messages are kept here instead of shown.
    bool m_coletando = false;
    std::vector<Pendente> m_pendentes;
};

} // namespace velta
