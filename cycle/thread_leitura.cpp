#include "thread_leitura.h"

#include "core/catalogo_erros.h"
#include "platform/erro.h"

#include <QElapsedTimer>

namespace velta {

namespace {
const QString kAsuan = QStringLiteral("Asuan");
const QString kAplipack = QStringLiteral("Aplipack");
const QString kTorfresma = QStringLiteral("Torfresma");
} // namespace

TThreadLeitura::TThreadLeitura(TContextoEstacao &estacao, QLineEdit *status) : m_estacao(estacao), FEdit(status)
{
    m_dados.FRetorno.clear();
}

void TThreadLeitura::definirPartes(std::unique_ptr<ICapturaCaixa> captura, std::unique_ptr<IRegrasCaixa> regras)
{
    m_captura = std::move(captura);
    m_regras = std::move(regras);
}

TThreadLeitura::~TThreadLeitura()
{
    Terminate();
    wait();
}

bool TThreadLeitura::ehAsuanOuTorfresma() const
{
    return m_dados.vEsteira == kAsuan || m_dados.vEsteira == kTorfresma;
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
    if (m_dados.vEsteira == kAplipack) {
        Status(QStringLiteral("ERP Disponível - Aguardando Retorno Server Aplipack..."));
    } else if (m_dados.vEsteira == kAsuan) {
        if (m_captura)
            m_captura->Aguardando();
        Status(QStringLiteral("ERP Disponível - Aguardando Retorno..."));
    } else {
        Status(QStringLiteral("ERP Disponível - Aguardando..."));
    }
}

void TThreadLeitura::Sincronizar()
{
    if (m_dados.vEsteira == kAplipack) {
        Status(QStringLiteral("Executando Processo..."));
    } else if (m_dados.vEsteira == kAsuan) {
        if (m_captura)
            m_captura->Sincronizar();
        Status(QStringLiteral("Processando Retorno..."));
    } else {
        Status(QStringLiteral("Lendo Peso..."));
    }
}

void TThreadLeitura::ExecutaBotaoAtualizar()
{
    emit atualizarGrade();
}

void TThreadLeitura::DesconectarThread()
{
    if (m_captura)
        m_captura->DesconectarThread();
}

void TThreadLeitura::PararEstacao()
{
    if (m_captura)
        m_captura->PararEstacao();
}

void TThreadLeitura::run()
{
    TDadosCiclo &d = m_dados;
    auto enfileirar = [this](void (TThreadLeitura::*passo)()) {
        QMetaObject::invokeMethod(this, passo, Qt::QueuedConnection);
    };
    enfileirar(&TThreadLeitura::Aguardando);
    d.FStringAnterior.clear();
    // the watcher of the station (metrics) hears of every box's outcome on the selected line
    metricas::IObservadorEstacao *observador = m_estacao.observador;
    const qint32 linhaEstacao = observador && m_estacao.Q_Empresa.active()
        ? m_estacao.Q_Empresa.fieldByName(QStringLiteral("id_linha_producao")).asInteger() : 0;
    QElapsedTimer chegada;
    auto recusada = [&](const QString &erro) {
        if (observador)
            observador->caixaRecusada(linhaEstacao, metricas::CodigoDoErro(erro), chegada.nsecsElapsed() / 1e9);
    };
    if (observador)
        observador->estacaoRodando(linhaEstacao, true);
    try {
        if (m_regras)
            m_regras->SemearAleatorio();
        while (!m_parar.load()) {
            LimparDadosLeitura();
            d.FRetorno = m_captura ? m_captura->LerDadosEsteira(m_parar) : QString();
            chegada.start();
            if (!d.FRetorno.isEmpty()) {
                Monitorar(QStringLiteral("Valor Retorno GetValue(PLC) valido: ") + d.FRetorno);
                enfileirar(&TThreadLeitura::Sincronizar);
                if (ehAsuanOuTorfresma())
                    d.FStringAnterior = d.FRetorno;
                if (d.vERRO.isEmpty()) {
                    m_regras->ProcessarCaixa();
                    if (d.vERRO.isEmpty()) {
                        if (d.vEsteira == kTorfresma)
                            m_captura->ResponderTorfresma(QStringLiteral("200: Transação OK"));
                        if (observador)
                            observador->caixaGravada(linhaEstacao, d.Peso_Gravar, chegada.nsecsElapsed() / 1e9);
                        enfileirar(&TThreadLeitura::Aguardando);
                        enfileirar(&TThreadLeitura::ExecutaBotaoAtualizar);
                    }
                }
            }
            if (!d.vERRO.isEmpty()) {
                if (ehAsuanOuTorfresma())
                    d.FStringAnterior = d.FRetorno;
                m_regras->GravarFalhaCiclo();
                if (d.vEsteira == kTorfresma)
                    m_captura->ResponderTorfresma(QStringLiteral("400: ") + d.vERRO);
                recusada(d.vERRO);
                enfileirar(&TThreadLeitura::Aguardando);
                enfileirar(&TThreadLeitura::ExecutaBotaoAtualizar);
            }
        }
    } catch (const std::exception &e) {
        const QString mensagem = dynamic_cast<const Erro *>(&e) ? static_cast<const Erro &>(e).mensagem()
                                                                : QString::fromUtf8(e.what());
        Monitorar(QStringLiteral("ERRO: \"except on E : Exception do\"") + mensagem);
        d.Falhar(9999);
        recusada(d.vERRO);
        try {
            if (d.vEsteira == kTorfresma && m_captura)
                m_captura->ResponderTorfresma(QStringLiteral("500: ") + d.vERRO + QStringLiteral("-") + mensagem);
            m_estacao.vErroThread = true;
            m_estacao.vReiniciaThread = m_estacao.cbReiniciaThread.load();
            if (m_regras)
                m_regras->GravarFalhaGeral(mensagem);
        } catch (const std::exception &e2) {
            // the record of the failure could not be written either (the database is gone): the
            // window still learns of the error through vErroThread and the log
            Monitorar(QStringLiteral("ERRO: ") + QString::fromUtf8(e2.what()));
        }
        enfileirar(&TThreadLeitura::ExecutaBotaoAtualizar);
    } catch (...) {
        // not an error of the station's own kinds: the loop ends without its handling
        m_estacao.vErroThread = true;
    }

    // finally
    d.pesagemAtiva = false;
    if (observador)
        observador->estacaoRodando(linhaEstacao, false);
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
