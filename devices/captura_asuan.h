// The capture of an Asuan line: the PLC is reached through OPC tags. The station says it is ready on
// the write tag (DSR), the PLC says a box is in the data tags on the identifier tag (DTR), and the
// capture record is read from 32 data tags that each hold one character code. A record the PLC sends
// again still has its handshake completed, so the PLC goes on with the next box. The PLC is a link
// (TLinkPLC) that the link manager retries while it is down: a PLC that is absent at the start or
// goes away is taken back as soon as it answers, and told again that the station is ready.
#pragma once

#include "devices/captura.h"
#include "devices/link_plc.h"

namespace velta {

class TCapturaAsuan : public TCaptura {
    Q_OBJECT
public:
    TCapturaAsuan(const TAmbienteDispositivos &ambiente, TDadosCaptura &dados);
    ~TCapturaAsuan() override;

    /// The name of the PLC link, as the status line and the metrics show it.
    static constexpr const char *kNomeLink = "CLP";

    /// Loads the OPC client module and the tag names, and starts the PLC link's first attempt in
    /// the background (connection and items). A PLC that does not answer is warned of once and
    /// then retried; refused items refuse the thread's first capture with their code.
    void Preparar() override;
protected:
    QString LerRegistro(const std::atomic<bool> &parar) override;

public:
    /// Main thread: DSR := 1 (ready for the next box).
    void Aguardando() override;
    /// Main thread: DSR := 0, DTR := 0 (the box was taken).
    void Sincronizar() override;
    /// Main thread, from the stop: DSR := 0.
    void PararEstacao() override;
    /// Main thread: the OPC disconnection.
    void DesconectarThread() override;
    QString TextoAguardando() const override { return QStringLiteral("ERP Disponível - Aguardando Retorno..."); }
    QString TextoSincronizar() const override { return QStringLiteral("Processando Retorno..."); }

    /// The connection handle of the PLC link, -1 while it is not up, and its items.
    qint32 myconnectionhandle() const;
    qint32 mynumselecteditems() const;
    TLinkPLC *link() const { return m_link; }

protected:
    void FecharTodos() override;

private:
    void FalhaInicio(int codigo, qint32 idLinha, bool gravar);
    /// Main thread: the outcome of the link's first attempt.
    void ResultadoInicio(int codigo, const QString &motivo);
    /// A tag read on the connection `s`; false when it fails.
    bool LerTag(const TSessaoPLC &s, qint32 item, QString &valor);
    void EscreverTag(qint32 TSessaoPLC::*item, const QString &valor);
    void DesconectarOPC();
    void Pausar(int ms, const std::atomic<bool> &parar);

    TLinkPLC *m_link;
    QString TagServer, TagIdent, TagRead, TagWrite;
    qint32 QtdeTagLeitura = 31;

    QString m_registroAnterior;  ///< the last record read (reading thread)
    /// The handshake of the last record was written (Sincronizar ran after it was read): the same
    /// record read again is the PLC sending it again, not the tags read before the handshake.
    std::atomic<bool> m_sincronizado{true};
    /// The station closed the PLC link (its stop): reads that fail then are no fault of the PLC.
    std::atomic<bool> m_desconectado{false};
    /// The station said it is ready (Aguardando) and was not stopped since: a PLC link that comes
    /// back is told so again.
    bool m_pronta = false;
    /// The loss of the PLC link was recorded and no read succeeded since (reading thread): a link
    /// lost again before that is the same loss, not one more row.
    bool m_perdaGravada = false;
    /// The link's next attempt is the first of the start.
    bool m_primeiraTentativa = false;
    /// A failure of the first attempt that the reading thread's next capture refuses (0: none).
    std::atomic<int> m_falhaInicio{0};
};

} // namespace velta
