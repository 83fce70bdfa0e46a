// The capture of a Torfresma line: the controller connects to the station's TCP server and sends the
// capture record of every box (or an ERRO mark), which the station answers. Records are framed by
// their own format, queued in order and processed one by one; each reply goes to the connection its
// record came from. A record sent again (a controller that missed the reply) is not processed again
// but gets the reply of the first. Only the line's controller may connect when the line names it.
#pragma once

#include "devices/captura.h"
#include "devices/fila_entradas.h"
#include "devices/recepcao.h"
#include "devices/link_servidor_tcp.h"

#include <QMutex>

namespace velta {

class TCapturaTorfresma : public TCaptura {
    Q_OBJECT
public:
    TCapturaTorfresma(const TAmbienteDispositivos &ambiente, TDadosCaptura &dados);
    ~TCapturaTorfresma() override;

    void Preparar() override;
protected:
    QString LerRegistro(const std::atomic<bool> &parar) override;

public:
    /// Any thread: the reply for the record captured last, to the connection it came from.
    void Responder(const QString &texto) override;
    void PararEstacao() override;

    TLinkServidorTcp *link() const { return m_link; }
    int leiturasNaFila() const { return m_fila.tamanho(); }
    static constexpr const char *kNomeLink = "Controlador Torfresma";

protected:
    void FecharTodos() override;

private:
    void Enviar(quint64 origem, const QString &texto);

    TLinkServidorTcp *m_link;
    TFilaEntradas m_fila;
    TRecepcao *m_recepcao;

    QMutex m_trava;
    quint64 m_origemAtual = 0;     ///< connection of the record being processed
    bool m_atualRespondida = false;  ///< its reply was given already (refused when queued)
    QString m_respostaAtual;         ///< the reply it was given
    QString m_registroAnterior;    ///< the last record processed, and its reply
    QString m_respostaAnterior;
};

} // namespace velta
