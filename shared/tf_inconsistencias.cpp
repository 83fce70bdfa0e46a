/*
 * Lists the pending accounting inconsistencies in a read-only grid and prints them. The
 * constructor sets up the grid and its headings but loads nothing; Reabrir runs the query and
 * fills m_modelo. DesenharRelatorio draws from m_modelo rather than from the database, so the
 * paper shows the rows of the last Reabrir.
 */
#include "tf_inconsistencias.h"

#include "shared/excecoes.h"
#include "platform/db/query.h"

#include <QHeaderView>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QVBoxLayout>

namespace velta {

namespace {
struct ColunaInconsistencia {
    const char *titulo;
    const char *campo;
};
// Position here is the model's column number. DesenharRelatorio has one width for each entry and
// loops over six columns, so a column added or moved here must be changed there too.
const ColunaInconsistencia kColunas[] = {
    {"Empresa", "CODIGO_EMPRESA"}, {"Data", "DATA"},           {"Chave", "CHAVE"},
    {"Espécie", "ESPECIE"},        {"Documento", "DOCUMENTO"}, {"Descrição", "DESCRICAO"},
};
} // namespace

TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_ProcessarContabilizacaoInconsistencia"));
    setWindowTitle(QStringLiteral("Inconsistências Contábeis"));
    resize(900, 420);
    auto *layout = new QVBoxLayout(this);
    Grade = new QTableView(this);
    Grade->setModel(&m_modelo);
    Grade->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grade->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grade->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(Grade);
    btnImprime = new QPushButton(QStringLiteral("&Imprime"), this);
    layout->addWidget(btnImprime, 0, Qt::AlignRight);
    connect(btnImprime, &QPushButton::clicked, this, [this] { Protegido(this, [this] { btnImprimeClick(); }); });
    QStringList titulos;
    for (const auto &c : kColunas)
        titulos << QString::fromUtf8(c.titulo);
    m_modelo.setHorizontalHeaderLabels(titulos);
}

void TF_ProcessarContabilizacaoInconsistencia::Reabrir()
{
    db::Query q;
    q.setSQL(QStringLiteral("select i.*, substr(i.descricao_erro, 1, 250) descricao from "
                            "velta_fis.inconsistencia_contabilizacao i order by i.data, i.especie"));
    q.open();
    // Emptied only after the query has opened, so an exception from open keeps the old rows;
    // removeRows leaves the headings, which clear would drop.
    m_modelo.removeRows(0, m_modelo.rowCount());
    for (q.first(); !q.eof(); q.next()) {
        QList<QStandardItem *> linha;
        for (const auto &c : kColunas) {
            const db::Campo campo = q.fieldByName(QString::fromLatin1(c.campo));
            QString texto = campo.asString();
            // A null date skips FormatarData and keeps the text asString gave.
            if (campo.tipo() == db::TipoCampo::DataHora && !campo.isNull())
                texto = FormatarData(campo.asDateTime());
            linha << new QStandardItem(texto);
        }
        m_modelo.appendRow(linha);
    }
}

void TF_ProcessarContabilizacaoInconsistencia::DesenharRelatorio(QPagedPaintDevice &dispositivo) const
{
    QPainter p(&dispositivo);
    const QRect area(0, 0, p.device()->width(), p.device()->height());
    QFont titulo(QStringLiteral("Arial"), 14, QFont::Bold);
    QFont texto(QStringLiteral("Arial"), 8);
    // The six add up to 100 and each product is rounded down, so the columns never pass the right
    // edge: 8 percent of 5000 gives 400.
    const int larguras[] = {8, 10, 10, 10, 12, 50};  // percent of the width
    // Moves y below the rule and leaves the small font set, which the row height and the row
    // drawing rely on.
    auto cabecalho = [&](int &y) {
        p.setFont(titulo);
        const int alturaTitulo = p.fontMetrics().height();
        p.drawText(QRect(area.left(), y, area.width(), alturaTitulo), Qt::AlignHCenter,
                   QStringLiteral("Relação Inconsistências Contabilização"));
        y += alturaTitulo * 2;
        p.setFont(texto);
        int x = area.left();
        for (int c = 0; c < 6; ++c) {
            const int w = area.width() * larguras[c] / 100;
            p.drawText(QRect(x, y, w, p.fontMetrics().height()), Qt::AlignLeft,
                       m_modelo.horizontalHeaderItem(c)->text());
            x += w;
        }
        y += p.fontMetrics().height();
        p.drawLine(area.left(), y, area.right(), y);
        y += 4;
    };
    int y = area.top();
    cabecalho(y);
    const int alturaLinha = p.fontMetrics().height() + 2;
    for (int r = 0; r < m_modelo.rowCount(); ++r) {
        // A row must end within the page: with a bottom of 999 and rows of 20, y = 979 still fits
        // and 980 starts a new page under a fresh heading.
        if (y + alturaLinha > area.bottom()) {
            dispositivo.newPage();
            y = area.top();
            cabecalho(y);
        }
        int x = area.left();
        for (int c = 0; c < 6; ++c) {
            const int w = area.width() * larguras[c] / 100;
            p.drawText(QRect(x, y, w - 4, alturaLinha), Qt::AlignLeft | Qt::TextSingleLine,
                       m_modelo.item(r, c)->text());
            x += w;
        }
        y += alturaLinha;
    }
}

void TF_ProcessarContabilizacaoInconsistencia::btnImprimeClick()
{
    QPrinter impressora;
    QPrintDialog dialogo(&impressora, this);
    if (dialogo.exec() != QDialog::Accepted)
        return;
    DesenharRelatorio(impressora);
}

} // namespace velta
