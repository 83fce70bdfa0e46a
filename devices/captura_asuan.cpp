#include "captura_asuan.h"

#include "devices/avisos.h"
#include "devices/opc_cliente.h"
#include "devices/parametrizacao_periferico.h"
#include "platform/erro.h"

#include <QElapsedTimer>
#include <QThread>

namespace velta {

TCapturaAsuan::TCapturaAsuan(const TAmbienteDispositivos &ambiente, TDadosCaptura &dados)
    : TCaptura(TFornecedor::Asuan, ambiente, dados)
{
    Q_ParametrosPLC.setSQL(kSqlParametrosPLC);
}

TCapturaAsuan::~TCapturaAsuan()
{
    DesconectarOPC();
}

void TCapturaAsuan::FalhaInicio(int codigo, qint32 idLinha, bool gravar)
{
    m_dados.vERRO = TextoErro(codigo);
    if (m_ambiente.FalhaInicio)
        m_ambiente.FalhaInicio(m_dados.vERRO, gravar ? idLinha : -1);
}

void TCapturaAsuan::Preparar()
{
    QtdeTagLeitura = 31;
    const qint32 linhaSelecionada = m_ambiente.Q_Empresa->fieldByName(QStringLiteral("id_linha_producao")).asInteger();
    const qint32 empresa = m_ambiente.Q_Empresa->fieldByName(QStringLiteral("codigo_empresa")).asInteger();
    try {
        m_opc = CarregarClienteOPC(CaminhoBibliotecaOPC());
        Q_ParametrosPLC.close();
        Q_ParametrosPLC.paramByName(QStringLiteral("codigo_empresa")).setAsInteger(empresa);
        Q_ParametrosPLC.paramByName(QStringLiteral("estacao")).setAsString(NomeEstacaoAtual());
        Q_ParametrosPLC.open();
        TagServer = TagIdent = TagRead = TagWrite = QString();
        if (!Q_ParametrosPLC.isEmpty()) {
            Q_ParametrosPLC.first();
            TagServer = Q_ParametrosPLC.fieldByName(QStringLiteral("plc_tag_server")).asString();
            TagIdent = Q_ParametrosPLC.fieldByName(QStringLiteral("plc_tag_identificador")).asString();
            TagRead = Q_ParametrosPLC.fieldByName(QStringLiteral("plc_tag_read_item1")).asString();
            TagWrite = Q_ParametrosPLC.fieldByName(QStringLiteral("plc_tag_write_item1")).asString();
        }
    } catch (const std::exception &e) {
        m_opc.reset();
        Monitor(QString::fromUtf8(e.what()));
        FalhaInicio(9994, linhaSelecionada, true);
        return;
    }

    const qint32 conexao = m_opc->ConnectOPC(QString(), TagServer, true);
    if (conexao == -1) {
        MostrarAdvertencia(TextoErro(9995));
        FalhaInicio(9995, 0, false);
        emit estacaoDeveParar();
        return;
    }
    m_conexaoOPC = conexao;
    qint32 taxa = 0;
    float banda = 0.0f;
    m_grupoOPC = m_opc->AddOPCGroup(conexao, QString(), taxa, banda);
    const qint32 existentes = m_opc->NumberOfOPCItems(conexao);
    for (qint32 i = 0; i < existentes; ++i)
        m_opc->GetOPCItemName(conexao, i);

    auto adicionar = [&](const QString &nome) {
        const qint32 h = m_opc->AddOPCItem(conexao, m_grupoOPC, nome);
        if (h > 0) {
            m_itensAdicionados.push_back(h);
            m_itensSelecionados = static_cast<qint32>(m_itensAdicionados.size());
        }
        return h;
    };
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
        m_itensDados[static_cast<size_t>(i)] = adicionar(TagRead + QStringLiteral("[%1]").arg(i));
        if (m_itensDados[static_cast<size_t>(i)] > 0)
            ++dados;
    }
    if (dados != QtdeTagLeitura + 1)
        FalhaInicio(9993, linhaSelecionada, true);
}

bool TCapturaAsuan::LerTag(qint32 item, QString &valor)
{
    const qint32 conexao = m_conexaoOPC;
    if (!m_opc || conexao == -1 || item <= 0)
        return false;
    return m_opc->ReadOPCItem(conexao, m_grupoOPC, item, valor);
}

void TCapturaAsuan::EscreverTag(qint32 item, const QString &valor)
{
    const qint32 conexao = m_conexaoOPC;
    if (m_opc && conexao != -1 && item > 0)
        m_opc->WriteOPCItem(conexao, m_grupoOPC, item, valor);
}

void TCapturaAsuan::DesconectarOPC()
{
    const qint32 conexao = m_conexaoOPC;
    if (!m_opc || conexao == -1)
        return;
    m_desconectado = true;
    m_conexaoOPC = -1;
    for (const qint32 h : m_itensAdicionados)
        m_opc->RemoveOPCItem(conexao, m_grupoOPC, h);
    m_opc->RemoveOPCGroup(conexao, m_grupoOPC);
    m_opc->DisconnectOPC(conexao);
    m_itensAdicionados.clear();
    m_itensSelecionados = 0;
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
    EscreverTag(m_itemEscrita, QStringLiteral("1"));
    Monitor(QStringLiteral("DSR: ") + TagWrite + QStringLiteral(" = 1"));
}

void TCapturaAsuan::Sincronizar()
{
    EscreverTag(m_itemEscrita, QStringLiteral("0"));
    Monitor(QStringLiteral("DSR: ") + TagWrite + QStringLiteral(" = 0"));
    EscreverTag(m_itemIdentificador, QStringLiteral("0"));
    Monitor(QStringLiteral("DTR: ") + TagIdent + QStringLiteral(" = 0"));
    m_sincronizado = true;
}

QString TCapturaAsuan::LerDadosEsteira(const std::atomic<bool> &parar)
{
    m_dados.vERRO.clear();
    Monitor(QStringLiteral("Inicio GetValue"));
    Monitor(QStringLiteral("Info: Aguardando DTR = 1 para inciar leitura da tag's \"GetValue myitemdata99\""));
    QString dtr;
    const bool lido = LerTag(m_itemIdentificador, dtr);
    Monitor(QStringLiteral("Valor DTR = ") + dtr);
    if (!lido) {
        // a stop closes the PLC link: a read that fails then is no fault of the PLC
        if (parar.load() || m_desconectado.load())
            return {};
        m_dados.vERRO = TextoErro(9996);
        // a PLC link that is down would otherwise fail (and be recorded) as fast as the loop turns
        Pausar(1000, parar);
        if (parar.load())
            m_dados.vERRO.clear();
        return {};
    }
    if (dtr != QLatin1String("1")) {
        Pausar(5, parar);
        return {};
    }
    Monitor(QStringLiteral("Try Balança DATA"));
    QString registro;
    try {
        for (int i = 0; i <= QtdeTagLeitura; ++i) {
            QString v;
            if (!LerTag(m_itensDados[static_cast<size_t>(i)], v))
                throw Erro(QStringLiteral("Falha na leitura da tag %1[%2]").arg(TagRead).arg(i));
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
        m_dados.vERRO = TextoErro(9997);
        return ParaColuna(registro);
    }
    if (!registro.isEmpty())
        if (const TFalhaCaptura falha = ValidarRegistroCaptura(registro))
            m_dados.vERRO = TextoFalha(falha);
    return ParaColuna(registro);
}

void TCapturaAsuan::PararEstacao()
{
    EscreverTag(m_itemEscrita, QStringLiteral("0"));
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
