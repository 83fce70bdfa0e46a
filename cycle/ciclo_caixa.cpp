#include "ciclo_caixa.h"

#include "cycle/falha_caixa.h"
#include "cycle/gravacao_caixa.h"
#include "cycle/ordem_producao.h"
#include "cycle/tara_peso.h"
#include "cycle/verificacao_pre_etiqueta.h"

#include <QDir>
#include <QSettings>
#include <chrono>
#include <memory>

namespace velta {

TEstadoCiclo::TEstadoCiclo() : aleatorio(5489u), janelaReenvioSegundos(JanelaReenvioConfigurada()) {}

TLinhaDoCiclo LinhaDoCiclo(const TContextoEstacao &estacao)
{
    return TLinhaDoCiclo{estacao.linha, estacao.processo, estacao.portaImpressora};
}

qint64 JanelaReenvioConfigurada()
{
    const QString pasta = qEnvironmentVariable("VELTA_CONFIG_DIR");
    const auto config = pasta.isEmpty()
        ? std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("velta"), QStringLiteral("producao"))
        : std::make_unique<QSettings>(QDir(pasta).filePath(QStringLiteral("producao.conf")), QSettings::IniFormat);
    bool ok = false;
    const double minutos = config->value(QStringLiteral("esteira/janela_reenvio_minutos"), 10).toDouble(&ok);
    return ok && minutos > 0 ? static_cast<qint64>(minutos * 60) : 0;
}

void VerificarCaixa(TCaixaEmCurso &c)
{
    VerificarPreEtiqueta(c);
    if (c.dados.caixaReenviada)
        return;
    if (c.SemErro())
        LerPeso(c);
    if (c.SemErro())
        LerPecas(c);
    if (c.SemErro())
        DefinirProcessoEOrdem(c);
    if (c.SemErro())
        VerificarPecasEPeso(c);
}

bool EscolhaDeItemVencida(const TCaixaEmCurso &c)
{
    // The order lookup lists orders with an open item of the product; its item is found completed
    // (ERROR_0016), or gone from the order (no item, so no piece or weight limits), only when
    // another station completed it in between.
    if (c.dados.vCodigoErro == 16)
        return true;
    return c.ciclo.linhas.ordem && c.ciclo.linhas.ordem->idItemTabelaPcp.isNull();
}

void ProcessarCaixa(TCaixaEmCurso &c)
{
    if (!c.SemErro())
        return;  // the capture already failed

    // Another station on the line may complete the chosen order item between this box's checks
    // and its recording; the box is then checked again and goes to the next open item.
    constexpr int kTentativas = 5;
    const QString aviso = QStringLiteral("Item concluído por outra estação: buscando o próximo item aberto");
    for (int tentativa = 1;; ++tentativa) {
        VerificarCaixa(c);
        if (c.dados.caixaReenviada)
            return;  // answered as the box it recorded; nothing more to do
        if (!c.SemErro()) {
            if (tentativa == kTentativas || !EscolhaDeItemVencida(c))
                return;
            c.estacao.Monitoragem(aviso);
            c.dados.LimparErro();
            continue;
        }

        // The lot step and the recording land together: a failure anywhere in them (database
        // error, a value that cannot be converted) leaves no lot change, stock row, completed
        // item or event row of this box behind, so its pre-label stays unused and can be weighed
        // again. A box the lot step refuses (sample, order control) keeps what that step wrote.
        QString numeroCaixa;
        if (GravarCaixaPlanejada(c, numeroCaixa)) {
            if (c.SemErro())
                ImprimirEtiquetaCaixa(c, 1, numeroCaixa);
            return;
        }
        c.estacao.Monitoragem(aviso);
        if (tentativa == kTentativas) {
            c.dados.Falhar(16);
            return;
        }
    }
}

void TCicloCaixa::SemearAleatorio()
{
    m_estado.aleatorio.seed(static_cast<quint32>(std::chrono::system_clock::now().time_since_epoch().count()));
}

void TCicloCaixa::GravarFalhaCiclo()
{
    velta::GravarFalhaCiclo(m_caixa);
}

void TCicloCaixa::GravarFalhaGeral(const QString &mensagemExcecao)
{
    velta::GravarFalhaGeral(m_caixa, mensagemExcecao);
}

} // namespace velta
