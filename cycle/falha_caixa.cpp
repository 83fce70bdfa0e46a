#include "falha_caixa.h"

#include "core/catalogo_erros.h"
#include "cycle/eventos_producao.h"
#include "cycle/trabalho_etiqueta.h"
#include "shared/rotinas_banco.h"
#include "platform/formato.h"

#include <cmath>

namespace velta {

namespace {

/// The line of a failure row: the last pre-label's, or the selected line before any.
qint32 LinhaDaFalha(const TCaixaEmCurso &c)
{
    // the line of the last pre-label read, or the line the cycle was started on before any was read
    qint32 linha = c.dados.vLinhaProducao;
    if (linha == 0 && c.ciclo.linhaIniciada.linha)
        linha = c.ciclo.linhaIniciada.linha->idLinhaProducao;
    return linha;
}

} // namespace

void GravarFalhaCiclo(TCaixaEmCurso &c)
{
    const double idEvento = GravarEventoFalha(LinhaDaFalha(c), c.dados.vERRO, c.dados);
    // the error label carries the event number
    if (c.dados.vImprimiEtiquetaErro == 1)
        ImpressaoErro(c, 1, FloatToStr(idEvento), c.dados.idioma_padrao);
}

void GravarFalhaGeral(TCaixaEmCurso &c, const QString &mensagemExcecao)
{
    // on the line being run, so that the line's grid shows it
    GravarEventoFalha(LinhaDaFalha(c), mensagemExcecao, c.dados);
}

void GravarFalhaEtiqueta(TCaixaEmCurso &c)
{
    GravarEventoFalha(c.dados.vLinhaProducao, MensagemErro(9992), c.dados);
}

TEtiqueta MontarEtiquetaErro(TCaixaEmCurso &c, qint32 quantidade, const QString &numero, double idioma)
{
    TEntradaEtiquetaErro e;
    e.quantidade = quantidade;
    e.numero = numero;
    e.idioma = idioma;
    e.portaImpressora = c.ciclo.linhaIniciada.portaImpressora;
    // The error layout of the pre-label's line; before any pre-label was read, that of the
    // window's selected line.
    if (c.ciclo.linhas.linhaLida) {
        e.idLayout = c.ciclo.linhas.LinhaOuNulos().idLayoutPreEtqErro;
    } else if (c.ciclo.linhaIniciada.linha) {
        e.idLayout = c.ciclo.linhaIniciada.linha->idLayoutPreEtqErro;
    }
    e.codigoEmpresa = BuscarEmpresaAtual();
    e.nomeEstacao = c.estacao.nomeEstacao;
    return EtiquetaDeErro(e);
}

bool ImpressaoErro(TCaixaEmCurso &c, qint32 quantidade, const QString &numero, double idioma)
{
    try {
        const TEtiqueta etq = MontarEtiquetaErro(c, quantidade, numero, idioma);
        // A box refused because its line gives no error layout (an inactive line has no row) gets
        // no error label: a dialog about a missing layout would halt the automated line.
        if (std::trunc(etq.idLayoutImpressao) < 1) {
            c.estacao.Monitoragem(
                QStringLiteral("Etiqueta de erro %1 não impressa: a linha não informa o layout de erro").arg(numero));
            return false;
        }
        return ExecutarEtiquetaDaCaixa(c, etq, false);
    } catch (...) {
        return false;
    }
}

} // namespace velta
