#include "captura_torfresma.h"

#include "devices/dispositivo.h"
#include "devices/rede.h"
#include "platform/codec1252.h"

#include <QCoreApplication>

namespace velta {

TCapturaTorfresma::TCapturaTorfresma(const TAmbienteDispositivos &ambiente, TDadosCaptura &dados)
    : TCaptura(TFornecedor::Torfresma, ambiente, dados),
      m_link(new TLinkServidorTcp(QString::fromUtf8(kNomeLink), this)),
      m_recepcao(new TRecepcao(TEnquadrador::Formato::Torfresma, m_fila, kEsperaRegistroMs, this))
{
    connect(m_link, &TLink::dadosRecebidos, this,
            [this](const QByteArray &bytes, quint64 origem) { m_recepcao->receber(DeWindows1252(bytes), origem); });
    connect(m_link, &TLinkServidorTcp::conexaoFechada, this, [this](quint64 origem) { m_recepcao->encerrar(origem); });
    connect(m_link, &TLinkServidorTcp::conexaoRecusada, this, [this](const QString &endereco) {
        Monitor(QStringLiteral("Conexão recusada de %1: não é o controlador da linha").arg(endereco));
    });
    // A read the queue cannot take is answered at once; its row is written when its turn comes.
    m_recepcao->aoRecusar = [this](const TEntrada &e) {
        Monitor(QStringLiteral("Registro recusado: %1 (%2)").arg(ParaColuna(e.texto, 64), e.falha));
        Enviar(e.origem, QStringLiteral("400: ") + TextoFalha(FalhaGeral(e.falha)));
    };
    // refusals known without the database count towards the connection's flood bound
    m_recepcao->recusavel = [](const QString &texto) {
        const QString msg = texto.trimmed();
        return CodigoErroTorfresma(msg) != 0 || static_cast<bool>(ValidarRegistroCaptura(msg));
    };
    m_recepcao->aoExceder = [this](quint64 origem, const QString &motivo) {
        Monitor(QStringLiteral("%1: %2").arg(m_link->nome(), motivo));
        m_link->fecharConexao(origem, motivo);
    };
    m_recepcao->pausarLeitura = [this](quint64 origem, bool pausar) { m_link->pausarLeitura(origem, pausar); };
    m_links.adicionar(m_link);
}

TCapturaTorfresma::~TCapturaTorfresma()
{
    // replies the reading thread queued before it ended (a box ended by the station's closing)
    // still go out, in their order, before the connections close
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    m_links.suspender();
    FecharTodos();
}

void TCapturaTorfresma::Preparar()
{
    m_link->definirControlador(m_ambiente.hostControlador);
    m_link->definirPorta(m_ambiente.portaControlador);
    if (m_link->escutando())
        return;
    m_link->conectar();
    if (!m_link->escutando())
        Advertir(MensagemAberturaControlador() + m_link->erroEscuta());
    else if (m_link->estado() == TEstadoLink::Caido)
        Monitor(QStringLiteral("%1: %2").arg(m_link->nome(), m_link->motivo()));
}

QString TCapturaTorfresma::LerRegistro(const std::atomic<bool> &parar)
{
    Monitor(QStringLiteral("Inicio GetValue"));
    for (;;) {
        TEntrada e;
        if (!m_fila.tirar(e, parar))
            return {};
        const QString msg = e.texto.trimmed();
        QString anterior, respostaAnterior;
        {
            QMutexLocker t(&m_trava);
            m_origemAtual = e.origem;
            m_atualRespondida = e.excedente || e.semResposta;
            m_respostaAtual.clear();
            anterior = m_registroAnterior;
            respostaAnterior = m_respostaAnterior;
        }
        Monitor(QStringLiteral("FStringAnterior   = ") + ParaColuna(anterior));
        Monitor(QStringLiteral("String Lida Atual = ") + ParaColuna(msg));
        if (!e.falha.isEmpty()) {
            Recusar(FalhaGeral(e.falha));
            return ParaColuna(msg);
        }
        if (const int codigo = CodigoErroTorfresma(msg)) {
            Recusar(codigo);
            QMutexLocker t(&m_trava);
            m_registroAnterior.clear();
            m_respostaAnterior.clear();
            return msg;
        }
        if (msg == anterior && !respostaAnterior.isEmpty()) {
            // the controller sends the record again (it missed the reply): the box is not processed
            // a second time, the reply of the first goes again
            Monitor(QStringLiteral("Registro repetido: resposta reenviada: ") + respostaAnterior);
            Enviar(e.origem, respostaAnterior);
            continue;
        }
        {
            QMutexLocker t(&m_trava);
            m_registroAnterior = msg;
            m_respostaAnterior.clear();
        }
        if (const TFalhaCaptura falha = ValidarRegistroCaptura(msg))
            Recusar(falha);
        return ParaColuna(msg);
    }
}

void TCapturaTorfresma::Responder(const QString &texto)
{
    quint64 origem = 0;
    {
        QMutexLocker t(&m_trava);
        origem = m_origemAtual;
        if (!m_registroAnterior.isEmpty() && m_respostaAnterior.isEmpty())
            m_respostaAnterior = texto;
        // one reply per record; only a box recorded ("200") whose label then failed is answered
        // once more, with its label failure ("400: ")
        const bool falhaDaEtiqueta = m_respostaAtual.startsWith(QLatin1String("200:")) && texto.startsWith(QLatin1String("400:"));
        if (m_atualRespondida && !falhaDaEtiqueta)
            return;
        m_atualRespondida = true;
        m_respostaAtual = texto;
    }
    Enviar(origem, texto);
}

void TCapturaTorfresma::Enviar(quint64 origem, const QString &texto)
{
    // control characters of a refused record never go back raw
    const QString visivel = TextoVisivel(texto);
    NaThreadPrincipal([this, origem, visivel] {
        if (!m_link->escrever(origem, ParaWindows1252(visivel)))
            Monitor(QStringLiteral("Sem conexão do controlador para a resposta: ") + visivel);
    });
}

void TCapturaTorfresma::PararEstacao()
{
    // No new connection is taken; the open ones close once the reading thread has ended (its
    // closing of the devices), so that the box it still finishes gets its replies.
    m_links.suspender();
    m_link->pararEscuta();
}

void TCapturaTorfresma::FecharTodos()
{
    FecharDispositivo(m_link);
}

} // namespace velta
