// Statements of the station window, in the Oracle dialect of the database layer.
#pragma once

#include <QString>

namespace velta::sql {

/// Columns of the production line record, as the line list and the line statement select them.
inline const QString kColunasLinha = QStringLiteral(
    "l.id_linha_producao, l.codigo_empresa, l.descricao, l.fornecedor_esteira_automat, "
    "l.utiliza_esteira_automatizada, l.tipo_processo, l.codigo_almoxarifado_producao, "
    "l.desativar_controle_pc_produz, l.imprime_etiqueta_erro, l.id_layout_pre_etq_erro, l.timeout_pesagem, "
    "l.host_automatizacao, l.port_automatizacao, l.id_layout_pre_etq_produto, l.id_layout_pre_etq_quantidade, "
    "l.codigo_fabrica, l.permite_selecionar_op, l.lote_abate_etiqueta_op_destino, l.informar_qtde_pecas, "
    "l.possui_etapas_producao, l.localiza_op_said_prod_codbarra, l.identifica_produto_produzir, "
    "l.permite_alt_dt_impres_sd_prd, l.id_layout_etq_entrada_desossa");

/// Lines of a permitted company that are active, automated and assigned to the database user.
inline const QString kFiltroLinhas = QStringLiteral(
    "  FROM velta_pcp.linha_producao l\n"
    "  JOIN velta_fis.empresa e ON e.codigo_empresa = l.codigo_empresa\n"
    "  JOIN velta_pcp.usuario_linha_producao u ON u.id_linha_producao = l.id_linha_producao\n"
    " WHERE l.codigo_empresa IN (SELECT ep.codigo_empresa FROM velta.empresas_permitidas ep\n"
    "                             WHERE ep.usuario = TRIM(USER))\n"
    "   AND l.ativa = 1\n"
    "   AND l.UTILIZA_ESTEIRA_AUTOMATIZADA = 1\n"
    "   AND u.usuario = TRIM(USER)");

/// Q_Empresa: the pseudo-line "TODAS" and the operator's lines, by name.
inline const QString Q_Empresa = QStringLiteral(
    "SELECT 0 id_linha_producao, 1 codigo_empresa, 'TODAS' descricao, NULL fornecedor_esteira_automat, "
    "1 UTILIZA_ESTEIRA_AUTOMATIZADA, NULL tipo_processo, NULL codigo_almoxarifado_producao, "
    "NULL desativar_controle_pc_produz, 1 IMPRIME_ETIQUETA_ERRO, NULL id_layout_pre_etq_erro, 7000 timeout_pesagem, "
    "NULL host_automatizacao, NULL port_automatizacao, NULL id_layout_pre_etq_produto, "
    "NULL id_layout_pre_etq_quantidade, NULL codigo_fabrica, NULL permite_selecionar_op, "
    "NULL lote_abate_etiqueta_op_destino, NULL informar_qtde_pecas, NULL possui_etapas_producao, "
    "NULL localiza_op_said_prod_codbarra, NULL identifica_produto_produzir, NULL permite_alt_dt_impres_sd_prd, "
    "NULL id_layout_etq_entrada_desossa\n"
    "  FROM dual\n"
    "UNION\n"
    "SELECT ") + kColunasLinha + QStringLiteral("\n") + kFiltroLinhas + QStringLiteral("\n ORDER BY 3");

inline QString Q_ValidaTodasLinhas(const QString &fornecedor)
{
    return QStringLiteral("SELECT DISTINCT l.id_linha_producao, l.codigo_empresa, l.descricao, l.timeout_pesagem, "
                          "l.host_automatizacao, l.port_automatizacao\n")
           + kFiltroLinhas + QStringLiteral("\n   AND l.fornecedor_esteira_automat = '") + fornecedor
           + QStringLiteral("'");
}

/// Q_Processo: processes of the line whose output weighing is manual.
inline const QString Q_Processo = QStringLiteral(
    "SELECT LP.ID_PROCESSO, P.DESCRICAO_PROCESSO, LP.CODIGO_ALMOXARIFADO, LP.SEQUENCIA, LP.AGRUPAR,\n"
    "       CASE WHEN LP.PESAGEM_ENTRADA = 'A' THEN 'Automática' ELSE 'Manual' END PESAGEM_ENTRADA,\n"
    "       CASE WHEN LP.PESAGEM_SAIDA = 'A' THEN 'Automática' ELSE 'Manual' END PESAGEM_SAIDA,\n"
    "       (SELECT COUNT(*) FROM velta_pcp.linha_producao_processo LP2\n"
    "         WHERE LP2.ID_LINHA_PRODUCAO = LP.ID_LINHA_PRODUCAO AND LP2.AGRUPAR = LP.AGRUPAR) POSSUI_PROCESSO_IRMAO\n"
    "  FROM velta_pcp.linha_producao_processo LP\n"
    "  JOIN velta_pcp.processo P ON P.ID_PROCESSO = LP.ID_PROCESSO\n"
    " WHERE LP.ID_LINHA_PRODUCAO = :ID_LINHA_PRODUCAO\n"
    "   AND LP.PESAGEM_SAIDA = 'M'\n"
    " ORDER BY LP.SEQUENCIA");

/// Q_Parametros: production parameters of a company, its box-number settings, the EU flag and SIF
/// number, and the current time of day for the day-start rule.
inline const QString Q_Parametros = QStringLiteral(
    "SELECT t.*, p.formato_numero_caixa, p.imprime_empresa,\n"
    "       NVL((SELECT pp.habilitado_ue FROM velta_pec.parametros pp\n"
    "             WHERE pp.codigo_empresa = t.codigo_empresa), 0) habilitado_ue,\n"
    "       NVL(e.sif, 0) sif,\n"
    "       TO_CHAR(SYSDATE, 'HH24:MI') hora_transacao\n"
    "  FROM velta_pcp.parametros t\n"
    "  JOIN velta_fis.empresa e ON e.codigo_empresa = t.codigo_empresa\n"
    "  LEFT JOIN velta_pcp.parametro_numero_etiqueta p ON p.codigo_empresa = t.codigo_empresa\n"
    " WHERE t.codigo_empresa = :codigo_empresa");

/// MainTable: the day's event rows of a line (every line for 0), newest first: the rows of
/// recorded and refused boxes with their box data (none for a pre-label number that names no
/// pre-label, such as the 0 of a serial "0000000000"), and the rows without a pre-label. The grid
/// reads it a page at a time: each part is cut to the page before the two are merged, and a
/// continuation starts after the last row shown (`:ultima_data`, `:ultimo_id`), so a page costs
/// the same on a quiet and on a busy day. For a line other than 0 the line condition "line (0 when
/// null) equals :id_linha_producao" is the plain equality, which the index serves.
inline QString MainTable(bool todasLinhas, bool continuacao, int tamanhoPagina)
{
    const QString filtro =
        QStringLiteral("   AND pa.data_criacao >= :data_criacao AND pa.data_criacao < :data_criacao + 1\n")
        + (todasLinhas ? QString() : QStringLiteral("   AND pa.id_linha_producao = :id_linha_producao\n"))
        + (continuacao ? QStringLiteral("   AND pa.data_criacao <= :ultima_data\n"
                                        "   AND (pa.data_criacao < :ultima_data OR pa.id_producao_automatica < :ultimo_id)\n")
                       : QString());
    const QString ordem = QStringLiteral(" ORDER BY pa.data_criacao DESC, pa.id_producao_automatica DESC\n"
                                         " FETCH FIRST %1 ROWS ONLY").arg(tamanhoPagina);
    return QStringLiteral(
               "SELECT * FROM (\n"
               "SELECT pa.id_producao_automatica, TO_CHAR(pa.id_pre_etiqueta) id_pre_etiqueta, pa.id_linha_producao,\n"
               "       pa.data_criacao, pa.mensagem_erro mensagem, le.data_etiqueta,\n"
               "       NVL(le.id_tabela_pcp, pa.id_tabela_pcp) op, le.numero_caixa,\n"
               "       le.peso + CASE WHEN NVL(pr.tara_producao, 0) <> 0 THEN pr.tara_producao ELSE NVL(le.tara_total, 0) END peso,\n"
               "       CASE WHEN NVL(pr.tara_producao, 0) <> 0 THEN pr.tara_producao ELSE le.tara_total END tara,\n"
               "       NVL(le.peso, pe.peso_liquido) peso_liquido, pr.codigo_produto, pr.descricao descproduto,\n"
               "       le.quantidade qtd_pecas\n"
               "  FROM velta_pcp.producao_automatica pa\n"
               "  LEFT JOIN velta_pcp.lote_entrada le ON le.id_lote_entrada = pa.id_lote_entrada\n"
               "  LEFT JOIN velta_pcp.pre_etiqueta pe ON pe.id_pre_etiqueta = pa.id_pre_etiqueta\n"
               "  LEFT JOIN velta_ven.produto pr ON pr.sequencial_produto = pe.sequencial_produto\n"
               " WHERE pa.origem_automatica = 1\n"
               "   AND pa.id_pre_etiqueta IS NOT NULL\n")
           + filtro + ordem
           // the empty columns of the rows without a pre-label are written in the union's own
           // select list, where they take the type of the first part's columns; inside the
           // derived table they would already be typed (as text, on PostgreSQL) and the union
           // could not match them with the numbers and dates of the first part
           + QStringLiteral(") caixas\n"
                            "UNION ALL\n"
                            "SELECT s.id_producao_automatica, s.id_pre_etiqueta, s.id_linha_producao, s.data_criacao,\n"
                            "       s.mensagem, NULL data_etiqueta, NULL op, NULL numero_caixa, NULL peso, NULL tara,\n"
                            "       NULL peso_liquido, NULL codigo_produto, NULL descproduto, NULL qtd_pecas\n"
                            "  FROM (\n"
                            "SELECT pa.id_producao_automatica, TO_CHAR(pa.id_pre_etiqueta) id_pre_etiqueta, pa.id_linha_producao,\n"
                            "       pa.data_criacao, pa.mensagem_erro mensagem\n"
                            "  FROM velta_pcp.producao_automatica pa\n"
                            " WHERE pa.id_pre_etiqueta IS NULL\n")
           + filtro + ordem
           + QStringLiteral(") s\n"
                            " ORDER BY 4 DESC, 1 DESC\n"
                            " FETCH FIRST %1 ROWS ONLY").arg(tamanhoPagina);
}

} // namespace velta::sql
