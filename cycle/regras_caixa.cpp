#include "regras_caixa.h"

#include "cycle/eventos_producao.h"
#include "cycle/sql_ciclo.h"
#include "platform/db/session.h"

#include <chrono>

namespace velta {

TRegrasCaixa::TRegrasCaixa(TContextoEstacao &estacao, TDadosCiclo &dados) : m_estacao(estacao), m_dados(dados)
{
    Q_DetalhesProduto.setSQL(kSqlDetalhesProduto);
    Q_OrdemProducao.setSQL(kSqlOrdemProducao);
    Q_Prioridade_OP.setSQL(kSqlPrioridadeOP);
    Q_OrdemProducaoDefault.setSQL(kSqlOrdemProducaoDefault);
    Q_InsereLoteEntrada.setSQL(kSqlInsereLoteEntrada);
    Q_Tara.setSQL(kSqlTara);
    Q_InsereProducao_Automatica.setSQL(kSqlInsereProducaoAutomatica);
    Q_Layout_Ordem.setSQL(kSqlLayoutOrdem);
    Q_Layout.setSQL(kSqlLayout);
    Q_LinhaProducao.setSQL(kSqlLinhaProducao);
    Q_ValidarEtiqueta.setSQL(kSqlValidarEtiqueta);
    Q_DestinoOP.setSQL(kSqlDestinoOP);
    Q_LoteSeparacao.setSQL(kSqlLoteSeparacao);
    Q_PreEtiquetaQtdAmostra.setSQL(kSqlPreEtiquetaQtdAmostra);
    Q_InsereLoteSeparacao.setSQL(kSqlInsereLoteSeparacao);
    Q_PreEtiqueta.setSQL(kSqlPreEtiquetaLote);
    Q_AlteraPreEtiqueta.setSQL(kSqlAlteraPreEtiqueta);
    Q_BuscaOPAtiva.setSQL(kSqlBuscaOPAtiva);
    SemearAleatorio(5489u);
}

TRegrasCaixa::~TRegrasCaixa() = default;

void TRegrasCaixa::SemearAleatorio()
{
    SemearAleatorio(static_cast<quint32>(std::chrono::system_clock::now().time_since_epoch().count()));
}

void TRegrasCaixa::SemearAleatorio(quint32 semente)
{
    m_aleatorio.seed(semente);
}

void TRegrasCaixa::ProcessarCaixa()
{
    if (!SemErro())
        return;  // the capture already failed
    VerificarPreEtiqueta();
    if (SemErro())
        LerPeso();
    if (SemErro())
        LerPecas();
    if (SemErro())
        DefinirProcessoEOrdem();
    if (SemErro())
        VerificarPecasEPeso();
    if (!SemErro())
        return;

    // The lot step and the recording land together: a failure anywhere in them (database error,
    // a value that cannot be converted) leaves no lot change, stock row, completed item or event
    // row of this box behind, so its pre-label stays unused and can be weighed again. A box the
    // lot step refuses (sample, order control) keeps what that step wrote.
    QString numeroCaixa;
    {
        db::Transacao transacao;
        ProcessarLoteSeparacao();
        if (SemErro())
            numeroCaixa = GravarRegistro();
        transacao.confirmar();
    }
    if (SemErro())
        GravarCaixa(1, numeroCaixa);
}

} // namespace velta
