/*
 * Drives the devices of a production-line station and turns what they send into one record per
 * box. The text in vEsteira picks one of four routes: a TCP client, a TCP server, OPC tags, or a
 * label reader with a serial or network scale. Preparar opens the devices of that route, whose
 * event handlers leave the newest text in m_canais; LerDadosEsteira then polls those channels, or
 * reads the OPC tags directly, until there is something to return or the stop flag is set. A
 * capture reports failure through m_dados.vERRO, so its returned text has to be judged together
 * with that field. Device work requested from another thread goes through NaThreadPrincipal,
 * because the sockets and ports belong to the thread of this object.
 */
#include "perifericos.h"

#include "core/catalogo_erros.h"
#include "core/contexto_estacao.h"
#include "core/dados_ciclo.h"
#include "devices/avisos.h"
#include "devices/captura.h"
#include "devices/dispositivo.h"
#include "devices/opc_cliente.h"
#include "devices/porta_serial.h"
#include "devices/rede.h"
#include "host/rotinas_banco.h"
#include "platform/codec1252.h"
#include "platform/erro.h"
#include "platform/formato.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostInfo>
#include <QTcpSocket>

namespace velta {

// ---- hand-over fields ----------------------------------------------------------------------------

QString TCanaisEntrada::ler(Canal c) const
{
    // The return value is built before the lock is released, so a handler writing to the channel
    // at the same moment cannot disturb it.
    QMutexLocker trava(&m_trava);
    return m_textos[c];
}

// Gives the text together with its write count under a single lock. Two separate calls could pair
// an old text with the count of a newer one, and the newer block would then be taken for one
// already used.
QString TCanaisEntrada::ler(Canal c, quint64 &geracao) const
{
    QMutexLocker trava(&m_trava);
    geracao = m_geracoes[c];
    return m_textos[c];
}

void TCanaisEntrada::gravar(Canal c, const QString &texto)
{
    QMutexLocker trava(&m_trava);
    m_textos[c] = texto;
    // The count rises even when the text is the same as before, which lets a reader tell a second
    // identical block from the one it has already taken.
    ++m_geracoes[c];
}

// ---- statements ------------------------------------------------------------------------------------

const QString TPerifericos::kSqlLinhaProducao = QStringLiteral(
    "SELECT l.id_linha_producao, l.codigo_empresa, l.descricao, l.fornecedor_esteira_automat,\n"
    "       l.utiliza_esteira_automatizada, l.tipo_processo, l.codigo_almoxarifado_producao,\n"
    "       l.desativar_controle_pc_produz, l.imprime_etiqueta_erro, l.id_layout_pre_etq_erro, l.timeout_pesagem,\n"
    "       l.host_automatizacao, l.port_automatizacao, l.id_layout_pre_etq_produto, l.id_layout_pre_etq_quantidade,\n"
    "       l.codigo_fabrica, l.permite_selecionar_op, l.lote_abate_etiqueta_op_destino, l.informar_qtde_pecas,\n"
    "       l.possui_etapas_producao, l.localiza_op_said_prod_codbarra, l.identifica_produto_produzir,\n"
    "       l.permite_alt_dt_impres_sd_prd, l.id_layout_etq_entrada_desossa\n"
    "  FROM velta_pcp.linha_producao l\n"
    " INNER JOIN velta_fis.empresa e ON e.codigo_empresa = l.codigo_empresa\n"
    " CROSS JOIN velta_pcp.usuario_linha_producao u\n"
    " WHERE l.id_linha_producao = :id_linha_producao\n"
    "   AND l.codigo_empresa IN (SELECT ep.codigo_empresa FROM velta.empresas_permitidas ep\n"
    "                             WHERE ep.usuario = TRIM(USER))\n"
    "   AND l.ativa = 1\n"
    "   AND l.utiliza_esteira_automatizada = 1\n"
    "   AND u.usuario = TRIM(USER)");

const QString TPerifericos::kSqlPreEtiquetaSerial = QStringLiteral(
    "SELECT id_pre_etiqueta, id_linha_producao, amostra, data_coleta_amostra\n"
    "  FROM velta_pcp.pre_Etiqueta\n"
    " WHERE id_pre_etiqueta = :id_pre_etiqueta");

// Selects the same columns as the lookup by number, so LinhaDaPreEtiqueta works on the result of
// either statement.
const QString TPerifericos::kSqlPreEtiquetaAlfa = QStringLiteral(
    "SELECT id_pre_etiqueta, id_linha_producao, amostra, data_coleta_amostra\n"
    "  FROM velta_pcp.pre_Etiqueta\n"
    " WHERE id_alfa = :vIdAlfanumerico");

namespace {

// These are compared with vEsteira exactly, including upper and lower case; any other value leads
// to the serial reader route.
const QString kAplipack = QStringLiteral("Aplipack");
const QString kTorfresma = QStringLiteral("Torfresma");
const QString kAsuan = QStringLiteral("Asuan");

qint32 LinhaDaPreEtiqueta(const db::Query &q)
{
    const auto c = q.fieldByName(QStringLiteral("id_linha_producao"));
    if (c.isNull())
        throw Erro(QStringLiteral("Could not convert variant of type (Null) into type (Integer)"));
    return c.asInteger();
}

} // namespace

// ---- life ----------------------------------------------------------------------------------------

TPerifericos::TPerifericos(TContextoEstacao &estacao, TDadosCiclo &dados, GravarErroInicio gravarErro, QObject *parent)
    : QObject(parent), m_estacao(estacao), m_dados(dados), m_gravarErro(std::move(gravarErro))
{
    // These texts are set once, and later uses only close, fill the parameters and open. Q_Aux is
    // different: it serves two statements and gets its text before each use.
    Q_LinhaProducao.setSQL(kSqlLinhaProducao);
    Q_Balanca.setSQL(kSqlBalanca);
    Q_ListaBalanca.setSQL(kSqlListaBalanca);
    Q_ParametrosPLC.setSQL(kSqlParametrosPLC);
}

// Calls the closing routines directly instead of through NaThreadPrincipal, so the object has to
// be destroyed on its own thread.
TPerifericos::~TPerifericos()
{
    FecharTodos();
    DesconectarOPC();
}

// Runs f on the thread that owns this object. A caller already on that thread runs it directly,
// since a blocking queued call to one's own thread would deadlock. With esperar false the call
// returns before f has run, so f must hold copies of what it uses; with esperar true the owner's
// event loop must be running or the wait does not end.
void TPerifericos::NaThreadPrincipal(std::function<void()> f, bool esperar)
{
    if (QThread::currentThread() == thread())
        f();
    else
        QMetaObject::invokeMethod(this, std::move(f), esperar ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

// The callback is optional and runs on the calling thread, which during a capture is the capturing
// one.
void TPerifericos::Monitor(const QString &linha)
{
    if (m_estacao.Monitoragem)
        m_estacao.Monitoragem(linha);
}

void TPerifericos::Pausar(int ms, const std::atomic<bool> &parar)
{
    QElapsedTimer t;
    t.start();
    while (!parar.load() && t.elapsed() < ms)
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(kPausaLeitura, ms - t.elapsed())));
}

// A name set in the station context wins over the one from NomeEstacao. The result is a key in the
// scale and PLC queries, so a different name selects different device settings.
QString TPerifericos::NomeEstacaoAtual() const
{
    return m_estacao.nomeEstacao.isEmpty() ? NomeEstacao() : m_estacao.nomeEstacao;
}

// CapturaSerial takes whatever non-empty text the reader channel holds and does not empty it, so
// without this call between boxes the same label would be taken again. The network scale's channel
// is not touched.
void TPerifericos::LimparDadosLeitura()
{
    m_canais.gravar(TCanaisEntrada::vRetornoComPortLeitor, QString());
    m_canais.gravar(TCanaisEntrada::vRetornoComPortBalanca, QString());
}

// ---- start ---------------------------------------------------------------------------------------

void TPerifericos::Preparar()
{
    if (m_dados.vEsteira == kAsuan)
        PrepararOPC();
    else
        VerificarPerifericos();
}

// False means that no row passed all the filters: the line may exist and still be inactive, not
// automated, or of a company the user may not see. The query stays open, because callers go on to
// read the line's settings from Q_LinhaProducao.
bool TPerifericos::AbrirLinhaProducao(qint32 idLinha)
{
    Q_LinhaProducao.close();
    Q_LinhaProducao.paramByName(QStringLiteral("id_linha_producao")).setAsInteger(idLinha);
    Q_LinhaProducao.open();
    return !Q_LinhaProducao.isEmpty();
}

void TPerifericos::VerificarPerifericos()
{
    // Has to run on this object's thread, because the sockets and ports made below become its
    // children and Qt requires parent and child to share a thread.
    db::Query &linhas = m_estacao.Q_Empresa;
    const qint32 idLinha = linhas.fieldByName(QStringLiteral("id_linha_producao")).asInteger();
    const qint32 empresa = linhas.fieldByName(QStringLiteral("codigo_empresa")).asInteger();
    const bool todas = linhas.fieldByName(QStringLiteral("descricao")).asString() == QLatin1String("TODAS");
    const bool linhaAchada = AbrirLinhaProducao(idLinha);

    // The all-lines entry takes its conveyor from the station's two check queries. Aplipack is
    // looked at first and wins if both have rows; if neither has any, vEsteira keeps its value.
    if (todas) {
        if (!m_estacao.Q_ValidaTodasLinhasAplipack.isEmpty())
            m_dados.vEsteira = kAplipack;
        else if (!m_estacao.Q_ValidaTodasLinhasTorfresma.isEmpty())
            m_dados.vEsteira = kTorfresma;
    }

    // End point of the conveyor controller: the selected line's, or for the all-lines entry the
    // first line of the mode.
    auto endereco = [&](db::Query &validaTodas, QString &host, quint16 &porta) {
        // The selected line takes precedence over the check query. With neither available, host
        // and port keep the empty and zero values set by the caller.
        db::Query *origem = linhaAchada ? &Q_LinhaProducao : nullptr;
        if (!origem && todas && !validaTodas.isEmpty()) {
            validaTodas.first();
            origem = &validaTodas;
        }
        if (origem) {
            host = origem->fieldByName(QStringLiteral("host_automatizacao")).asString().trimmed();
            porta = static_cast<quint16>(origem->fieldByName(QStringLiteral("port_automatizacao")).asInteger());
        }
    };

    if (m_dados.vEsteira == kAplipack) {
        QString host;
        quint16 porta = 0;
        endereco(m_estacao.Q_ValidaTodasLinhasAplipack, host, porta);
        // Created and connected once, then reused, so a repeated start does not leave a second
        // socket feeding the same channel.
        if (!m_ssClientAutomatizacao) {
            m_ssClientAutomatizacao = new QTcpSocket(this);
            connect(m_ssClientAutomatizacao, &QTcpSocket::readyRead, this, [this] {
                m_canais.gravar(TCanaisEntrada::vRetornossClientAutomatizacao,
                                DeWindows1252(m_ssClientAutomatizacao->readAll()).trimmed());
            });
            connect(m_ssClientAutomatizacao, &QTcpSocket::errorOccurred, this, [](QAbstractSocket::SocketError) {});
        }
        // A socket that is connected or still connecting is left alone, so starting again does not
        // break a working link.
        if (m_ssClientAutomatizacao->state() == QAbstractSocket::UnconnectedState) {
            AbrirLinkCliente(*m_ssClientAutomatizacao, host, porta, MensagemAberturaControlador());
            VerificarConexaoSocket(*m_ssClientAutomatizacao, host, porta);
        }
        return;
    }
    if (m_dados.vEsteira == kTorfresma) {
        QString host;
        quint16 porta = 0;
        endereco(m_estacao.Q_ValidaTodasLinhasTorfresma, host, porta);
        if (!m_ssServerAutomatizacao) {
            m_ssServerAutomatizacao = new TServidorSocket(this);
            // The text is stored untrimmed here; CapturaTorfresma trims it when reading.
            connect(m_ssServerAutomatizacao, &TServidorSocket::clienteLeu, this, [this](const QByteArray &dados) {
                m_canais.gravar(TCanaisEntrada::vRetornossServerAutomatizacao, DeWindows1252(dados));
            });
            connect(m_ssServerAutomatizacao, &TServidorSocket::conexaoRecusada, this, [this](const QString &endereco) {
                Monitor(QStringLiteral("Conexão recusada de %1: não é o controlador da linha").arg(endereco));
            });
        }
        // Only the line's own controller may hand boxes to the station when the line names it.
        QHostAddress permitido;
        // setAddress accepts only a literal IP address, so a host name fails and goes to the
        // lookup. fromName blocks this thread until the lookup ends, and the first address found
        // is used.
        if (!host.isEmpty() && !permitido.setAddress(host)) {
            const QHostInfo info = QHostInfo::fromName(host);
            if (!info.addresses().isEmpty())
                permitido = info.addresses().constFirst();
        }
        m_ssServerAutomatizacao->setEnderecoPermitido(permitido);
        AbrirServidor(*m_ssServerAutomatizacao, porta);
        return;
    }

    // Serial reader with a serial or network scale.
    if (!m_comPortLeitor) {
        m_comPortLeitor = new TComPort(this);
        m_dataPacketLeitor = new TComDataPacket(this);
        connect(m_dataPacketLeitor, &TComDataPacket::Packet, this,
                [this](const QString &s) { m_canais.gravar(TCanaisEntrada::vRetornoComPortLeitor, s.trimmed()); });
    }

    // The scale is found by company and station name, not by production line, so all lines run at
    // a station share its scale settings.
    const QString estacao = NomeEstacaoAtual();
    Q_Balanca.close();
    Q_Balanca.paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsInteger(empresa);
    Q_Balanca.paramByName(QStringLiteral("NOME_ESTACAO")).setAsString(estacao);
    Q_Balanca.open();
    // Leaves by exception once the reason has been shown, so the steps below can count on a
    // current row in Q_Balanca.
    if (Q_Balanca.isEmpty()) {
        MostrarAdvertencia(QStringLiteral("ATENÇÃO! Não existem balanças parametrizadas. Por favor verifique."));
        throw AbortoSilencioso();
    }
    Q_Balanca.first();

    // Only the packet cutter is made here. The port it listens to comes from the scale list and is
    // attached in SetarConfiguracaoBalanca.
    if (!m_dataPacketBalanca) {
        m_dataPacketBalanca = new TComDataPacket(this);
        connect(m_dataPacketBalanca, &TComDataPacket::Packet, this,
                [this](const QString &s) { m_canais.gravar(TCanaisEntrada::vRetornoComPortBalanca, s.trimmed()); });
    }
    if (!m_ssClientBalanca) {
        m_ssClientBalanca = new QTcpSocket(this);
        connect(m_ssClientBalanca, &QTcpSocket::readyRead, this, [this] {
            m_canais.gravar(TCanaisEntrada::vRetornossClientBalanca, DeWindows1252(m_ssClientBalanca->readAll()));
        });
        connect(m_ssClientBalanca, &QTcpSocket::errorOccurred, this, [](QAbstractSocket::SocketError) {});
    }
    // A new parser replaces the old one, so neither buffered text nor layout from an earlier start
    // is carried over. The layout for type "G" must therefore be set after this line.
    m_objBalanca = TBalanca();

    m_parametroPeriferico = CarregarParametrosBalanca(
        empresa, estacao, Q_Balanca.fieldByName(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")).asInteger());
    if (m_parametroPeriferico.TerminalSemPortaSerial != 0) {
        MostrarAdvertencia(QStringLiteral("ATENÇÃO! Terminal sem porta serial configurada. Por favor verifique."));
        throw AbortoSilencioso();
    }
    // The list must exist before SetarConfiguracaoBalanca runs, because that method picks the
    // serial port out of it by INDICE.
    CriaListaBalanca();
    SetarConfiguracaoLeitor();
    if (m_parametroPeriferico.TipoRotinaBalanca == QLatin1String("G"))
        SetarConfiguracaoBalancaGenerica();
    // The two flags are kept in step: LeituraGenerica tests m_pesagemAtiva, while the copy in
    // m_dados shows the state to code that holds the cycle data.
    m_dados.pesagemAtiva = false;
    m_pesagemAtiva = false;
    SetarConfiguracaoBalanca();
}

void TPerifericos::CriaListaBalanca()
{
    // The list is built once per object. Later starts reuse the same ports and sockets, so scales
    // added to the configuration afterwards do not appear in it.
    if (m_listaCriada)
        return;
    m_listaCriada = true;
    const qint32 empresa = m_estacao.Q_Empresa.fieldByName(QStringLiteral("codigo_empresa")).asInteger();
    const QString estacao = NomeEstacaoAtual();
    Q_ListaBalanca.close();
    Q_ListaBalanca.paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsInteger(empresa);
    Q_ListaBalanca.paramByName(QStringLiteral("NOME_ESTACAO")).setAsString(estacao);
    Q_ListaBalanca.open();
    for (bool ok = Q_ListaBalanca.first(); ok && !Q_ListaBalanca.eof(); ok = Q_ListaBalanca.next()) {
        const TParametrizacaoPeriferico item = CarregarParametrosBalanca(
            empresa, estacao, Q_ListaBalanca.fieldByName(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")).asInteger());
        if (item.balancaComunicacao == QLatin1String("S"))
            m_listaBalanca.push_back(new TComPort(this));
        else if (item.balancaComunicacao == QLatin1String("I"))
            m_listaBalanca.push_back(new QTcpSocket(this));
    }
}

// Positions start at 0. The check also covers an empty list, where even index 0 raises the error
// instead of reading outside the vector.
QObject *TPerifericos::BalancaDaLista(int indice) const
{
    if (indice < 0 || indice >= static_cast<int>(m_listaBalanca.size()))
        throw Erro(QStringLiteral("List index out of bounds (%1)").arg(indice));
    return m_listaBalanca[static_cast<size_t>(indice)];
}

void TPerifericos::SetarConfiguracaoLeitor()
{
    ConfigurarPortaLeitor(m_comPortLeitor, *m_dataPacketLeitor, m_parametroPeriferico);
}

// Opens the scale by its kind of communication and closes the device of the other kind, so only
// one of the two feeds weights. A kind other than "S" or "I" leaves both as they are.
void TPerifericos::SetarConfiguracaoBalanca()
{
    if (m_parametroPeriferico.balancaComunicacao == QLatin1String("S")) {
        FecharDispositivo(m_ssClientBalanca);
        QObject *balanca = BalancaDaLista(Q_Balanca.fieldByName(QStringLiteral("INDICE")).asInteger());
        // The list mixes ports and sockets, so the cast gives null when INDICE points at a socket;
        // this is why the uses of m_comPortBalanca below test it.
        m_comPortBalanca = qobject_cast<TComPort *>(balanca);
        m_dataPacketBalanca->setComPort(m_comPortBalanca);
        const qint32 inicio = m_parametroPeriferico.CaracterInicio;
        const qint32 fim = m_parametroPeriferico.CaracterFim;
        // Zero stands for no delimiter and becomes an empty string, while a value such as 2
        // becomes a string holding the single character U+0002.
        m_dataPacketBalanca->setStartString(inicio == 0 ? QString() : QString(QChar(static_cast<char16_t>(inicio))));
        m_dataPacketBalanca->setStopString(fim == 0 ? QString() : QString(QChar(static_cast<char16_t>(fim))));
        // The port can still be open from an earlier start, as the list outlives it, and is closed
        // before new settings are applied.
        if (m_comPortBalanca && m_comPortBalanca->aberta())
            m_comPortBalanca->fechar();
        ConfigurarPortaBalanca(balanca, m_parametroPeriferico);
        // The item id is filled in before detection, which receives the whole parameter structure.
        m_parametroPeriferico.id_parametro_balanca_item =
            Variante::Numero(Q_Balanca.fieldByName(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")).asFloat());
        if (m_comPortBalanca)
            DetectarPortaBalanca(m_parametroPeriferico, *m_comPortBalanca);
    } else if (m_parametroPeriferico.balancaComunicacao == QLatin1String("I")) {
        // A link that is open or being opened is kept, and in that case the serial port is not
        // touched either.
        if (m_ssClientBalanca->state() != QAbstractSocket::UnconnectedState)
            return;
        FecharDispositivo(m_comPortBalanca);
        const QString ip = m_parametroPeriferico.balancaIP;
        const auto porta = static_cast<quint16>(m_parametroPeriferico.balancaIpPorta);
        AbrirLinkCliente(*m_ssClientBalanca, ip, porta, MensagemAberturaBalanca(ip, porta));
        VerificarConexaoSocket(*m_ssClientBalanca, ip, porta);
    }
}

// Copies the frame layout from the parameters into the parser. Most numbers are narrowed to 16
// bits, so configured positions and sizes must stay within 32767. The Prt1 protocol is switched on
// by the value 1 alone.
void TPerifericos::SetarConfiguracaoBalancaGenerica()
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

// ---- OPC (Asuan) -----------------------------------------------------------------------------------

void TPerifericos::FalhaInicio(int codigo, qint32 idLinha, bool gravar)
{
    // Leaves the message in vERRO and sets the station flags to error without restart. The error
    // is passed to the recording callback only if the caller asks for it and a callback was
    // supplied.
    m_dados.vERRO = MensagemErro(codigo);
    m_estacao.vErroThread = true;
    m_estacao.vReiniciaThread = false;
    if (gravar && m_gravarErro)
        m_gravarErro(m_dados.vERRO, idLinha);
}

void TPerifericos::PrepararOPC()
{
    // This is the highest tag index, not the number of tags: the loops run from 0 to 31 inclusive
    // and handle 32 tags, so m_itensDados needs at least 32 places.
    QtdeTagLeitura = 31;
    const qint32 linhaSelecionada = m_estacao.Q_Empresa.fieldByName(QStringLiteral("id_linha_producao")).asInteger();
    const qint32 empresa = m_estacao.Q_Empresa.fieldByName(QStringLiteral("codigo_empresa")).asInteger();
    try {
        // Loading the library and reading its settings share one try block, so a failure in either
        // becomes error 9994 instead of escaping from the start.
        m_opc = CarregarClienteOPC(CaminhoBibliotecaOPC());
        Q_ParametrosPLC.close();
        Q_ParametrosPLC.paramByName(QStringLiteral("codigo_empresa")).setAsInteger(empresa);
        Q_ParametrosPLC.paramByName(QStringLiteral("estacao")).setAsString(NomeEstacaoAtual());
        Q_ParametrosPLC.open();
        // Cleared first, so names from an earlier start do not survive when the station has no
        // row.
        TagServer = TagIdent = TagRead = TagWrite = QString();
        if (!Q_ParametrosPLC.isEmpty()) {
            Q_ParametrosPLC.first();
            TagServer = Q_ParametrosPLC.fieldByName(QStringLiteral("plc_tag_server")).asString();
            TagIdent = Q_ParametrosPLC.fieldByName(QStringLiteral("plc_tag_identificador")).asString();
            TagRead = Q_ParametrosPLC.fieldByName(QStringLiteral("plc_tag_read_item1")).asString();
            TagWrite = Q_ParametrosPLC.fieldByName(QStringLiteral("plc_tag_write_item1")).asString();
        }
    } catch (const std::exception &e) {
        // With no client object, LerTag, EscreverTag and DesconectarOPC all return without doing
        // anything.
        m_opc.reset();
        Monitor(QString::fromUtf8(e.what()));
        FalhaInicio(9994, linhaSelecionada, true);
        return;
    }

    const qint32 conexao = m_opc->ConnectOPC(QString(), TagServer, true);
    // The one start failure here that also emits estacaoDeveParar. It is shown to the operator and
    // not recorded.
    if (conexao == -1) {
        MostrarAdvertencia(MensagemErro(9995));
        FalhaInicio(9995, 0, false);
        emit estacaoDeveParar();
        return;
    }
    // Stored before the group and items are added, so DesconectarOPC can still release the
    // connection when one of the later steps gives up.
    m_conexaoOPC = conexao;
    qint32 taxa = 0;
    float banda = 0.0f;
    m_grupoOPC = m_opc->AddOPCGroup(conexao, QString(), taxa, banda);
    const qint32 existentes = m_opc->NumberOfOPCItems(conexao);
    for (qint32 i = 0; i < existentes; ++i)
        m_opc->GetOPCItemName(conexao, i);

    // A handle above zero counts as success, and only those are remembered for removal. The handle
    // is returned unchanged so that the caller can test it.
    auto adicionar = [&](const QString &nome) {
        const qint32 h = m_opc->AddOPCItem(conexao, m_grupoOPC, nome);
        if (h > 0) {
            m_itensAdicionados.push_back(h);
            m_itensSelecionados = static_cast<qint32>(m_itensAdicionados.size());
        }
        return h;
    };
    // The write tag and the identifier tag are each required, and the start ends at the first one
    // that fails. The data tags below are all tried and then counted.
    m_itemEscrita = adicionar(TagWrite);
    if (m_itemEscrita <= 0) {
        FalhaInicio(9996, m_dados.vLinhaProducao, true);
        return;
    }
    m_itemIdentificador = adicionar(TagIdent);
    if (m_itemIdentificador <= 0) {
        FalhaInicio(9996, m_dados.vLinhaProducao, true);
        return;
    }
    int dados = 0;
    for (int i = 0; i <= QtdeTagLeitura; ++i) {
        // The index is appended in brackets: a TagRead of "Dados" would give the names Dados[0] to
        // Dados[31].
        m_itensDados[static_cast<size_t>(i)] = adicionar(TagRead + QStringLiteral("[%1]").arg(i));
        if (m_itensDados[static_cast<size_t>(i)] > 0)
            ++dados;
    }
    // All 32 data tags must have been added: with 31 of them the comparison is 31 against 31 + 1,
    // and the start is marked as failed. The connection stays open until DesconectarOPC.
    if (dados != QtdeTagLeitura + 1)
        FalhaInicio(9993, linhaSelecionada, true);
}

// False covers both a failed read and a read not attempted for lack of a client, connection or
// valid handle; in the second case valor is left as it was.
bool TPerifericos::LerTag(qint32 item, QString &valor)
{
    const qint32 conexao = m_conexaoOPC;
    if (!m_opc || conexao == -1 || item <= 0)
        return false;
    return m_opc->ReadOPCItem(conexao, m_grupoOPC, item, valor);
}

// Does nothing without a client, connection or valid handle, and reports no result, so callers
// cannot tell whether the value reached the tag.
void TPerifericos::EscreverTag(qint32 item, const QString &valor)
{
    const qint32 conexao = m_conexaoOPC;
    if (m_opc && conexao != -1 && item > 0)
        m_opc->WriteOPCItem(conexao, m_grupoOPC, item, valor);
}

void TPerifericos::DesconectarOPC()
{
    const qint32 conexao = m_conexaoOPC;
    if (!m_opc || conexao == -1)
        return;
    // Marked as closed before the release starts, so later tag calls are refused and a second
    // call, such as the destructor's after DesconectarThread, returns at once. Items go first,
    // then the group, then the connection, the reverse of how they were made.
    m_conexaoOPC = -1;
    for (const qint32 h : m_itensAdicionados)
        m_opc->RemoveOPCItem(conexao, m_grupoOPC, h);
    m_opc->RemoveOPCGroup(conexao, m_grupoOPC);
    m_opc->DisconnectOPC(conexao);
    m_itensAdicionados.clear();
    m_itensSelecionados = 0;
}

// Sets the write tag to 1 for the Asuan conveyor. It returns at once for the others, so it can be
// called without checking the conveyor. The monitor line shows the value sent, not a confirmed
// one.
void TPerifericos::Aguardando()
{
    if (m_dados.vEsteira != kAsuan)
        return;
    EscreverTag(m_itemEscrita, QStringLiteral("1"));
    Monitor(QStringLiteral("DSR: ") + TagWrite + QStringLiteral(" = 1"));
}

// Puts both handshake tags back to 0. CapturaAsuan reads data only while the identifier tag is
// "1", so after this the same data is not read again until that tag returns to 1.
void TPerifericos::Sincronizar()
{
    if (m_dados.vEsteira != kAsuan)
        return;
    EscreverTag(m_itemEscrita, QStringLiteral("0"));
    Monitor(QStringLiteral("DSR: ") + TagWrite + QStringLiteral(" = 0"));
    EscreverTag(m_itemIdentificador, QStringLiteral("0"));
    Monitor(QStringLiteral("DTR: ") + TagIdent + QStringLiteral(" = 0"));
}

// ---- stop and closing --------------------------------------------------------------------------------

void TPerifericos::PararEstacao()
{
    // Lighter than DesconectarThread: for Asuan it only lowers the write tag and keeps the OPC
    // connection, and the serial route is left untouched.
    const QString &esteira = m_dados.vEsteira;
    if (esteira == kAsuan) {
        EscreverTag(m_itemEscrita, QStringLiteral("0"));
    } else if (esteira == kAplipack) {
        FecharDispositivo(m_ssClientAutomatizacao);
    } else if (esteira == kTorfresma && m_ssServerAutomatizacao) {
        m_ssServerAutomatizacao->fecharConexoes();
        m_ssServerAutomatizacao->close();
    }
}

void TPerifericos::DesconectarThread()
{
    const QString &esteira = m_dados.vEsteira;
    if (esteira == kAsuan) {
        DesconectarOPC();
    } else if (esteira == kAplipack) {
        FecharDispositivo(m_ssClientAutomatizacao);
    } else if (esteira == kTorfresma) {
        FecharDispositivo(m_ssServerAutomatizacao);
    } else {
        // Lowered before the devices are closed, so LeituraGenerica stops handing out weights from
        // that moment.
        m_pesagemAtiva = false;
        FecharDispositivo(m_comPortLeitor);
        FecharDispositivo(m_comPortBalanca);
        FecharDispositivo(m_ssClientBalanca);
    }
}

// Closes the devices of every route, whatever vEsteira says now, because its value can change
// between starts while objects made earlier remain. OPC is not included and has its own release.
void TPerifericos::FecharTodos()
{
    FecharDispositivo(m_comPortLeitor);
    FecharDispositivo(m_comPortBalanca);
    FecharDispositivo(m_ssClientBalanca);
    FecharDispositivo(m_ssClientAutomatizacao);
    FecharDispositivo(m_ssServerAutomatizacao);
}

void TPerifericos::FecharDispositivos()
{
    // Returns only when everything is closed. The owning thread must not be waiting for the
    // calling thread at that time, or the two would block each other.
    NaThreadPrincipal([this] { FecharTodos(); }, true);
}

// Drops bytes still waiting in the serial ports so they do not run into the next box. It waits for
// completion, so the buffers are already empty when the capture returns.
void TPerifericos::PurgarPortas()
{
    NaThreadPrincipal(
        [this] {
            for (TComPort *p : {m_comPortLeitor, m_comPortBalanca})
                if (p && p->aberta())
                    p->limparBuffers();
        },
        true);
}

void TPerifericos::ResponderTorfresma(const QString &texto)
{
    // The text is captured by value because this call returns before the lambda runs. The
    // connection is looked up inside it, so the reply goes to whichever controller is first at the
    // time of sending.
    NaThreadPrincipal(
        [this, texto] {
            QTcpSocket *cliente = m_ssServerAutomatizacao ? m_ssServerAutomatizacao->primeiraConexao() : nullptr;
            if (!cliente) {
                Monitor(QStringLiteral("Sem conexão do controlador para a resposta: ") + texto);
                return;
            }
            cliente->write(ParaWindows1252(texto));
            cliente->flush();
        },
        false);
}

// ---- capture -----------------------------------------------------------------------------------------

QString TPerifericos::LerDadosEsteira(const std::atomic<bool> &parar)
{
    // Must be cleared first: CapturaAplipack uses an empty vERRO as its permission to go on, and
    // an old error would stop it. The captures wait by sleeping, so for the socket routes they
    // must run outside this object's thread, whose event loop fills the channels.
    m_dados.vERRO.clear();
    Monitor(QStringLiteral("Inicio GetValue"));
    const QString esteira = m_dados.vEsteira;
    if (esteira == kAplipack)
        return CapturaAplipack(parar);
    if (esteira == kTorfresma)
        return CapturaTorfresma(parar);
    if (esteira == kAsuan)
        return CapturaAsuan(parar);
    return CapturaSerial(parar);
}

// Turns one frame into a weight as text. An empty result means there is no weight, either because
// the weighing window is closed or because parsing failed, which is also shown to the operator.
QString TPerifericos::LeituraGenerica(const QString &vString)
{
    if (!m_pesagemAtiva)
        return {};
    try {
        // A negative waiting time counts as 0. The wait happens on every pass of the weighing
        // window and uses up part of it.
        QThread::msleep(static_cast<unsigned long>(std::max(0, m_parametroPeriferico.TempoEspera)));
        m_objBalanca.processarString(vString);
        return FloatToStr(m_objBalanca.Peso());
    } catch (const std::exception &e) {
        MostrarErro(QStringLiteral("Erro na Rotina de Pesagem Genérica. Erro:") + QString::fromUtf8(e.what()));
        return {};
    }
}

QString TPerifericos::CapturaSerial(const std::atomic<bool> &parar)
{
    QString resultado;
    // Shared exit that purges the ports and returns resultado as it stands at the time of the
    // call, since it is captured by reference.
    auto fim = [&] {
        PurgarPortas();
        return resultado;
    };

    QString texto;
    for (;;) {
        texto = m_canais.ler(TCanaisEntrada::vRetornoComPortLeitor).trimmed();
        // Text is tested along with the stop flag, so a label that has already arrived is still
        // processed; an empty text after the loop means that a stop was requested.
        if (!texto.isEmpty() || parar)
            break;
        QThread::msleep(kPausaLeitura);
    }
    if (texto.isEmpty())
        return fim();
    // Only codes of the exact expected length go on. Another length gives the fixed "not read"
    // record, and the text received goes into the error message.
    if (texto.size() != kTamanhoCodigoLeitor) {
        resultado = kRegistroNaoLido;
        m_dados.vERRO = MensagemErro0019(texto);
        return fim();
    }
    // From here the result holds the code even when a later check fails, so a non-empty return
    // does not mean success; vERRO decides.
    resultado = texto;
    const QString serial = SerialDoCodigo(resultado);
    if (SerialVazio(serial)) {
        m_dados.vERRO = MensagemErro(1);
        return fim();
    }
    Q_Aux.close();
    Q_Aux.setSQL(kSqlPreEtiquetaSerial);
    Q_Aux.paramByName(QStringLiteral("id_pre_etiqueta")).setAsFloat(serial.isEmpty() ? 0 : StrToFloat(serial));
    Q_Aux.open();
    if (Q_Aux.isEmpty()) {
        m_dados.vERRO = MensagemErro(4);
        return fim();
    }
    Q_Aux.first();
    // The line comes from the label, not from the operator's selection, and opening it replaces
    // the row that Q_LinhaProducao held until now.
    m_dados.vLinhaProducao = LinhaDaPreEtiqueta(Q_Aux);
    if (!AbrirLinhaProducao(m_dados.vLinhaProducao)) {
        m_dados.vERRO = MensagemErro(14);
        return fim();
    }
    Q_LinhaProducao.first();
    // Compared with QElapsedTimer::elapsed, so the value is in milliseconds: 3000 gives a window
    // of three seconds.
    m_dados.vLimite = Q_LinhaProducao.fieldByName(QStringLiteral("timeout_pesagem")).asInteger();
    m_dados.vImprimiEtiquetaErro = Q_LinhaProducao.fieldByName(QStringLiteral("imprime_etiqueta_erro")).asInteger();

    // Weighing window: runs to its end, measured as elapsed time; the last pass decides.
    m_pesagemAtiva = true;
    m_dados.pesagemAtiva = true;
    // Emitted after both flags are set, so a directly connected receiver already finds the
    // weighing active.
    emit pesagemIniciada();
    const bool rede = m_parametroPeriferico.balancaComunicacao == QLatin1String("I");
    QElapsedTimer janela;
    janela.start();
    quint64 geracaoTomada = 0;
    bool tomouAlgum = false;
    QString quadro, leitura;
    for (;;) {
        if (rede) {
            // Only a block not handed to the parser yet is appended to its buffer; the frame found
            // last stays until a newer one is cut.
            quint64 geracao = 0;
            const QString bloco = m_canais.ler(TCanaisEntrada::vRetornossClientBalanca, geracao);
            // The first pass takes whatever the channel holds, and later ones only a changed
            // count. If the first pass sees count 7, a second 7 passes an empty string to the
            // parser and an 8 passes the new block.
            const bool novo = !tomouAlgum || geracao != geracaoTomada;
            geracaoTomada = geracao;
            tomouAlgum = true;
            m_objBalanca.geraStringLeitura(novo ? bloco : QString(), quadro);
        } else {
            // The serial frame stays in the channel until another replaces it, so the same frame
            // may be parsed on several passes.
            quadro = m_canais.ler(TCanaisEntrada::vRetornoComPortBalanca).trimmed();
        }
        leitura = quadro.isEmpty() ? QString() : LeituraGenerica(quadro);
        // Tested after the reading, so even a limit of 0 gives one pass. A pass may also end late:
        // with a limit of 1000, one that starts at 990 and waits 50 finishes near 1040 and its
        // weight still counts.
        if (parar || janela.elapsed() >= m_dados.vLimite)
            break;
        QThread::msleep(kPausaLeitura);
    }
    // Both flags are lowered before the stop test, so the window is closed on either way out.
    m_pesagemAtiva = false;
    m_dados.pesagemAtiva = false;
    if (parar)
        return {};
    if (leitura.isEmpty())
        m_dados.vERRO = MensagemErro(2);
    else
        resultado = RegistroComPeso(resultado, leitura);
    return fim();
}

QString TPerifericos::CapturaAplipack(const std::atomic<bool> &parar)
{
    QString msg;
    for (;;) {
        msg = m_canais.ler(TCanaisEntrada::vRetornossClientAutomatizacao).trimmed();
        // vControleValor holds the last message taken. The channel is not emptied, so this
        // comparison is what keeps one message from being processed twice.
        if ((!msg.isEmpty() && msg != m_canais.ler(TCanaisEntrada::vControleValor)) || parar)
            break;
        QThread::msleep(kPausaLeitura);
    }
    Monitor(QStringLiteral("Retorno PLC: ") + msg);
    // Stored before the message is examined, so one that leads to an error is not picked up again
    // by the next call.
    m_canais.gravar(TCanaisEntrada::vControleValor, msg);
    if (parar)
        return {};
    if (msg.contains(QLatin1String("NO LEIDO"))) {
        m_dados.vERRO = MensagemErro(23);
        return {};
    }
    const TMensagemAplipack m = CortarMensagemAplipack(msg);
    const double gramas = GramasAplipack(m.peso);
    // Both checks run, and the second overwrites the first: a message lacking both id and weight
    // reports error 2, not 1.
    if (IdAplipackVazio(m.id))
        m_dados.vERRO = MensagemErro(1);
    if (gramas == 0)
        m_dados.vERRO = MensagemErro(2);
    QString serial;
    if (m_dados.vERRO.isEmpty()) {
        Q_Aux.close();
        Q_Aux.setSQL(kSqlPreEtiquetaAlfa);
        Q_Aux.paramByName(QStringLiteral("vIdAlfanumerico")).setAsString(m.id.isEmpty() ? QStringLiteral("0") : m.id);
        Q_Aux.open();
        if (Q_Aux.isEmpty()) {
            m_dados.vERRO = MensagemErro(4);
        } else {
            Q_Aux.first();
            // The message carries only the alphanumeric id, so the numeric label id for the record
            // has to come from the database row.
            serial = Q_Aux.fieldByName(QStringLiteral("id_pre_etiqueta")).asString();
            m_dados.vLinhaProducao = LinhaDaPreEtiqueta(Q_Aux);
        }
    }
    if (m_dados.vERRO.isEmpty()) {
        if (AbrirLinhaProducao(m_dados.vLinhaProducao)) {
            Q_LinhaProducao.first();
            m_dados.vImprimiEtiquetaErro = Q_LinhaProducao.fieldByName(QStringLiteral("imprime_etiqueta_erro")).asInteger();
        } else {
            m_dados.vERRO = MensagemErro(14);
        }
    }
    if (!m_dados.vERRO.isEmpty())
        return {};
    return MontarRegistroAplipack(m.produto, serial, m.extra, gramas);
}

QString TPerifericos::CapturaTorfresma(const std::atomic<bool> &parar)
{
    QString msg;
    bool nova = false;
    for (;;) {
        msg = m_canais.ler(TCanaisEntrada::vRetornossServerAutomatizacao).trimmed();
        if (const int codigo = CodigoErroTorfresma(msg)) {
            m_dados.vERRO = MensagemErro(codigo);
            // Both channels are emptied so the same error text is not found again on the next
            // call, while a new arrival of it is reported once more.
            m_canais.gravar(TCanaisEntrada::vControleValor, QString());
            m_canais.gravar(TCanaisEntrada::vRetornossServerAutomatizacao, QString());
        }
        // After an error the control value is empty, so the error text itself counts as new: the
        // loop ends and that text is returned with vERRO set, unless it equals FStringAnterior.
        nova = !msg.isEmpty() && msg != m_canais.ler(TCanaisEntrada::vControleValor);
        if (nova || parar)
            break;
        QThread::msleep(kPausaLeitura);
    }
    // Tests nova instead of the stop flag, so a message that arrives together with a stop request
    // is still delivered.
    if (!nova)
        return {};
    // A repeat of the previous record gives an empty result without an error. It is still stored
    // as the control value below, so the next call waits for a different message.
    const QString resultado = msg == m_dados.FStringAnterior ? QString() : msg;
    m_canais.gravar(TCanaisEntrada::vControleValor, msg);
    Monitor(QStringLiteral("FStringAnterior   = ") + m_dados.FStringAnterior);
    Monitor(QStringLiteral("String Lida Atual = ") + msg);
    return resultado;
}

// Makes one attempt per call instead of waiting for data. An empty result with an empty vERRO
// means that nothing was ready or the record repeated the previous one.
QString TPerifericos::CapturaAsuan(const std::atomic<bool> &parar)
{
    Monitor(QStringLiteral("Info: Aguardando DTR = 1 para inciar leitura da tag's \"GetValue myitemdata99\""));
    QString dtr;
    const bool lido = LerTag(m_itemIdentificador, dtr);
    Monitor(QStringLiteral("Valor DTR = ") + dtr);
    if (!lido) {
        m_dados.vERRO = MensagemErro(9996);
        // A PLC link that is down would otherwise fail (and be recorded) as fast as the loop turns.
        Pausar(1000, parar);
        return {};
    }
    // Only the exact text "1" signals ready data. The short pause keeps a caller that repeats the
    // call from polling the PLC without a break.
    if (dtr != QLatin1String("1")) {
        Pausar(kPausaLeitura, parar);
        return {};
    }
    Monitor(QStringLiteral("Try Balança DATA"));
    QString registro;
    try {
        for (int i = 0; i <= QtdeTagLeitura; ++i) {
            QString v;
            // One unreadable tag ends the whole reading with error 9997. The characters gathered
            // before it are still returned, so vERRO must be checked before the record is used.
            if (!LerTag(m_itensDados[static_cast<size_t>(i)], v))
                throw Erro(QStringLiteral("Falha na leitura da tag %1[%2]").arg(TagRead).arg(i));
            // An empty tag adds nothing and leaves no gap, so the characters after it move left
            // and the record can cover fewer than 32 tags.
            if (!v.isEmpty())
                registro += CaractereDeTag(v);
            Monitor(QStringLiteral("\"GetValue myitemdata%1\" : valor retornado ").arg(i) + v);
        }
        Monitor(QStringLiteral("String Lida Atual = ") + registro);
        Monitor(QStringLiteral("FStringAnterior = ") + m_dados.FStringAnterior);
        // The same data as in the previous record is dropped, which keeps a box from being handed
        // over twice while the identifier tag still reads 1.
        if (registro == m_dados.FStringAnterior)
            registro.clear();
        Monitor(QStringLiteral("Valor Retorno Balanca: ") + registro);
    } catch (const std::exception &) {
        m_dados.vERRO = MensagemErro(9997);
    }
    return registro;
}

} // namespace velta
