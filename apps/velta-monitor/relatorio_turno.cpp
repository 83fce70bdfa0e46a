/*
 * Produces the production report of a day or of one shift, as CSV or PDF. The steps run in order:
 * PeriodoRelatorio turns the user's day and shift into a start, an end and a title; LerRelatorio
 * queries lines, order items and refusals for that period; RelatorioCsv or RelatorioPdf then
 * formats the result without touching the database. Both outputs thus show the same figures,
 * formatted by Numero in the Brazilian manner. Shift times and error descriptions come from the
 * dashboard's LerTurnos and DescricaoErro.
 */
#include "relatorio_turno.h"

#include "metrics/observador_estacao.h"
#include "painel.h"
#include "platform/formato.h"

#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <map>

namespace velta::monitor {

namespace {

// A text that is not "HH:mm" gives 0, which is also midnight, so `ok` has to be checked before the
// value is used.
double Minutos(const QString &hhmi, bool &ok)
{
    const QTime t = QTime::fromString(hhmi.trimmed(), QStringLiteral("HH:mm"));
    ok = t.isValid();
    return ok ? (t.hour() * 60 + t.minute()) : 0;
}

// Uses a fixed locale, not the machine's: 1234.5 with three decimals becomes "1.234,500". The
// decimal comma does not clash with the CSV separator, which is a semicolon.
QString Numero(double v, int casas)
{
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(v, 'f', casas);
}

/// A CSV field: quoted when it holds the separator, a quote or a line break; a text that a
/// spreadsheet would take for a formula gets a leading apostrophe.
QByteArray Campo(const QString &texto)
{
    QString t = texto;
    // Done before the quoting below, so the apostrophe ends up inside the quotes: =a;b becomes
    // "'=a;b".
    if (!t.isEmpty() && QStringLiteral("=+-@\t\r").contains(t.front()))
        t.prepend(QLatin1Char('\''));
    if (t.contains(QLatin1Char(';')) || t.contains(QLatin1Char('"')) || t.contains(QLatin1Char('\n')) ||
        t.contains(QLatin1Char('\r'))) {
        // Inner quotes are doubled before the outer pair is added; the other way round the
        // enclosing quotes would be doubled as well.
        t.replace(QLatin1String("\""), QLatin1String("\"\""));
        t = QLatin1Char('"') + t + QLatin1Char('"');
    }
    return t.toUtf8();
}

// Each record ends in CR LF, on the last line too, so sections can be appended one after another.
void LinhaCsv(QByteArray &saida, const QStringList &campos)
{
    for (qsizetype i = 0; i < campos.size(); ++i) {
        if (i)
            saida += ';';
        saida += Campo(campos[i]);
    }
    saida += "\r\n";
}

} // namespace

// An empty day means today by the database's clock, and an empty shift means the whole day. The
// end of the period is the start of what follows, midnight of the next day for a whole day. On
// false `erro` has the message for the user, and `periodo` may already carry a new title, so it
// must not be used.
bool PeriodoRelatorio(db::Session &sessao, const QString &dia, const QString &turno, TPeriodoRelatorio &periodo,
                      QString &erro)
{
    QDate data;
    if (dia.trimmed().isEmpty()) {
        data = ParaQDateTime(sessao.executar(kSqlAgora).linhas.at(0).at(0).toDouble()).date();
    } else {
        // The ISO form is tried first and dd/MM/yyyy second, so 2024-03-10 and 10/03/2024 give the
        // same date.
        data = QDate::fromString(dia.trimmed(), Qt::ISODate);
        if (!data.isValid())
            data = QDate::fromString(dia.trimmed(), QStringLiteral("dd/MM/yyyy"));
        if (!data.isValid()) {
            erro = QStringLiteral("dia inválido: %1 (use AAAA-MM-DD)").arg(dia);
            return false;
        }
    }
    const TDateTime inicioDia = ParaTDateTime(data);
    periodo.titulo = QStringLiteral("Dia ") + data.toString(QStringLiteral("dd/MM/yyyy"));
    if (turno.trimmed().isEmpty()) {
        periodo.inicio = inicioDia;
        periodo.fim = inicioDia + 1;
        return true;
    }
    for (const TTurno &t : LerTurnos(sessao)) {
        // The shift may be given by its id or by its description, the latter without regard to
        // case. The first match in order of start time is taken.
        if (t.id != turno.trimmed() && t.descricao.trimmed().compare(turno.trimmed(), Qt::CaseInsensitive) != 0)
            continue;
        bool ok1 = false, ok2 = false;
        const double i = Minutos(t.horaInicio, ok1), f = Minutos(t.horaFim, ok2);
        // TurnoAtual passes over a shift like this, but here the user asked for it by name, so the
        // search ends with an error.
        if (!ok1 || !ok2 || i == f) {
            erro = QStringLiteral("o turno %1 não tem horários válidos").arg(t.descricao);
            return false;
        }
        periodo.inicio = inicioDia + i / 1440.0;
        // A night shift belongs to the day it starts on. For 22:00-06:00, f (360) is less than i
        // (1320), so the end is the next day plus 360 / 1440 = 0.25, that is 06:00.
        periodo.fim = inicioDia + (f < i ? 1 : 0) + f / 1440.0;
        periodo.titulo += QStringLiteral(" - %1 (%2 - %3)").arg(t.descricao, t.horaInicio, t.horaFim);
        return true;
    }
    erro = QStringLiteral("turno desconhecido: %1").arg(turno);
    return false;
}

// The three statements take the same two parameters, so the sections cover one period. Rows go
// into the structs by position, which ties the order of the values here to the order of the
// fields.
TRelatorioTurno LerRelatorio(db::Session &sessao, const TPeriodoRelatorio &periodo)
{
    const std::vector<db::Parametro> p{{QStringLiteral("inicio"), Variante::Data(periodo.inicio)},
                           {QStringLiteral("fim"), Variante::Data(periodo.fim)}};
    TRelatorioTurno r;
    r.periodo = periodo;
    for (const auto &l : sessao.executar(kSqlRelatorioLinhas, p).linhas)
        r.linhas.push_back({l[0].toInt64(), l[1].toString(), l[2].toDouble(), l[3].toDouble(),
                            std::round(l[4].toDouble() * 1000) / 1000});
    for (const auto &l : sessao.executar(kSqlRelatorioItens, p).linhas) {
        const QString produto = l[3].isNull() ? QString()
                                              : FloatToStr(l[3].toDouble()) + QStringLiteral(" - ") + l[4].toString();
        // Columns 1 and 2 go in swapped: the item comes before the order.
        r.itens.push_back({l[0].toInt64(), l[2].toDouble(), l[1].toDouble(), produto, l[5].toDouble(),
                           std::round(l[6].toDouble() * 1000) / 1000});
    }
    // a message without a code (an unexpected failure's own text) counts as ERROR_9999
    std::map<std::pair<qint64, QString>, double> recusas;
    // Different message texts can reduce to one code, so quantities are summed per line and code
    // before the list is built.
    for (const auto &l : sessao.executar(kSqlRelatorioRecusas, p).linhas)
        recusas[{l[0].toInt64(), metricas::CodigoDoErro(l[1].toString())}] += l[2].toDouble();
    for (const auto &[chave, quantidade] : recusas)
        r.recusas.push_back({chave.first, chave.second, DescricaoErro(chave.second), quantidade});
    // Within a line the most frequent refusals come first. The map delivers the rows by line and
    // code, and the stable sort keeps that order for equal counts: A 3, B 7, C 3 becomes B, A, C.
    std::stable_sort(r.recusas.begin(), r.recusas.end(), [](const auto &a, const auto &b) {
        return a.linha != b.linha ? a.linha < b.linha : a.quantidade > b.quantidade;
    });
    return r;
}

// Sections are separated by an empty line and have their own column titles, so the number of
// columns changes along the file. There is no total row here, unlike in the PDF.
QByteArray RelatorioCsv(const TRelatorioTurno &r)
{
    QByteArray s;
    LinhaCsv(s, {QStringLiteral("Relatório de produção automatizada"), r.periodo.titulo});
    LinhaCsv(s, {QStringLiteral("De"), ParaQDateTime(r.periodo.inicio).toString(QStringLiteral("dd/MM/yyyy HH:mm")),
                 QStringLiteral("Até"), ParaQDateTime(r.periodo.fim).toString(QStringLiteral("dd/MM/yyyy HH:mm"))});
    s += "\r\n";
    LinhaCsv(s, {QStringLiteral("Linha"), QStringLiteral("Descrição"), QStringLiteral("Caixas gravadas"),
                 QStringLiteral("Recusas"), QStringLiteral("Peso líquido (kg)")});
    for (const auto &l : r.linhas)
        LinhaCsv(s, {QString::number(l.id), l.descricao, Numero(l.gravadas, 0), Numero(l.recusadas, 0), Numero(l.quilos, 3)});
    s += "\r\n";
    LinhaCsv(s, {QStringLiteral("Linha"), QStringLiteral("Ordem"), QStringLiteral("Item"), QStringLiteral("Produto"),
                 QStringLiteral("Caixas gravadas"), QStringLiteral("Peso líquido (kg)")});
    // An order or item number of 0 is written as an empty field, so the columns stay aligned.
    for (const auto &i : r.itens)
        LinhaCsv(s, {QString::number(i.linha), i.ordem ? FloatToStr(i.ordem) : QString(),
                     i.item ? FloatToStr(i.item) : QString(), i.produto, Numero(i.caixas, 0), Numero(i.quilos, 3)});
    s += "\r\n";
    LinhaCsv(s, {QStringLiteral("Linha"), QStringLiteral("Código"), QStringLiteral("Motivo da recusa"),
                 QStringLiteral("Quantidade")});
    for (const auto &m : r.recusas)
        LinhaCsv(s, {QString::number(m.linha), m.codigo, m.descricao, Numero(m.quantidade, 0)});
    return s;
}

// Draws from top to bottom with `y` as the shared cursor: the helper lambdas capture it by
// reference and move it on. Returns false when painting cannot start, a page cannot be added or
// the document cannot be finished. `destino` remains the caller's.
bool RelatorioPdf(const TRelatorioTurno &r, QIODevice *destino)
{
    QPdfWriter pdf(destino);
    pdf.setResolution(300);
    pdf.setTitle(QStringLiteral("Relatório de produção automatizada - ") + r.periodo.titulo);
    pdf.setCreator(QStringLiteral("velta-monitor"));
    // A4 is 210 mm wide, so the 15 mm margins leave 180 mm. The column widths of each table below
    // add up to 180; a wider column must take its space from another.
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                                  QPageLayout::Millimeter));
    QPainter p;
    if (!p.begin(&pdf))
        return false;
    // Device units per millimetre: 300 / 25.4 is about 11.8, so a row of 5.2 mm takes about 61
    // units.
    const double mm = pdf.resolution() / 25.4;
    const QRectF area(0, 0, pdf.width(), pdf.height());
    const QFont normal(QStringLiteral("DejaVu Sans"), 9);
    QFont negrito = normal;
    negrito.setBold(true);
    QFont titulo(QStringLiteral("DejaVu Sans"), 14, QFont::Bold);
    const double alturaLinha = 5.2 * mm;
    // Taken once, so that the footers of all pages show the same time. This is the clock of the
    // machine running the program, not the database's.
    const QString emitido = QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    int pagina = 1;
    double y = 0;

    // Sets the pen back to black at the end, because the text drawn after it does not choose a
    // colour.
    auto rodape = [&] {
        p.setFont(QFont(QStringLiteral("DejaVu Sans"), 7));
        p.setPen(Qt::darkGray);
        p.drawText(QRectF(0, area.bottom() - 5 * mm, area.width(), 5 * mm), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("velta-monitor - emitido em ") + emitido);
        p.drawText(QRectF(0, area.bottom() - 5 * mm, area.width(), 5 * mm), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("Página %1").arg(pagina));
        p.setPen(Qt::black);
    };
    auto cabecalho = [&] {
        p.setFont(titulo);
        p.drawText(QRectF(0, 0, area.width(), 8 * mm), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Relatório de produção automatizada"));
        p.setFont(normal);
        // arg() binds to the literal before the + joins it to the title, so a percent sign in a
        // shift's description is not taken for a placeholder.
        p.drawText(QRectF(0, 8 * mm, area.width(), 6 * mm), Qt::AlignLeft | Qt::AlignVCenter,
                   r.periodo.titulo + QStringLiteral("   (de %1 até %2)")
                                          .arg(ParaQDateTime(r.periodo.inicio).toString(QStringLiteral("dd/MM/yyyy HH:mm")),
                                               ParaQDateTime(r.periodo.fim).toString(QStringLiteral("dd/MM/yyyy HH:mm"))));
        p.drawLine(QPointF(0, 15 * mm), QPointF(area.width(), 15 * mm));
        y = 18 * mm;
    };
    // Makes sure `altura` fits above the footer, starting a new page if needed. The 8 mm kept free
    // are the footer's 5 mm and a 3 mm gap. The footer must be drawn before newPage() and before
    // the page count goes up, or it would land on the wrong page with the wrong number.
    auto quebra = [&](double altura) {
        if (y + altura <= area.bottom() - 8 * mm)
            return true;
        rodape();
        if (!pdf.newPage())
            return false;
        ++pagina;
        cabecalho();
        return true;
    };
    // a table: its title, column headers and rows; widths in mm, numbers aligned right
    struct Coluna {
        QString nome;
        double largura;
        bool numero;
    };
    auto tabela = [&](const QString &nome, const std::vector<Coluna> &colunas, const std::vector<QStringList> &linhas) {
        // Four rows are 20.8 mm, while the title (8 mm), the column titles and one row take 18.4
        // mm. A table's title is therefore not left alone at the foot of a page, and the
        // "(nenhum)" row needs no check of its own.
        if (!quebra(4 * alturaLinha))
            return false;
        p.setFont(QFont(QStringLiteral("DejaVu Sans"), 11, QFont::Bold));
        p.drawText(QRectF(0, y, area.width(), 7 * mm), Qt::AlignLeft | Qt::AlignVCenter, nome);
        y += 8 * mm;
        auto desenhar = [&](const QStringList &campos, bool titulos) {
            // The font is set for each row because a page break in between draws the footer and
            // header in other fonts.
            p.setFont(titulos ? negrito : normal);
            double x = 0;
            for (size_t c = 0; c < colunas.size(); ++c) {
                const QRectF caixa(x + 1 * mm, y, colunas[c].largura * mm - 2 * mm, alturaLinha);
                // Measured against the PDF device, since screen metrics would not match its 300
                // dpi. value() gives an empty string for a missing field, so a row may have fewer
                // fields than there are columns.
                const QString texto = QFontMetricsF(p.font(), &pdf).elidedText(campos.value(static_cast<qsizetype>(c)),
                                                                               Qt::ElideRight, caixa.width());
                p.drawText(caixa, Qt::AlignVCenter | (colunas[c].numero ? Qt::AlignRight : Qt::AlignLeft), texto);
                x += colunas[c].largura * mm;
            }
            y += alturaLinha;
            // Width 0 is Qt's cosmetic pen, the thinnest line. It is black under the column titles
            // and grey under the rows.
            p.setPen(QPen(titulos ? Qt::black : QColor(200, 200, 200), 0));
            p.drawLine(QPointF(0, y), QPointF(x, y));
            p.setPen(Qt::black);
        };
        QStringList titulos;
        for (const Coluna &c : colunas)
            titulos << c.nome;
        desenhar(titulos, true);
        if (linhas.empty())
            desenhar({QStringLiteral("(nenhum)")}, false);
        for (const QStringList &l : linhas) {
            if (!quebra(alturaLinha))
                return false;
            desenhar(l, false);
        }
        y += 5 * mm;
        return true;
    };

    cabecalho();
    std::vector<QStringList> linhas, itens, recusas;
    double gravadas = 0, recusadasTotal = 0, quilos = 0;
    for (const auto &l : r.linhas) {
        linhas.push_back({QString::number(l.id), l.descricao, Numero(l.gravadas, 0), Numero(l.recusadas, 0), Numero(l.quilos, 3)});
        gravadas += l.gravadas, recusadasTotal += l.recusadas, quilos += l.quilos;
    }
    // Without lines no total is added, so the list stays empty and the table shows "(nenhum)".
    if (!r.linhas.empty())
        linhas.push_back({QString(), QStringLiteral("Total"), Numero(gravadas, 0), Numero(recusadasTotal, 0), Numero(quilos, 3)});
    for (const auto &i : r.itens)
        itens.push_back({QString::number(i.linha), i.ordem ? FloatToStr(i.ordem) : QString(), i.item ? FloatToStr(i.item) : QString(),
                         i.produto, Numero(i.caixas, 0), Numero(i.quilos, 3)});
    for (const auto &m : r.recusas)
        recusas.push_back({QString::number(m.linha), m.codigo, m.descricao, Numero(m.quantidade, 0)});
    // The && stops at the first table that fails to get a page, and the remaining ones are not
    // drawn.
    const bool ok =
        tabela(QStringLiteral("Por linha"),
               {{QStringLiteral("Linha"), 15, false}, {QStringLiteral("Descrição"), 70, false},
                {QStringLiteral("Gravadas"), 30, true}, {QStringLiteral("Recusas"), 30, true},
                {QStringLiteral("Peso líquido (kg)"), 35, true}},
               linhas) &&
        tabela(QStringLiteral("Por item de ordem"),
               {{QStringLiteral("Linha"), 15, false}, {QStringLiteral("Ordem"), 18, true}, {QStringLiteral("Item"), 18, true},
                {QStringLiteral("Produto"), 74, false}, {QStringLiteral("Caixas"), 20, true},
                {QStringLiteral("Peso líquido (kg)"), 35, true}},
               itens) &&
        tabela(QStringLiteral("Recusas por motivo"),
               {{QStringLiteral("Linha"), 15, false}, {QStringLiteral("Código"), 25, false},
                {QStringLiteral("Motivo"), 120, false}, {QStringLiteral("Qtde."), 20, true}},
               recusas);
    // quebra() draws the footer of the pages it leaves, so the last page gets its own here.
    rodape();
    // end() comes first so that the document is closed even when a table failed.
    return p.end() && ok;
}

} // namespace velta::monitor
