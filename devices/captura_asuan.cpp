#include "captura_asuan.h"

#include "devices/cliente_opc.h"
#include "platform/erro.h"

#include <QElapsedTimer>
#include <QThread>

namespace velta {

namespace {

/// What waits on the PLC when the station stops (the thread's read, the stop's DSR write) is
/// given up after this: a PLC that answers needs a few milliseconds, one that hangs would hold
/// the stop for the module's whole request time-out (5 s).
constexpr int kPrazoParadaMs = 500;

} // namespace

TCapturaAsuan::TCapturaAsuan(const TAmbienteDispositivos &ambiente, TDadosCaptura &dados)
    : TCaptura(TFornecedor::Asuan, ambiente, dados), m_link(new TLinkPLC(QString::fromUtf8(kNomeLink), this))
{
    // A PLC that comes back after it was away is told again that the station is ready, so that
    // it puts the next box into its tags.
    connect(m_link, &TLink::estadoMudou, this, [this](TEstadoLink e) {
        if (e == TEstadoLink::Conectado && m_pronta)
            Aguardando();
    });
    // the outcome of the first attempt is the start's; later ones only bring the link up or down
    connect(m_link, &TLinkPLC::tentativaConcluida, this, [this](int codigo, const QString &motivo) {
        if (std::exchange(m_primeiraTentativa, false))
            ResultadoInicio(codigo, motivo);
    });
    m_links.adicionar(m_link);
}

TCapturaAsuan::~TCapturaAsuan()
{
    m_links.suspender();
    DesconectarOPC();
}

qint32 TCapturaAsuan::myconnectionhandle() const
{
    const auto s = m_link->sessao();
    return s ? s->conexao : -1;
}

qint32 TCapturaAsuan::mynumselecteditems() const
{
    const auto s = m_link->sessao();
    return s ? static_cast<qint32>(s->itensAdicionados.size()) : 0;
}

void TCapturaAsuan::FalhaInicio(int codigo, qint32 idLinha, bool gravar)
{
    // a failure of the start, not of a read: it is the cycle's error until the first read
    m_dados.Recusar(codigo, TextoErro(codigo));
    if (m_ambiente.FalhaInicio)
        m_ambiente.FalhaInicio(m_dados.vERRO, gravar ? idLinha : -1);
}

void TCapturaAsuan::Preparar()
{
    QtdeTagLeitura = 31;
    const qint32 linhaSelecionada = m_ambiente.idLinha;
    std::shared_ptr<IClienteOPC> opc;
    try {
        opc = CarregarClienteOPC(CaminhoBibliotecaOPC());
        const std::optional<TNomesTagsPLC> tags = Consultas().TagsPLC(m_ambiente.codigoEmpresa, NomeEstacaoAtual());
        TagServer = TagIdent = TagRead = TagWrite = QString();
        if (tags) {
            TagServer = tags->servidor;
            TagIdent = tags->identificador;
            TagRead = tags->leitura;
            TagWrite = tags->escrita;
        }
    } catch (const std::exception &e) {
        Monitor(QString::fromUtf8(e.what()));
        FalhaInicio(9994, linhaSelecionada, true);
        return;
    }
    m_link->definirCliente(std::move(opc), TTagsPLC{TagServer, TagIdent, TagRead, TagWrite, QtdeTagLeitura});
    m_desconectado = false;

    if (TagServer.trimmed().isEmpty()) {
        // no server named: nothing to retry, the station cannot run
        Advertir(TextoErro(9995));
        FalhaInicio(9995, 0, false);
        emit estacaoDeveParar();
        return;
    }
    // The first connection is made in the background like every later one: the start never waits
    // for the PLC (one that takes the connection and never answers would hold the window for the
    // module's time-outs, and a close with it). The station starts with the link connecting; the
    // attempt's outcome is handled when it arrives (ResultadoInicio).
    m_primeiraTentativa = true;
    m_link->conectar();
}

void TCapturaAsuan::ResultadoInicio(int codigo, const QString &motivo)
{
    switch (codigo) {
    case 9995:
        // The PLC does not answer (switched off, its network down): the operator is warned once,
        // the station goes on, and the link manager connects as soon as the PLC answers. (Shown
        // from the event loop, not inside the link's report of its attempt.)
        Monitor(motivo);
        QMetaObject::invokeMethod(this, [this, texto = TextoErro(9995)] { Advertir(texto); }, Qt::QueuedConnection);
        break;
    case 9996:
    case 9993:
        // refused items: the reading thread refuses its next capture with the code, which writes
        // the row on the line being run (the thread owns the cycle's data and statements)
        Monitor(motivo);
        m_falhaInicio = codigo;
        break;
    default:
        break;
    }
}

bool TCapturaAsuan::LerTag(const TSessaoPLC &s, qint32 item, QString &valor)
{
    IClienteOPC *opc = m_link->cliente();
    if (!opc || s.conexao == -1 || item <= 0)
        return false;
    return opc->ReadOPCItem(s.conexao, s.grupo, item, valor);
}

void TCapturaAsuan::EscreverTag(qint32 TSessaoPLC::*item, const QString &valor)
{
    IClienteOPC *opc = m_link->cliente();
    const auto s = m_link->sessao();
    if (opc && s && (*s).*item > 0)
        opc->WriteOPCItem(s->conexao, s->grupo, (*s).*item, valor);
}

void TCapturaAsuan::DesconectarOPC()
{
    m_desconectado = true;
    m_link->desconectar();
}

void TCapturaAsuan::Pausar(int ms, const std::atomic<bool> &parar)
{
    QElapsedTimer t;
    t.start();
    while (!parar.load() && t.elapsed() < ms)
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(20, ms - t.elapsed())));
}

