// The error table report on a real demo plant: its rows, how they are spread over pages, what
// each page draws (recorded by a paint engine of the test), the logo loaded once, and the PDF.
#include "tests/support/aplicacao_qt.h"
#include "tests/support/planta_temporaria.h"

#include "core/catalogo_erros.h"
#include "shared/rotinas_banco.h"
#include "platform/erro.h"
#include "station/relatorio_erros.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextItem>

using namespace velta;
using namespace velta::teste;
using namespace velta::mm_relatorio;

namespace {

// One fixed resolution serves the recording device, the scale handed to DesenharPagina and the
// conversion back to millimetres, so the three must stay tied to these constants: 300 / 25.4 gives
// about 11.81 pixels per millimetre.
constexpr int kDpi = 300;
constexpr double kPxPorMm = kDpi / 25.4;

// One entry per text item the painter emits, not per string of the report: a description wrapped
// over three lines leaves at least three entries.
struct TextoDesenhado {
    QString texto;
    QPointF base;  ///< start of the baseline, in millimetres
    QFont fonte;
    QColor cor;
};

/// What one page drew, in millimetres from the printable area's top left corner.
struct PaginaGravada {
    std::vector<TextoDesenhado> textos;
    std::vector<QRectF> imagens;

    // Exact match on a whole text item, first one wins, null when there is none. The pointer goes
    // into textos, so it holds only while this page exists and its vector is left alone.
    const TextoDesenhado *achar(const QString &texto) const
    {
        for (const auto &t : textos)
            if (t.texto == texto)
                return &t;
        return nullptr;
    }
    QStringList todos() const
    {
        QStringList l;
        for (const auto &t : textos)
            l << t.texto;
        return l;
    }
};

/// A paint engine that keeps the texts and images drawn on it.
class MotorGravador : public QPaintEngine {
public:
    // Declaring every feature makes QPainter hand its calls over instead of emulating them.
    // Coordinates then arrive as the caller gave them: a scale or translation set on the painter
    // would not be included in the recorded positions.
    MotorGravador() : QPaintEngine(QPaintEngine::AllFeatures) {}
    PaginaGravada pagina;

    // QPainter stays inactive when this returns false, and nothing would be recorded.
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    // A text item carries its font but no colour, and QPainter reports the pen only when it has
    // changed. The last colour is therefore remembered here for the texts that follow.
    void updateState(const QPaintEngineState &estado) override
    {
        if (estado.state() & QPaintEngine::DirtyPen)
            m_cor = estado.pen().color();
    }
    // The point is the start of the baseline in device pixels; at 300 dpi an x of 600 is kept as
    // 50.8 mm.
    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        pagina.textos.push_back({item.text(), p / kPxPorMm, item.font(), m_cor});
    }
    // Only the target rectangle matters to the tests. Images and pixmaps reach a paint engine
    // through different calls, so both are recorded alike and the report may use either.
    void drawImage(const QRectF &r, const QImage &, const QRectF &, Qt::ImageConversionFlags) override
    {
        pagina.imagens.push_back(QRectF(r.topLeft() / kPxPorMm, r.size() / kPxPorMm));
    }
    void drawPixmap(const QRectF &r, const QPixmap &, const QRectF &) override
    {
        pagina.imagens.push_back(QRectF(r.topLeft() / kPxPorMm, r.size() / kPxPorMm));
    }
    // Rules and boxes are dropped on purpose. The overrides are still needed: an engine declaring
    // painter paths has to implement drawPath, and the base class would turn lines and rectangles
    // into further drawing calls.
    void drawPath(const QPainterPath &) override {}
    void drawLines(const QLineF *, int) override {}
    void drawRects(const QRectF *, int) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    Type type() const override { return QPaintEngine::User; }

private:
    QColor m_cor;
};

