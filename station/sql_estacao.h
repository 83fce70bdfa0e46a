// Statements of the station window, in the Oracle dialect of the database layer (the line list
// and the context of a line are read in cycle/contexto_linha).
#pragma once

#include <QString>

namespace velta::sql {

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
