// The shift report of the supervisor's dashboard: a day's or a shift's figures per automated line,
// per order item and per refusal reason, read from the ERP database with read-only statements, and
// written as CSV or as a PDF (Qt's PDF writer), for the page's downloads and `velta-monitor --report`.
#pragma once

#include "platform/datahora.h"
#include "platform/db/session.h"

#include <QByteArray>
#include <QString>
#include <vector>

class QIODevice;

namespace velta::monitor {

/// Event rows of the period per line: recorded boxes, refusals and the recorded net kilograms.
inline const QString kSqlRelatorioLinhas = QStringLiteral(
    "SELECT p.id_linha_producao, lp.descricao,\n"
    "       SUM(CASE WHEN p.mensagem_erro = 'Gerado Lote Entrada' THEN 1 ELSE 0 END) gravadas,\n"
    "       SUM(CASE WHEN p.mensagem_erro = 'Gerado Lote Entrada' THEN 0 ELSE 1 END) recusadas,\n"
    "       SUM(CASE WHEN p.mensagem_erro = 'Gerado Lote Entrada' THEN COALESCE(l.peso, 0) ELSE 0 END) quilos\n"
    "  FROM velta_pcp.producao_automatica p\n"
    "  LEFT JOIN velta_pcp.lote_entrada l ON l.id_lote_entrada = p.id_lote_entrada\n"
    "  LEFT JOIN velta_pcp.linha_producao lp ON lp.id_linha_producao = p.id_linha_producao\n"
    " WHERE p.data_criacao >= :inicio AND p.data_criacao < :fim\n"
    " GROUP BY p.id_linha_producao, lp.descricao\n"
    " ORDER BY 1");

/// Recorded boxes of the period per line and order item, with the item's order and product.
inline const QString kSqlRelatorioItens = QStringLiteral(
    "SELECT p.id_linha_producao, COALESCE(l.id_item_tabela_pcp, 0) item, COALESCE(i.id_tabela_pcp, 0) ordem,\n"
    "       pr.codigo_produto, pr.descricao, COUNT(*) caixas, SUM(COALESCE(l.peso, 0)) quilos\n"
    "  FROM velta_pcp.producao_automatica p\n"
    "  JOIN velta_pcp.lote_entrada l ON l.id_lote_entrada = p.id_lote_entrada\n"
    "  LEFT JOIN velta_pcp.item_tabela_pcp i ON i.id_item_tabela_pcp = l.id_item_tabela_pcp\n"
    "  LEFT JOIN velta_ven.produto pr ON pr.sequencial_produto = i.sequencial_produto\n"
    " WHERE p.data_criacao >= :inicio AND p.data_criacao < :fim AND p.mensagem_erro = 'Gerado Lote Entrada'\n"
    " GROUP BY p.id_linha_producao, COALESCE(l.id_item_tabela_pcp, 0), COALESCE(i.id_tabela_pcp, 0),\n"
    "          pr.codigo_produto, pr.descricao\n"
    " ORDER BY 1, 3, 2");

/// Refusals of the period per line and the start of their message (the error code).
inline const QString kSqlRelatorioRecusas = QStringLiteral(
    "SELECT p.id_linha_producao, SUBSTR(p.mensagem_erro, 1, 10) codigo, COUNT(*) quantidade\n"
    "  FROM velta_pcp.producao_automatica p\n"
    " WHERE p.data_criacao >= :inicio AND p.data_criacao < :fim\n"
    "   AND (p.mensagem_erro IS NULL OR p.mensagem_erro <> 'Gerado Lote Entrada')\n"
    " GROUP BY p.id_linha_producao, SUBSTR(p.mensagem_erro, 1, 10)");

struct TPeriodoRelatorio {
    TDateTime inicio = 0;
    TDateTime fim = 0;
    QString titulo;  ///< "Dia 17/12/2026" or "Dia 17/12/2026 - 1º TURNO (05:00 - 14:00)"
};

/// The period of a day ("AAAA-MM-DD" or "DD/MM/AAAA"; empty: today at the database's time) or of one of
/// its shifts (the shift's id or description; empty: the whole day). A night shift starts on the
/// day given and ends on the next. False with the reason in `erro`.
bool PeriodoRelatorio(db::Session &sessao, const QString &dia, const QString &turno, TPeriodoRelatorio &periodo,
                      QString &erro);

struct TRelatorioTurno {
    struct Linha {
        qint64 id = 0;
        QString descricao;
        double gravadas = 0, recusadas = 0, quilos = 0;
    };
    struct Item {
        qint64 linha = 0;
        double ordem = 0, item = 0;
        QString produto;
        double caixas = 0, quilos = 0;
    };
    struct Recusa {
        qint64 linha = 0;
        QString codigo, descricao;
        double quantidade = 0;
    };
    TPeriodoRelatorio periodo;
    std::vector<Linha> linhas;
    std::vector<Item> itens;
    std::vector<Recusa> recusas;  ///< by line, then most frequent first
};

TRelatorioTurno LerRelatorio(db::Session &sessao, const TPeriodoRelatorio &periodo);

/// The report as CSV (UTF-8, ';' between fields, ',' in decimals, as a Brazilian spreadsheet reads it):
/// one section per kind of figure, each with its header row.
QByteArray RelatorioCsv(const TRelatorioTurno &r);

/// The report as an A4 PDF written into `destino`; false when the writer failed.
bool RelatorioPdf(const TRelatorioTurno &r, QIODevice *destino);

} // namespace velta::monitor