/// The printable area of a Letter page at 300 dpi, recording what is drawn on it.
class FolhaGravadora : public QPaintDevice {
public:
    QPaintEngine *paintEngine() const override { return &m_motor; }
    const PaginaGravada &pagina() const { return m_motor.pagina; }

protected:
    // The resolution entries decide how large fonts become: 18 points at 300 dpi are 75 pixels.
    // Width and height are given both in pixels and in millimetres and must describe the same
    // area.
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return qRound(kLarguraUtil * kPxPorMm);
        case PdmHeight: return qRound(kAlturaUtil * kPxPorMm);
        case PdmWidthMM: return qRound(kLarguraUtil);
        case PdmHeightMM: return qRound(kAlturaUtil);
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return kDpi;
        case PdmDevicePixelRatio: return 1;
        // Qt divides this value by the same factor to get a fractional pixel ratio, so the factor
        // itself means exactly 1.0; a plain 1 would mean a ratio close to zero.
        case PdmDevicePixelRatioScaled: return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    // Mutable because paintEngine() is const in Qt yet returns a pointer through which the painter
    // changes the engine.
    mutable MotorGravador m_motor;
};

// Draws page by page without going through Imprimir. Tests that look at the print time or the logo
// therefore print first and record afterwards with the same report object.
std::vector<PaginaGravada> Gravar(ppRListError &r)
{
    const TLayoutListError layout = r.Layout();
    std::vector<PaginaGravada> paginas;
    for (int i = 0; i < layout.totalPaginas(); ++i) {
        // A fresh sheet for each page keeps the recordings apart; the page is copied out after the
        // painter has ended and before the sheet is destroyed.
        FolhaGravadora folha;
        QPainter p(&folha);
        r.DesenharPagina(p, kPxPorMm, i, layout);
        p.end();
        paginas.push_back(folha.pagina());
    }
    return paginas;
}

int PaginasPdf(const QByteArray &pdf)
{
    // The lookahead leaves out the page tree node, whose type is /Pages: a document of two pages
    // has two /Page objects plus that node and counts as 2. Reading the bytes as Latin-1 gives one
    // character per byte, so binary streams do not upset the search.
    static const QRegularExpression pagina(QStringLiteral("/Type\\s*/Page(?!s)"));
    return static_cast<int>(QString::fromLatin1(pdf).count(pagina));
}

/// Prints the report into an in-memory PDF; returns the PDF.
QByteArray ImprimirPdf(ppRListError &r, int *paginas = nullptr)
{
    QByteArray pdf;
    {
        // The inner block ends the writer first and its buffer next, so both are gone before the
        // byte array is returned.
        QBuffer saida(&pdf);
        saida.open(QIODevice::WriteOnly);
        QPdfWriter escritor(&saida);
        const int n = r.Imprimir(escritor);
        if (paginas)
            *paginas = n;
    }
    return pdf;
}

// The plant is declared before the report and so outlives it when the members are destroyed in
// reverse order.
class RelatorioErros : public ::testing::Test {
protected:
    PlantaTemporaria planta;
    ppRListError relatorio;

    void SetUp() override
    {
        // The company is chosen before the rows are read; the logo expected in these tests is the
        // one of company 1.
        planta.sessao()->executar(QStringLiteral("BEGIN VELTA.PKG_VELTA.SET_EMPRESA(1); END;"));
        relatorio.AbrirDados();
    }
};

} // namespace

