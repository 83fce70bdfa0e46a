// The capture of an Asuan line: the PLC is reached through OPC tags. The station says it is ready on
// the write tag (DSR), the PLC says a box is in the data tags on the identifier tag (DTR), and the
// capture record is read from 32 data tags that each hold one character code. A record the PLC sends
// again still has its handshake completed, so the PLC goes on with the next box.
#pragma once

#include "devices/captura_esteira.h"

#include <array>
#include <vector>

namespace velta {

class IClienteOPC;

class TCapturaAsuan : public TCaptura {
    Q_OBJECT
public:
    TCapturaAsuan(const TAmbienteDispositivos &ambiente, TDadosCaptura &dados);
    ~TCapturaAsuan() override;

    /// Loads the OPC client module and the tag names, connects and registers the items.
    void Preparar() override;
    QString LerDadosEsteira(const std::atomic<bool> &parar) override;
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

    qint32 myconnectionhandle() const { return m_conexaoOPC.load(); }
    qint32 mynumselecteditems() const { return m_itensSelecionados.load(); }

protected:
    void FecharTodos() override;

private:
    void FalhaInicio(int codigo, qint32 idLinha, bool gravar);
    bool LerTag(qint32 item, QString &valor);
    void EscreverTag(qint32 item, const QString &valor);
    void DesconectarOPC();
    void Pausar(int ms, const std::atomic<bool> &parar);

    std::unique_ptr<IClienteOPC> m_opc;
    QString TagServer, TagIdent, TagRead, TagWrite;
    qint32 QtdeTagLeitura = 31;
    std::atomic<qint32> m_conexaoOPC{-1};
    qint32 m_grupoOPC = 0;
    std::atomic<qint32> m_itensSelecionados{0};
    qint32 m_itemEscrita = 0;        ///< item 98: the station is ready (DSR)
    qint32 m_itemIdentificador = 0;  ///< item 99: a box is in the data tags (DTR)
    std::array<qint32, 32> m_itensDados{};
    std::vector<qint32> m_itensAdicionados;
    db::Query Q_ParametrosPLC;

    QString m_registroAnterior;  ///< the last record read (reading thread)
    /// The handshake of the last record was written (Sincronizar ran after it was read): the same
    /// record read again is the PLC sending it again, not the tags read before the handshake.
    std::atomic<bool> m_sincronizado{true};
    /// The station closed the PLC link (its stop): reads that fail then are no fault of the PLC.
    std::atomic<bool> m_desconectado{false};
};

} // namespace velta
