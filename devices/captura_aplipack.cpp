/*
 * Turns the controller's TCP bytes into capture records. The link's bytes are decoded from
 * Windows-1252 and given to m_recepcao, which frames them into m_fila; on the reading thread
 * LerRegistro takes a message from that queue, validates it, cuts it by position and looks up its
 * pre-label and then the line. A refusal at any of these steps leaves the record empty.
 */
#include "captura_aplipack.h"

#include "devices/dispositivo.h"
#include "devices/rede.h"
#include "platform/codec1252.h"
#include "platform/erro.h"
#include "platform/formato.h"

#include <QTcpSocket>

namespace velta {

TCapturaAplipack::TCapturaAplipack(const TAmbienteDispositivos &ambiente, TDadosCaptura &dados)
    : TCaptura(TFornecedor::Aplipack, ambiente, dados),
      m_link(new TLinkClienteTcp(QString::fromUtf8(kNomeLink), this)),
      m_recepcao(new TRecepcao(TEnquadrador::Formato::Aplipack, m_fila, kPausaMensagemMs, this))
{
    connect(m_link, &TLink::dadosRecebidos, this,
            [this](const QByteArray &bytes, quint64 origem) { m_recepcao->receber(DeWindows1252(bytes), origem); });
    connect(m_link, &TLink::estadoMudou, this, [this](TEstadoLink e, const QString &) {
        // Any state but connected ends the reception, so a partial message is not joined to the
        // next connection's bytes.
        if (e != TEstadoLink::Conectado)
            m_recepcao->encerrar(0);
    });
    m_recepcao->aoRecusar = [this](const TEntrada &e) {
        Monitor(QStringLiteral("Mensagem recusada: %1 (%2)").arg(ParaColuna(e.texto, 64), e.falha));
    };
    // The same check on the same trimmed text as in LerRegistro, so the reception counts as
    // refused what the read will refuse later.
    m_recepcao->recusavel = [](const QString &texto) { return static_cast<bool>(ValidarMensagemAplipack(texto.trimmed())); };
    m_recepcao->aoExceder = [this](quint64, const QString &motivo) {
        Monitor(QStringLiteral("%1: %2").arg(m_link->nome(), motivo));
        m_link->derrubar(motivo);
    };
    m_recepcao->pausarLeitura = [this](quint64, bool pausar) { m_link->pausarLeitura(pausar); };
    m_links.adicionar(m_link);
}

TCapturaAplipack::~TCapturaAplipack()
{
    m_links.suspender();
    FecharTodos();
}

void TCapturaAplipack::Preparar()
{
    const QString &host = m_ambiente.hostControlador;
    const quint16 porta = m_ambiente.portaControlador;
    // A link already connecting or connected is left as it is.
    if (m_link->socket()->state() == QAbstractSocket::UnconnectedState) {
        AbrirLinkCliente(*m_link, host, porta, MensagemAberturaControlador(), Advertencia());
        VerificarConexaoSocket(*m_link->socket(), host, porta, Advertencia());
    }
}

QString TCapturaAplipack::LerRegistro(const std::atomic<bool> &parar)
{
    Monitor(QStringLiteral("Inicio GetValue"));
    TEntrada e;
    QString msg;
    for (;;) {
        if (!m_fila.tirar(e, parar))
            return {};
        msg = e.texto.trimmed();
        // Only a message framed without failure is skipped as a repeat: A, A, B yields A and then
        // B. A failed entry leaves the loop even with the same text, so that its refusal is
        // reported.
        if (!e.falha.isEmpty() || msg != vControleValor)
            break;
        Monitor(QStringLiteral("Mensagem repetida ignorada: ") + ParaColuna(msg, 64));
    }
    Monitor(QStringLiteral("Retorno PLC: ") + ParaColuna(msg));
    // Remembered before validation, so a refused message sent again unchanged is skipped too.
    vControleValor = msg;
    if (!e.falha.isEmpty()) {
        Recusar(FalhaGeral(msg.isEmpty() ? e.falha : e.falha + QStringLiteral(": ") + msg));
        return {};
    }
    // the message is cut by position, whatever its length (a weight field "5.50" is 4 characters)
    if (const TFalhaCaptura falha = ValidarMensagemAplipack(msg)) {
        Recusar(falha);
        return {};
    }
    const TMensagemAplipack m = CortarMensagemAplipack(msg);
    const double gramas = GramasAplipack(m.peso.trimmed());
    QString serial;
    if (!Recusada()) {
        const std::optional<TPreEtiquetaCaptura> pre =
            Consultas().PreEtiquetaPorAlfanumerico(m.id.isEmpty() ? QStringLiteral("0") : m.id);
        if (!pre) {
            Recusar(4);
        } else {
            serial = pre->idPreEtiqueta;
            // The line comes from the pre-label, not from the station's selection, and must be
            // stored before the lookup below reads it.
            if (pre->idLinha)
                m_dados.vLinhaProducao = *pre->idLinha;
            else
                Recusar(14);
        }
    }
    if (!Recusada()) {
        if (const std::optional<TLinhaCaptura> linha = Consultas().LinhaProducao(m_dados.vLinhaProducao))
            m_dados.vImprimiEtiquetaErro = linha->imprimeEtiquetaErro;
        else
            Recusar(14);
    }
    if (Recusada())
        return {};
    return ParaColuna(MontarRegistroAplipack(m.produto, serial, m.extra, gramas));
}

void TCapturaAplipack::PararEstacao()
{
    // Suspended before closing, so that the manager does not retry the link being closed; the base
    // version only suspends.
    m_links.suspender();
    FecharDispositivo(m_link);
}

void TCapturaAplipack::FecharTodos()
{
    FecharDispositivo(m_link);
}

} // namespace velta
