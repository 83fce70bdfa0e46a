// The capture of an Aplipack line: the controller is a TCP server the station connects to; it sends
// one message per box (pre-label id, product, pieces, weight), framed by its own length, from which
// the station builds the capture record. The controller is a link: absent at start or lost later,
// it is retried in the background and boxes are taken again as soon as it is back.
#pragma once

#include "devices/captura.h"
#include "devices/fila_entradas.h"
#include "devices/recepcao.h"
#include "devices/link_cliente_tcp.h"

namespace velta {

class TCapturaAplipack : public TCaptura {
    Q_OBJECT
public:
    TCapturaAplipack(const TAmbienteDispositivos &ambiente, TDadosCaptura &dados);
    ~TCapturaAplipack() override;

    void Preparar() override;
protected:
    QString LerRegistro(const std::atomic<bool> &parar) override;

public:
    void PararEstacao() override;
    QString TextoAguardando() const override { return QStringLiteral("ERP Disponível - Aguardando Retorno Server Aplipack..."); }
    QString TextoSincronizar() const override { return QStringLiteral("Executando Processo..."); }

    TLinkClienteTcp *link() const { return m_link; }
    static constexpr const char *kNomeLink = "Controlador Aplipack";
    /// A message without a line end ends when the controller has been silent this long. Short:
    /// the controller sends each message in one go, and its next message may follow within a
    /// second (a longer pause would join the two and lose a box); the pieces of one message split
    /// by the network arrive within a few milliseconds of each other.
    static constexpr int kPausaMensagemMs = 150;

protected:
    void FecharTodos() override;

private:
    TLinkClienteTcp *m_link;
    TFilaEntradas m_fila;
    TRecepcao *m_recepcao;
    QString vControleValor;  ///< the last message taken: the same message again is not taken
};

} // namespace velta
