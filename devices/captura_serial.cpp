/*
 * Turns each barcode read into a capture record and, when the code is accepted, adds the weight a
 * serial or network scale gives within a timed window. Preparar loads the station's parameters and
 * builds ports, packets and links, whose signal handlers then feed two shared stores: a queue of
 * reader codes and a channel holding the scale's latest text. LerRegistro takes one code at a
 * time, checks it, finds its pre-label and production line, and lets Pesar watch the channel until
 * the line's time limit. Port work needed while reading is handed to the main thread. Preparation
 * has to come first, because weighing relies on the scale parameters and delimiters it sets.
 */
#include "captura_serial.h"

#include "devices/dispositivo.h"
#include "devices/com_data_packet.h"
#include "devices/rede.h"
#include "platform/codec1252.h"
#include "platform/erro.h"
#include "platform/formato.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QThread>
#include <cmath>
#include <future>
#include <memory>

namespace velta {

TCapturaSerial::TCapturaSerial(const TAmbienteDispositivos &ambiente, TDadosCaptura &dados)
    : TCaptura(TFornecedor::Serial, ambiente, dados)
{
}

TCapturaSerial::~TCapturaSerial()
{
    // The links retry in the background, so they are suspended before the devices close; otherwise
    // a retry could reopen one during teardown.
    m_links.suspender();
    FecharTodos();
}

QTcpSocket *TCapturaSerial::ssClientBalanca() const
{
    // Null until VerificarPerifericos has created the link. It is created for a serial scale too,
    // so a non-null socket does not mean the scale is on the network.
    return m_linkBalancaRede ? m_linkBalancaRede->socket() : nullptr;
}

void TCapturaSerial::LimparDadosLeitura()
{
    // An empty text replaces the last one, so a window opened before the scale sends again starts
    // without a weight.
    m_balanca.gravar(QString());
    // Frames kept in the terminal by grouped reading came before this box as well.
    NaThreadPrincipal([this] {
        if (m_comPortBalanca && m_comPortBalanca->aberta() && m_comPortBalanca->leituraAgrupada())
            m_comPortBalanca->limparBuffers();
    });
}

void TCapturaSerial::Preparar()
{
    VerificarPerifericos();
}

void TCapturaSerial::VerificarPerifericos()
{
    const qint32 empresa = m_ambiente.codigoEmpresa;

    // Ports, packets and links are created once; a second preparation reuses them and does not
    // connect the handlers twice, which would queue each code twice.
    if (!m_comPortLeitor) {
        m_comPortLeitor = new TComPort(this);
        m_dataPacketLeitor = new TComDataPacket(this);
        connect(m_dataPacketLeitor, &TComDataPacket::Packet, this, [this](const QString &s) {
            const QString codigo = s.trimmed();
            if (codigo.isEmpty())
                return;
            TEntrada e{codigo, {}, 0, false};
            if (!m_codigos.colocar(e))
                Monitor(QStringLiteral("Leitura recusada (fila cheia): ") + ParaColuna(codigo, 64));
        });
        m_linkLeitor = new TLinkSerial(QString::fromUtf8(kNomeLeitor), m_comPortLeitor, this);
        m_links.adicionar(m_linkLeitor);
    }

    const QString estacao = NomeEstacaoAtual();
    const std::optional<TBalancaPadrao> padrao = Consultas().BalancaPadrao(empresa, estacao);
    // Without a default scale the start ends here, after the operator is warned. The reader
    // objects already exist and are kept for the next attempt.
    if (!padrao) {
        Advertir(QStringLiteral("ATENÇÃO! Não existem balanças parametrizadas. Por favor verifique."));
        throw AbortoSilencioso();
    }
    m_balancaPadrao = *padrao;

    if (!m_dataPacketBalanca) {
        m_dataPacketBalanca = new TComDataPacket(this);
        connect(m_dataPacketBalanca, &TComDataPacket::Packet, this, [this](const QString &s) { m_balanca.gravar(s.trimmed()); });
        m_linkBalanca = new TLinkSerial(QString::fromUtf8(kNomeBalanca), nullptr, this);
    }
    if (!m_linkBalancaRede) {
        m_linkBalancaRede = new TLinkClienteTcp(QString::fromUtf8(kNomeBalanca), this);
        // Network blocks are stored untrimmed because a block need not match a frame; Pesar passes
        // them to m_objBalanca, which cuts the frames.
        connect(m_linkBalancaRede, &TLink::dadosRecebidos, this,
                [this](const QByteArray &dados, quint64) { m_balanca.gravar(DeWindows1252(dados)); });
    }
    // A new object drops the previous settings and buffered text. This must precede
    // SetarConfiguracaoBalancaGenerica, whose settings it would otherwise erase.
    m_objBalanca = TBalanca();

    // The item id is held as a floating value, so it is rounded rather than truncated: 6.9999999
    // gives 7, not 6.
    m_parametroPeriferico =
        Consultas().ParametrosBalanca(empresa, estacao, static_cast<qint32>(std::llround(m_balancaPadrao.idItem)));
    if (m_parametroPeriferico.TerminalSemPortaSerial != 0) {
        Advertir(QStringLiteral("ATENÇÃO! Terminal sem porta serial configurada. Por favor verifique."));
        throw AbortoSilencioso();
    }
    // The list must exist before SetarConfiguracaoBalanca picks the default scale from it by
    // index.
    CriaListaBalanca();
    SetarConfiguracaoLeitor();
    if (m_parametroPeriferico.TipoRotinaBalanca == QLatin1String("G"))
        SetarConfiguracaoBalancaGenerica();
    m_dados.pesagemAtiva = false;
    m_pesagemAtiva = false;
    SetarConfiguracaoBalanca();
}

void TCapturaSerial::CriaListaBalanca()
{
    // A flag, not the list's size, marks the work as done, so a station whose list came out empty
    // is not queried again.
    if (m_listaCriada)
        return;
    m_listaCriada = true;
    const qint32 empresa = m_ambiente.codigoEmpresa;
    const QString estacao = NomeEstacaoAtual();
    for (const qint32 id : Consultas().ItensBalancas(empresa, estacao)) {
        const TParametrizacaoPeriferico item = Consultas().ParametrosBalanca(empresa, estacao, id);
        // Order matters, since BalancaDaLista works by position. An item with another value adds
        // no entry: "S", blank, "I" gives a port at 0 and a socket at 1.
        if (item.balancaComunicacao == QLatin1String("S"))
            m_listaBalanca.push_back(new TComPort(this));
        else if (item.balancaComunicacao == QLatin1String("I"))
            m_listaBalanca.push_back(new QTcpSocket(this));
    }
}

QObject *TCapturaSerial::BalancaDaLista(int indice) const
{
    // The sign is tested before the cast to size_t, where -1 would become a huge index. With two
    // entries, 0 and 1 pass and 2 throws.
    if (indice < 0 || indice >= static_cast<int>(m_listaBalanca.size()))
        throw Erro(QStringLiteral("List index out of bounds (%1)").arg(indice));
    return m_listaBalanca[static_cast<size_t>(indice)];
}

void TCapturaSerial::SetarConfiguracaoLeitor()
{
    // The port is set up outside its link, so the link is told afterwards to take it as open.
    ConfigurarPortaLeitor(m_comPortLeitor, *m_dataPacketLeitor, m_parametroPeriferico, Advertencia());
    m_linkLeitor->assumirAberta();
}

void TCapturaSerial::SetarConfiguracaoBalanca()
{
    if (m_parametroPeriferico.balancaComunicacao == QLatin1String("S")) {
        FecharDispositivo(m_linkBalancaRede);
        QObject *balanca = BalancaDaLista(m_balancaPadrao.indice);
        // The cast gives null when the list entry is not a serial port, hence the null checks
        // further down.
        m_comPortBalanca = qobject_cast<TComPort *>(balanca);
        m_dataPacketBalanca->setComPort(m_comPortBalanca);
        const qint32 inicio = m_parametroPeriferico.CaracterInicio;
        const qint32 fim = m_parametroPeriferico.CaracterFim;
        // Code 0 means no delimiter and gives an empty string, not one holding a NUL; code 2 gives
        // the single character U+0002.
        m_dataPacketBalanca->setStartString(inicio == 0 ? QString() : QString(QChar(static_cast<char16_t>(inicio))));
        m_dataPacketBalanca->setStopString(fim == 0 ? QString() : QString(QChar(static_cast<char16_t>(fim))));
        if (m_comPortBalanca && m_comPortBalanca->aberta())
            m_comPortBalanca->fechar();
        ConfigurarPortaBalanca(balanca, m_parametroPeriferico, Advertencia());
        m_parametroPeriferico.id_parametro_balanca_item = Variante::Numero(m_balancaPadrao.idItem);
        if (m_comPortBalanca) {
            DetectarPortaBalanca(m_parametroPeriferico, *m_comPortBalanca, Consultas(), Advertencia());
            m_linkBalanca->definirPorta(m_comPortBalanca);
            m_links.adicionar(m_linkBalanca);
            m_linkBalanca->assumirAberta();
            // Comes after the stop string is set, because grouping is enabled only when there is
            // one.
            AgruparLeituraBalanca(true);
        }
    } else if (m_parametroPeriferico.balancaComunicacao == QLatin1String("I")) {
        // A socket that is connecting or connected is left as it is, so preparing again does not
        // break a working connection.
        if (m_linkBalancaRede->socket()->state() != QAbstractSocket::UnconnectedState)
            return;
        FecharDispositivo(m_comPortBalanca);
        const QString ip = m_parametroPeriferico.balancaIP;
        const auto porta = static_cast<quint16>(m_parametroPeriferico.balancaIpPorta);
        m_links.adicionar(m_linkBalancaRede);
        AbrirLinkCliente(*m_linkBalancaRede, ip, porta, MensagemAberturaBalanca(ip, porta), Advertencia());
        VerificarConexaoSocket(*m_linkBalancaRede->socket(), ip, porta, Advertencia());
    }
}

void TCapturaSerial::SetarConfiguracaoBalancaGenerica()
{
    const TParametrizacaoPeriferico &p = m_parametroPeriferico;
    m_objBalanca.setPosicaoCaracterEstabilizacao(static_cast<qint16>(p.PosicoesInicioEstab));
    m_objBalanca.setCaracterPesoEstavel(p.CaracterEstab);
    m_objBalanca.setPosicaoInicioPeso(static_cast<qint16>(p.PosicoesInicioPeso));
    m_objBalanca.setTamanhoPeso(static_cast<qint16>(p.TamanhoString));
    m_objBalanca.setCasasDecimaisPeso(static_cast<qint16>(p.NumeroDecimais));
    m_objBalanca.setUtilizaEstabilizacaoBalanca(static_cast<qint16>(p.UtilizaEstabilizacaoBalanca));
    m_objBalanca.setQuantidadeVerificacoesPeso(static_cast<qint16>(p.QuantidadeVerificacaoPeso));
    m_objBalanca.setUtilizaProtocoloPrt1(p.protocoloBalancaPrix == 1);
    m_objBalanca.setTamanhoBuffer(static_cast<qint16>(p.TamanhoBuffer));
    m_objBalanca.setCaracterInicioString(p.CaracterInicio);
}

QString TCapturaSerial::LeituraGenerica(const QString &vString)
{
    if (!m_pesagemAtiva)
        return {};
    try {
        // Negative waits become 0; cast to unsigned they would be enormous. The pause runs inside
        // the weighing window and uses up part of its time.
        QThread::msleep(static_cast<unsigned long>(std::max(0, m_parametroPeriferico.TempoEspera)));
        m_objBalanca.processarString(vString);
        return FloatToStr(m_objBalanca.Peso());
    } catch (const std::exception &e) {
        // shown by the main thread; the reading thread does not wait for the operator
        emit aviso(TTipoAviso::Erro, QStringLiteral("Erro na Rotina de Pesagem Genérica. Erro:") + QString::fromUtf8(e.what()));
        // Pesar takes the empty text as no weight, so the box is refused unless a later frame can
        // be read.
        return {};
    }
}

void TCapturaSerial::PurgarPortas()
{
    // Only the scale's port: its frames are stale once a box is taken. The reader's codes are not
    // discarded any more; those read while a box is processed wait in the queue for their turn.
    NaThreadPrincipal([this] {
        if (m_comPortBalanca && m_comPortBalanca->aberta())
            m_comPortBalanca->limparBuffers();
        // Pesar switched the serial port to live reading; this restores grouping for the time
        // between windows.
        AgruparLeituraBalanca(true);
    });
}

void TCapturaSerial::AgruparLeituraBalanca(bool agrupar)
{
    if (m_comPortBalanca)
        m_comPortBalanca->definirLeituraAgrupada(agrupar && !m_dataPacketBalanca->stopString().isEmpty());
}

void TCapturaSerial::LerBalancaAoVivo()
{
    // The window's first pass takes the frame held when it opens, so what waited in the terminal
    // is delivered first. A main thread that does not answer in time (a stop in progress) leaves
    // the window to the frames that come later.
    auto feito = std::make_shared<std::promise<void>>();
    // The promise is shared because the queued work may run after the wait below has timed out and
    // this call has returned.
    auto pronto = feito->get_future();
    NaThreadPrincipal([this, feito] {
        AgruparLeituraBalanca(false);
        feito->set_value();
    });
    pronto.wait_for(std::chrono::milliseconds(kEsperaBalancaAoVivoMs));
}

QString TCapturaSerial::LerRegistro(const std::atomic<bool> &parar)
{
    Monitor(QStringLiteral("Inicio GetValue"));
    QString resultado;
    // Exits by return go through here, so stale scale frames are purged. The result is captured by
    // reference and returned as it stands at that moment.
    auto fim = [&] {
        PurgarPortas();
        return resultado;
    };

    TEntrada entrada;
    if (!m_codigos.tirar(entrada, parar))
        return fim();
    const QString texto = entrada.texto.trimmed();
    if (!entrada.falha.isEmpty()) {
        // refused before it could be processed (too many reads waiting)
        resultado = kRegistroNaoLido;
        Recusar(FalhaGeral(entrada.falha + QStringLiteral(": ") + texto));
        return fim();
    }
    if (texto.size() != kTamanhoCodigoLeitor) {
        resultado = kRegistroNaoLido;
        Recusar(19, ParaColuna(TextoErro(19) + QStringLiteral(": ") + texto, 4000));
        return fim();
    }
    // From here on a refusal still returns the scanned code, not the unread mark.
    resultado = ParaColuna(texto);
    const QString serial = SerialDoCodigo(texto);
    if (SerialVazio(serial) || ValidarCodigoLeitor(texto)) {
        Recusar(1);
        return fim();
    }
    // a serial that is not a number fails the cycle (the reading loop's general failure)
    double numeroSerial = 0;
    try {
        numeroSerial = StrToFloat(serial);
    } catch (...) {
        // The exception bypasses fim, so the purge is repeated before it goes on to the reading
        // loop.
        PurgarPortas();
        throw;
    }
    const std::optional<TPreEtiquetaCaptura> pre = Consultas().PreEtiquetaPorSerial(numeroSerial);
    if (!pre) {
        Recusar(4);
        return fim();
    }
    if (!pre->idLinha) {
        Recusar(14);
        return fim();
    }
    m_dados.vLinhaProducao = *pre->idLinha;
    const std::optional<TLinhaCaptura> linha = Consultas().LinhaProducao(m_dados.vLinhaProducao);
    if (!linha) {
        Recusar(14);
        return fim();
    }
    // Must be set before Pesar, which takes the length of its window from vLimite.
    m_dados.vLimite = linha->timeoutPesagem;
    m_dados.vImprimiEtiquetaErro = linha->imprimeEtiquetaErro;
    Pesar(resultado);
    return fim();
}

void TCapturaSerial::Pesar(QString &resultado)
{
    // The weighing window runs to its end, measured as elapsed time, also when a stop is asked for
    // meanwhile: the scanned box then ends with its weight or as ERROR_0002, never without a row.
    // Each new text of the scale is taken when it arrives; the last one decides.
    m_pesagemAtiva = true;
    m_dados.pesagemAtiva = true;
    emit pesagemIniciada();
    const bool rede = m_parametroPeriferico.balancaComunicacao == QLatin1String("I");
    if (!rede)
        LerBalancaAoVivo();
    QElapsedTimer janela;
    janela.start();
    // A zero or negative limit still gives one pass over the text already held.
    const qint64 limite = std::max(0, m_dados.vLimite);
    quint64 geracao = 0;
    bool primeiro = true;
    QString quadro, leitura;
    for (;;) {
        quint64 atual = 0;
        const QString bloco = m_balanca.ler(&atual);
        // The first pass takes the held text whatever its generation; later passes skip wake-ups
        // that brought nothing new.
        if (primeiro || atual != geracao) {
            if (rede) {
                // a block not handed to the parser yet is appended to its buffer; the frame found
                // last stays until a newer one is cut
                m_objBalanca.geraStringLeitura(bloco, quadro);
            } else {
                quadro = bloco.trimmed();
            }
            // Each new frame overwrites the reading, even with nothing: a good weight followed by
            // an unreadable frame ends as refusal 2.
            leitura = quadro.isEmpty() ? QString() : LeituraGenerica(quadro);
        }
        primeiro = false;
        geracao = atual;
        // Only the rest of the window is waited for: with a limit of 3000 and 1200 elapsed, at
        // most 1800, however many texts arrive.
        const qint64 resta = limite - janela.elapsed();
        if (resta <= 0)
            break;
        m_balanca.esperarNovo(geracao, static_cast<int>(resta));
    }
    m_pesagemAtiva = false;
    m_dados.pesagemAtiva = false;
    if (leitura.isEmpty())
        Recusar(2);
    else
        resultado = RegistroComPeso(resultado, leitura);
}

void TCapturaSerial::DesconectarThread()
{
    m_links.suspender();
    // Clearing the flag makes LeituraGenerica return empty, so frames arriving after this give no
    // weight.
    m_pesagemAtiva = false;
    FecharTodos();
}

void TCapturaSerial::FecharTodos()
{
    // Links are null when closing happens before preparation got that far. Each is disconnected
    // before its port is closed below.
    for (TLink *l : {static_cast<TLink *>(m_linkLeitor), static_cast<TLink *>(m_linkBalanca)})
        if (l)
            l->desconectar();
    FecharDispositivo(m_comPortLeitor);
    FecharDispositivo(m_comPortBalanca);
    FecharDispositivo(m_linkBalancaRede);
}

} // namespace velta
