// What the reading thread sees of a line's equipment: the capture of one box, the replies to a
// controller, the status texts of the supplier and the PLC handshake steps. Each supplier's capture
// class (devices/) implements it; the reading thread (cycle/) knows no device, the devices know no
// rule: the capture fills the few cycle fields it owns (TDadosCaptura), which the cycle's data extends.
#pragma once

#include "core/leitura_caixa.h"

#include <QString>
#include <atomic>

namespace velta {

class TGerenteLinks;

/// The cycle fields the capture sets: the error code and text of the box, the line of its
/// pre-label, the weighing window and the error-label flag of that line, and whether a weighing is
/// in progress.
struct TDadosCaptura {
    QString vERRO;          ///< error text of the current cycle; empty = no error
    qint32 vCodigoErro = 0; ///< code of vERRO (0: no error); decisions read the code, not the text
    qint32 vLinhaProducao = 0;
    qint32 vImprimiEtiquetaErro = 0;
    bool pesagemAtiva = false;
    qint32 vLimite = 0;  ///< weighing time-out in milliseconds

    /// The read is refused with a catalogue code and its text (0 and empty: no error).
    void Recusar(qint32 codigo, const QString &texto)
    {
        vCodigoErro = codigo;
        vERRO = texto;
    }
    /// The cycle's error after a read: the read's refusal, or none.
    void ReceberLeitura(const TLeituraCaixa &leitura) { Recusar(leitura.codigoRecusa, leitura.textoRecusa); }
};

class ICapturaCaixa {
public:
    virtual ~ICapturaCaixa() = default;
    /// Reading thread: one read of the capture: a box, a refusal, or nothing (empty). Returns when a
    /// box (or a refused read) is there, or soon after `parar` becomes true.
    virtual TLeituraCaixa LerDadosEsteira(const std::atomic<bool> &parar) = 0;
    /// Any thread: the reply for the box captured last ("200: ...", "400: <error>"), to the
    /// controller it came from; never waits. Equipment that takes no reply ignores it.
    virtual void Responder(const QString &) {}
    virtual void LimparDadosLeitura() = 0;
    /// Any thread: closes every link (the loop's finally block). Never waits for the main thread.
    virtual void FecharDispositivos() = 0;
    /// Main thread: PLC handshake writes of the status steps.
    virtual void Aguardando() = 0;
    virtual void Sincronizar() = 0;
    /// Main thread, from the window's stop.
    virtual void PararEstacao() = 0;
    virtual void DesconectarThread() = 0;

    /// Status texts of the supplier: waiting for the next box, and a box being read.
    virtual QString TextoAguardando() const { return QStringLiteral("ERP Disponível - Aguardando..."); }
    virtual QString TextoSincronizar() const { return QStringLiteral("Lendo Peso..."); }
    /// The state of the equipment links (main thread object), null when the capture has none.
    virtual TGerenteLinks *links() { return nullptr; }
};

/// Reading thread: one read of `captura`, whose refusal (or none) becomes the cycle's error.
inline TLeituraCaixa LerCaixa(ICapturaCaixa &captura, TDadosCaptura &dados, const std::atomic<bool> &parar)
{
    TLeituraCaixa leitura = captura.LerDadosEsteira(parar);
    dados.ReceberLeitura(leitura);
    return leitura;
}

} // namespace velta
