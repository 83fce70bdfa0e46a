#include "thread_leitura.h"

#include "core/catalogo_erros.h"
#include "cycle/eventos_producao.h"
#include "devices/gerente_links.h"
#include "platform/erro.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <algorithm>

namespace velta {

TThreadLeitura::TThreadLeitura(TContextoEstacao &estacao, QLineEdit *status) : m_estacao(estacao), FEdit(status) {}

void TThreadLeitura::definirPartes(std::unique_ptr<ICapturaCaixa> captura, std::unique_ptr<IRegrasCaixa> regras)
{
    m_captura = std::move(captura);
    m_regras = std::move(regras);
}

TThreadLeitura::~TThreadLeitura()
{
    Abandonar();
    wait();
}

bool TThreadLeitura::ehAsuanOuTorfresma() const
{
    return GuardaRegistroAnterior(m_dados.Fornecedor());
}

void TThreadLeitura::Monitorar(const QString &mensagem)
{
    if (m_estacao.Monitoragem)
        m_estacao.Monitoragem(mensagem);
}

void TThreadLeitura::Status(const QString &texto)
{
    if (FEdit)
        FEdit->setText(texto);
}

void TThreadLeitura::Terminate()
{
    m_parar = true;
}

void TThreadLeitura::Abandonar()
{
    m_parar = true;
    requestInterruption();
}

void TThreadLeitura::PedirParada()
{
    m_pedidoParada = true;
    emit estacaoDeveParar();
}

void TThreadLeitura::LimparDadosLeitura()
{
    if (m_captura)
        m_captura->LimparDadosLeitura();
    m_dados.LimparCiclo();
}

void TThreadLeitura::Aguardando()
{
    // the supplier's capture gives its handshake step (the PLC's ready signal) and its text
    if (m_captura) {
        m_captura->Aguardando();
        // while a link of the line is down the status line says so, not that the line waits
        const TGerenteLinks *links = m_captura->links();
        const QString queda = links ? links->textoStatus() : QString();
        Status(queda.isEmpty() ? m_captura->TextoAguardando() : queda);
    }
}

void TThreadLeitura::Sincronizar()
{
    if (m_captura) {
        m_captura->Sincronizar();
        Status(m_captura->TextoSincronizar());
    }
}

void TThreadLeitura::ExecutaBotaoAtualizar()
{
    emit atualizarGrade();
}

void TThreadLeitura::DesconectarThread()
{
    if (!m_captura)
        return;
    if (m_dados.Fornecedor() == TFornecedor::Asuan && isRunning()) {
        m_desconectarAoFim = true;
        return;
    }
    m_captura->DesconectarThread();
}

void TThreadLeitura::DesconectarAoFim()
{
    if (m_desconectarAoFim && m_captura) {
        m_desconectarAoFim = false;
        m_captura->DesconectarThread();
    }
}

void TThreadLeitura::PararEstacao()
{
    if (m_captura)
        m_captura->PararEstacao();
}

bool TThreadLeitura::CaixaGravadaSemEtiqueta() const
{
    return m_dados.vIdLoteEntrada > 0 && m_dados.vCodigoErro == 9992;
}

void TThreadLeitura::Enfileirar(void (TThreadLeitura::*passo)())
{
    QMetaObject::invokeMethod(this, passo, Qt::QueuedConnection);
}

void TThreadLeitura::Ciclo()
{
    TDadosCiclo &d = m_dados;
    LimparDadosLeitura();
    d.leitura = m_captura ? LerCaixa(*m_captura, d, m_parar) : TLeituraCaixa{};
    m_chegada.start();
    QString &registro = d.leitura.registro;
    if (!registro.isEmpty()) {
        // Control bytes are no part of any record: the read is refused, and what is kept of it
        // shows them as escapes.
        if (RegistroComControle(registro)) {
            registro = RegistroVisivel(registro);
            if (d.vERRO.isEmpty())
                d.Falhar({9999, MensagemErro(9999) + QStringLiteral("-") + kMotivoControle});
        }
        Monitorar(QStringLiteral("Valor Retorno GetValue(PLC) valido: ") + registro);
        Enfileirar(&TThreadLeitura::Sincronizar);
        if (ehAsuanOuTorfresma())
            d.FStringAnterior = registro;
        if (d.vERRO.isEmpty()) {
            m_regras->ProcessarCaixa();
            // a recorded box is answered as such, also when its label then failed
            if (d.vERRO.isEmpty() || CaixaGravadaSemEtiqueta()) {
                Responder(QStringLiteral("200: Transação OK"));
                if (m_observador && !d.caixaReenviada)
                    m_observador->caixaGravada(m_linhaEstacao, d.Peso_Gravar, SegundosDesdeChegada());
                if (d.vERRO.isEmpty()) {
                    Enfileirar(&TThreadLeitura::Aguardando);
                    Enfileirar(&TThreadLeitura::ExecutaBotaoAtualizar);
                }
            }
        }
    }
    if (!d.vERRO.isEmpty()) {
        if (ehAsuanOuTorfresma())
            d.FStringAnterior = registro;
        m_regras->GravarFalhaCiclo();
        Responder(QStringLiteral("400: ") + d.vERRO);
        Recusada(d.vERRO);
        Enfileirar(&TThreadLeitura::Aguardando);
        Enfileirar(&TThreadLeitura::ExecutaBotaoAtualizar);
    }
}

void TThreadLeitura::Recusada(const QString &erro)
{
    if (m_observador)
        m_observador->caixaRecusada(m_linhaEstacao, metricas::CodigoDoErro(erro), SegundosDesdeChegada());
}

void TThreadLeitura::Responder(const QString &texto)
{
    // a capture whose equipment takes no reply ignores it
    if (m_captura)
        m_captura->Responder(texto);
}

void TThreadLeitura::Responder500(const QString &mensagem)
{
    Responder(QStringLiteral("500: ") + MensagemErro(9999) + QStringLiteral("-") + mensagem);
}

bool TThreadLeitura::RecusarCaixa(const QString &mensagem)
{
    // An unexpected failure inside one box (a value of the record that is not a number, a
    // statement that failed) refuses that box: the controller's reply with the general-failure
    // text and the reason, and its row with the failure's own message (the database's, when a
    // statement failed); no error label. The loop goes on.
    TDadosCiclo &d = m_dados;
    Monitorar(QStringLiteral("ERRO: \"except on E : Exception do\"") + mensagem);
    d.Falhar({9999, MensagemErro(9999) + QStringLiteral("-") + mensagem});
    Responder500(mensagem);
    Recusada(d.vERRO);
    m_caixaRespondida = true;
    m_regras->GravarFalhaGeral(mensagem);
    Enfileirar(&TThreadLeitura::Aguardando);
    Enfileirar(&TThreadLeitura::ExecutaBotaoAtualizar);
    return true;
}

void TThreadLeitura::AguardarBanco(const QString &mensagem)
{
    // The database cannot be reached (or, for a recorded box's label-failure row, does not take
    // the write): the box in hand is refused (its recording was undone whole) or answered as
    // recorded with its label failure, and its row is written once the session takes it, tried
    // again after a pause. The window says meanwhile that the database is away.
    TDadosCiclo &d = m_dados;
    Monitorar(QStringLiteral("ERRO: banco de dados indisponível: ") + mensagem);
    QString mensagemLinha;  // of a refused box's row: the database's own message
    if (CaixaGravadaSemEtiqueta()) {
        // recorded before the database went: answered as recorded, with its label failure
        Responder(QStringLiteral("200: Transação OK"));
        Responder(QStringLiteral("400: ") + d.vERRO);
    } else {
        d.Falhar({9999, MensagemErro(9999) + QStringLiteral("-") + mensagem});
        Responder500(mensagem);
        mensagemLinha = mensagem;
    }
    const QDateTime desde = QDateTime::currentDateTime();
    emit bancoIndisponivel(desde);
    for (int tentativa = 0; !m_parar.load(); ++tentativa) {
        // a bounded pause between tries: 0.2 s at first, then 1 s, so that the database's return
        // is seen (and the window's and the supervisor's alarm cleared) within about a second
        const int pausa = std::min(1000, 200 * (1 << std::min(tentativa, 3)));
        for (int esperado = 0; esperado < pausa && !m_parar.load(); esperado += 50)
            QThread::msleep(50);
        if (m_parar.load())
            break;
        try {
            // a recorded box's row is its cycle's label-failure row, as when the label fails
            // with the plant at hand
            if (CaixaGravadaSemEtiqueta())
                m_regras->GravarFalhaCiclo();
            else
                m_regras->GravarFalhaGeral(mensagemLinha);
            break;
        } catch (const ErroConexaoBanco &) {
            continue;
        } catch (const ErroBanco &e) {
            // a plant locked or busy for a while is waited for too: 32 tries, each waiting for the
            // lock as long as the session does, at least half a minute in all
            if (tentativa < 32)
                continue;
            Monitorar(QStringLiteral("ERRO: ") + e.mensagem());
            break;
        } catch (const std::exception &e) {
            Monitorar(QStringLiteral("ERRO: ") + QString::fromUtf8(e.what()));
            break;
        }
    }
    emit bancoDisponivel();
    Enfileirar(&TThreadLeitura::Aguardando);
    Enfileirar(&TThreadLeitura::ExecutaBotaoAtualizar);
}

void TThreadLeitura::run()
{
    TDadosCiclo &d = m_dados;
    Enfileirar(&TThreadLeitura::Aguardando);
    d.FStringAnterior.clear();
    // the watcher of the station (metrics) hears of every box's outcome on the selected line
    m_observador = m_estacao.observador;
    m_linhaEstacao = m_observador ? m_estacao.LinhaOuNula().idLinhaProducao : 0;
    if (m_observador)
        m_observador->estacaoRodando(m_linhaEstacao, true);
    auto mensagemDe = [](const std::exception &e) {
        return dynamic_cast<const Erro *>(&e) ? static_cast<const Erro &>(e).mensagem() : QString::fromUtf8(e.what());
    };
    try {
        if (m_regras)
            m_regras->SemearAleatorio();
        while (!m_parar.load()) {
            m_caixaRespondida = false;
            try {
                Ciclo();
            } catch (const ErroConexaoBanco &e) {
                AguardarBanco(mensagemDe(e));
            } catch (const std::exception &e) {
                // the box's own failure; what fails while its row is written ends the loop below.
                // A recorded box whose label failed and whose label-failure row the plant did not
                // take (locked, busy) is still a recorded box: answered so, its row written when
                // the plant takes it.
                try {
                    if (CaixaGravadaSemEtiqueta())
                        AguardarBanco(mensagemDe(e));
                    else
                        RecusarCaixa(mensagemDe(e));
                } catch (const ErroConexaoBanco &e2) {
                    AguardarBanco(mensagemDe(e2));
                }
            }
        }
    } catch (const std::exception &e) {
        const QString mensagem = mensagemDe(e);
        Monitorar(QStringLiteral("ERRO: \"except on E : Exception do\"") + mensagem);
        d.Falhar(9999);
        try {
            // a box refused already (its row is what failed) has had its one reply: the
            // controller would take a second one as the next box's
            if (!m_caixaRespondida) {
                Recusada(d.vERRO);
                Responder500(mensagem);
            }
            m_estacao.vErroThread = true;
            m_estacao.vReiniciaThread = m_estacao.cbReiniciaThread.load();
            if (m_regras)
                m_regras->GravarFalhaGeral(mensagem);
        } catch (const std::exception &e2) {
            // the record of the failure could not be written either (the database is gone): the
            // window still learns of the error through vErroThread and the log
            Monitorar(QStringLiteral("ERRO: ") + QString::fromUtf8(e2.what()));
        }
        Enfileirar(&TThreadLeitura::ExecutaBotaoAtualizar);
    } catch (...) {
        // not an error of the station's own kinds: the loop ends without its handling
        m_estacao.vErroThread = true;
    }

    // finally
    d.pesagemAtiva = false;
    if (m_observador)
        m_observador->estacaoRodando(m_linhaEstacao, false);
    try {
        if (m_captura)
            m_captura->FecharDispositivos();
    } catch (const std::exception &e) {
        Monitorar(QStringLiteral("ERRO: ") + QString::fromUtf8(e.what()));
    }
    Monitorar(QStringLiteral("Finally do execute \"LiberaQuerys\""));
    m_regras.reset();  // the thread's statement copies go with it
    Monitorar(QStringLiteral("Finally do execute \"Terminate\""));
    m_parar = true;
}

} // namespace velta
