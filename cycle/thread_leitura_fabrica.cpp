// The station's reading thread put together: the line's equipment links as its capture side and
// the production rules as its rule side. VELTA_PAUSA_ETIQUETA_MS, when set, replaces the pause
// after each printed label (800 ms; a bench or a test with a fast virtual printer sets 0).
#include "cycle/thread_leitura.h"

#include "core/catalogo_erros.h"
#include "cycle/consultas_dispositivos_banco.h"
#include "cycle/ciclo_caixa.h"
#include "cycle/eventos_producao.h"
#include "devices/captura.h"
#include "shared/rotinas_banco.h"

namespace velta {

TFornecedor TThreadLeitura::FornecedorDaEstacao(const TContextoEstacao &estacao, TFornecedor daLinha)
{
    if (!estacao.LinhaOuNula().TodasAsLinhas())
        return daLinha;
    if (estacao.primeiraLinhaAplipack)
        return TFornecedor::Aplipack;
    if (estacao.primeiraLinhaTorfresma)
        return TFornecedor::Torfresma;
    return daLinha;
}

TAmbienteDispositivos TThreadLeitura::AmbienteDispositivos(TContextoEstacao &estacao, TFornecedor fornecedor)
{
    const TLinhaSelecionada &selecionada = estacao.LinhaOuNula();
    TAmbienteDispositivos a;
    a.idLinha = selecionada.idLinhaProducao;
    a.codigoEmpresa = static_cast<qint32>(selecionada.codigoEmpresa);
    a.nomeEstacao = estacao.nomeEstacao.isEmpty() ? NomeEstacao() : estacao.nomeEstacao;
    a.consultas = std::make_shared<TConsultasDispositivosBanco>();
    a.Monitoragem = estacao.Monitoragem;
    a.MensagemErro = [](int codigo) { return MensagemErro(codigo); };
    if (fornecedor == TFornecedor::Asuan)
        return a;
    // the controller's address: the selected line's, or for the all-lines entry the first line of
    // the mode (the serial reader and scale take none)
    const std::optional<TControladorLinha> &todas = fornecedor == TFornecedor::Aplipack ? estacao.primeiraLinhaAplipack
        : fornecedor == TFornecedor::Torfresma                                       ? estacao.primeiraLinhaTorfresma
                                                                                     : std::nullopt;
    const bool todasAsLinhas = selecionada.TodasAsLinhas();
    if (const std::optional<TLinhaCaptura> linha = a.consultas->LinhaProducao(a.idLinha)) {
        a.hostControlador = linha->hostAutomatizacao.trimmed();
        a.portaControlador = static_cast<quint16>(linha->portAutomatizacao);
    } else if (todasAsLinhas && todas) {
        a.hostControlador = todas->host.trimmed();
        a.portaControlador = static_cast<quint16>(todas->porta);
    }
    return a;
}

std::unique_ptr<TThreadLeitura> TThreadLeitura::Create(TContextoEstacao &estacao, QLineEdit *status)
{
    auto thread = std::make_unique<TThreadLeitura>(estacao, status);
    TDadosCiclo &d = thread->dados();
    d.vEsteira = estacao.LinhaOuNula().fornecedorEsteira;
    d.vImprimiEtiquetaErro = estacao.LinhaOuNula().imprimeEtiquetaErro;
    auto regras = std::make_unique<TCicloCaixa>(estacao, d);
    bool pausaLida = false;
    const int pausa = qEnvironmentVariableIntValue("VELTA_PAUSA_ETIQUETA_MS", &pausaLida);
    if (pausaLida && pausa >= 0)
        regras->estado().opcoesEtiqueta.pausaAposCopia = std::chrono::milliseconds(pausa);
    TCicloCaixa *r = regras.get();
    const TFornecedor fornecedor = FornecedorDaEstacao(estacao, d.Fornecedor());
    if (fornecedor != d.Fornecedor())
        d.vEsteira = TextoFornecedor(fornecedor);
    TAmbienteDispositivos ambiente = AmbienteDispositivos(estacao, fornecedor);
    ambiente.FalhaInicio = [&estacao](const QString &erro, qint32 linha) {
        if (linha >= 0)
            GravarFalhaInicio(erro, linha);
        estacao.vErroThread = true;
        estacao.vReiniciaThread = false;
    };
    std::unique_ptr<TCaptura> captura = TCaptura::Criar(fornecedor, ambiente, d);
    TCaptura *p = captura.get();
    TThreadLeitura *t = thread.get();
    // a weighing window that opens shows "Lendo Peso..." (queued to the main thread)
    QObject::connect(p, &TCaptura::pesagemIniciada, t, &TThreadLeitura::Sincronizar, Qt::QueuedConnection);
    QObject::connect(p, &TCaptura::estacaoDeveParar, t, &TThreadLeitura::PedirParada);
    // the equipment's messages go to the station on the thread that found them (the station's
    // box never holds the reading thread)
    QObject::connect(p, &TCaptura::aviso, p, [&estacao](TTipoAviso tipo, const QString &texto) { estacao.Avisar(tipo, texto); },
                     Qt::DirectConnection);
    // the watcher of the station (metrics) hears of every change of a link's state
    if (metricas::IObservadorEstacao *observador = estacao.observador) {
        const qint32 linha = estacao.LinhaOuNula().idLinhaProducao;
        QObject::connect(p->links(), &TGerenteLinks::linkMudou, p,
                         [observador, linha](const QString &nome, TEstadoLink estado) {
                             observador->enlace(linha, metricas::NomeEnlace(nome), estado == TEstadoLink::Conectado);
                         });
        // and of each attempt of a label job: the printer is down from a failed one until a label goes through
        r->estado().opcoesEtiqueta.relatarTentativa = [observador, linha](bool impressa, int aguardando, const QString &motivo) {
            observador->impressora(linha, impressa, aguardando, motivo);
        };
    }
    thread->definirPartes(std::move(captura), std::move(regras));
    p->Preparar();
    return thread;
}

} // namespace velta