void TCapturaAsuan::Aguardando()
{
    m_pronta = true;
    EscreverTag(&TSessaoPLC::itemEscrita, QStringLiteral("1"));
    Monitor(QStringLiteral("DSR: ") + TagWrite + QStringLiteral(" = 1"));
}

void TCapturaAsuan::Sincronizar()
{
    EscreverTag(&TSessaoPLC::itemEscrita, QStringLiteral("0"));
    Monitor(QStringLiteral("DSR: ") + TagWrite + QStringLiteral(" = 0"));
    EscreverTag(&TSessaoPLC::itemIdentificador, QStringLiteral("0"));
    Monitor(QStringLiteral("DTR: ") + TagIdent + QStringLiteral(" = 0"));
    m_sincronizado = true;
}

QString TCapturaAsuan::LerRegistro(const std::atomic<bool> &parar)
{
    Monitor(QStringLiteral("Inicio GetValue"));
    if (const int codigo = m_falhaInicio.exchange(0)) {
        Recusar(codigo);
        return {};
    }
    auto sessao = m_link->sessao();
    if (!sessao) {
        // The PLC link is down (or not up yet): the link manager brings it back; nothing is
        // captured meanwhile, and the wait ends as soon as it is there.
        sessao = m_link->esperarSessao(parar, 1000);
        if (!sessao)
            return {};
    }
    Monitor(QStringLiteral("Info: Aguardando DTR = 1 para inciar leitura da tag's \"GetValue myitemdata99\""));
    QString dtr;
    const bool lido = LerTag(*sessao, sessao->itemIdentificador, dtr);
    Monitor(QStringLiteral("Valor DTR = ") + dtr);
    if (!lido) {
        // a stop closes the PLC link: a read that fails then is no fault of the PLC
        if (parar.load() || m_desconectado.load())
            return {};
        // The PLC link was lost: it goes down and is retried by the link manager. The loss is
        // recorded once (this read), not at every retry.
        if (m_link->falhou(sessao, QStringLiteral("a leitura do identificador \"%1\" falhou").arg(TagIdent))
            && !m_perdaGravada) {
            Recusar(9996);
            m_perdaGravada = true;
        }
        return {};
    }
    m_perdaGravada = false;
    if (dtr != QLatin1String("1")) {
        Pausar(5, parar);
        return {};
    }
    Monitor(QStringLiteral("Try Balança DATA"));
    QString registro;
    try {
        for (int i = 0; i <= QtdeTagLeitura; ++i) {
            QString v;
            const qint32 item = sessao->itensDados[static_cast<size_t>(i)];
            if (!LerTag(*sessao, item, v)) {
                // a read given up by the stop is no failure: the box stays in the PLC's tags (its
                // handshake was not written) and is read again at the next start
                if (parar.load() || m_desconectado.load())
                    return {};
                // a data item the PLC refused at the start is no loss of the link
                if (item > 0)
                    m_link->falhou(sessao, QStringLiteral("a leitura da tag %1[%2] falhou").arg(TagRead).arg(i));
                throw Erro(QStringLiteral("Falha na leitura da tag %1[%2]").arg(TagRead).arg(i));
            }
            if (!v.isEmpty())
                registro += CaractereDeTag(v);
            Monitor(QStringLiteral("\"GetValue myitemdata%1\" : valor retornado ").arg(i) + v);
        }
        Monitor(QStringLiteral("String Lida Atual = ") + ParaColuna(registro));
        Monitor(QStringLiteral("FStringAnterior = ") + ParaColuna(m_registroAnterior));
        if (registro == m_registroAnterior) {
            if (m_sincronizado.load()) {
                // The PLC sends the record again after its handshake: it is not processed again, but
                // the handshake is completed so that the PLC goes on with the next box.
                Monitor(QStringLiteral("Registro repetido: handshake refeito"));
                NaThreadPrincipal([this] {
                    Sincronizar();
                    Aguardando();
                });
            } else {
                // the tags were read again before the handshake of the record was written
                Pausar(5, parar);
            }
            registro.clear();
        } else {
            m_registroAnterior = registro;
            m_sincronizado = false;
        }
        Monitor(QStringLiteral("Valor Retorno Balanca: ") + ParaColuna(registro));
    } catch (const std::exception &) {
        Recusar(9997);
        return ParaColuna(registro);
    }
    if (!registro.isEmpty())
        if (const TFalhaCaptura falha = ValidarRegistroCaptura(registro))
            Recusar(falha);
    return ParaColuna(registro);
}

void TCapturaAsuan::PararEstacao()
{
    m_pronta = false;
    m_links.suspender();
    // a PLC that hangs holds neither this write nor the thread's read in progress for long
    m_link->abandonarApos(kPrazoParadaMs);
    EscreverTag(&TSessaoPLC::itemEscrita, QStringLiteral("0"));
}

void TCapturaAsuan::DesconectarThread()
{
    DesconectarOPC();
}

void TCapturaAsuan::FecharTodos()
{
    // the PLC link is closed by the window's stop (DesconectarThread) or with the capture
}

} // namespace velta
