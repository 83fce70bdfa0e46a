/*
 * Holds the SQL for the scale and peripheral settings of a weighing station in Oracle, and turns a
 * settings row into a TParametrizacaoPeriferico. Two statements share one select list and differ
 * in how they choose the scale item; CarregarParametrosBalanca runs the first and hands its first
 * row to ParametrizacaoDaLinha. The remaining statements are only defined here, not run. Numeric
 * columns that are null become 0, so a setting left blank and one stored as 0 look the same to the
 * caller.
 */
#include "parametros_balanca_banco.h"

#include "platform/db/query.h"

namespace velta {

namespace {

// Select list, tables and joins shared by the parameter statement and the window's terminal
// parameters: the item's value with the terminal's as fallback for the frame and port settings,
// the scale model's for the weighing sequence, the terminal's own for everything else.
const QString kSelectParametros = QStringLiteral(
    "SELECT /*ROTINASBALANCA*/\n"
    "       NVL(PBI.ARMAZENA_BUFFER, P.ARMAZENA_BUFFER) AS ARMAZENA_BUFFER,\n"
    "       NVL(B.NOME_MODELO_BALANCA, P.BALANCA) AS NOME_MODELO_BALANCA,\n"
    "       NVL(B.ROTINA, 'G') AS ROTINA,\n"
    "       NVL(PBI.PORTA, P.PORTA) AS PORTA,\n"
    "       NVL(PBI.SLEEP, P.SLEEP) AS SLEEP,\n"
    "       NVL(PBI.CARACTER_ESTAB, P.CARACTER_ESTAB) AS CARACTER_ESTAB,\n"
    "       NVL(PBI.CARACTER_ZERADA, P.CARACTER_ZERADA) AS CARACTER_ZERADA,\n"
    "       NVL(PBI.MASCARA_STRING_PESO, P.MASCARA_STRING_PESO) AS MASCARA_STRING_PESO,\n"
    "       NVL(PBI.UTILIZA_ESTABILIZACAO_BALANCA, P.UTILIZA_ESTABILIZACAO_BALANCA) AS UTILIZA_ESTABILIZACAO_BALANCA,\n"
    "       P.UTILIZA_ESTABILIZACAO_BALANCAO,\n"
    "       NVL(PBI.TAMANHO_BUFFER, 0) AS TAMANHO_BUFFER,\n"
    "       NVL(PBI.TAMANHO_STRING, P.TAMANHO_STRING) AS TAMANHO_STRING,\n"
    "       NVL(PBI.NUMERO_DECIMAIS, P.NUMERO_DECIMAIS) AS NUMERO_DECIMAIS,\n"
    "       NVL(PBI.CASAS_DECIMAIS_ARREDONDA_PESO, P.CASAS_DECIMAIS_ARREDONDA_PESO) AS CASAS_DECIMAIS_ARREDONDA_PESO,\n"
    "       NVL(PBI.INICIO_STRING, P.INICIO_STRING) AS INICIO_STRING,\n"
    "       NVL(PBI.FIM_STRING, P.FIM_STRING) AS FIM_STRING,\n"
    "       NVL(PBI.POSICOES_PESO, P.POSICOES_PESO) AS POSICOES_PESO,\n"
    "       NVL(PBI.POSICOES_ESTAB, P.POSICOES_ESTAB) AS POSICOES_ESTAB,\n"
    "       NVL(PBI.QUANTIDADE_VERIFICACAO_PESO, P.QUANTIDADE_VERIFICACAO_PESO) AS QUANTIDADE_VERIFICACAO_PESO,\n"
    "       NVL(PBI.VARIACAO_VERIFICACAO_PESO, P.VARIACAO_VERIFICACAO_PESO) AS VARIACAO_VERIFICACAO_PESO,\n"
    "       NVL(PBI.INTERVALO_PESO, P.INTERVALO_PESO) AS INTERVALO_PESO,\n"
    "       NVL(PBI.BITS_SEGUNDOS, P.BITS_SEGUNDOS) AS BITS_SEGUNDOS,\n"
    "       NVL(PBI.BITS_DADOS, P.BITS_DADOS) AS BITS_DADOS,\n"
    "       NVL(PBI.BITS_PARADA, P.BITS_PARADA) AS BITS_PARADA,\n"
    "       NVL(PBI.PARIDADE, P.PARIDADE) AS PARIDADE,\n"
    "       NVL(PBI.CONTROLE_FLUXO, P.CONTROLE_FLUXO) AS CONTROLE_FLUXO,\n"
    "       P.PORTA_LEITOR, P.TIPO_LEITOR, P.STRING_INICIO_LEITOR, P.STRING_FIM_LEITOR,\n"
    "       P.BITS_SEGUNDOS_LEITOR, P.BITS_DADOS_LEITOR, P.BITS_PARADA_LEITOR, P.PARIDADE_LEITOR,\n"
    "       P.CONTROLE_FLUXO_LEITOR, P.ENVIAR_FEEDBACK_LEITOR_SERIAL,\n"
    "       NVL(PBI.FORMA_ENVIO_PESO, B.FORMA_ENVIO_PESO) AS FORMA_ENVIO_PESO,\n"
    "       NVL(PBI.POSICAO_INICIO_SEQ_PESAGEM, B.POSICAO_INICIO_SEQ_PESAGEM) AS POSICAO_INICIO_SEQ_PESAGEM,\n"
    "       NVL(PBI.TAMANHO_SEQ_PESAGEM, B.TAMANHO_SEQ_PESAGEM) AS TAMANHO_SEQ_PESAGEM,\n"
    "       P.ATIVA_LEITOR_2, P.PORTA_LEITOR_2, P.TIPO_LEITOR_2, P.STRING_INICIO_LEITOR_2, P.STRING_FIM_LEITOR_2,\n"
    "       P.BITS_SEGUNDOS_LEITOR_2, P.BITS_DADOS_LEITOR_2, P.BITS_PARADA_LEITOR_2, P.PARIDADE_LEITOR_2,\n"
    "       P.CONTROLE_FLUXO_LEITOR_2, P.ENV_FEEDBACK_LEITOR_SERIAL_2,\n"
    "       P.PORTA_LEITOR_PH, P.TIPO_LEITOR_PH, P.BITS_SEGUNDOS_LEITOR_PH, P.BITS_DADOS_LEITOR_PH,\n"
    "       P.BITS_PARADA_LEITOR_PH, P.PARIDADE_LEITOR_PH, P.CONTROLE_FLUXO_LEITOR_PH, P.UTILIZA_LEITOR_PH,\n"
    "       P.STRING_INICIO_LEITOR_PH, P.STRING_FIM_LEITOR_PH, P.TAMANHO_MEDICAO_PH, P.POSICAO_INICIO_MEDICAO_PH,\n"
    "       P.NUMERO_DECIMAIS_MEDICAO_PH,\n"
    "       P.USA_SPOOL_IMPRESSAO_ETIQUETA, P.TERMINAL_SEM_PORTA_SERIAL, P.UTILIZA_RFID,\n"
    "       P.EQUIP_CLAS_CONFIRMACAO_AUTO, P.EQUIP_CLAS_CARC_INI_STR, P.EQUIP_CLAS_CARC_FIM_STR, P.EQUIP_CLAS_PORTA,\n"
    "       P.EQUIP_CLAS_BITS_SEGUNDOS, P.EQUIP_CLAS_BITS_DADOS, P.EQUIP_CLAS_BITS_PARADA, P.EQUIP_CLAS_PARIDADE,\n"
    "       P.EQUIP_CLAS_CONTROLE_FLUXO, P.EQUIP_CLAS_INICIO_TOUCINHO, P.EQUIP_CLAS_TAMANHO_TOUCINHO,\n"
    "       P.EQUIP_CLAS_INICIO_LOMBO, P.EQUIP_CLAS_TAMANHO_LOMBO, P.EQUIP_CLAS_INICIO_PCM, P.EQUIP_CLAS_TAMANHO_PCM,\n"
    "       PBI.COMANDO_LEITURA_BALANCA, PBI.PROTOCOLO_CAPTURA_PESO, P.TROCAR_PROD_BALANCA_ZERADA,\n"
    "       P.PORTA_IMPRESSORA_1, P.PORTA_IMPRESSORA_2,\n"
    "       PBI.COMUNICACAO, PBI.IP, PBI.IP_PORTA, P.TERMINAL_DIF,\n"
    "       PBI.DETECTAR_PORTA_SERIAL, PBI.ID_PARAMETRO_BALANCA_ITEM, P.ID_PARAMETRO_BALANCA\n"
    "  FROM velta_pcp.parametro_balanca P\n"
    "  LEFT JOIN velta_pcp.parametro_balanca_item PBI ON P.ID_PARAMETRO_BALANCA = PBI.ID_PARAMETRO_BALANCA\n"
    "  LEFT JOIN velta_pcp.balanca B ON PBI.ID_BALANCA = B.ID_BALANCA\n");

// The port key of a scale item: its serial port, or its network address.
#define VELTA_CHAVE_PORTA(x)                                                                                     \
    "CASE WHEN " x ".PORTA IS NOT NULL THEN " x ".PORTA WHEN " x ".IP_PORTA IS NOT NULL THEN " x ".IP || ':' || " x \
    ".IP_PORTA ELSE " x ".IP END"

// The QString overloads serve column names built at run time with a suffix; the const char * ones
// serve literals.
QString Texto(const db::Query &q, const QString &coluna)
{
    return q.fieldByName(coluna).asString();
}
QString Texto(const db::Query &q, const char *coluna)
{
    return Texto(q, QString::fromLatin1(coluna));
}

// Null gives 0. This is common here, since the left joins leave the scale item's columns null for
// a terminal that has no item.
qint32 Inteiro(const db::Query &q, const QString &coluna)
{
    const auto c = q.fieldByName(coluna);
    return c.isNull() ? 0 : c.asInteger();
}
qint32 Inteiro(const db::Query &q, const char *coluna)
{
    return Inteiro(q, QString::fromLatin1(coluna));
}

// For columns whose fraction counts, such as stop bits, where 1.5 is a valid setting.
double Real(const db::Query &q, const QString &coluna)
{
    const auto c = q.fieldByName(coluna);
    return c.isNull() ? 0 : c.asFloat();
}

} // namespace

// A nonzero ITEM_BALANCA selects exactly that item, and no row comes back if the terminal lacks
// it. With 0 the default item is taken, where a null PADRAO counts as default; this also lets
// through a terminal with no items. With items 3 (PADRAO 0), 5 (1) and 8 (null), 0 returns 5 and 8
// in that order, and 3 returns only 3. The text is joined at program start, so kSelectParametros
// must stay defined above it in this file.
const QString kSqlParametrosBalanca = kSelectParametros + QStringLiteral(
    " WHERE P.ESTACAO = :NOME_ESTACAO\n"
    "   AND P.CODIGO_EMPRESA = :CODIGO_EMPRESA\n"
    "   AND ((:ITEM_BALANCA <> 0 AND PBI.ID_PARAMETRO_BALANCA_ITEM = :ITEM_BALANCA)\n"
    "        OR (:ITEM_BALANCA = 0 AND NVL(PBI.PADRAO, 1) = 1))\n"
    " ORDER BY PBI.ID_PARAMETRO_BALANCA_ITEM");

// The same row shape as kSqlParametrosBalanca, so ParametrizacaoDaLinha can read it too, but
// always for the default item and with no ITEM_BALANCA to bind.
const QString kSqlParametrosProducao = kSelectParametros + QStringLiteral(
    " WHERE P.ESTACAO = :NOME_ESTACAO\n"
    "   AND P.CODIGO_EMPRESA = :CODIGO_EMPRESA\n"
    "   AND NVL(PBI.PADRAO, 1) = 1\n"
    " ORDER BY PBI.ID_PARAMETRO_BALANCA_ITEM");

// The station's default scales, each with the index of its port. The inner query numbers the
// distinct ports of all the station's items from 0, serial ones first, so items on COM3, COM1,
// COM1 and a network address get 1, 0, 0 and 2. A default item on COM3 therefore has index 1 even
// if it is the only row returned. Ports sort as text, COM10 before COM2. The second arm of the
// join is needed because null never equals null in SQL: without it, items with neither port nor
// address would lose their index.
const QString kSqlBalanca = QStringLiteral(
    "SELECT B.DESCRICAO_BALANCA, B.ID_BALANCA, PB.ID_PARAMETRO_BALANCA_ITEM, PB.PORTA, PB.ID_PARAMETRO_BALANCA,\n"
    "       K.INDICE, PB.PADRAO, P.CODIGO_EMPRESA, B.NOME_MODELO_BALANCA\n"
    "  FROM velta_pcp.parametro_balanca P\n"
    " INNER JOIN velta_pcp.parametro_balanca_item PB ON PB.ID_PARAMETRO_BALANCA = P.ID_PARAMETRO_BALANCA\n"
    " INNER JOIN velta_pcp.balanca B ON B.ID_BALANCA = PB.ID_BALANCA\n"
    "  LEFT JOIN (SELECT " VELTA_CHAVE_PORTA("I") " AS CHAVE,\n"
    "                    ROW_NUMBER() OVER (ORDER BY MIN(I.PORTA) NULLS LAST, MIN(I.IP_PORTA) NULLS LAST,\n"
    "                                                MIN(I.IP) NULLS LAST) - 1 AS INDICE\n"
    "               FROM velta_pcp.parametro_balanca T\n"
    "              INNER JOIN velta_pcp.parametro_balanca_item I ON I.ID_PARAMETRO_BALANCA = T.ID_PARAMETRO_BALANCA\n"
    "              WHERE T.CODIGO_EMPRESA = :CODIGO_EMPRESA AND T.ESTACAO = :NOME_ESTACAO\n"
    "              GROUP BY " VELTA_CHAVE_PORTA("I") ") K\n"
    "    ON (K.CHAVE = " VELTA_CHAVE_PORTA("PB") ") OR (K.CHAVE IS NULL AND " VELTA_CHAVE_PORTA("PB") " IS NULL)\n"
    " WHERE PB.PADRAO = 1 AND P.CODIGO_EMPRESA = :CODIGO_EMPRESA AND P.ESTACAO = :NOME_ESTACAO\n"
    " ORDER BY PB.PADRAO DESC, PB.ID_PARAMETRO_BALANCA_ITEM");

// One row per serial port, with the lowest item id on it. ROW_NUMBER runs after the grouping, so
// it numbers ports and not items. Items 7 and 4 on COM1, 9 on COM3, and 11 and 12 without a port
// give index 0 with item 4, 1 with 9 and 2 with 11. Serial ports get the same index as in
// kSqlBalanca, so the two orderings must change together; items without a port share one row here,
// whatever their address.
const QString kSqlListaBalanca = QStringLiteral(
    "SELECT ROW_NUMBER() OVER (ORDER BY PBI.PORTA NULLS LAST) - 1 AS INDICE, PBI.PORTA,\n"
    "       MIN(PBI.ID_PARAMETRO_BALANCA_ITEM) AS ID_PARAMETRO_BALANCA_ITEM\n"
    "  FROM velta_pcp.parametro_balanca P\n"
    " INNER JOIN velta_pcp.parametro_balanca_item PBI ON PBI.ID_PARAMETRO_BALANCA = P.ID_PARAMETRO_BALANCA\n"
    " WHERE P.CODIGO_EMPRESA = :CODIGO_EMPRESA AND P.ESTACAO = :NOME_ESTACAO\n"
    " GROUP BY PBI.PORTA\n"
    " ORDER BY PBI.PORTA NULLS LAST");

// These settings belong to the terminal, so no scale item is joined. The station is bound as
// estacao here, not as NOME_ESTACAO.
const QString kSqlParametrosPLC = QStringLiteral(
    "SELECT plc_comunicacao, plc_tag_server, plc_tag_identificador, plc_tag_read_item1, plc_tag_write_item1\n"
    "  FROM velta_pcp.parametro_balanca\n"
    " WHERE codigo_empresa = :codigo_empresa AND estacao = :estacao");

// A PL/SQL block, not a query: it yields no rows and has to be executed, not opened.
const QString kSqlSetarPortaSerialBalanca = QStringLiteral(
    "BEGIN velta_pcp.pkg_parametro_balanca_item.setar_porta_serial_balanca(:p_id_parametro_balanca_item, :p_porta); END;");

#undef VELTA_CHAVE_PORTA

// Expects an open query already standing on a row, and does not move it. Only the columns named
// below reach the result; many in the shared select list do not, so a new setting needs its column
// there and its line here.
TParametrizacaoPeriferico ParametrizacaoDaLinha(const db::Query &q)
{
    // the serial settings of a port, from its columns (the suffix of the port's columns)
    const auto porta = [&q](const char *colunaPorta, const QString &sufixo) {
        // An empty suffix gives BITS_SEGUNDOS, the scale's column, and "_LEITOR" gives
        // BITS_SEGUNDOS_LEITOR, the reader's. The port column is passed whole because its name
        // does not follow that pattern with the others.
        const auto coluna = [&sufixo](const char *nome) { return QLatin1String(nome) + sufixo; };
        TParametrosPortaSerial p;
        // Upper case, so that "com3" and "COM3" name the same port.
        p.porta = Texto(q, colunaPorta).toUpper();
        p.bitsSegundos = Inteiro(q, coluna("BITS_SEGUNDOS"));
        p.bitsDados = Inteiro(q, coluna("BITS_DADOS"));
        p.bitsParada = Real(q, coluna("BITS_PARADA"));
        p.paridade = ParidadeDeTexto(Texto(q, coluna("PARIDADE")));
        p.controleFluxo = ControleFluxoDeTexto(Texto(q, coluna("CONTROLE_FLUXO")));
        return p;
    };
    TParametrizacaoPeriferico r;
    // Set only here, so it marks a result that came from a row.
    r.Parametrizado = true;
    r.Balanca = Texto(q, "NOME_MODELO_BALANCA").toUpper();
    // The select list turns a missing routine, or a missing scale model, into G.
    r.TipoRotinaBalanca = Texto(q, "ROTINA").toUpper();
    r.portaBalanca = porta("PORTA", QString());
    r.balancaComunicacao = Texto(q, "COMUNICACAO");
    r.balancaIP = Texto(q, "IP");
    r.balancaIpPorta = static_cast<qint16>(Inteiro(q, "IP_PORTA"));
    r.detectar_porta_serial = static_cast<qint16>(Inteiro(q, "DETECTAR_PORTA_SERIAL"));
    // A terminal without a scale item gets 0, the same value that asks CarregarParametrosBalanca
    // for the default item.
    r.id_parametro_balanca_item = Variante::Numero(Real(q, "ID_PARAMETRO_BALANCA_ITEM"));
    r.TempoEspera = Inteiro(q, "SLEEP");
    // Only the first character is kept; an empty column stays empty.
    r.CaracterEstab = Texto(q, "CARACTER_ESTAB").left(1);
    r.UtilizaEstabilizacaoBalanca = Inteiro(q, "UTILIZA_ESTABILIZACAO_BALANCA");
    r.UtilizaEstabilizacaoBalancao = Inteiro(q, "UTILIZA_ESTABILIZACAO_BALANCAO");
    // Unlike the string size below, this has no terminal value to fall back on: an item without it
    // gives 0.
    r.TamanhoBuffer = Inteiro(q, "TAMANHO_BUFFER");
    r.TamanhoString = Inteiro(q, "TAMANHO_STRING");
    r.NumeroDecimais = Inteiro(q, "NUMERO_DECIMAIS");
    // The scale's frame limits are read as numbers, whereas the reader's start and end further
    // down are text.
    r.CaracterInicio = Inteiro(q, "INICIO_STRING");
    r.CaracterFim = Inteiro(q, "FIM_STRING");
    r.PosicoesInicioPeso = Inteiro(q, "POSICOES_PESO");
    r.PosicoesInicioEstab = Inteiro(q, "POSICOES_ESTAB");
    r.QuantidadeVerificacaoPeso = Inteiro(q, "QUANTIDADE_VERIFICACAO_PESO");
    r.protocoloBalancaPrix = static_cast<qint16>(Inteiro(q, "PROTOCOLO_CAPTURA_PESO"));
    // The reader's columns come from the terminal alone, so changing the scale item does not
    // change the reader.
    r.portaLeitor = porta("PORTA_LEITOR", QStringLiteral("_LEITOR"));
    r.StringInicioLeitor = Texto(q, "STRING_INICIO_LEITOR");
    r.StringFimLeitor = Texto(q, "STRING_FIM_LEITOR");
    r.TerminalSemPortaSerial = Inteiro(q, "TERMINAL_SEM_PORTA_SERIAL");
    r.portaImpressora1 = Texto(q, "PORTA_IMPRESSORA_1");
    return r;
}

// Pass item 0 for the station's default scale, or an item id for a particular one.
TParametrizacaoPeriferico CarregarParametrosBalanca(qint32 codigoEmpresa, const QString &nomeEstacao, qint32 item)
{
    db::Query q;
    q.setSQL(kSqlParametrosBalanca);
    q.paramByName(QStringLiteral("NOME_ESTACAO")).setAsString(nomeEstacao);
    q.paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsInteger(codigoEmpresa);
    q.paramByName(QStringLiteral("ITEM_BALANCA")).setAsInteger(item);
    q.open();
    // An unknown station or item is not an error: the caller gets a default-built result, in which
    // Parametrizado was not set by a row.
    if (q.isEmpty())
        return TParametrizacaoPeriferico{};
    // Several default items may match; the statement's order makes the one with the lowest id win
    // each time.
    q.first();
    return ParametrizacaoDaLinha(q);
}

} // namespace velta
