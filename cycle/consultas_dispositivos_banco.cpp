/*
 * Runs the database lookups a box capture needs (the production line, a pre-label, the station's
 * scales and its PLC tag names) and stores a scale's serial port. The lookups on the member
 * queries follow one path: close the query, bind the keys, open it, then copy the fields into a
 * plain struct, so callers never hold a cursor. An empty result comes back as nullopt, or as an
 * empty list for the scales. The member queries keep their state between calls, so calls on one
 * object must not overlap. No exception is caught here; a failing query's exception goes straight
 * to the caller.
 */
#include "consultas_dispositivos_banco.h"

#include "cycle/parametros_balanca_banco.h"

namespace velta {

// The cross join is not tied to the line: a user with three assignments gets three identical rows,
// and one with none gets no row even for an active line. LinhaProducao copes with the repeats by
// reading the first row only.
const QString TConsultasDispositivosBanco::kSqlLinhaProducao = QStringLiteral(
    "SELECT l.id_linha_producao, l.codigo_empresa, l.descricao, l.fornecedor_esteira_automat,\n"
    "       l.utiliza_esteira_automatizada, l.tipo_processo, l.codigo_almoxarifado_producao,\n"
    "       l.desativar_controle_pc_produz, l.imprime_etiqueta_erro, l.id_layout_pre_etq_erro, l.timeout_pesagem,\n"
    "       l.host_automatizacao, l.port_automatizacao, l.id_layout_pre_etq_produto, l.id_layout_pre_etq_quantidade,\n"
    "       l.codigo_fabrica, l.permite_selecionar_op, l.lote_abate_etiqueta_op_destino, l.informar_qtde_pecas,\n"
    "       l.possui_etapas_producao, l.localiza_op_said_prod_codbarra, l.identifica_produto_produzir,\n"
    "       l.permite_alt_dt_impres_sd_prd, l.id_layout_etq_entrada_desossa\n"
    "  FROM velta_pcp.linha_producao l\n"
    " INNER JOIN velta_fis.empresa e ON e.codigo_empresa = l.codigo_empresa\n"
    " CROSS JOIN velta_pcp.usuario_linha_producao u\n"
    " WHERE l.id_linha_producao = :id_linha_producao\n"
    "   AND l.codigo_empresa IN (SELECT ep.codigo_empresa FROM velta.empresas_permitidas ep\n"
    "                             WHERE ep.usuario = TRIM(USER))\n"
    "   AND l.ativa = 1\n"
    "   AND l.utiliza_esteira_automatizada = 1\n"
    "   AND u.usuario = TRIM(USER)");

// Must return the same column names as kSqlPreEtiquetaAlfa, because PreEtiqueta reads the result
// of either.
const QString TConsultasDispositivosBanco::kSqlPreEtiquetaSerial = QStringLiteral(
    "SELECT id_pre_etiqueta, id_linha_producao, amostra, data_coleta_amostra\n"
    "  FROM velta_pcp.pre_Etiqueta\n"
    " WHERE id_pre_etiqueta = :id_pre_etiqueta");

const QString TConsultasDispositivosBanco::kSqlPreEtiquetaAlfa = QStringLiteral(
    "SELECT id_pre_etiqueta, id_linha_producao, amostra, data_coleta_amostra\n"
    "  FROM velta_pcp.pre_Etiqueta\n"
    " WHERE id_alfa = :vIdAlfanumerico");

// These four texts are set once and the lookups only rebind their parameters. Q_Aux is left out
// because each pre-label lookup gives it its own text.
TConsultasDispositivosBanco::TConsultasDispositivosBanco()
{
    Q_LinhaProducao.setSQL(kSqlLinhaProducao);
    Q_Balanca.setSQL(kSqlBalanca);
    Q_ListaBalanca.setSQL(kSqlListaBalanca);
    Q_ParametrosPLC.setSQL(kSqlParametrosPLC);
}

// The serial travels as a double: a ten-digit value such as 9999999999 is beyond a 32-bit integer,
// while a double holds it exactly.
std::optional<TPreEtiquetaCaptura> TConsultasDispositivosBanco::PreEtiquetaPorSerial(double serial)
{
    Q_Aux.close();
    Q_Aux.setSQL(kSqlPreEtiquetaSerial);
    Q_Aux.paramByName(QStringLiteral("id_pre_etiqueta")).setAsFloat(serial);
    return PreEtiqueta();
}

std::optional<TPreEtiquetaCaptura> TConsultasDispositivosBanco::PreEtiquetaPorAlfanumerico(const QString &id)
{
    // Q_Aux may still be open on the previous pre-label, possibly with the other statement, so it
    // is closed before its text changes.
    Q_Aux.close();
    Q_Aux.setSQL(kSqlPreEtiquetaAlfa);
    Q_Aux.paramByName(QStringLiteral("vIdAlfanumerico")).setAsString(id);
    return PreEtiqueta();
}

// Second half of both pre-label lookups: it opens Q_Aux with whatever text and parameter the
// caller has just set, so it must not be called on its own.
std::optional<TPreEtiquetaCaptura> TConsultasDispositivosBanco::PreEtiqueta()
{
    Q_Aux.open();
    if (Q_Aux.isEmpty())
        return std::nullopt;
    Q_Aux.first();
    TPreEtiquetaCaptura p;
    p.idPreEtiqueta = Q_Aux.fieldByName(QStringLiteral("id_pre_etiqueta")).asString();
    const auto linha = Q_Aux.fieldByName(QStringLiteral("id_linha_producao"));
    // A pre-label without a line leaves idLinha at its initial value, so a null column is not
    // passed on as a line number.
    if (!linha.isNull())
        p.idLinha = linha.asInteger();
    return p;
}

// nullopt does not only mean an unknown id: a line that is inactive, not automated or outside the
// user's permitted companies is filtered out by the statement too.
std::optional<TLinhaCaptura> TConsultasDispositivosBanco::LinhaProducao(qint32 idLinha)
{
    Q_LinhaProducao.close();
    Q_LinhaProducao.paramByName(QStringLiteral("id_linha_producao")).setAsInteger(idLinha);
    Q_LinhaProducao.open();
    if (Q_LinhaProducao.isEmpty())
        return std::nullopt;
    Q_LinhaProducao.first();
    TLinhaCaptura l;
    l.timeoutPesagem = Q_LinhaProducao.fieldByName(QStringLiteral("timeout_pesagem")).asInteger();
    l.imprimeEtiquetaErro = Q_LinhaProducao.fieldByName(QStringLiteral("imprime_etiqueta_erro")).asInteger();
    l.hostAutomatizacao = Q_LinhaProducao.fieldByName(QStringLiteral("host_automatizacao")).asString();
    l.portAutomatizacao = Q_LinhaProducao.fieldByName(QStringLiteral("port_automatizacao")).asInteger();
    return l;
}

std::optional<TBalancaPadrao> TConsultasDispositivosBanco::BalancaPadrao(qint32 codigoEmpresa, const QString &nomeEstacao)
{
    Q_Balanca.close();
    Q_Balanca.paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsInteger(codigoEmpresa);
    Q_Balanca.paramByName(QStringLiteral("NOME_ESTACAO")).setAsString(nomeEstacao);
    Q_Balanca.open();
    if (Q_Balanca.isEmpty())
        return std::nullopt;
    // Only the first row counts if the statement returns several.
    Q_Balanca.first();
    TBalancaPadrao b;
    b.idItem = Q_Balanca.fieldByName(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")).asFloat();
    b.indice = Q_Balanca.fieldByName(QStringLiteral("INDICE")).asInteger();
    return b;
}

std::vector<qint32> TConsultasDispositivosBanco::ItensBalancas(qint32 codigoEmpresa, const QString &nomeEstacao)
{
    Q_ListaBalanca.close();
    Q_ListaBalanca.paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsInteger(codigoEmpresa);
    Q_ListaBalanca.paramByName(QStringLiteral("NOME_ESTACAO")).setAsString(nomeEstacao);
    Q_ListaBalanca.open();
    std::vector<qint32> itens;
    // The result of first() and next() is tested together with eof(), so an empty result never
    // reaches the field read and the list stays empty.
    for (bool ok = Q_ListaBalanca.first(); ok && !Q_ListaBalanca.eof(); ok = Q_ListaBalanca.next())
        itens.push_back(Q_ListaBalanca.fieldByName(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")).asInteger());
    return itens;
}

TParametrizacaoPeriferico TConsultasDispositivosBanco::ParametrosBalanca(qint32 codigoEmpresa, const QString &nomeEstacao,
                                                                         qint32 item)
{
    // Uses none of this object's queries, so their open results are left as they are.
    return CarregarParametrosBalanca(codigoEmpresa, nomeEstacao, item);
}

std::optional<TNomesTagsPLC> TConsultasDispositivosBanco::TagsPLC(qint32 codigoEmpresa, const QString &nomeEstacao)
{
    Q_ParametrosPLC.close();
    Q_ParametrosPLC.paramByName(QStringLiteral("codigo_empresa")).setAsInteger(codigoEmpresa);
    Q_ParametrosPLC.paramByName(QStringLiteral("estacao")).setAsString(nomeEstacao);
    Q_ParametrosPLC.open();
    if (Q_ParametrosPLC.isEmpty())
        return std::nullopt;
    Q_ParametrosPLC.first();
    // The struct is filled by position: the order server, identifier, read item, write item must
    // match its member order, since swapped strings would still compile.
    return TNomesTagsPLC{Q_ParametrosPLC.fieldByName(QStringLiteral("plc_tag_server")).asString(),
                         Q_ParametrosPLC.fieldByName(QStringLiteral("plc_tag_identificador")).asString(),
                         Q_ParametrosPLC.fieldByName(QStringLiteral("plc_tag_read_item1")).asString(),
                         Q_ParametrosPLC.fieldByName(QStringLiteral("plc_tag_write_item1")).asString()};
}

void TConsultasDispositivosBanco::GravarPortaBalanca(double idItem, const QString &porta)
{
    // A blank port, spaces included, leaves the stored one untouched. The trim serves this test
    // only; the port is bound as it was passed.
    if (porta.trimmed().isEmpty())
        return;
    // A local query keeps this update from disturbing the member queries.
    db::Query q;
    q.setSQL(kSqlSetarPortaSerialBalanca);
    q.paramByName(QStringLiteral("p_id_parametro_balanca_item")).setAsFloat(idItem);
    q.paramByName(QStringLiteral("p_porta")).setAsString(porta);
    q.execSQL();
}

} // namespace velta
