// Recording of a box that passed every check: its stock-entry row with a new box number, the
// completion check of its order item, its event row, and the label job that prints its label.
#include "core/catalogo_erros.h"
#include "cycle/eventos_producao.h"
#include "cycle/regras_caixa.h"
#include "cycle/regras_puras.h"
#include "cycle/sql_ciclo.h"
#include "host/rotinas_banco.h"
#include "labels/etiqueta.h"
#include "labels/numero_caixa.h"
#include "platform/erro.h"
#include "platform/formato.h"

namespace velta {

/// Q_InsereLoteEntrada: the stock-entry row of a box; a standard-weight real weight or a process
/// of 0 is written as null.
const QString kSqlInsereLoteEntrada = QStringLiteral(
    "insert into velta_pcp.lote_entrada\n"
    "  (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, peso, tipo_movimento, especie_movimento,\n"
    "   data_validade, quantidade, tipo_embalagem, tara_total, estorno, segunda_via, reprocessamento, reimpressao,\n"
    "   producao, liberado, codigo_almoxarifado, tara_embalagem, tara_caixa, data_etiqueta, usuario_criacao,\n"
    "   id_idioma, data_impressa, sexo, origem, nome_terminal, id_tabela_pcp, id_item_tabela_pcp,\n"
    "   id_parametro_lote, id_linha_producao, codigo_sif, utiliza_processo_producao, peso_recipiente, qtde_vara,\n"
    "   tara_total_vara, id_ordem_venda, data_abate, peso_padrao_real, id_processo)\n"
    "values\n"
    "  (:id_lote_entrada, :numero_caixa, :data_producao, :sequencial_produto, :peso, :tipo_movimento,\n"
    "   :especie_movimento, :data_validade, :quantidade, '1', :tara_total, 0, 0, :reprocessamento, :reimpressao,\n"
    "   1, 0, :codigo_almoxarifado, :tara_embalagem, :tara_caixa, :data_etiqueta, user,\n"
    "   :id_idioma, :data_impressa, :sexo, :origem, :nome_terminal, :id_tabela_pcp, :id_item_tabela_pcp,\n"
    "   :id_parametro_lote, :id_linha_producao, :codigo_sif, 0, 0, 0,\n"
    "   0, :id_ordem_venda, :data_abate,\n"
    "   case when :peso_padrao_real = 0 then null else :peso_padrao_real end,\n"
    "   case when :id_processo = 0 then null else :id_processo end)");

/// Q_Layout_Ordem: the order item's label layout (its reprocessing layout when asked), its
/// language and the layout's active flag.
const QString kSqlLayoutOrdem = QStringLiteral(
    "select le.id_layout_exp ID_LAYOUT_EXP, nvl(i.id_idioma, le.id_idioma) id_idioma, le.ativo\n"
    "  from velta_pcp.item_tabela_pcp i\n"
    "  join velta_ven.produto p on p.sequencial_produto = i.sequencial_produto\n"
    "  join velta_ven.layout_exp le\n"
    "    on le.id_layout_exp = case when :layout_reprocesso = 'S' then i.id_layout_exp_reprocesso else i.id_layout_exp end\n"
    " where p.codigo_produto = :codigo_produto\n"
    "   and i.id_tabela_pcp = :id_tabela_pcp\n"
    "   and case when :layout_reprocesso = 'S' then i.id_layout_exp_reprocesso else i.id_layout_exp end is not null");

/// Q_Layout: the label layout of the product's material.
const QString kSqlLayout = QStringLiteral(
    "select m.ID_LAYOUT_EXP, le.id_idioma, nvl(le.ATIVO, 0) ATIVO\n"
    "  from velta_ven.produto p\n"
    "  join velta_mat.material m on m.codigo_material = p.codigo_material\n"
    "  left join velta_ven.layout_exp le on le.id_layout_exp = m.id_layout_exp\n"
    " where p.codigo_produto = :CODIGO_PRODUTO");

QString TRegrasCaixa::GerarNumeroCaixa()
{
    QString codigoFabrica;
    return velta::GerarNumeroCaixa(m_dados.vLinhaProducao, codigoFabrica);
}

QString TRegrasCaixa::GravarRegistro()
{
    try {
        TDadosCiclo &d = m_dados;
        const db::Query &s8 = Q_DetalhesProduto;
        if (d.data_Validade.isNull())
            throw Erro(QStringLiteral("Data de validade não definida para o produto %1").arg(d.FCodigoProduto));

        // stock-entry number
        Q_Aux.close();
        Q_Aux.setSQL(QStringLiteral("select velta_pcp.sq_lote_entrada.nextval id_lote_entrada from dual"));
        Q_Aux.clearParams();
        Q_Aux.open();
        d.vIdLoteEntrada = Q_Aux.fieldByName(QStringLiteral("id_lote_entrada")).asFloat();
        // movement species of production
        d.v_especieMovimento = BuscarValorCampo(QStringLiteral("VELTA_MAT.TIPO_MOVIMENTACAO"), QStringLiteral("CODIGO_ESPECIE"),
                                                QStringLiteral("CODIGO_TIPO_MOVIMENTACAO"), Parametro(QStringLiteral("producao")))
                                   .toString();
        // box number
        m_estacao.Monitoragem(QStringLiteral("Gerando Numero Caixa"));
        const QString numeroCaixa = GerarNumeroCaixa();
        m_estacao.Monitoragem(QStringLiteral("Gerado Numero Caixa:") + numeroCaixa);

        // the stock-entry row
        db::Query &q = Q_InsereLoteEntrada;
        auto p = [&q](const char *nome) -> db::Param & { return q.paramByName(QString::fromLatin1(nome)); };
        p("id_lote_entrada").setAsFloat(d.vIdLoteEntrada);
        p("numero_caixa").setAsString(numeroCaixa);
        p("data_producao").setAsDateTime(d.data_producao.toDateTime());
        p("sequencial_produto").setAsFloat(StrToFloat(d.FSequencialProduto));
        p("peso").setAsFloat(d.Peso_Gravar);
        p("tipo_movimento").setValue(Parametro(QStringLiteral("producao")));
        p("especie_movimento").setAsString(d.v_especieMovimento);
        p("data_validade").setAsDateTime(d.data_Validade.toDateTime());
        p("quantidade").setAsFloat(StrToFloat(d.FPecas));
        p("tara_total").setAsFloat(d.p_tara);
        p("reprocessamento").setAsInteger(d.reprocessa ? 1 : 0);
        p("reimpressao").setAsInteger(d.reimpressao ? 1 : 0);
        p("codigo_almoxarifado").setAsFloat(d.codigo_almoxarifado);
        p("tara_embalagem").setAsFloat(d.tara_embalagem);
        p("tara_caixa").setAsFloat(d.peso_embalagem_externa);
        p("data_etiqueta").setAsDateTime(DataHoraServidor());
        p("id_idioma").setAsFloat(d.idioma_padrao);
        p("data_impressa").setAsDateTime(d.data_impressa.toDateTime());
        p("sexo").setAsString(d.sexo);
        p("origem").setAsString(d.Origem);
        p("nome_terminal").setAsString(m_estacao.nomeEstacao);
        p("id_tabela_pcp").setAsFloat(s8.fieldByName(QStringLiteral("id_tabela_pcp")).asFloat());
        p("id_item_tabela_pcp").setAsFloat(s8.fieldByName(QStringLiteral("id_item_tabela_pcp")).asFloat());
        p("id_parametro_lote").setAsFloat(d.parametro_lote);
        p("id_linha_producao").setAsInteger(d.vLinhaProducao);
        p("codigo_sif").setAsInteger(m_estacao.codigoSIF);
        p("id_ordem_venda").setValue(s8.fieldByName(QStringLiteral("id_ordem_venda")).valor());
        p("data_abate").setAsDateTime(SomenteData(d.data_abate.toDateTime()));
        p("peso_padrao_real").setAsFloat(d.vPesoPadraoReal);
        p("id_processo").setAsFloat(d.vIdProcesso);
        q.execSQL();

        // completion of the order item, counting this box
        VerificaQuantidadeProduzida();

        // the event row that marks the pre-label as used
        const double idEvento = ProximoEvento();
        InserirEvento(idEvento, Variante::Inteiro(d.vLinhaProducao), Variante::Numero(StrToFloat(d.FNumeroCaixa.trimmed())),
                      Variante::Numero(d.vIdLoteEntrada), Variante::Data(d.data_producao.toDateTime()),
                      Variante::Texto(d.leitura.registro), kMensagemLoteGerado, Variante::Texto(d.numero_op));
        return numeroCaixa;
    } catch (...) {
        // the box's transaction is undone: the stock-entry number drawn for it names nothing
        m_dados.vIdLoteEntrada = 0;
        throw;
    }
}

double TRegrasCaixa::BuscarLayoutEtiqueta()
{
    const TDadosCiclo &d = m_dados;
    const db::Query &s8 = Q_DetalhesProduto;
    const bool detalhes = s8.active();
    const Variante codigo = detalhes ? s8.fieldByName(QStringLiteral("CODIGO_PRODUTO")).valor() : Variante::Nulo();
    Q_Layout_Ordem.close();
    Q_Layout.close();
    if (d.Operacao != QLatin1String("RE")) {
        const bool reprocesso = Parametro(QStringLiteral("informar_layout_reprocesso")).toDouble() == 1
                                && d.Operacao == QLatin1String("RP");
        Q_Layout_Ordem.paramByName(QStringLiteral("layout_reprocesso")).setAsString(reprocesso ? QStringLiteral("S") : QStringLiteral("N"));
        Q_Layout_Ordem.paramByName(QStringLiteral("codigo_produto")).setValue(codigo);
        Q_Layout_Ordem.paramByName(QStringLiteral("id_tabela_pcp"))
            .setValue(detalhes ? s8.fieldByName(QStringLiteral("id_tabela_pcp")).valor() : Variante::Nulo());
        Q_Layout_Ordem.open();
    }
    if (Q_Layout_Ordem.active() && !Q_Layout_Ordem.isEmpty())
        return Q_Layout_Ordem.fieldByName(QStringLiteral("ID_LAYOUT_EXP")).asFloat();
    Q_Layout.paramByName(QStringLiteral("CODIGO_PRODUTO")).setValue(codigo);
    Q_Layout.open();
    if (Q_Layout.fieldByName(QStringLiteral("ATIVO")).asFloat() == 0)
        return 0;
    return Q_Layout.fieldByName(QStringLiteral("ID_LAYOUT_EXP")).asFloat();
}

TEtiqueta TRegrasCaixa::MontarEtiquetaCaixa(qint32 quantidade, const QString &numeroCaixa)
{
    const TDadosCiclo &d = m_dados;
    const db::Query &s8 = Q_DetalhesProduto;
    const std::optional<TProcessoLinha> &processo = m_estacao.processo;
    auto campo = [&s8](const char *nome) { return s8.fieldByName(QString::fromLatin1(nome)); };
    const bool processoComum = d.Operacao != QLatin1String("RE") && d.Origem != QLatin1String("T");

    TEtiqueta etq;
    etq.imprimeTesteira = true;
    etq.qtdEtiquetas = quantidade;
    etq.numeroCaixa = numeroCaixa;
    etq.imprimeCodigoFabricaCodBar = Parametro(QStringLiteral("imprime_empresa")).toDouble() == 1;
    etq.codigoFabricaCodBar = Q_LinhaProducao.fieldByName(QStringLiteral("codigo_fabrica")).asString();
    etq.codigoCliente = Variante::Nulo();
    etq.codigoProdutoSimilar = Variante::Nulo();
    etq.sequencialProdutoSimilar = Variante::Nulo();
    etq.idLocalProducao = Variante::Nulo();
    etq.dataProducao = d.data_producao.toDateTime();
    etq.dataImpressa = d.p_data;
    etq.OrdemProducaoGenerica = d.generica == 0;
    etq.utilizaRendimento = d.utiliza_rendimento.toDouble() == 1;
    etq.origemProcessoLinha = d.v_origem;
    etq.operacaoProcessoTela = d.Operacao;
    double lote = 0;
    etq.numeroLote = TryStrToFloat(d.numero_lote, lote) ? lote : 0;
    etq.pesoLiquido = d.Peso_Gravar;
    etq.pesoPadraoReal = d.vPesoPadraoReal;
    etq.pesoBruto = d.Peso_Gravar + d.taraAgregada;
    etq.qtdPcMinima = campo("qtd_minima_pecas").asInteger();
    etq.qtdPcMaxima = campo("qtd_maxima_pecas").asInteger();
    etq.unidadeMedidaProduto = campo("tipo_unidade_medida").asString();
    etq.idIdioma = Variante::Numero(d.idioma_padrao);
    etq.idLayoutImpressao = BuscarLayoutEtiqueta();
    etq.portaImpressora = m_estacao.portaImpressora;
    etq.pesoMinimo = d.peso_minimo;
    etq.pesoMaximo = d.peso_maximo;
    etq.codigoSif = QString::number(m_estacao.codigoSIF.load());
    etq.idParametroLote = d.parametro_lote;
    etq.tipoEmbalagem = Variante::Numero(1);
    // the label shows reprocessing or reclassification; the stock row keeps production
    const Variante tipoProducao = Parametro(QStringLiteral("producao"));
    if (d.reprocessa || d.operacao_lote == QLatin1String("RP")) {
        etq.especieMovimento = QStringLiteral("REP");
        const Variante t = Parametro(QStringLiteral("REPROCESSAMENTO"));
        etq.tipoMovimento = (t.isNull() ? tipoProducao : t).toDouble();
    } else if (d.reclassifica || d.operacao_lote == QLatin1String("RC")) {
        etq.especieMovimento = QStringLiteral("RCL");
        const Variante t = Parametro(QStringLiteral("RECLASSIFICACAO"));
        etq.tipoMovimento = (t.isNull() ? tipoProducao : t).toDouble();
    } else {
        etq.especieMovimento = d.v_especieMovimento;
        etq.tipoMovimento = d.tipo_movimento;
    }
    // the printed tare leaves out the trolley and hook rack
    etq.tara = TaraImpressa(d.p_tara, d.p_pesoCarretilha, d.p_pesoGancheira, d.peso_embalagem_agregado, d.taraAgregada);
    etq.taraEmbalagem = d.tara_embalagem;
    etq.taraCaixa = d.peso_embalagem_externa;
    etq.idLinhaProducao = d.vLinhaProducao;
    etq.dataValidade = CalcularDataValidade().toDateTime();
    etq.dataAbate = processoComum && !campo("data_abate").isNull() ? Variante::Data(campo("data_abate").asDateTime())
                                                                   : Variante::Nulo();
    const double congelamento = campo("dias_congelamento").asFloat();
    etq.dataCongelamento = processoComum && congelamento > 0 ? Variante::Data(d.p_data + congelamento) : Variante::Nulo();
    etq.sexo = processoComum ? campo("sexo").valor() : Variante::Nulo();
    etq.idOrdemVenda = campo("ID_ORDEM_VENDA").valor();
    etq.idTabelaPcp = campo("ID_TABELA_PCP").valor();
    etq.idItemTabelaPcp = campo("ID_ITEM_TABELA_PCP").valor();
    etq.sequencialProduto = campo("sequencial_produto").asFloat();
    etq.codigoProduto = campo("codigo_produto").asString();
    // the pieces in the box, as its stock row records them: what the label's QUANTIDADE shows
    double pecas = 0;
    etq.qtdPC = TryStrToFloat(d.FPecas, pecas) && pecas >= 0 && pecas <= 2147483647.0 ? static_cast<qint32>(pecas) : 0;
    etq.validaPcPrdRastreabilidade = d.utilizaControlePC;
    etq.nomeTerminal = m_estacao.nomeEstacao;
    etq.idProcesso = processo ? processo->idProcesso : 0;
    etq.agruparProcesso = processo ? processo->agrupar : QString();
    etq.utilizaProcessoProducao = processo && processo->processosDoGrupo > 1;
    return etq;
}

void TRegrasCaixa::GravarCaixa(qint32 quantidade, const QString &numeroCaixa)
{
    if (m_dados.FCodigoProduto.trimmed().isEmpty())
        return;
    // A label that was not printed (the operator dismissed its message, the job gave up or
    // failed) is a label failure of the recorded box, never a silent one.
    bool impressa = false;
    try {
        const TEtiqueta etq = MontarEtiquetaCaixa(quantidade, numeroCaixa);
        impressa = ExecutarEtiqueta(etq, true);
    } catch (...) {
        impressa = false;
    }
    if (!impressa) {
        m_dados.Falhar(9992);
        GravarFalhaEtiqueta();
    }
}

} // namespace velta
