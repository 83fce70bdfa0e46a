/*
 * Loads the station's context for a production line into TContextoEstacao: the chosen line, its
 * process, its company's parameters, the printer port and the first controller of two conveyor
 * suppliers. AbrirContextoLinha runs the whole sequence, and its steps can also be called singly.
 * Order matters, because the process and the company are both taken from the line already stored
 * in the context. Rows are copied into structs, so the context does not depend on a query staying
 * open.
 */
#include "cycle/contexto_linha.h"

#include "core/fornecedor.h"
#include "cycle/parametros_balanca_banco.h"
#include "platform/erro.h"
#include "platform/formato.h"

namespace velta {

namespace {

/// Columns of the production line record, as the line list and the line statement select them.
const QString kColunasLinha = QStringLiteral(
    "l.id_linha_producao, l.codigo_empresa, l.descricao, l.fornecedor_esteira_automat, "
    "l.utiliza_esteira_automatizada, l.tipo_processo, l.codigo_almoxarifado_producao, "
    "l.desativar_controle_pc_produz, l.imprime_etiqueta_erro, l.id_layout_pre_etq_erro, l.timeout_pesagem, "
    "l.host_automatizacao, l.port_automatizacao, l.id_layout_pre_etq_produto, l.id_layout_pre_etq_quantidade, "
    "l.codigo_fabrica, l.permite_selecionar_op, l.lote_abate_etiqueta_op_destino, l.informar_qtde_pecas, "
    "l.possui_etapas_producao, l.localiza_op_said_prod_codbarra, l.identifica_produto_produzir, "
    "l.permite_alt_dt_impres_sd_prd, l.id_layout_etq_entrada_desossa");

/// Lines of a permitted company that are active, automated and assigned to the database user.
const QString kFiltroLinhas = QStringLiteral(
    "  FROM velta_pcp.linha_producao l\n"
    "  JOIN velta_fis.empresa e ON e.codigo_empresa = l.codigo_empresa\n"
    "  JOIN velta_pcp.usuario_linha_producao u ON u.id_linha_producao = l.id_linha_producao\n"
    " WHERE l.codigo_empresa IN (SELECT ep.codigo_empresa FROM velta.empresas_permitidas ep\n"
    "                             WHERE ep.usuario = TRIM(USER))\n"
    "   AND l.ativa = 1\n"
    "   AND l.UTILIZA_ESTEIRA_AUTOMATIZADA = 1\n"
    "   AND u.usuario = TRIM(USER)");

/// The line list: the pseudo-line "TODAS" and the operator's lines, by name.
const QString kSqlListaLinhas = QStringLiteral(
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

/// The operator's lines of one conveyor supplier. The supplier's text comes from the fixed table of
/// suppliers (core/fornecedor.h), never from outside input, so it stands in the text as a literal.
QString SqlLinhasDoFornecedor(TFornecedor fornecedor)
{
    // The condition is appended to the shared filter, which therefore has to end inside its WHERE
    // clause, with no ORDER BY of its own. The line list relies on the same thing when it adds its
    // sorting.
    return QStringLiteral("SELECT DISTINCT l.id_linha_producao, l.codigo_empresa, l.descricao, l.timeout_pesagem, "
                          "l.host_automatizacao, l.port_automatizacao\n")
           + kFiltroLinhas + QStringLiteral("\n   AND l.fornecedor_esteira_automat = '") + TextoFornecedor(fornecedor)
           + QStringLiteral("'");
}

/// The processes of a line whose output weighing is manual.
const QString kSqlProcessosLinha = QStringLiteral(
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

/// Production parameters of a company, its box-number settings, the EU flag and SIF number, and
/// the current time of day for the day-start rule.
const QString kSqlParametrosEmpresa = QStringLiteral(
    "SELECT t.*, p.formato_numero_caixa, p.imprime_empresa,\n"
    "       NVL((SELECT pp.habilitado_ue FROM velta_pec.parametros pp\n"
    "             WHERE pp.codigo_empresa = t.codigo_empresa), 0) habilitado_ue,\n"
    "       NVL(e.sif, 0) sif,\n"
    "       TO_CHAR(SYSDATE, 'HH24:MI') hora_transacao\n"
    "  FROM velta_pcp.parametros t\n"
    "  JOIN velta_fis.empresa e ON e.codigo_empresa = t.codigo_empresa\n"
    "  LEFT JOIN velta_pcp.parametro_numero_etiqueta p ON p.codigo_empresa = t.codigo_empresa\n"
    " WHERE t.codigo_empresa = :codigo_empresa");

/// The controller of the first of a supplier's lines; none when it has none.
std::optional<TControladorLinha> PrimeiraLinhaDoFornecedor(TFornecedor fornecedor)
{
    db::Query q;
    q.setSQL(SqlLinhasDoFornecedor(fornecedor));
    q.open();
    // Having no line of this supplier is a normal outcome, passed on as an empty optional.
    if (q.isEmpty())
        return std::nullopt;
    q.first();
    return ControladorDaLinha(q);
}

} // namespace

// Reads whatever row the query stands on, so the caller must have opened and positioned it, and
// its statement must select both automation columns.
TControladorLinha ControladorDaLinha(const db::Query &q)
{
    TControladorLinha c;
    c.host = q.fieldByName(QStringLiteral("host_automatizacao")).asString();
    c.porta = q.fieldByName(QStringLiteral("port_automatizacao")).asInteger();
    return c;
}

// Refreshes the suppliers' controllers together with the list, so both reflect the same lines of
// the operator. A supplier that no longer has a line has its earlier controller cleared.
void AbrirListaLinhas(db::Query &lista, TContextoEstacao &e)
{
    lista.close();
    // The two halves of the union must match column by column, so a column added to kColunasLinha
    // also needs a value in the "TODAS" row. Sorting is by the third column, the description, so
    // "TODAS" takes its alphabetical place and is not necessarily first.
    lista.setSQL(kSqlListaLinhas);
    lista.open();
    e.primeiraLinhaAplipack = PrimeiraLinhaDoFornecedor(TFornecedor::Aplipack);
    e.primeiraLinhaTorfresma = PrimeiraLinhaDoFornecedor(TFornecedor::Torfresma);
}

std::optional<TLinhaSelecionada> LinhaDaLista(const db::Query &lista)
{
    if (!lista.active() || lista.isEmpty())
        return std::nullopt;
    TLinhaSelecionada l;
    l.idLinhaProducao = lista.fieldByName(QStringLiteral("id_linha_producao")).asInteger();
    l.codigoEmpresa = lista.fieldByName(QStringLiteral("codigo_empresa")).asFloat();
    l.descricao = lista.fieldByName(QStringLiteral("descricao")).asString();
    l.fornecedorEsteira = lista.fieldByName(QStringLiteral("fornecedor_esteira_automat")).asString();
    l.imprimeEtiquetaErro = lista.fieldByName(QStringLiteral("imprime_etiqueta_erro")).asInteger();
    l.idLayoutPreEtqErro = lista.fieldByName(QStringLiteral("id_layout_pre_etq_erro")).asFloat();
    return l;
}

// The cursor position is part of the result: on success the list stays on the line found. Id 0
// finds the "TODAS" row.
bool PosicionarLinha(db::Query &lista, double idLinha)
{
    for (lista.first(); !lista.eof(); lista.next())
        if (lista.fieldByName(QStringLiteral("ID_LINHA_PRODUCAO")).asFloat() == idLinha)
            return true;
    // Leaves the list on a valid row rather than past its end, so LinhaDaLista can still read one.
    // The false result is the only sign that this is not the requested line.
    lista.first();
    return false;
}

// Takes the line from the context, so e.linha must be set first. Of the line's processes with
// manual output weighing, the one with the lowest SEQUENCIA is kept.
void AbrirProcessosLinha(TContextoEstacao &e)
{
    db::Query p;
    p.setSQL(kSqlProcessosLinha);
    e.idLinhaProcesso = e.LinhaOuNula().idLinhaProducao;
    p.paramByName(QStringLiteral("ID_LINHA_PRODUCAO")).setAsFloat(e.idLinhaProcesso);
    p.open();
    // Cleared before the check for rows, otherwise a line without such a process would keep the
    // one of the previous line.
    e.processo.reset();
    if (p.isEmpty())
        return;
    p.first();
    TProcessoLinha processo;
    processo.idProcesso = p.fieldByName(QStringLiteral("ID_PROCESSO")).asFloat();
    processo.codigoAlmoxarifado = p.fieldByName(QStringLiteral("CODIGO_ALMOXARIFADO")).asFloat();
    processo.agrupar = p.fieldByName(QStringLiteral("AGRUPAR")).asString();
    // Counts every process of the line with the same AGRUPAR, itself included and whatever its
    // weighing mode: alone in its group gives 1, with one partner 2. A null AGRUPAR equals nothing
    // in SQL, so it gives 0.
    processo.processosDoGrupo = p.fieldByName(QStringLiteral("POSSUI_PROCESSO_IRMAO")).asFloat();
    e.processo = processo;
}

// The result is empty when the company lacks either its parameters or its company row. Missing
// box-number settings do not prevent a result, since that table is left-joined.
std::optional<TParametrosEmpresa> LerParametrosEmpresa(double empresa)
{
    db::Query q;
    q.setSQL(kSqlParametrosEmpresa);
    q.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(empresa);
    q.open();
    if (q.isEmpty())
        return std::nullopt;
    q.first();
    auto coluna = [&q](const char *nome) { return q.fieldByName(QString::fromLatin1(nome)).valor(); };
    TParametrosEmpresa p;
    p.codigoEmpresa = coluna("codigo_empresa").toDouble();
    // The database's clock at the moment of this read, as "HH:MI" text on 24 hours. It does not
    // advance afterwards, so a later day-start decision needs a new read.
    p.horaTransacao = coluna("hora_transacao").toString();
    p.horaInicioDia = coluna("hora_inicio_dia").toString();
    // These three stay variants, so a null in the database can still be told from 0; the numeric
    // fields below are converted at once.
    p.producao = coluna("producao");
    p.reprocessamento = coluna("reprocessamento");
    p.reclassificacao = coluna("reclassificacao");
    p.taraCarretilha = coluna("tara_carretilha").toDouble();
    p.taraGancheira = coluna("tara_gancheira").toDouble();
    p.informarLayoutReprocesso = coluna("informar_layout_reprocesso").toDouble();
    p.imprimeEmpresa = coluna("imprime_empresa").toDouble();
    return p;
}

// Replaces the parameters even when the company has none, so those of the previous company never
// linger. The printer port is looked up by company and station, so e.nomeEstacao must already be
// filled.
void AbrirParametrosEmpresa(TContextoEstacao &e, double empresa)
{
    e.parametros = LerParametrosEmpresa(empresa);
    db::Query terminal;
    terminal.setSQL(kSqlParametrosProducao);
    terminal.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(empresa);
    terminal.paramByName(QStringLiteral("NOME_ESTACAO")).setAsString(e.nomeEstacao);
    terminal.open();
    e.portaImpressora = terminal.fieldByName(QStringLiteral("PORTA_IMPRESSORA_1")).asString();
}

void AbrirContextoLinha(TContextoEstacao &e, double idLinha)
{
    db::Query lista;
    AbrirListaLinhas(lista, e);
    // Thrown before the line, process and parameters are touched, so those keep their earlier
    // values. The suppliers' controllers have already been refreshed by then.
    if (!PosicionarLinha(lista, idLinha))
        throw Erro(QStringLiteral("A linha %1 não está entre as linhas do operador.").arg(FloatToStr(idLinha)));
    e.linha = LinhaDaLista(lista);
    AbrirProcessosLinha(e);
    // Goes last because the company is known only from the line just stored.
    AbrirParametrosEmpresa(e, e.LinhaOuNula().codigoEmpresa);
}

} // namespace velta