TEST(LayoutListError, PaginasPelaAlturaDasBandas)
{
    // room for detail bands per page: 266,7 - 25,4 - 4,8 = 236,5 mm, i.e. 21 bands of 10,8 mm
    struct Caso {
        const char *nome;
        std::vector<double> alturas;
        std::vector<int> bandasPorPagina;
    };
    // By the numbers: 21 x 10.8 = 226.8 fits in 236.5, 22 x 10.8 = 237.6 does not. 200 + 36.5
    // fills the page exactly and stays whole, while 200 + 36.6 moves the second band on, where the
    // 10.8 one joins it. The 500 band is cut to 236.5 and fills a page alone, pushing its
    // neighbours onto pages of their own.
    const std::vector<Caso> casos = {
        {"sem linhas: uma página só com cabeçalho e rodapé", {}, {0}},
        {"21 bandas mínimas cabem numa página", std::vector<double>(21, kAlturaDetalhe), {21}},
        {"a 22ª banda abre a segunda página", std::vector<double>(22, kAlturaDetalhe), {21, 1}},
        {"30 bandas mínimas", std::vector<double>(30, kAlturaDetalhe), {21, 9}},
        {"bandas que somam exatamente o espaço", {200.0, 36.5}, {2}},
        {"uma banda alta empurra a seguinte", {200.0, 36.6, 10.8}, {1, 2}},
        {"banda maior que a página é cortada ao espaço", {10.8, 500.0, 10.8}, {1, 1, 1}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        std::vector<TLinhaListError> linhas(c.alturas.size());
        // The code doubles as the row's index, which lets the height callback find the height
        // meant for that row: "2" gets alturas[2].
        for (size_t i = 0; i < linhas.size(); ++i)
            linhas[i].CODIGO = QString::number(i);
        const TLayoutListError layout =
            CalcularLayoutListError(linhas, [&](const TLinhaListError &l) { return c.alturas[l.CODIGO.toUInt()]; });
        ASSERT_EQ(layout.totalPaginas(), static_cast<int>(c.bandasPorPagina.size()));
        // Counts on across the pages rather than restarting, so a row lost, repeated or moved at a
        // page break shows up at once.
        int proxima = 0;
        for (int p = 0; p < layout.totalPaginas(); ++p) {
            const auto &bandas = layout.paginas[static_cast<size_t>(p)].detalhes;
            EXPECT_EQ(static_cast<int>(bandas.size()), c.bandasPorPagina[static_cast<size_t>(p)]) << "página " << p + 1;
            // Each page starts again under the header; the expected top then grows by the heights
            // actually given to the bands, cut ones included.
            double topo = kAlturaCabecalho;
            for (const TBandaDetalhe &b : bandas) {
                EXPECT_EQ(b.linha, proxima++);  // rows keep their order across pages
                EXPECT_DOUBLE_EQ(b.topo, topo);  // one band right below the other, from under the header
                EXPECT_DOUBLE_EQ(b.altura, std::min(c.alturas[static_cast<size_t>(b.linha)], kEspacoDetalhe));
                // The small tolerance absorbs rounding in the summed heights, which matters when
                // bands fill the space exactly.
                EXPECT_LE(b.topo + b.altura, kAlturaUtil - kAlturaRodape + 1e-3);  // never over the footer
                topo += b.altura;
            }
        }
        // Catches rows missing at the end, which the in-loop comparison cannot see.
        EXPECT_EQ(proxima, static_cast<int>(linhas.size()));
    }
}

TEST_F(RelatorioErros, TrintaLinhasNaOrdemDoCatalogoEmDuasPaginas)
{
    QStringList esperados;
    // Catalogue entries without a description are not expected in the report. The number is padded
    // to four digits, so 17 becomes ERROR_0017.
    for (const TErroCatalogo &e : CatalogoErros())
        if (!e.descricao.isEmpty())
            esperados << QStringLiteral("ERROR_%1").arg(e.codigo, 4, 10, QLatin1Char('0'));
    QStringList codigos;
    for (const TLinhaListError &l : relatorio.linhas())
        codigos << l.CODIGO;
    ASSERT_EQ(codigos.size(), 30);
    EXPECT_EQ(codigos, esperados);
    EXPECT_EQ(relatorio.linhas().front().LABEL1, QStringLiteral("CB1_Balanza = 0000000000000000000000 Peso = 12345g"));
    EXPECT_TRUE(relatorio.linhas().back().LABEL2.isEmpty());

    const TLayoutListError layout = relatorio.Layout();
    // Thirty bands of minimum height would split 21 and 9, but taller bands can move the break.
    // Only the page count, the order and the minimum height are fixed here.
    ASSERT_EQ(layout.totalPaginas(), 2);
    int proxima = 0;
    for (const auto &pagina : layout.paginas) {
        for (const TBandaDetalhe &b : pagina.detalhes) {
            EXPECT_EQ(b.linha, proxima++);
            EXPECT_GE(b.altura, kAlturaDetalhe);
        }
    }
    EXPECT_EQ(proxima, 30);
    // the longest description wraps to more lines than a band of 10,8 mm holds: its band grows
    const auto longa = std::find_if(relatorio.linhas().begin(), relatorio.linhas().end(),
                                    [](const TLinhaListError &l) { return l.CODIGO == QLatin1String("ERROR_0017"); });
    // Has to stop the test when the code is absent, since the next line dereferences the iterator.
    ASSERT_NE(longa, relatorio.linhas().end());
    EXPECT_GT(AlturaDetalheListError(*longa), AlturaDetalheListError(relatorio.linhas().front()));
}

TEST_F(RelatorioErros, CadaPaginaDesenhaCabecalhoLinhasERodape)
{
    // One second of slack accepts a print time kept without milliseconds: 10:00:05.700 cut to
    // 10:00:05.000 still lies after 10:00:04.700.
    const QDateTime antes = QDateTime::currentDateTime().addSecs(-1);
    int impressas = 0;
    const QByteArray pdf = ImprimirPdf(relatorio, &impressas);
    EXPECT_EQ(impressas, 2);
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_EQ(PaginasPdf(pdf), 2);
    ASSERT_GE(relatorio.dataHoraImpressao(), antes);
    ASSERT_LE(relatorio.dataHoraImpressao(), QDateTime::currentDateTime());

    const std::vector<PaginaGravada> paginas = Gravar(relatorio);
    ASSERT_EQ(paginas.size(), 2u);
    const TLayoutListError layout = relatorio.Layout();
    const double topoRodape = kAlturaUtil - kAlturaRodape;
    for (size_t n = 0; n < paginas.size(); ++n) {
        SCOPED_TRACE(n + 1);
        const PaginaGravada &pg = paginas[n];

        const TextoDesenhado *titulo = pg.achar(QStringLiteral("Tabela de Erros do PLC / ERP"));
        ASSERT_NE(titulo, nullptr);
        EXPECT_TRUE(titulo->fonte.bold());
        EXPECT_DOUBLE_EQ(titulo->fonte.pointSizeF(), 18);
        EXPECT_GE(titulo->base.x(), 100.5 - 2);  // in the title's box, at the right of the logo
        EXPECT_LT(titulo->base.y(), 18.2);       // above the first rule
        for (const QString &cabecalho : {QStringLiteral("Código DataMatrix"), QStringLiteral("Descrição do Erro")}) {
            const TextoDesenhado *t = pg.achar(cabecalho);
            ASSERT_NE(t, nullptr) << cabecalho.toStdString();
            EXPECT_TRUE(t->fonte.bold());
            EXPECT_GT(t->base.y(), 18.2);
            EXPECT_LT(t->base.y(), 23.5);
        }
        // Dereferenced without a check because the loop above has already stopped the test if
        // either heading was missing.
        EXPECT_NEAR(pg.achar(QStringLiteral("Código DataMatrix"))->base.x(), 2.4, 0.5);
        EXPECT_NEAR(pg.achar(QStringLiteral("Descrição do Erro"))->base.x(), 31.7, 0.5);

        // the codes of this page's rows, in order, each within its band
        QStringList codigos;
        double ultimoY = 0;
        // The size of 10 points separates the code column from other texts that begin with ERROR_.
        // Requiring each baseline to lie below the previous one proves the order on paper, not
        // just the order of the drawing calls.
        for (const TextoDesenhado &t : pg.textos) {
            if (!t.texto.startsWith(QLatin1String("ERROR_")) || t.fonte.pointSizeF() != 10)
                continue;
            codigos << t.texto;
            EXPECT_GT(t.base.y(), ultimoY);
            ultimoY = t.base.y();
        }
        QStringList esperados;
        for (const TBandaDetalhe &b : layout.paginas[n].detalhes)
            esperados << relatorio.linhas()[static_cast<size_t>(b.linha)].CODIGO;
        EXPECT_EQ(codigos, esperados);

        // footer: banner, print time and page of pages inside the footer band and the printable width
        const QString dataHora = relatorio.dataHoraImpressao().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
        const QString paginaDe = QStringLiteral("Página %1 de 2").arg(n + 1);
        // Each of these must be drawn as a single text item, because the lookup compares whole
        // texts.
        for (const QString &texto : {kTextoRodapeListError, dataHora, paginaDe}) {
            const TextoDesenhado *t = pg.achar(texto);
            ASSERT_NE(t, nullptr) << texto.toStdString();
            EXPECT_GT(t->base.y(), topoRodape);
            EXPECT_LE(t->base.y(), kAlturaUtil);
            EXPECT_DOUBLE_EQ(t->fonte.pointSizeF(), 8);
        }
        EXPECT_NEAR(pg.achar(dataHora)->base.x(), 155.3, 0.1);
        EXPECT_GE(pg.achar(paginaDe)->base.x(), 155.3 + 20);  // right of the print time
        EXPECT_LE(pg.achar(paginaDe)->base.x(), 189.2 + 0.1);

        // the company logo stretched over its box
        ASSERT_EQ(pg.imagens.size(), 1u);
        EXPECT_NEAR(pg.imagens[0].left(), 2.4, 0.01);
        EXPECT_NEAR(pg.imagens[0].top(), 0.5, 0.01);
        EXPECT_NEAR(pg.imagens[0].width(), 47.9, 0.01);
        EXPECT_NEAR(pg.imagens[0].height(), 16.1, 0.01);
    }
    // the second example line is bold and red; the first is not
    const TextoDesenhado *label1 = paginas[0].achar(QStringLiteral("CB1_Balanza = 0000000000000000000000 Peso = 12345g"));
    const TextoDesenhado *label2 = paginas[0].achar(QStringLiteral("0000000000000000000000%12345g"));
    ASSERT_NE(label1, nullptr);
    ASSERT_NE(label2, nullptr);
    EXPECT_FALSE(label1->fonte.bold());
    EXPECT_EQ(label1->cor, QColor(Qt::black));
    EXPECT_TRUE(label2->fonte.bold());
    EXPECT_EQ(label2->cor, QColor(Qt::red));
    // Positions grow downwards, so the smaller y is the upper line.
    EXPECT_LT(label1->base.y(), label2->base.y());
    // a word-wrapped description is drawn over several lines, all in its column
    QStringList partes;
    // Size and horizontal range pick out the description column. Wrapping splits a sentence into
    // pieces, so they are joined with blanks and simplified() removes doubled ones before the
    // whole sentence is searched for.
    for (const TextoDesenhado &t : paginas[0].textos)
        if (t.fonte.pointSizeF() == 9 && t.base.x() >= 31.7 - 0.01 && t.base.x() < 112.0)
            partes << t.texto;
    EXPECT_TRUE(partes.join(QLatin1Char(' ')).simplified().contains(
        QStringLiteral("Quantidade de peça informada ultrapassou a quantidade restante possível em relação a matéria prima "
                       "que entrou na produção!")));
}

TEST_F(RelatorioErros, LogotipoCarregadoSoNaPrimeiraImpressao)
{
    int buscas = 0;
    // Wraps the real loader only to count its calls, so the picture still comes from the database.
    relatorio.setBuscarLogotipo([&] {
        ++buscas;
        return BuscarLogotipoEmpresa();
    });
    ImprimirPdf(relatorio);
    ASSERT_EQ(buscas, 1);
    EXPECT_EQ(relatorio.ppImage2.size(), QSize(2, 2));  // the demo company's bitmap
    EXPECT_EQ(relatorio.ppImage2Tag, 1);
    // a later printing keeps the picture, even when the company's logo changed meanwhile
    planta.sessao()->executar(QStringLiteral("update velta_fis.empresa set logotipo = null where codigo_empresa = 1"));
    ImprimirPdf(relatorio);
    EXPECT_EQ(buscas, 1);
    EXPECT_EQ(relatorio.ppImage2.size(), QSize(2, 2));
}

TEST_F(RelatorioErros, SemLogotipoOuComFalhaORelatorioImprimeComACaixaVazia)
{
    struct Caso {
        const char *nome;
        std::function<QImage()> buscar;
        int buscasDepoisDeDuasImpressoes;  // a failure is tried again at the next printing
    };
    // A loader that returns an empty image counts as done, hence one search for two printings; one
    // that throws leaves the matter open and is called at both.
    const std::vector<Caso> casos = {
        {"empresa sem logotipo", [] {
             // Runs only when the report asks for its logo, thus after AbrirDados has read the
             // rows: the company changes for the picture alone.
             velta::db::Query q;
             q.setSQL(QStringLiteral("BEGIN VELTA.PKG_VELTA.SET_EMPRESA(2); END;"));
             q.execSQL();
             return BuscarLogotipoEmpresa();
         }, 1},
        {"falha ao carregar", []() -> QImage { throw ErroBanco(QStringLiteral("ORA-03113: end-of-file on communication channel")); }, 2},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // A new report per case, so that no logo state carries over from the case before; it needs
        // its own AbrirDados, as SetUp opened only the fixture's report.
        ppRListError r;
        r.AbrirDados();
        int buscas = 0;
        r.setBuscarLogotipo([&] {
            ++buscas;
            return c.buscar();
        });
        for (int vez = 0; vez < 2; ++vez) {
            int impressas = 0;
            const QByteArray pdf = ImprimirPdf(r, &impressas);
            // The loader's exception must not reach the caller: the printing goes on and yields
            // both pages.
            EXPECT_EQ(impressas, 2);
            EXPECT_EQ(PaginasPdf(pdf), 2);
        }
        EXPECT_EQ(buscas, c.buscasDepoisDeDuasImpressoes);
        EXPECT_TRUE(r.ppImage2.isNull());
        const std::vector<PaginaGravada> paginas = Gravar(r);
        ASSERT_EQ(paginas.size(), 2u);
        EXPECT_TRUE(paginas[0].imagens.empty());
        EXPECT_NE(paginas[0].achar(QStringLiteral("Tabela de Erros do PLC / ERP")), nullptr);
    }
}

TEST_F(RelatorioErros, GravaOArquivoPdf)
{
    // the file stays in the build folder for whoever wants to look at the report
    const QString arquivo = QDir(QStringLiteral(VELTA_BINARY_DIR)).filePath(QStringLiteral("relatorio_erros.pdf"));
    // Without this, a file left by an earlier run could satisfy the checks below even if nothing
    // was saved.
    QFile::remove(arquivo);
    relatorio.SalvarPdf(arquivo);
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray pdf = f.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_EQ(PaginasPdf(pdf), 2);
    EXPECT_TRUE(pdf.contains("/Subtype /Image"));
    EXPECT_FALSE(pdf.contains("/DCTDecode"));  // the logo is not stored as JPEG, which would blur its colours
    EXPECT_EQ(relatorio.DeviceType, QStringLiteral("Screen"));

    const QString semPasta = QDir(planta.pasta()).filePath(QStringLiteral("nao/existe/relatorio.pdf"));
    try {
        relatorio.SalvarPdf(semPasta);
        // Reached only when no exception came. An exception of another type is not caught below
        // and fails the test as well.
        ADD_FAILURE() << "gravou numa pasta que não existe";
    } catch (const Erro &e) {
        // The message has to name the full path, so the operator can tell which destination
        // failed.
        EXPECT_TRUE(e.mensagem().contains(semPasta)) << e.mensagem().toStdString();
    }
}
