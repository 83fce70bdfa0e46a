// The figures of the supervisor's dashboard, read from the ERP database with statements of its own
// (read only, in the Oracle subset every backend accepts): per automated line, for the day and the
// current shift, boxes recorded and refused and their net kilograms, refusals per error code,
// boxes per minute over the last hours, the open order items' progress and the last boxes.
#pragma once

#include "metrics/registro_metricas.h"
#include "platform/datahora.h"
#include "platform/db/session.h"

#include <QJsonObject>
#include <QString>
#include <vector>

namespace velta::monitor {

/// The event message of a recorded box; every other event row of a line counts as a refusal.
inline const QString kMensagemGravada = QStringLiteral("Gerado Lote Entrada");

inline const QString kSqlAgora = QStringLiteral("SELECT SYSDATE agora FROM DUAL");

inline const QString kSqlTurnos =
    QStringLiteral("SELECT id_turno, descricao, hora_inicio, hora_fim FROM velta_pcp.turno ORDER BY hora_inicio");

inline const QString kSqlLinhas = QStringLiteral(
    "SELECT id_linha_producao, descricao, fornecedor_esteira_automat\n"
    "  FROM velta_pcp.linha_producao\n"
    " WHERE utiliza_esteira_automatizada = 1\n"
    " ORDER BY id_linha_producao");

/// Day and shift totals of a line; :desde is the earlier of the day's and the shift's start.
inline const QString kSqlTotais = QStringLiteral(
    "SELECT SUM(CASE WHEN p.data_criacao >= :dia_inicio AND p.mensagem_erro = 'Gerado Lote Entrada' THEN 1 ELSE 0 END) gravadas_dia,\n"
    "       SUM(CASE WHEN p.data_criacao >= :dia_inicio AND (p.mensagem_erro IS NULL OR p.mensagem_erro <> 'Gerado Lote Entrada') THEN 1 ELSE 0 END) recusadas_dia,\n"
    "       SUM(CASE WHEN p.data_criacao >= :dia_inicio AND p.mensagem_erro = 'Gerado Lote Entrada' THEN COALESCE(l.peso, 0) ELSE 0 END) quilos_dia,\n"
    "       SUM(CASE WHEN p.data_criacao >= :turno_inicio AND p.data_criacao < :turno_fim AND p.mensagem_erro = 'Gerado Lote Entrada' THEN 1 ELSE 0 END) gravadas_turno,\n"
    "       SUM(CASE WHEN p.data_criacao >= :turno_inicio AND p.data_criacao < :turno_fim AND (p.mensagem_erro IS NULL OR p.mensagem_erro <> 'Gerado Lote Entrada') THEN 1 ELSE 0 END) recusadas_turno,\n"
    "       SUM(CASE WHEN p.data_criacao >= :turno_inicio AND p.data_criacao < :turno_fim AND p.mensagem_erro = 'Gerado Lote Entrada' THEN COALESCE(l.peso, 0) ELSE 0 END) quilos_turno\n"
    "  FROM velta_pcp.producao_automatica p\n"
    "  LEFT JOIN velta_pcp.lote_entrada l ON l.id_lote_entrada = p.id_lote_entrada\n"
    " WHERE p.id_linha_producao = :linha AND p.data_criacao >= :desde AND p.data_criacao < :dia_fim");

/// The day's refusals of a line by the start of their message (the error code).
inline const QString kSqlRecusas = QStringLiteral(
    "SELECT SUBSTR(p.mensagem_erro, 1, 10) codigo, COUNT(*) quantidade\n"
    "  FROM velta_pcp.producao_automatica p\n"
    " WHERE p.id_linha_producao = :linha AND p.data_criacao >= :dia_inicio AND p.data_criacao < :dia_fim\n"
    "   AND (p.mensagem_erro IS NULL OR p.mensagem_erro <> 'Gerado Lote Entrada')\n"
    " GROUP BY SUBSTR(p.mensagem_erro, 1, 10)");

/// Boxes of a line per minute since :desde.
inline const QString kSqlPorMinuto = QStringLiteral(
    "SELECT TO_CHAR(p.data_criacao, 'YYYY-MM-DD HH24:MI') minuto,\n"
    "       SUM(CASE WHEN p.mensagem_erro = 'Gerado Lote Entrada' THEN 1 ELSE 0 END) gravadas,\n"
    "       SUM(CASE WHEN p.mensagem_erro = 'Gerado Lote Entrada' THEN 0 ELSE 1 END) recusadas\n"
    "  FROM velta_pcp.producao_automatica p\n"
    " WHERE p.id_linha_producao = :linha AND p.data_criacao >= :desde AND p.data_criacao < :ate\n"
    " GROUP BY TO_CHAR(p.data_criacao, 'YYYY-MM-DD HH24:MI')\n"
    " ORDER BY 1");

/// Open items of open orders with what they asked for and what was produced: the item's production
/// boxes, or their kilograms for an item planned in kilograms, as the station counts them.
inline const QString kSqlItensAbertos = QStringLiteral(
    "SELECT COALESCE(t.id_linha_producao, 0) id_linha_producao, t.id_tabela_pcp, i.id_item_tabela_pcp,\n"
    "       pr.codigo_produto, pr.descricao, COALESCE(i.tipo_unidade_medida, 'U') unidade,\n"
    "       COALESCE(i.quantidade_produzir, 0) planejado,\n"
    "       CASE WHEN COALESCE(i.tipo_unidade_medida, 'U') = 'U'\n"
    "            THEN (SELECT COUNT(*) FROM velta_pcp.lote_entrada l\n"
    "                   WHERE l.id_item_tabela_pcp = i.id_item_tabela_pcp AND l.producao = 1)\n"
    "            ELSE COALESCE((SELECT SUM(l.peso) FROM velta_pcp.lote_entrada l\n"
    "                            WHERE l.id_item_tabela_pcp = i.id_item_tabela_pcp AND l.producao = 1), 0)\n"
    "       END produzido\n"
    "  FROM velta_pcp.tabela_pcp t\n"
    "  JOIN velta_pcp.item_tabela_pcp i ON i.id_tabela_pcp = t.id_tabela_pcp\n"
    "  LEFT JOIN velta_ven.produto pr ON pr.sequencial_produto = i.sequencial_produto\n"
    " WHERE t.situacao = 'A' AND COALESCE(i.situacao, 'A') = 'A'\n"
    " ORDER BY 1, t.prioridade_producao, t.id_tabela_pcp, i.id_item_tabela_pcp\n"
    " FETCH FIRST 500 ROWS ONLY");

/// The last event rows of a line since :desde, newest first.
inline const QString kSqlUltimas = QStringLiteral(
    "SELECT p.id_producao_automatica, TO_CHAR(p.data_criacao, 'HH24:MI:SS') hora, p.id_pre_etiqueta,\n"
    "       p.mensagem_erro, l.numero_caixa, l.peso\n"
    "  FROM velta_pcp.producao_automatica p\n"
    "  LEFT JOIN velta_pcp.lote_entrada l ON l.id_lote_entrada = p.id_lote_entrada\n"
    " WHERE p.id_linha_producao = :linha AND p.data_criacao >= :desde\n"
    " ORDER BY p.id_producao_automatica DESC\n"
    " FETCH FIRST 12 ROWS ONLY");

/// Recorded boxes of a line in the last 5 and the last 15 minutes (the current rate).
inline const QString kSqlRitmo = QStringLiteral(
    "SELECT SUM(CASE WHEN p.data_criacao >= :de5 THEN 1 ELSE 0 END) ultimos5, COUNT(*) ultimos15\n"
    "  FROM velta_pcp.producao_automatica p\n"
    " WHERE p.id_linha_producao = :linha AND p.data_criacao >= :de15 AND p.data_criacao <= :ate\n"
    "   AND p.mensagem_erro = 'Gerado Lote Entrada'");

/// A work shift of velta_pcp.turno.
struct TTurno {
    QString descricao;
    QString horaInicio;  ///< "HH:MI"
    QString horaFim;     ///< "HH:MI"; earlier than the start for a night shift
    QString id;          ///< id_turno
};

/// The shift that holds `agora` and its start and end as date-times; false when none holds it.
/// A night shift that began yesterday starts yesterday.
bool TurnoAtual(const std::vector<TTurno> &turnos, TDateTime agora, TTurno &turno, TDateTime &inicio, TDateTime &fim);

struct TOpcoesPainel {
    /// Width of the boxes-per-minute chart outside a shift; in a shift the chart spans the shift
    /// from its start up to now (at least this many minutes when the shift began less long ago).
    int minutosGrafico = 180;
    int ultimas = 12;          ///< last boxes per line (at most the statement's 12)
};

/// Every figure of the dashboard at the database's time, as the page's JSON (without the links).
QJsonObject LerPainel(db::Session &sessao, const TOpcoesPainel &opcoes = {});

/// The shifts of velta_pcp.turno, by their start.
std::vector<TTurno> LerTurnos(db::Session &sessao);

/// Takes the wall screen's figures of a station's sample into `linha` (the line's object of the
/// scraped station): labels printed and failed, labels waiting, the last box's Unix time and the
/// alarms by kind (0 or 1). False for a sample of another name.
bool LerAmostraPainel(const metricas::TAmostra &amostra, QJsonObject &linha);

/// The description of an error code from the catalogue; empty for an unknown code.
QString DescricaoErro(const QString &codigo);

} // namespace velta::monitor
