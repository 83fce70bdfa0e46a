/*
 * Turns a box's lot decision and recording data into a plan, then writes that plan inside a single
 * transaction. Planning touches no database, so refusals are settled before the first write. The
 * lot step is written first and the box's own rows follow only if the plan still holds a
 * recording.
 */
#include "plano_gravacao.h"

#include "cycle/eventos_producao.h"
#include "shared/rotinas_banco.h"
#include "labels/numero_caixa.h"
#include "platform/db/session.h"
#include "platform/erro.h"

namespace velta {

TPlanoGravacao PlanejarGravacao(const std::optional<TEscritaLote> &lote, TRegistroCaixa registro)
{
    TPlanoGravacao plano;
    if (lote) {
        // Copied before the action is examined, so both kinds of refusal reach the caller.
        // Recusada leaves lot and recording empty; a refusal with another action can keep the lot
        // but drops the recording.
        plano.recusa = lote->decisao.erro;
        if (lote->decisao.acao == TDecisaoLote::Acao::Recusada)
            return plano;  // refused before anything is written
        if (lote->decisao.acao != TDecisaoLote::Acao::Nenhuma)
            plano.lote = lote;
        if (plano.recusa)
            return plano;  // a sample: the lot step writes, the box is not recorded
    }
    plano.registro = std::move(registro);
    return plano;
}

namespace {

TGravacaoFeita GravarRegistro(const TRegistroCaixa &r, const std::function<void(const QString &)> &monitor)
{
    // Thrown after the lot step may have written, so only the unconfirmed transaction takes that
    // lot row back.
    if (!r.validadeDefinida)
        throw Erro(QStringLiteral("Data de validade não definida para o produto %1").arg(r.codigoProduto));
    TGravacaoFeita g;
    const double idLoteEntrada = ProximoLoteEntrada();
    // movement species of production
    g.especieMovimento = BuscarValorCampo(QStringLiteral("VELTA_MAT.TIPO_MOVIMENTACAO"), QStringLiteral("CODIGO_ESPECIE"),
                                          QStringLiteral("CODIGO_TIPO_MOVIMENTACAO"), r.entrada.tipoMovimento)
                             .toString();
    monitor(QStringLiteral("Gerando Numero Caixa"));
    QString codigoFabrica;
    g.numeroCaixa = GerarNumeroCaixa(r.entrada.idLinhaProducao, codigoFabrica);
    monitor(QStringLiteral("Gerado Numero Caixa:") + g.numeroCaixa);
    // Must precede ConcluirItemProduzido, which counts the stored rows: with ten boxes asked for
    // and nine stored, the tenth has to be in the table or the item stays open.
    InserirLoteEntrada(r.entrada, idLoteEntrada, g.numeroCaixa, g.especieMovimento, DataHoraServidor());
    // completion of the order item, counting this box
    ConcluirItemProduzido(r.item);
    // the event row that marks the pre-label as used
    const double idEvento = ProximoEvento();
    InserirEvento(idEvento, EventoCaixaGravada(r.entrada.idLinhaProducao, r.idPreEtiqueta, idLoteEntrada,
                                               r.entrada.dataProducao, r.registro, r.numeroOrdem));
    g.idLoteEntrada = idLoteEntrada;
    return g;
}

} // namespace

TGravacaoFeita AplicarPlanoGravacao(const TPlanoGravacao &plano, const std::function<void(const QString &)> &monitor)
{
    if (plano.lote)
        GravarLoteSeparacao(*plano.lote);
    if (!plano.registro)
        return {};
    return GravarRegistro(*plano.registro, monitor);
}

bool GravarEmTransacao(const std::function<std::optional<TPlanoGravacao>()> &planejar,
                       const std::function<void(const QString &)> &monitor,
                       const std::function<void(const TPlanoGravacao &, const TGravacaoFeita &)> &gravado)
{
    db::Transacao transacao;
    const std::optional<TPlanoGravacao> plano = planejar();
    if (!plano)
        return false;
    // Runs before the confirmation, so what it is told is not yet permanent, and an exception from
    // it also prevents the confirmation.
    gravado(*plano, AplicarPlanoGravacao(*plano, monitor));
    transacao.confirmar();
    // True also covers a refused box; the plan's recusa and a zero idLoteEntrada tell it apart.
    return true;
}

} // namespace velta
