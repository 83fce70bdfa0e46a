#include "decisao_lote.h"

#include "platform/formato.h"
#include "rules/regras_puras.h"

#include <algorithm>

namespace velta {

namespace {

/// Order control: the box may not overweigh its own order, nor start on an order while another
/// order of the destination that was already begun still lacks more than an average box.
TErroCiclo ControlePorOrdem(const TEntradaLote &e)
{
    const double W = e.peso;
    if (e.lote.id != 0
        && ArredondarPeso(e.ultimaCaixa.totalPesoLiquido + W) > ArredondarPeso(e.destino.quantidadeProduzir))
        return ErroCiclo(21);
    for (const TOrdemAtiva &o : e.ordensAtivas)
        if (o.idTabelaPcp == e.ordem && ArredondarPeso(o.restante - W) < 0)
            return ErroCiclo(21);
    for (const TOrdemAtiva &o : e.ordensAtivas)
        if (o.restante - e.ultimaCaixa.mediaPesoLiquido > 0 && o.pesoLiquido > 0 && o.idTabelaPcp != e.ordem)
            return {22, MensagemErro0022(FloatToStr(o.idTabelaPcp), o.restante)};
    return {};
}

} // namespace

TDecisaoLote DecidirLoteSeparacao(const TEntradaLote &e, TEstadoLotes &estado, std::mt19937 &gerador)
{
    TDecisaoLote r;
    const TDestinoLote &dest = e.destino;
    if (!dest.encontrado || !dest.utilizaSeparacao)
        return r;
    if (dest.controlePorOrdem) {
        r.erro = ControlePorOrdem(e);
        if (r.erro) {
            r.acao = TDecisaoLote::Acao::Recusada;
            return r;
        }
    }

    const double W = e.peso;
    const double M = e.ultimaCaixa.mediaPesoLiquido;
    const double totalLote = e.ultimaCaixa.totalPesoLiquido;
    // the lot the box ends in: its limit, its produced weight before the box, its planned samples
    TLoteAtual lote = e.lote;
    r.loteAtual = e.lote.id;

    // a full lot (the limit included) or a pause too long opens a new lot
    if (ArredondarPeso(totalLote + W) >= ArredondarPeso(e.lote.limite)
        || e.agora - e.ultimaCaixa.dataCriacao > dest.tempoParadaLote) {
        r.acao = TDecisaoLote::Acao::NovoLote;
        r.pesoLimite = dest.controlePorOrdem ? dest.quantidadeProduzir : dest.qtdeMaximaKgLote;
        r.totalAmostras = dest.coletaPrimeira + dest.coletaUltima + dest.qtdeCaixaColeta;
        r.pesoProduzido = W;
        r.situacao = QStringLiteral("A");
        r.posicao = 1;
        lote.limite = r.pesoLimite;
        lote.produzido = W;
        lote.totalAmostras = r.totalAmostras;
        estado.amostrasAleatorias =
            SortearAmostras(static_cast<qint32>(dest.coletaPrimeira), static_cast<qint32>(dest.qtdeCaixaColeta),
                            lote.limite, dest.pesoLiquidoProduto, gerador);
        // the first box of a new lot is its last one only when an average box would not fit after it
        estado.fechamentoLote = ArredondarPeso(W + M) > ArredondarPeso(lote.limite);
    } else {
        r.acao = TDecisaoLote::Acao::Continuar;
        r.posicao = e.ultimaCaixa.ultimaSequencia + 1;
        estado.fechamentoLote = ArredondarPeso(totalLote + W + M) > ArredondarPeso(lote.limite);
        r.pesoProduzido = lote.produzido + W;
        r.situacao = estado.fechamentoLote ? QStringLiteral("F") : QStringLiteral("A");
    }

    // the pre-label joins the lot, possibly as a sample box
    r.amostraAutomatica = e.propria.amostraAutomatica;
    r.dataSeparacao = e.propria.dataSeparacao;
    r.usuarioSeparacao = e.propria.usuarioSeparacao;
    const bool fechaOrdem = lote.produzido + M >= dest.quantidadeProduzir;
    if (dest.utilizaColeta) {
        const bool sorteada = std::find(estado.amostrasAleatorias.begin(), estado.amostrasAleatorias.end(),
                                        r.posicao) != estado.amostrasAleatorias.end();
        if (dest.coletaPrimeira == 1 && r.posicao == 1)
            r.amostra = true;
        else if (dest.coletaUltima == 1 && estado.fechamentoLote)
            r.amostra = true;
        else if (fechaOrdem)
            r.amostra = true;
        else if (!dest.coletaAleatoria)
            r.erro = ErroCiclo(18);
        else if (sorteada)
            r.amostra = true;
        if (r.amostra) {
            r.amostraAutomatica = 1;
            r.dataSeparacao = Variante::Data(e.agora);
            r.erro = ErroCiclo(20);
        }
    }
    r.ultimaEtiqueta = lote.totalAmostras <= e.lote.amostrasMarcadas || fechaOrdem
                       || e.propria.totalPesoLiquido + W > lote.limite;
    return r;
}

} // namespace velta
