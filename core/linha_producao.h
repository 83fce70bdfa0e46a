// The line statement: one production line as the reading thread and the capture step read it.
#pragma once

#include <QString>

namespace velta {

/// Q_LinhaProducao: an active automated line of a company the user may see; the user must have
/// at least one line assigned (the row repeats once per assignment).
inline const QString kSqlLinhaProducao = QStringLiteral(
    "select l.id_linha_producao, l.codigo_empresa, l.descricao, l.fornecedor_esteira_automat,\n"
    "       l.utiliza_esteira_automatizada, l.Tipo_Processo, l.codigo_almoxarifado_producao,\n"
    "       l.desativar_controle_pc_produz, l.imprime_etiqueta_erro, l.id_layout_pre_etq_erro,\n"
    "       l.timeout_pesagem, l.host_automatizacao, l.port_automatizacao, l.codigo_fabrica,\n"
    "       l.permite_selecionar_op\n"
    "  from velta_pcp.linha_producao l\n"
    "  join velta_fis.empresa e on e.codigo_empresa = l.codigo_empresa\n"
    "  cross join velta_pcp.usuario_linha_producao u\n"
    " where l.id_linha_producao = :id_linha_producao\n"
    "   and l.codigo_empresa in (select ep.codigo_empresa from velta.empresas_permitidas ep\n"
    "                             where ep.usuario = trim(user))\n"
    "   and l.ativa = 1\n"
    "   and l.utiliza_esteira_automatizada = 1\n"
    "   and u.usuario = trim(user)");

} // namespace velta
