// The capture of the serial lines: a barcode reader on a serial port gives the pre-label code, and a
// scale on a serial port or on TCP is read during the line's weighing window. Reader codes are queued
// as they arrive (none is lost while a box is processed); the scale keeps its last text, which the
// weighing window takes as it changes. The reader, the scale port and the network scale are links:
// one that is missing at start, or goes away, is retried in the background.
#pragma once

#include "devices/balanca.h"
#include "devices/canal_ultimo.h"
#include "devices/captura.h"
#include "devices/fila_entradas.h"
#include "devices/link_cliente_tcp.h"
#include "devices/link_serial.h"
#include "devices/parametrizacao_periferico.h"

#include <vector>

class QTcpSocket;

namespace velta {

class TComPort;
class TComDataPacket;

class TCapturaSerial : public TCaptura {
    Q_OBJECT
public:
    TCapturaSerial(const TAmbienteDispositivos &ambiente, TDadosCaptura &dados);
    ~TCapturaSerial() override;

    void Preparar() override;
protected:
    QString LerRegistro(const std::atomic<bool> &parar) override;

public:
    /// Clears the scale's last text and what waits of it in the terminal (the reader's codes stay
    /// queued).
    void LimparDadosLeitura() override;
    void DesconectarThread() override;

    // ---- steps of the start, public for the tools and the tests ------------------------------
    void VerificarPerifericos();
    void CriaListaBalanca();
    QObject *BalancaDaLista(int indice) const;
    void SetarConfiguracaoLeitor();
    void SetarConfiguracaoBalanca();
    void SetarConfiguracaoBalancaGenerica();
    /// The weight of one frame as decimal text, while a weighing window is open; empty otherwise.
    QString LeituraGenerica(const QString &vString);

    const TParametrizacaoPeriferico &parametroPeriferico() const { return m_parametroPeriferico; }
    const TBalanca &objBalanca() const { return m_objBalanca; }
    TComPort *ComPortLeitor() const { return m_comPortLeitor; }
    TComPort *ComPortBalanca() const { return m_comPortBalanca; }
    QTcpSocket *ssClientBalanca() const;
    const std::vector<QObject *> &FListaDeBalanca() const { return m_listaBalanca; }
    TLinkSerial *linkLeitor() const { return m_linkLeitor; }
    TLinkSerial *linkBalancaSerial() const { return m_linkBalanca; }
    TLinkClienteTcp *linkBalancaRede() const { return m_linkBalancaRede; }
    /// Reader codes waiting to be processed.
    int leiturasNaFila() const { return m_codigos.tamanho(); }
    /// The scale's last text (trimmed serial packet, or the network block as received).
    QString ultimoTextoBalanca() const { return m_balanca.ler(); }

    static constexpr const char *kNomeLeitor = "Leitor";
    static constexpr const char *kNomeBalanca = "Balança";

protected:
    void FecharTodos() override;

private:
    void Pesar(QString &resultado);
    void PurgarPortas();
    /// Main thread: the serial scale's frames read in groups (between weighing windows) or as
    /// they arrive. Only frames cut by a stop string are grouped: without one, each block read is
    /// a frame, and grouping would join them.
    void AgruparLeituraBalanca(bool agrupar);
    /// Reading thread: the serial scale read as its frames arrive, with those that waited, before
    /// the weighing window opens (waits for the main thread at most kEsperaBalancaAoVivoMs).
    void LerBalancaAoVivo();
    static constexpr int kEsperaBalancaAoVivoMs = 100;

    TParametrizacaoPeriferico m_parametroPeriferico;
    TBalanca m_objBalanca;
    std::atomic<bool> m_pesagemAtiva{false};
    bool m_listaCriada = false;
    std::vector<QObject *> m_listaBalanca;
    TComPort *m_comPortLeitor = nullptr;
    TComDataPacket *m_dataPacketLeitor = nullptr;
    TComPort *m_comPortBalanca = nullptr;
    TComDataPacket *m_dataPacketBalanca = nullptr;
    TLinkSerial *m_linkLeitor = nullptr;
    TLinkSerial *m_linkBalanca = nullptr;
    TLinkClienteTcp *m_linkBalancaRede = nullptr;

    TFilaEntradas m_codigos;  ///< reader codes, in the order read
    TCanalUltimo m_balanca;   ///< the scale's last text

    TBalancaPadrao m_balancaPadrao;  ///< the station's default scale item, read at the start
};

} // namespace velta
