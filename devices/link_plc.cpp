#include "link_plc.h"

#include "devices/cliente_opc.h"

#include <QMutexLocker>

namespace velta {

TLinkPLC::TLinkPLC(const QString &nome, QObject *parent) : TLink(nome, parent) {}

TLinkPLC::~TLinkPLC()
{
    retirarAbandono();
    // an attempt still running is told to give up, which it does at once; what it made is closed
    if (m_cancelamento)
        m_cancelamento->cancelar();
    if (m_tentativa)
        m_tentativa->wait();
    if (m_temResultado && m_resultado.sessao && m_opc)
        Desconectar(*m_opc, *m_resultado.sessao);
    fecharVelha();
    if (const auto s = std::exchange(m_sessao, nullptr); s && m_opc)
        Desconectar(*m_opc, *s);
}

void TLinkPLC::definirCliente(std::shared_ptr<IClienteOPC> opc, const TTagsPLC &tags)
{
    m_opc = std::move(opc);
    m_tags = tags;
}

TConexaoPLC TLinkPLC::Conectar(IClienteOPC &opc, const TTagsPLC &tags,
                               const std::shared_ptr<TCancelamentoOPC> &cancelamento)
{
    TConexaoPLC r;
    const qint32 conexao = cancelamento ? opc.ConnectOPCCancelavel(QString(), tags.servidor, true, *cancelamento)
                                        : opc.ConnectOPC(QString(), tags.servidor, true);
    if (conexao == -1) {
        r.codigo = 9995;
        r.motivo = cancelamento && cancelamento->cancelado()
            ? QStringLiteral("a conexão com o servidor OPC \"%1\" foi cancelada").arg(tags.servidor)
            : QStringLiteral("o servidor OPC \"%1\" não respondeu").arg(tags.servidor);
        return r;
    }
    auto s = std::make_shared<TSessaoPLC>();
    s->conexao = conexao;
    s->cancelamento = cancelamento;
    // Looked at between the steps too: a module that cannot be cancelled then stops at the next one.
    auto cancelada = [&] {
        if (!cancelamento || !cancelamento->cancelado())
            return false;
        Desconectar(opc, *s);
        r.codigo = 9995;
        r.motivo = QStringLiteral("a conexão com o servidor OPC \"%1\" foi cancelada").arg(tags.servidor);
        return true;
    };
    if (cancelada())
        return r;
    qint32 taxa = 0;
    float banda = 0.0f;
    s->grupo = opc.AddOPCGroup(conexao, QString(), taxa, banda);
    const qint32 existentes = opc.NumberOfOPCItems(conexao);
    for (qint32 i = 0; i < existentes; ++i)
        opc.GetOPCItemName(conexao, i);
    auto adicionar = [&](const QString &nome) {
        const qint32 h = opc.AddOPCItem(conexao, s->grupo, nome);
        if (h > 0)
            s->itensAdicionados.push_back(h);
        return h;
    };
    auto recusado = [&](const QString &nome) {
        Desconectar(opc, *s);
        r.codigo = 9996;
        r.motivo = QStringLiteral("o item \"%1\" foi recusado").arg(nome);
        return r;
    };
    s->itemEscrita = adicionar(tags.escrita);
    if (s->itemEscrita <= 0)
        return recusado(tags.escrita);
    s->itemIdentificador = adicionar(tags.identificador);
    if (s->itemIdentificador <= 0)
        return recusado(tags.identificador);
    // A connection whose identifier cannot be read is no connection: the capture could take no box
    // on it, and taking it as up would only have it lost again at once.
    if (cancelada())
        return r;
    QString valor;
    if (!opc.ReadOPCItem(conexao, s->grupo, s->itemIdentificador, valor)) {
        Desconectar(opc, *s);
        r.codigo = 9996;
        r.motivo = QStringLiteral("o item \"%1\" não pode ser lido").arg(tags.identificador);
        return r;
    }
    int dados = 0;
    for (int i = 0; i <= tags.ultimoDado && i < static_cast<int>(s->itensDados.size()); ++i) {
        if (cancelada())
            return r;
        s->itensDados[static_cast<size_t>(i)] = adicionar(tags.leitura + QStringLiteral("[%1]").arg(i));
        if (s->itensDados[static_cast<size_t>(i)] > 0)
            ++dados;
    }
    if (dados != tags.ultimoDado + 1) {
        r.codigo = 9993;
        r.motivo = QStringLiteral("%1 de %2 itens de dados aceitos").arg(dados).arg(tags.ultimoDado + 1);
    }
    r.sessao = std::move(s);
    return r;
}

void TLinkPLC::Desconectar(IClienteOPC &opc, const TSessaoPLC &sessao)
{
    if (sessao.conexao == -1)
        return;
    for (const qint32 h : sessao.itensAdicionados)
        opc.RemoveOPCItem(sessao.conexao, sessao.grupo, h);
    opc.RemoveOPCGroup(sessao.conexao, sessao.grupo);
    opc.DisconnectOPC(sessao.conexao);
}

std::shared_ptr<const TSessaoPLC> TLinkPLC::sessao() const
{
    QMutexLocker t(&m_trava);
    return m_sessao;
}

std::shared_ptr<const TSessaoPLC> TLinkPLC::esperarSessao(const std::atomic<bool> &parar, int ms) const
{
    QDeadlineTimer prazo(ms);
    QMutexLocker t(&m_trava);
    // woken when a connection is made; `parar` is looked at every 50 ms
    while (!m_sessao && !parar.load() && !prazo.hasExpired())
        m_mudou.wait(&m_trava, QDeadlineTimer(std::min<qint64>(50, prazo.remainingTime())));
    return m_sessao;
}

void TLinkPLC::aceitar(const TConexaoPLC &r)
{
    {
        QMutexLocker t(&m_trava);
        m_sessao = r.sessao;
        m_mudou.wakeAll();
    }
    if (r.sessao)
        definirEstado(TEstadoLink::Conectado);
    else
        definirEstado(TEstadoLink::Caido, r.motivo);
}

void TLinkPLC::conectar()
{
    m_desejado = true;
    if (!m_opc || m_tentativa)
        return;  // an attempt is running: its outcome arrives by itself
    if (sessao()) {
        definirEstado(TEstadoLink::Conectado);
        return;
    }
    // A link that is down stays down, with its reason and since when, until an attempt succeeds.
    if (estado() != TEstadoLink::Caido)
        definirEstado(TEstadoLink::Conectando);
    std::shared_ptr<const TSessaoPLC> velha;
    {
        QMutexLocker t(&m_trava);
        velha = std::exchange(m_velha, nullptr);
    }
    auto cancelamento = std::make_shared<TCancelamentoOPC>();
    m_cancelamento = cancelamento;
    m_tentativa.reset(QThread::create([this, opc = m_opc, tags = m_tags, velha, cancelamento] {
        if (velha)
            Desconectar(*opc, *velha);
        const TConexaoPLC r = Conectar(*opc, tags, cancelamento);
        {
            QMutexLocker t(&m_trava);
            m_resultado = r;
            m_temResultado = true;
        }
        QMetaObject::invokeMethod(this, &TLinkPLC::concluir, Qt::QueuedConnection);
    }));
    m_tentativa->start();
}

void TLinkPLC::concluir()
{
    if (m_tentativa) {
        m_tentativa->wait();
        m_tentativa.reset();
    }
    const bool cancelada = m_cancelamento && m_cancelamento->cancelado();
    m_cancelamento.reset();
    TConexaoPLC r;
    {
        QMutexLocker t(&m_trava);
        if (!m_temResultado)
            return;
        r = std::exchange(m_resultado, TConexaoPLC{});
        m_temResultado = false;
    }
    if (!m_desejado || cancelada) {
        // closed by the station while the attempt ran
        if (r.sessao)
            Desconectar(*m_opc, *r.sessao);
        // and opened again meanwhile: the cancelled attempt says nothing of the PLC, another is made
        if (m_desejado)
            conectar();
        return;
    }
    emit tentativaConcluida(r.codigo, r.motivo);
    aceitar(r);
}

bool TLinkPLC::falhou(const std::shared_ptr<const TSessaoPLC> &sessao, const QString &motivo)
{
    {
        QMutexLocker t(&m_trava);
        if (!sessao || m_sessao != sessao)
            return false;
        // readers see no connection from now on; the failed one is closed by the next attempt
        m_velha = std::exchange(m_sessao, nullptr);
    }
    QMetaObject::invokeMethod(this, [this, motivo] {
        if (m_desejado && !this->sessao())
            definirEstado(TEstadoLink::Caido, motivo);
    }, Qt::QueuedConnection);
    return true;
}

void TLinkPLC::fecharVelha()
{
    std::shared_ptr<const TSessaoPLC> velha;
    {
        QMutexLocker t(&m_trava);
        velha = std::exchange(m_velha, nullptr);
    }
    if (velha && m_opc)
        Desconectar(*m_opc, *velha);
}

void TLinkPLC::abandonarApos(int ms)
{
    if (m_abandono)
        return;  // already due
    {
        QMutexLocker t(&m_trava);
        m_abandonoPendente = true;
    }
    m_abandono.reset(QThread::create([this, ms] {
        const QDeadlineTimer prazo(ms);
        QMutexLocker t(&m_trava);
        while (m_abandonoPendente && !prazo.hasExpired())
            m_abandonoRetirado.wait(&m_trava, prazo);
        if (!m_abandonoPendente)
            return;
        // the connection's requests, and those of one that failed and is not closed yet
        for (const auto &s : {m_sessao, m_velha})
            if (s && s->cancelamento)
                s->cancelamento->cancelar();
    }));
    m_abandono->start();
}

void TLinkPLC::retirarAbandono()
{
    if (!m_abandono)
        return;
    {
        QMutexLocker t(&m_trava);
        m_abandonoPendente = false;
        m_abandonoRetirado.wakeAll();
    }
    m_abandono->wait();
    m_abandono.reset();
}

void TLinkPLC::desconectar()
{
    m_desejado = false;
    retirarAbandono();
    // an attempt running is given up (its outcome would be thrown away)
    if (m_cancelamento)
        m_cancelamento->cancelar();
    std::shared_ptr<const TSessaoPLC> atual;
    {
        QMutexLocker t(&m_trava);
        atual = std::exchange(m_sessao, nullptr);
        m_mudou.wakeAll();
    }
    // closed from now on (readers see no connection); the module's closing may take a moment
    definirEstado(TEstadoLink::Desligado);
    if (atual && m_opc)
        Desconectar(*m_opc, *atual);
    fecharVelha();
}

} // namespace velta
