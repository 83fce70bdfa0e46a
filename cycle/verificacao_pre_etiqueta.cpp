#include "verificacao_pre_etiqueta.h"

#include "cycle/consultas_verificacao.h"
#include "cycle/linhas_caixa.h"
#include "shared/rotinas_banco.h"
#include "platform/erro.h"
#include "rules/regras_puras.h"
#include "rules/verificacao_caixa.h"

namespace velta {

namespace {

/// The box recorded for the used pre-label of the record in hand is the one now resent.
bool ReenvioDeCaixaGravada(TCaixaEmCurso &c)
{
    const TDadosCiclo &d = c.dados;
    // Only a controller that waits for the station's reply (Torfresma) sends a box again when
    // that reply was lost; a used pre-label read again elsewhere is shown as such.
    if (c.ciclo.janelaReenvioSegundos <= 0 || d.Fornecedor() != TFornecedor::Torfresma)
        return false;
    const std::optional<TCaixaGravadaLida> lida = CaixaGravadaDaPreEtiqueta(d.leitura.idPreEtiqueta.value_or(0));
    if (!lida)
        return false;
    const TCaixaGravada gravada{lida->registro, lida->linha, lida->gravadaEm};
    // the line this station runs (the pre-label's own line is known only after this check)
    const qint64 linha = c.ciclo.linhaIniciada.linha ? c.ciclo.linhaIniciada.linha->idLinhaProducao : d.vLinhaProducao;
    if (!ReenvioDaCaixaGravada(gravada, d.leitura, linha, DataHoraServidor(), c.ciclo.janelaReenvioSegundos))
        return false;
    c.estacao.Monitoragem(
        QStringLiteral("Reenvio da caixa já gravada (pré-etiqueta %1, lote de entrada %2, gravada em %3): respondida como "
                       "gravada, nada gravado nem impresso de novo")
            .arg(d.FNumeroCaixa.trimmed(), QString::number(lida->idLoteEntrada),
                 ParaQDateTime(gravada.gravadaEm).toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"))));
    return true;
}

} // namespace

void VerificarPreEtiqueta(TCaixaEmCurso &c)
{
    TDadosCiclo &d = c.dados;
    // product code (a field that is no number fails the box here, as a general failure)
    if (!d.leitura.falhaProduto.isEmpty())
        throw Erro(d.leitura.falhaProduto);
    d.FCodigoProduto = d.leitura.produto;
    if (const qint32 codigo = DecidirCodigoProduto(d.FCodigoProduto)) {
        d.Falhar(codigo);
        return;
    }
    // pre-label serial
    d.FNumeroCaixa = d.leitura.serial;
    if (const qint32 codigo = DecidirSerial(d.FNumeroCaixa)) {
        d.Falhar(codigo);
        return;
    }
    // a pre-label that already recorded a box
    if (PreEtiquetaUtilizada(d.leitura.idPreEtiqueta.value_or(0))) {
        if (ReenvioDeCaixaGravada(c))
            d.caixaReenviada = true;
        else
            d.Falhar(5);
        return;
    }
    // the pre-label exists; its line and company; the line must be an active automated line the
    // user may run
    TPreEtiquetaVerificada verificada;
    if (!d.leitura.idPreEtiqueta)
        throw Erro(d.leitura.falhaSerial);
    const std::optional<TPreEtiquetaLida> pre = LerPreEtiqueta(*d.leitura.idPreEtiqueta);
    if (pre) {
        verificada.existe = true;
        d.vLinhaProducao = pre->idLinha;
        d.vEmpresa = pre->codigoEmpresa;
        verificada.amostraPendente = pre->amostra == QLatin1String("S") && !pre->amostraColetada;
        // a failing read leaves no line behind, not the previous box's
        c.ciclo.linhas.linhaLida = false;
        c.ciclo.linhas.linha.reset();
        c.ciclo.linhas.linha = LerLinhaProducao(d.vLinhaProducao);
        c.ciclo.linhas.linhaLida = true;
        verificada.linhaValida = c.ciclo.linhas.linha.has_value();
        if (c.ciclo.linhas.linha)
            d.vImprimiEtiquetaErro = c.ciclo.linhas.linha->imprimeEtiquetaErro;
    }
    if (const qint32 codigo = DecidirPreEtiqueta(verificada)) {
        d.Falhar(codigo);
        return;
    }
    // inspection number of the company
    c.estacao.codigoSIF = SifEmpresa(d.vEmpresa).value_or(0);
}

} // namespace velta
