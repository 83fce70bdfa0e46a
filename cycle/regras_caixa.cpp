#include "regras_caixa.h"

#include "core/catalogo_erros.h"
#include "cycle/consultas_verificacao.h"
#include "cycle/eventos_producao.h"
#include "platform/db/session.h"

#include <QDir>
#include <QSettings>
#include <chrono>
#include <memory>

namespace velta {

TRegrasCaixa::TRegrasCaixa(TContextoEstacao &estacao, TDadosCiclo &dados) : m_estacao(estacao), m_dados(dados)
{
    PrepararTara(Q_Tara);
    SemearAleatorio(5489u);
}

TRegrasCaixa::~TRegrasCaixa() = default;

qint64 TRegrasCaixa::JanelaReenvioConfigurada()
{
    const QString pasta = qEnvironmentVariable("VELTA_CONFIG_DIR");
    const auto config = pasta.isEmpty()
        ? std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("velta"), QStringLiteral("producao"))
        : std::make_unique<QSettings>(QDir(pasta).filePath(QStringLiteral("producao.conf")), QSettings::IniFormat);
    bool ok = false;
    const double minutos = config->value(QStringLiteral("esteira/janela_reenvio_minutos"), 10).toDouble(&ok);
    return ok && minutos > 0 ? static_cast<qint64>(minutos * 60) : 0;
}

void TRegrasCaixa::SemearAleatorio()
{
    SemearAleatorio(static_cast<quint32>(std::chrono::system_clock::now().time_since_epoch().count()));
}

void TRegrasCaixa::SemearAleatorio(quint32 semente)
{
    m_aleatorio.seed(semente);
}

void TRegrasCaixa::VerificarCaixa()
{
    VerificarPreEtiqueta();
    if (m_dados.caixaReenviada)
        return;
    if (SemErro())
        LerPeso();
    if (SemErro())
        LerPecas();
    if (SemErro())
        DefinirProcessoEOrdem();
    if (SemErro())
        VerificarPecasEPeso();
}

bool TRegrasCaixa::EscolhaDeItemVencida() const
{
    // The order lookup lists orders with an open item of the product; its item is found completed
    // (ERROR_0016), or gone from the order (no item, so no piece or weight limits), only when
    // another station completed it in between.
    if (m_dados.vCodigoErro == 16)
        return true;
    return linhas.ordem && linhas.ordem->idItemTabelaPcp.isNull();
}

void TRegrasCaixa::ProcessarCaixa()
{
    if (!SemErro())
        return;  // the capture already failed

    // Another station on the line may complete the chosen order item between this box's checks
    // and its recording; the box is then checked again and goes to the next open item.
    constexpr int kTentativas = 5;
    const QString aviso = QStringLiteral("Item concluído por outra estação: buscando o próximo item aberto");
    for (int tentativa = 1;; ++tentativa) {
        VerificarCaixa();
        if (m_dados.caixaReenviada)
            return;  // answered as the box it recorded; nothing more to do
        if (!SemErro()) {
            if (tentativa == kTentativas || !EscolhaDeItemVencida())
                return;
            m_estacao.Monitoragem(aviso);
            m_dados.LimparErro();
            continue;
        }

        // The lot step and the recording land together: a failure anywhere in them (database
        // error, a value that cannot be converted) leaves no lot change, stock row, completed
        // item or event row of this box behind, so its pre-label stays unused and can be weighed
        // again. A box the lot step refuses (sample, order control) keeps what that step wrote.
        QString numeroCaixa;
        if (GravarCaixaPlanejada(numeroCaixa)) {
            if (SemErro())
                GravarCaixa(1, numeroCaixa);
            return;
        }
        m_estacao.Monitoragem(aviso);
        if (tentativa == kTentativas) {
            m_dados.Falhar(16);
            return;
        }
    }
}

} // namespace velta
