/*
 * Computes one line's figures for one day from its event rows. LerFigurasDia runs two statements
 * over the rows chosen by kFiltro: one for the totals, one for the error messages grouped by code,
 * whose texts come from TextoMotivo. Both need the parameters dia and linha bound.
 */
#include "figuras_dia.h"

#include "core/catalogo_erros.h"
#include "platform/db/query.h"

namespace velta {

namespace {

// Half-open range: midnight of dia counts and the next midnight does not, so an event falls in
// exactly one day.
const QString kFiltro = QStringLiteral(
    "  FROM velta_pcp.producao_automatica pa\n"
    " WHERE pa.data_criacao >= :dia AND pa.data_criacao < :dia + 1 AND pa.id_linha_producao = :linha\n");

} // namespace

QString TextoMotivo(const QString &codigo, const QString &mensagem)
{
    bool ok = false;
    // "ERROR_0005" gives "0005", so 5. A code without a number skips the catalogue and falls back
    // to the message.
    const int n = codigo.mid(6, 4).toInt(&ok);
    QString texto = ok ? MensagemErro(n) : QString();
    if (texto.startsWith(codigo))
        texto = texto.mid(codigo.size());
    if (texto.isEmpty()) {
        texto = mensagem.startsWith(codigo) ? mensagem.mid(codigo.size()) : mensagem;
    }
    // Removes what separated code and text: "ERROR_0005: Caixa" has become ": Caixa" and ends as
    // "Caixa".
    while (texto.startsWith(QLatin1Char(':')) || texto.startsWith(QLatin1Char(' ')) || texto.startsWith(QLatin1Char('-')))
        texto.remove(0, 1);
    return texto.trimmed();
}

TFigurasDia LerFigurasDia(TDateTime dia, double idLinha)
{
    TFigurasDia f;
    const TDateTime data = SomenteData(dia);
    db::Query q;
    // NVL is needed because NOT LIKE on a null message is not true and would drop recorded boxes
    // without a message. A row with both a lot and an ERROR message enters neither count.
    q.setSQL(QStringLiteral(
                 "SELECT COUNT(CASE WHEN pa.id_lote_entrada IS NOT NULL AND NVL(pa.mensagem_erro, ' ') NOT LIKE 'ERROR%' THEN 1 END) gravadas,\n"
                 "       NVL(SUM(CASE WHEN pa.id_lote_entrada IS NOT NULL AND NVL(pa.mensagem_erro, ' ') NOT LIKE 'ERROR%'\n"
                 "                    THEN (SELECT le.peso FROM velta_pcp.lote_entrada le WHERE le.id_lote_entrada = pa.id_lote_entrada) END), 0) quilos,\n"
                 "       COUNT(CASE WHEN pa.id_lote_entrada IS NULL AND pa.mensagem_erro LIKE 'ERROR%' THEN 1 END) recusadas,\n"
                 "       MAX(pa.data_criacao) ultima\n")
             + kFiltro);
    q.paramByName(QStringLiteral("dia")).setAsDateTime(data);
    q.paramByName(QStringLiteral("linha")).setAsFloat(idLinha);
    q.open();
    if (!q.eof()) {
        f.gravadas = q.fieldByName(QStringLiteral("gravadas")).asInteger();
        f.quilosLiquidos = q.fieldByName(QStringLiteral("quilos")).asFloat();
        f.recusadas = q.fieldByName(QStringLiteral("recusadas")).asInteger();
        // The aggregate yields a row even on a day without events; MAX is then null.
        if (!q.fieldByName(QStringLiteral("ultima")).isNull())
            f.ultimaCaixa = ParaQDateTime(q.fieldByName(QStringLiteral("ultima")).asDateTime());
    }
    db::Query m;
    // Ten characters cover "ERROR_" and four digits; MIN picks one message to stand for the group.
    m.setSQL(QStringLiteral("SELECT SUBSTR(pa.mensagem_erro, 1, 10) codigo, COUNT(*) quantidade, MIN(pa.mensagem_erro) mensagem\n")
             + kFiltro
             + QStringLiteral("   AND pa.mensagem_erro LIKE 'ERROR%'\n"
                              " GROUP BY SUBSTR(pa.mensagem_erro, 1, 10)\n"
                              " ORDER BY COUNT(*) DESC, SUBSTR(pa.mensagem_erro, 1, 10)"));
    m.paramByName(QStringLiteral("dia")).setAsDateTime(data);
    m.paramByName(QStringLiteral("linha")).setAsFloat(idLinha);
    m.open();
    for (m.first(); !m.eof(); m.next()) {
        TRecusaMotivo r;
        r.codigo = m.fieldByName(QStringLiteral("codigo")).asString();
        r.quantidade = m.fieldByName(QStringLiteral("quantidade")).asInteger();
        r.texto = TextoMotivo(r.codigo, m.fieldByName(QStringLiteral("mensagem")).asString());
        f.motivos.push_back(r);
    }
    return f;
}

} // namespace velta
