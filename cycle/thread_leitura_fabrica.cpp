// The station's reading thread put together: the line's equipment links as its capture side and
// the production rules as its rule side.
#include "cycle/thread_leitura.h"

#include "cycle/regras_caixa.h"
#include "devices/perifericos.h"

namespace velta {

namespace {

class CapturaPerifericos : public ICapturaCaixa {
public:
    explicit CapturaPerifericos(std::unique_ptr<TPerifericos> p) : m_p(std::move(p)) {}
    QString LerDadosEsteira(const std::atomic<bool> &parar) override { return m_p->LerDadosEsteira(parar); }
    void ResponderTorfresma(const QString &texto) override { m_p->ResponderTorfresma(texto); }
    void LimparDadosLeitura() override { m_p->LimparDadosLeitura(); }
    void FecharDispositivos() override { m_p->FecharDispositivos(); }
    void Aguardando() override { m_p->Aguardando(); }
    void Sincronizar() override { m_p->Sincronizar(); }
    void PararEstacao() override { m_p->PararEstacao(); }
    void DesconectarThread() override { m_p->DesconectarThread(); }

private:
    std::unique_ptr<TPerifericos> m_p;
};

class RegrasDaCaixa : public IRegrasCaixa {
public:
    explicit RegrasDaCaixa(std::unique_ptr<TRegrasCaixa> r) : m_r(std::move(r)) {}
    void SemearAleatorio() override { m_r->SemearAleatorio(); }
    void ProcessarCaixa() override { m_r->ProcessarCaixa(); }
    void GravarFalhaCiclo() override { m_r->GravarFalhaCiclo(); }
    void GravarFalhaGeral(const QString &mensagem) override { m_r->GravarFalhaGeral(mensagem); }

private:
    std::unique_ptr<TRegrasCaixa> m_r;
};

} // namespace

std::unique_ptr<TThreadLeitura> TThreadLeitura::Create(TContextoEstacao &estacao, QLineEdit *status)
{
    auto thread = std::make_unique<TThreadLeitura>(estacao, status);
    TDadosCiclo &d = thread->dados();
    d.vEsteira = estacao.Q_Empresa.fieldByName(QStringLiteral("FORNECEDOR_ESTEIRA_AUTOMAT")).asString();
    d.vImprimiEtiquetaErro = estacao.Q_Empresa.fieldByName(QStringLiteral("imprime_etiqueta_erro")).asInteger();
    auto regras = std::make_unique<TRegrasCaixa>(estacao, d);
    TRegrasCaixa *r = regras.get();
    auto perifericos = std::make_unique<TPerifericos>(estacao, d, [r, &estacao](const QString &erro, qint32 linha) {
        r->GravarFalhaInicio(erro, linha);
        estacao.vErroThread = true;
        estacao.vReiniciaThread = false;
    });
    TPerifericos *p = perifericos.get();
    TThreadLeitura *t = thread.get();
    // a weighing window that opens shows "Lendo Peso..." (queued to the main thread)
    QObject::connect(p, &TPerifericos::pesagemIniciada, t, &TThreadLeitura::Sincronizar, Qt::QueuedConnection);
    QObject::connect(p, &TPerifericos::estacaoDeveParar, t, &TThreadLeitura::PedirParada);
    thread->definirPartes(std::make_unique<CapturaPerifericos>(std::move(perifericos)),
                          std::make_unique<RegrasDaCaixa>(std::move(regras)));
    p->Preparar();
    return thread;
}

} // namespace velta
