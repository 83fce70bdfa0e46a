// The equipment links of one started station and the capture of a box from them, in the four
// supplier modes: a serial reader with a serial or network scale, an Aplipack controller (TCP
// client), a Torfresma controller (TCP server, answered per box) and an Asuan PLC (OPC tags).
// Device events arrive on the main thread and leave the last text of each channel in hand-over
// fields under one lock; the reading thread's capture step polls those fields.
#pragma once

#include "devices/balanca.h"
#include "devices/parametrizacao_periferico.h"
#include "host/excecoes.h"
#include "platform/db/query.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>
#include <array>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class QTcpSocket;

namespace velta {

class TContextoEstacao;
struct TDadosCiclo;
class TComPort;
class TComDataPacket;
class TServidorSocket;
class IClienteOPC;

/// Ends the start of the station after a warning the operator has seen; nothing else is shown.
class AbortoSilencioso : public EAbort {};

/// The hand-over fields of the device channels: each is replaced as a whole under one lock, and
/// counts its replacements so that a reader can tell a new block from the one it already took.
class TCanaisEntrada {
public:
    enum Canal {
        vRetornoComPortLeitor,
        vRetornoComPortBalanca,
        vRetornossClientBalanca,
        vRetornossClientAutomatizacao,
        vRetornossServerAutomatizacao,
        vControleValor,
        kQuantidade
    };
    QString ler(Canal c) const;
    /// The text and its replacement count, read together.
    QString ler(Canal c, quint64 &geracao) const;
    void gravar(Canal c, const QString &texto);

private:
    mutable QMutex m_trava;
    std::array<QString, kQuantidade> m_textos;
    std::array<quint64, kQuantidade> m_geracoes{};
};

/// The equipment links of one started station. Lives on the main thread (socket and serial events
/// arrive there); created on the main thread when the reading thread is created, destroyed on the
/// main thread after it ended.
class TPerifericos : public QObject {
    Q_OBJECT
public:
    using GravarErroInicio = std::function<void(const QString &vERRO, qint32 idLinha)>;
    TPerifericos(TContextoEstacao &estacao, TDadosCiclo &dados, GravarErroInicio gravarErro, QObject *parent = nullptr);
    ~TPerifericos() override;  // closes whatever is still open

    /// Main thread, from the thread's creation: VerificarPerifericos (not Asuan) or the OPC start
    /// (Asuan). Throws AbortoSilencioso when the start must end after a warning.
    void Preparar();
    /// Reading thread, once per cycle: the capture record, possibly empty; sets dados.vERRO on
    /// failure. Returns early (empty) when `parar` becomes true.
    QString LerDadosEsteira(const std::atomic<bool> &parar);
    /// Any thread: reply to the Torfresma controller (sent on the main thread; never waits for it).
    void ResponderTorfresma(const QString &texto);
    /// Main thread (queued by the thread's Aguardando / Sincronizar): the PLC handshake writes of
    /// Asuan lines.
    void Aguardando();
    void Sincronizar();
    /// Main thread, from the window's stop: Asuan writes "0" to the write tag; Aplipack closes its
    /// client; Torfresma closes its client connections and the server.
    void PararEstacao();
    /// Main thread, from the window's stop: closes the links of the mode (OPC disconnection for Asuan).
    void DesconectarThread();
    /// Any thread: FecharDispositivo on every link; runs on the main thread and waits for it
    /// unless called there.
    void FecharDispositivos();
    /// Clears the per-cycle hand-over fields (vRetornoComPortLeitor, vRetornoComPortBalanca).
    void LimparDadosLeitura();

    // ---- steps of the start, public for the window's tools and for tests --------------------
    void VerificarPerifericos();
    void CriaListaBalanca();
    QObject *BalancaDaLista(int indice) const;
    void SetarConfiguracaoLeitor();
    void SetarConfiguracaoBalanca();
    void SetarConfiguracaoBalancaGenerica();
    /// The weight of one frame as decimal text, while a weighing window is open; empty otherwise.
    QString LeituraGenerica(const QString &vString);

    TCanaisEntrada &canais() { return m_canais; }
    const TParametrizacaoPeriferico &parametroPeriferico() const { return m_parametroPeriferico; }
    const TBalanca &objBalanca() const { return m_objBalanca; }
    TComPort *ComPortLeitor() const { return m_comPortLeitor; }
    TComPort *ComPortBalanca() const { return m_comPortBalanca; }
    QTcpSocket *ssClientBalanca() const { return m_ssClientBalanca; }
    QTcpSocket *ssClientAutomatizacao() const { return m_ssClientAutomatizacao; }
    TServidorSocket *ssServerAutomatizacao() const { return m_ssServerAutomatizacao; }
    const std::vector<QObject *> &FListaDeBalanca() const { return m_listaBalanca; }
    qint32 myconnectionhandle() const { return m_conexaoOPC.load(); }
    qint32 mynumselecteditems() const { return m_itensSelecionados.load(); }

    /// Statement of Q_LinhaProducao: the production line record of :id_linha_producao.
    static const QString kSqlLinhaProducao;
    /// Pre-label by serial (:id_pre_etiqueta) and by alphanumeric id (:vIdAlfanumerico).
    static const QString kSqlPreEtiquetaSerial;
    static const QString kSqlPreEtiquetaAlfa;
    /// Pause between two polls of the equipment, in milliseconds.
    static constexpr int kPausaLeitura = 5;

signals:
    /// A weighing window opened (serial mode): the status "Lendo Peso..." belongs on the window.
    void pesagemIniciada();
    /// The OPC server could not be reached: the station must stop.
    void estacaoDeveParar();

private:
    QString CapturaSerial(const std::atomic<bool> &parar);
    QString CapturaAplipack(const std::atomic<bool> &parar);
    QString CapturaTorfresma(const std::atomic<bool> &parar);
    QString CapturaAsuan(const std::atomic<bool> &parar);
    void PrepararOPC();
    void FalhaInicio(int codigo, qint32 idLinha, bool gravar);
    bool LerTag(qint32 item, QString &valor);
    void EscreverTag(qint32 item, const QString &valor);
    void DesconectarOPC();
    bool AbrirLinhaProducao(qint32 idLinha);
    void PurgarPortas();
    void Monitor(const QString &linha);
    void Pausar(int ms, const std::atomic<bool> &parar);
    QString NomeEstacaoAtual() const;
    /// Runs `f` on the main thread; waits for it when asked and not already there.
    void NaThreadPrincipal(std::function<void()> f, bool esperar);
    void FecharTodos();

    TContextoEstacao &m_estacao;
    TDadosCiclo &m_dados;
    GravarErroInicio m_gravarErro;
    TCanaisEntrada m_canais;

    TParametrizacaoPeriferico m_parametroPeriferico;
    TBalanca m_objBalanca;
    std::atomic<bool> m_pesagemAtiva{false};
    bool m_listaCriada = false;
    std::vector<QObject *> m_listaBalanca;
    TComPort *m_comPortLeitor = nullptr;
    TComDataPacket *m_dataPacketLeitor = nullptr;
    TComPort *m_comPortBalanca = nullptr;
    TComDataPacket *m_dataPacketBalanca = nullptr;
    QTcpSocket *m_ssClientBalanca = nullptr;
    QTcpSocket *m_ssClientAutomatizacao = nullptr;
    TServidorSocket *m_ssServerAutomatizacao = nullptr;

    db::Query Q_Balanca, Q_ListaBalanca, Q_ParametrosPLC, Q_Aux, Q_LinhaProducao;

    // OPC link of the Asuan mode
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
};

} // namespace velta
