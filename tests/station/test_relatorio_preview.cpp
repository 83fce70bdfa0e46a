// The error table's preview window, offscreen on a demo plant: pages produced once per showing,
// the page number edit and its keys, the zoom choices, printing and saving from the tool bar,
// and the station window's button that opens the preview modally and releases it.
#include "tests/support/aplicacao_qt.h"
#include "tests/support/planta_temporaria.h"

#include "shared/excecoes.h"
#include "shared/rotinas_banco.h"
#include "station/num_edit.h"
#include "station/relatorio_erros.h"
#include "station/tf_preview.h"
#include "station/tf_producao_automatizada.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QGraphicsView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPrintDialog>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace velta;
using namespace velta::teste;

namespace {

// Counts page objects in the raw bytes of a PDF, so it only sees page dictionaries that are stored
// uncompressed. A file that cannot be opened gives -1, which the printing test uses to mean that
// nothing was written.
int PaginasPdf(const QString &arquivo)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // The lookahead skips the "/Type /Pages" tree node, which would otherwise add to the count:
    // two pages under one tree node give 2, not 3.
    static const QRegularExpression pagina(QStringLiteral("/Type\\s*/Page(?!s)"));
    // Latin-1 maps every byte to one character, so binary streams in the file cannot upset the
    // decoding.
    return static_cast<int>(QString::fromLatin1(f.readAll()).count(pagina));
}

// Member order matters because destruction runs in reverse: the preview holds a pointer to the
// report, so it is declared after it and goes first, and the plant outlives both.
class Preview : public ::testing::Test {
protected:
    PlantaTemporaria planta;
    ppRListError relatorio;
    std::unique_ptr<TF_Preview> preview;
    QTemporaryDir saida;

    void SetUp() override
    {
        planta.sessao()->executar(QStringLiteral("BEGIN VELTA.PKG_VELTA.SET_EMPRESA(1); END;"));
        relatorio.AbrirDados();
        preview = std::make_unique<TF_Preview>();
        preview->setRelatorio(&relatorio);
        preview->show();
        // The focus and shortcut checks need an active window. A failed ASSERT in SetUp also keeps
        // the test body from running on a half-built fixture.
        ASSERT_TRUE(QTest::qWaitForWindowActive(preview.get()));
        // Showing the window does not guarantee that the pages are there yet, so the fixture runs
        // the event loop until the viewer has some.
        ASSERT_TRUE(EsperarAte([&] { return preview->ppViewer1->pageCount() > 0; }));
    }

    TppViewer *viewer() const { return preview->ppViewer1; }
    QScrollBar *barra() const { return viewer()->vista()->verticalScrollBar(); }
    int alturaVista() const { return viewer()->vista()->viewport()->height(); }
    // The scroll distance expected for one arrow key, a twentieth of the view's height and at
    // least 1. A view 600 pixels high gives 30, so the ten steps of Page Up and Page Down are 300,
    // half a view.
    int passo() const { return std::max(1, alturaVista() / 20); }
    // The rectangle is in viewport coordinates: a top of 0 or more is in view, and a bottom no
    // greater than alturaVista() is too. It moves with scrolling, so it has to be read again after
    // each key.
    QRectF papel(int pagina) const { return viewer()->retanguloPagina(pagina); }
    QRectF papelAtual() const { return papel(viewer()->currentPage()); }
    // Sends the key to the page edit whatever has the focus, then runs pending events so that
    // queued scrolling and page changes are done before the caller checks them.
    void tecla(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::keyClick(preview->NumEdit1, k, m);
        QCoreApplication::processEvents();
    }
    // Selecting everything first makes the typed text replace the old number. With an empty string
    // no key is sent, so the old text stays, merely selected.
    void digitar(const QString &texto)
    {
        preview->NumEdit1->setFocus();
        preview->NumEdit1->selectAll();
        QTest::keyClicks(preview->NumEdit1, texto);
    }
    QString arquivo(const QString &nome) const { return saida.filePath(nome); }
};

} // namespace

// Types text key by key into a fresh edit for each case, so rejected characters are dropped one at
// a time, then checks how values set from code are rounded.
TEST(NumEdit, AceitaSoNumerosComAsCasasDecimaisDefinidas)
{
    struct Caso {
        int decimais;
        QString digitado;
        QString texto;
        double valor;
    };
    // With no decimals the comma is refused like a letter, so "1,5" becomes 15. With two, the
    // third decimal is refused rather than rounded: "1,257" stays at 1,25. The integer case stops
    // at nine digits, and a trailing comma is kept in the text while the value reads 7.
    const std::vector<Caso> casos = {
        {0, QStringLiteral("12a3"), QStringLiteral("123"), 123},
        {0, QStringLiteral("-4"), QStringLiteral("4"), 4},
        {0, QStringLiteral("1,5"), QStringLiteral("15"), 15},
        {0, QStringLiteral("1234567890"), QStringLiteral("123456789"), 123456789},
        {2, QStringLiteral("1,257"), QStringLiteral("1,25"), 1.25},
        {2, QStringLiteral("7,"), QStringLiteral("7,"), 7},
        {0, QString(), QString(), 0},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.digitado.toStdString());
        TNumEdit edit;
        edit.setDecimais(c.decimais);
        QTest::keyClicks(&edit, c.digitado);
        EXPECT_EQ(edit.text(), c.texto);
        EXPECT_DOUBLE_EQ(edit.valor(), c.valor);
        EXPECT_EQ(edit.vazio(), c.texto.isEmpty());
    }
    TNumEdit edit;
    EXPECT_TRUE(edit.alignment() & Qt::AlignHCenter);
    // No setDecimais was called on this edit, so the default of zero decimals applies. Unlike
    // typing, setValor rounds: 2.6 shows as 3.
    edit.setValor(2.6);
    EXPECT_EQ(edit.text(), QStringLiteral("3"));
    edit.setDecimais(2);
    edit.setValor(3.14159);
    EXPECT_EQ(edit.text(), QStringLiteral("3,14"));
}

// Covers the state right after opening and the rule that pages are produced once per showing, not
// on zoom or focus changes.
TEST_F(Preview, AbreNaLarguraDaPaginaEProduzAsPaginasUmaVezPorExibicao)
{
    EXPECT_EQ(preview->windowTitle(), QStringLiteral("Visualização"));
    EXPECT_TRUE(preview->Executed);
    EXPECT_EQ(preview->producoes(), 1);
    EXPECT_EQ(viewer()->pageCount(), relatorio.Layout().totalPaginas());
    // The demo plant's rows fill exactly two pages. The "de 2" texts and the page limits in the
    // other tests rest on this.
    EXPECT_EQ(viewer()->pageCount(), 2);
    EXPECT_EQ(preview->NumEdit1->text(), QStringLiteral("1"));
    EXPECT_EQ(preview->L_Status->text(), QStringLiteral("Página 1 de 2"));
    EXPECT_EQ(QApplication::focusWidget(), preview->NumEdit1);

    // page width: the paper spans the view across, less the viewer's border around it
    EXPECT_EQ(preview->AdrockComboBox1->currentText(), QStringLiteral("Largura da Página"));
    EXPECT_EQ(viewer()->zoomMode(), QPrintPreviewWidget::FitToWidth);
    const QRectF p1 = papel(1);
    const int largura = viewer()->vista()->viewport()->width();
    // The lower bound leaves room for the border: in a view 1000 pixels wide the paper must be
    // wider than 850 and no wider than 1000.
    EXPECT_GT(p1.width(), 0.85 * largura);
    EXPECT_LE(p1.width(), largura);
    EXPECT_GE(p1.top(), 0);  // it opens at the top of the first page
    EXPECT_LT(p1.top(), 30);

    // white paper on dark grey
    const QImage tela = viewer()->vista()->viewport()->grab().toImage();
    // Samples half a view below the paper's top, clamped to the grabbed image. At that height x =
    // 1 lies in the border left of the paper, and three pixels inside the paper's edge is still
    // blank margin.
    const int y = qBound(0, static_cast<int>(p1.top()) + alturaVista() / 2, tela.height() - 1);
    EXPECT_EQ(tela.pixelColor(1, y), QColor(Qt::darkGray));
    EXPECT_EQ(tela.pixelColor(static_cast<int>(p1.left()) + 3, y), QColor(Qt::white));

    // zoom changes and focus coming back to the edit do not produce the pages again
    preview->AdrockComboBox1->setCurrentIndex(1);
    // The focus leaves the edit and returns, with events run after each move, so that work queued
    // by either change would show in the counters below.
    preview->AdrockComboBox1->setFocus();
    QCoreApplication::processEvents();
    preview->NumEdit1->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(preview->producoes(), 1);
    // The report's own counter is checked as well as the preview's, so a run of the report that
    // bypassed the preview's counter would also be noticed.
    EXPECT_EQ(relatorio.impressoes(), 1);

    // a new showing produces them again and starts at page width
    preview->hide();
    preview->show();
    ASSERT_TRUE(EsperarAte([&] { return preview->producoes() == 2; }));
    // The wait above ends as soon as the count reaches 2. This pause gives a surplus production
    // time to happen before the count is checked again.
    QTest::qWait(50);
    EXPECT_EQ(preview->producoes(), 2);
    EXPECT_EQ(preview->AdrockComboBox1->currentText(), QStringLiteral("Largura da Página"));
    EXPECT_EQ(viewer()->zoomMode(), QPrintPreviewWidget::FitToWidth);
}

// The edit and the viewer must agree after each way of changing page: Return, keypad Enter, loss
// of focus and the paging buttons.
TEST_F(Preview, NumeroDaPaginaComEnterOuAoSairDoCampo)
{
    struct Caso {
        QString digitado;
        int pagina;
    };
    // a number past either end goes to that end
    for (const Caso &c : {Caso{QStringLiteral("2"), 2}, Caso{QStringLiteral("1"), 1}, Caso{QStringLiteral("9"), 2},
                          Caso{QStringLiteral("0"), 1}}) {
        // With two pages, 9 lands on page 2 and 0 on page 1, and the edit is rewritten with the
        // page reached rather than the number typed.
        SCOPED_TRACE(c.digitado.toStdString());
        digitar(c.digitado);
        tecla(Qt::Key_Return);
        EXPECT_EQ(viewer()->currentPage(), c.pagina);
        EXPECT_EQ(preview->NumEdit1->text(), QString::number(c.pagina));
        EXPECT_EQ(preview->L_Status->text(), QStringLiteral("Página %1 de 2").arg(c.pagina));
        EXPECT_GE(papelAtual().top(), 0);  // the page's top is in view
    }
    // leaving the edit goes there too
    digitar(QStringLiteral("2"));
    // No Enter is sent here: moving the focus to the zoom box is what commits the typed 2.
    preview->AdrockComboBox1->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(viewer()->currentPage(), 2);
    // an emptied edit shows the current page again
    digitar(QString());
    // digitar with an empty string sends no keys, so the field has to be emptied explicitly.
    preview->NumEdit1->clear();
    // Key_Enter is the keypad key, distinct from the Key_Return used above, so both are covered.
    tecla(Qt::Key_Enter);
    EXPECT_EQ(preview->NumEdit1->text(), QStringLiteral("2"));
    // paging buttons also keep the edit on the viewer's page
    preview->B_PrimeiraPagina->click();
    EXPECT_EQ(preview->NumEdit1->text(), QStringLiteral("1"));
    preview->B_UltimaPagina->click();
    EXPECT_EQ(viewer()->currentPage(), 2);
    EXPECT_EQ(preview->NumEdit1->text(), QStringLiteral("2"));
    preview->B_PaginaAnterior->click();
    EXPECT_EQ(preview->NumEdit1->text(), QStringLiteral("1"));
    preview->B_ProximaPagina->click();
    EXPECT_EQ(preview->NumEdit1->text(), QStringLiteral("2"));
}

// Compares scroll bar values and page positions before and after each key. The steps build on one
// another, each starting from where the previous one left the view.
TEST_F(Preview, TeclasDoCampoDePagina)
{
    // at 150 % a page is taller than ten steps and the view together
    preview->AdrockComboBox1->setCurrentIndex(preview->AdrockComboBox1->findText(QStringLiteral("150%")));
    // Guards the exact step checks below: with a view of 600 the page must exceed 930 pixels. On a
    // shorter page the first Page Down could meet the page's bottom and move less than ten full
    // steps.
    ASSERT_GT(papel(1).height(), alturaVista() + 10 * passo() + 30);
    // Gives the following checks a known start, whatever position the zoom change left.
    tecla(Qt::Key_Home, Qt::ControlModifier);
    ASSERT_EQ(viewer()->currentPage(), 1);

    // arrows: one step
    int antes = barra()->value();
    tecla(Qt::Key_Down);
    EXPECT_EQ(barra()->value(), antes + passo());
    tecla(Qt::Key_Up);
    EXPECT_EQ(barra()->value(), antes);

    // End and Home: bottom and top of the page
    tecla(Qt::Key_End);
    EXPECT_EQ(viewer()->currentPage(), 1);
    // The bottom edge must be inside the view but within 30 pixels of its lower end, so scrolling
    // too far fails as well as too little.
    EXPECT_LE(papel(1).bottom(), alturaVista());
    EXPECT_GT(papel(1).bottom(), alturaVista() - 30);
    tecla(Qt::Key_Home);
    EXPECT_GE(papel(1).top(), 0);
    EXPECT_LT(papel(1).top(), 30);

    // Page Down: ten steps while the page's bottom is out of view, then the next page's top
    antes = barra()->value();
    tecla(Qt::Key_PageDown);
    EXPECT_EQ(barra()->value(), antes + 10 * passo());
    // Caps the loop, so a Page Down that never reaches page 2 ends in the ASSERT below instead of
    // hanging.
    int vezes = 0;
    while (viewer()->currentPage() == 1 && vezes++ < 50) {
        // Read before the key is sent, because the key itself moves the page. Only when the bottom
        // was already visible may this press turn to page 2.
        const bool fimVisivel = papel(1).bottom() <= alturaVista();
        tecla(Qt::Key_PageDown);
        if (!fimVisivel) {
            EXPECT_EQ(viewer()->currentPage(), 1) << "mudou de página antes de mostrar o fim da primeira";
        }
    }
    ASSERT_EQ(viewer()->currentPage(), 2);
    EXPECT_EQ(preview->NumEdit1->text(), QStringLiteral("2"));
    EXPECT_GE(papel(2).top(), 0);
    EXPECT_LT(papel(2).top(), 30);

    // Page Up at the top of page 2: page 1, showing its bottom
    tecla(Qt::Key_PageUp);
    EXPECT_EQ(viewer()->currentPage(), 1);
    EXPECT_EQ(preview->NumEdit1->text(), QStringLiteral("1"));
    EXPECT_LE(papel(1).bottom(), alturaVista());
    EXPECT_GT(papel(1).bottom(), alturaVista() - 30);
    // and from there ten steps up
    antes = barra()->value();
    tecla(Qt::Key_PageUp);
    // A full ten steps fit here because the page is taller than the view plus ten steps, as
    // asserted at the start.
    EXPECT_EQ(barra()->value(), antes - 10 * passo());

    // Ctrl+End and Ctrl+Home: last and first page
    tecla(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(viewer()->currentPage(), 2);
    EXPECT_EQ(preview->NumEdit1->text(), QStringLiteral("2"));
    tecla(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(viewer()->currentPage(), 1);
    EXPECT_EQ(preview->NumEdit1->text(), QStringLiteral("1"));
}

// Walks through the choices and checks the viewer's mode, the scale and the return of focus for
// each, then compares the recorded transforms.
TEST_F(Preview, EscolhasDeZoom)
{
    const auto &escolhas = EscolhasZoom();
    ASSERT_EQ(preview->AdrockComboBox1->count(), static_cast<int>(escolhas.size()));
    std::map<QString, QTransform> transformacoes;
    // start from another choice so that every choice is a change
    preview->AdrockComboBox1->setCurrentIndex(1);
    // Runs from the last index down to 0, so each selection differs from the current one and
    // triggers a change. Selecting the index already shown would emit no signal.
    for (int i = static_cast<int>(escolhas.size()) - 1; i >= 0; --i) {
        const QString texto = preview->AdrockComboBox1->itemText(i);
        SCOPED_TRACE(texto.toStdString());
        // The focus is put on the combo first. Otherwise it could already be in the edit and the
        // check below would prove nothing.
        preview->AdrockComboBox1->setFocus();
        preview->AdrockComboBox1->setCurrentIndex(i);
        QCoreApplication::processEvents();
        // Stored by the combo's text for the comparisons after the loop. Those lookups must use
        // the exact texts, since operator[] on an absent key would quietly add an identity
        // transform.
        transformacoes[texto] = viewer()->vista()->transform();
        EXPECT_EQ(QApplication::focusWidget(), preview->NumEdit1);  // the focus goes back to the page edit
        const QRectF p = papelAtual();
        const QSize vista = viewer()->vista()->viewport()->size();
        if (texto == QStringLiteral("Largura da Página")) {
            EXPECT_EQ(viewer()->zoomMode(), QPrintPreviewWidget::FitToWidth);
            EXPECT_GT(p.width(), 0.85 * vista.width());
        } else if (texto == QStringLiteral("Página Inteira")) {
            EXPECT_EQ(viewer()->zoomMode(), QPrintPreviewWidget::FitInView);
            EXPECT_LE(p.height(), vista.height());
            EXPECT_GT(p.height(), 0.85 * vista.height());
        } else {
            // Choices other than the named ones are percentages: "150%" loses its last character
            // and becomes 150 / 100 = 1.5.
            const double fator = texto == QLatin1String("Tamanho Normal") ? 1.0 : texto.chopped(1).toDouble() / 100;
            EXPECT_EQ(viewer()->zoomMode(), QPrintPreviewWidget::CustomZoom);
            EXPECT_DOUBLE_EQ(viewer()->zoomFactor(), fator);
        }
    }
    EXPECT_EQ(transformacoes[QStringLiteral("Tamanho Normal")], transformacoes[QStringLiteral("100%")]);
    EXPECT_NE(transformacoes[QStringLiteral("100%")], transformacoes[QStringLiteral("150%")]);
    // 150 % draws the paper one and a half times as wide as 100 %
    EXPECT_NEAR(transformacoes[QStringLiteral("150%")].m11() / transformacoes[QStringLiteral("100%")].m11(), 1.5, 1e-9);
    EXPECT_EQ(preview->producoes(), 1);
}

// Replaces the printer dialog with a hook that redirects the output to a PDF, so the pages printed
// can be counted in a file.
TEST_F(Preview, ImprimeNaImpressoraEscolhida)
{
    struct Caso {
        const char *nome;
        bool confirma;
        int de, ate;     // page range chosen in the dialog; 0 = all
        int paginasPdf;  // -1: nothing printed
    };
    const std::vector<Caso> casos = {
        {"todas as páginas", true, 0, 0, 2},
        {"só a segunda página", true, 2, 2, 1},
        {"diálogo cancelado", false, 0, 0, -1},
    };
    int n = 0;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        const QString pdf = arquivo(QStringLiteral("impresso%1.pdf").arg(++n));
        QPageLayout layoutNoDialogo;
        // The hook captures this turn's locals by reference, so it must be set again before the
        // next click, as each turn and the Ctrl+P part do.
        preview->setEscolherImpressora([&](QPrinter &impressora, QWidget *pai) {
            EXPECT_EQ(pai, preview.get());
            // Taken before the hook changes anything, so it shows the layout the preview itself
            // put on the printer.
            layoutNoDialogo = impressora.pageLayout();
            impressora.setOutputFormat(QPrinter::PdfFormat);
            impressora.setOutputFileName(pdf);
            if (c.de > 0) {
                impressora.setPrintRange(QPrinter::PageRange);
                impressora.setFromTo(c.de, c.ate);
            }
            // Returning false stands for a cancelled dialog: no file is written, so the count for
            // that case is -1.
            return c.confirma;
        });
        const int impressoes = relatorio.impressoes();
        preview->B_Imprime->click();
        EXPECT_TRUE(layoutNoDialogo.isEquivalentTo(ppRListError::LayoutPagina()));  // the report's page is offered
        EXPECT_EQ(PaginasPdf(pdf), c.paginasPdf);
        // Compared with the count taken before the click, because showing the preview already
        // counted as one run of the report.
        EXPECT_EQ(relatorio.impressoes(), impressoes + (c.confirma ? 1 : 0));
        // Printing must leave the report set for the screen again, also after a cancelled dialog.
        EXPECT_EQ(relatorio.DeviceType, QStringLiteral("Screen"));
    }
    // Ctrl+P prints as the button does
    const QString pdf = arquivo(QStringLiteral("atalho.pdf"));
    preview->setEscolherImpressora([&](QPrinter &impressora, QWidget *) {
        impressora.setOutputFormat(QPrinter::PdfFormat);
        impressora.setOutputFileName(pdf);
        return true;
    });
    // The key goes to the window, not to the print button, so the shortcut itself is tested.
    QTest::keyClick(preview.get(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(PaginasPdf(pdf), 2);
}

// No hook is set here, so the click opens the real print dialog and this test checks what it
// offers.
TEST_F(Preview, ODialogoDeImpressaoCanceladoNaoImprime)
{
    bool visto = false;
    // The click below does not return while the dialog is open. The timer keeps firing inside the
    // dialog's own event loop, which is how the test gets to inspect and reject it.
    QTimer procura;
    procura.setInterval(20);
    QObject::connect(&procura, &QTimer::timeout, [&] {
        if (auto *d = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget())) {
            visto = true;
            EXPECT_EQ(d->parentWidget(), preview.get());
            EXPECT_TRUE(d->printer()->pageLayout().pageSize().isEquivalentTo(QPageSize(QPageSize::Letter)));
            d->reject();
        }
    });
    procura.start();
    QTimer::singleShot(10000, [&] {  // never leave the test hanging in a dialog
        if (QWidget *m = QApplication::activeModalWidget(); m && m != preview.get())
            m->close();
    });
    const int impressoes = relatorio.impressoes();
    preview->B_Imprime->click();
    procura.stop();
    // Without this check the test would also pass if no dialog had appeared at all.
    EXPECT_TRUE(visto);
    EXPECT_EQ(relatorio.impressoes(), impressoes);
}

// The file name comes from a hook in place of the file dialog, and an empty name means the user
// cancelled.
TEST_F(Preview, SalvaPdfPelaBarra)
{
    const QString pdf = arquivo(QStringLiteral("tabela.pdf"));
    preview->setEscolherArquivoPdf([&](QWidget *) { return pdf; });
    preview->B_SalvarPdf->click();
    EXPECT_EQ(PaginasPdf(pdf), 2);
    EXPECT_TRUE(preview->L_Status->text().contains(QStringLiteral("tabela.pdf")));

    preview->setEscolherArquivoPdf([](QWidget *) { return QString(); });  // cancelled
    // Taken after the first save, so the check below covers only the cancelled attempt.
    const int impressoes = relatorio.impressoes();
    preview->B_SalvarPdf->click();
    EXPECT_EQ(relatorio.impressoes(), impressoes);
}

TEST_F(Preview, MenuDeContextoEAtalhos)
{
    QWidget *area = viewer()->vista()->viewport();
    // The event carries both the position in the viewport and the matching screen position, and is
    // sent straight to the viewport as a right click there would be.
    QContextMenuEvent evento(QContextMenuEvent::Mouse, QPoint(20, 20), area->mapToGlobal(QPoint(20, 20)));
    QCoreApplication::sendEvent(area, &evento);
    ASSERT_TRUE(EsperarAte([&] { return preview->PopupMenu1->isVisible(); }));
    QStringList itens;
    // Joins each text with its shortcut, so the single comparison below covers texts, shortcuts,
    // order and the absence of extra entries.
    for (QAction *a : preview->PopupMenu1->actions())
        itens << a->text() + QLatin1Char('=') + a->shortcut().toString();
    EXPECT_EQ(itens, (QStringList{QStringLiteral("Imprime=Ctrl+P"), QStringLiteral("Ir para página ...=Ctrl+G"),
                                  QStringLiteral("Zoom=Ctrl+Z"), QStringLiteral("Sair=Esc")}));
    preview->PopupMenu1->close();
    // The open menu takes the keyboard, so the shortcuts below wait until the preview is the
    // active window again.
    ASSERT_TRUE(QTest::qWaitForWindowActive(preview.get()));

    // Ctrl+G: to the page edit
    preview->AdrockComboBox1->setFocus();
    QTest::keyClick(preview.get(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), preview->NumEdit1);
    // Esc: closes
    QTest::keyClick(preview.get(), Qt::Key_Escape);
    EXPECT_FALSE(preview->isVisible());
    EXPECT_EQ(preview->result(), QDialog::Rejected);
}

// --- from the station window ------------------------------------------------------------------------

namespace {

// Opens the preview the way the operator does, through the station window's button, with a new
// window and plant for each test.
class BotaoTabelaErros : public ::testing::Test {
protected:
    PlantaTemporaria planta;
    std::unique_ptr<TF_ProducaoAutomatizada> janela;

    void SetUp() override
    {
        planta.sessao()->executar(QStringLiteral("BEGIN VELTA.PKG_VELTA.SET_EMPRESA(1); END;"));
        janela = std::make_unique<TF_ProducaoAutomatizada>();
        janela->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(janela.get()));
    }
    // Destroys the window while the plant it reads from still exists.
    void TearDown() override { janela.reset(); }

    /// Clicks the button; `olhar` runs on the preview once its pages are there, then "&Sair" closes it.
    /// Returns false when no preview showed.
    bool AbrirEOlhar(const std::function<void(TF_Preview &)> &olhar)
    {
        bool visto = false;
        // The button's click blocks in the preview's modal loop until it closes, so the inspection
        // has to run from a timer started beforehand.
        QTimer procura;
        procura.setInterval(20);
        QObject::connect(&procura, &QTimer::timeout, [&] {
            auto *p = qobject_cast<TF_Preview *>(QApplication::activeModalWidget());
            // Passes until the pages are there, and ignores further ticks once the preview has
            // been inspected.
            if (!p || visto || p->ppViewer1->pageCount() == 0)
                return;
            // Set before the callback, which may run events and let the timer fire again.
            visto = true;
            olhar(*p);
            p->B_Sair->click();
        });
        procura.start();
        QTimer::singleShot(15000, [&] {  // never leave the test hanging in the modal loop
            if (auto *p = qobject_cast<TF_Preview *>(QApplication::activeModalWidget()))
                p->reject();
        });
        janela->btnTabelaErros->click();
        procura.stop();
        // If the preview never opens, the click returns at once and this is still false.
        return visto;
    }
};

} // namespace

// Opens the preview twice from the same window, to tell what is made anew each time from what the
// window's report keeps.
TEST_F(BotaoTabelaErros, AbreAVisualizacaoModalELiberaAoFechar)
{
    int buscas = 0;
    // The hook counts the calls and still returns the real logo, so the report behaves as usual.
    janela->RelatorioErros().setBuscarLogotipo([&] {
        ++buscas;
        return BuscarLogotipoEmpresa();
    });
    for (int vez = 1; vez <= 2; ++vez) {
        SCOPED_TRACE(vez);
        // A QPointer turns null when its object is destroyed, so it can be tested after closing
        // without touching a freed preview.
        QPointer<TF_Preview> aberta;
        ASSERT_TRUE(AbrirEOlhar([&](TF_Preview &p) {
            aberta = &p;
            EXPECT_EQ(p.parentWidget(), janela.get());
            EXPECT_TRUE(p.isModal());
            EXPECT_EQ(p.windowTitle(), QStringLiteral("Visualização"));
            EXPECT_TRUE(p.windowState() & Qt::WindowMaximized);
            EXPECT_EQ(p.ppViewer1->pageCount(), 2);
            EXPECT_EQ(p.L_Status->text(), QStringLiteral("Página 1 de 2"));
            EXPECT_EQ(p.producoes(), 1);
        }));
        EXPECT_TRUE(aberta.isNull());  // released after closing
        EXPECT_TRUE(janela->findChildren<TF_Preview *>().isEmpty());
    }
    // the window's report read the rows and kept the logo of the first opening
    EXPECT_EQ(janela->RelatorioErros().linhas().size(), 30u);
    EXPECT_EQ(janela->RelatorioErros().DeviceType, QStringLiteral("Screen"));
    // Two openings but one fetch: the logo is kept in the report between them, while the pages are
    // produced each time, giving two runs below.
    EXPECT_EQ(buscas, 1);
    EXPECT_EQ(janela->RelatorioErros().ppImage2.size(), QSize(2, 2));
    EXPECT_EQ(janela->RelatorioErros().impressoes(), 2);
}

// The logo is kept per window and not for the whole program, so two windows opened once each fetch
// it twice.
TEST_F(BotaoTabelaErros, UmaJanelaNovaCarregaOLogotipoDeNovo)
{
    int buscas = 0;
    const auto contar = [&] {
        ++buscas;
        return BuscarLogotipoEmpresa();
    };
    janela->RelatorioErros().setBuscarLogotipo(contar);
    ASSERT_TRUE(AbrirEOlhar([](TF_Preview &) {}));
    janela = std::make_unique<TF_ProducaoAutomatizada>();
    janela->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(janela.get()));
    // The new window has its own report, so the counting hook must be set on it as well.
    janela->RelatorioErros().setBuscarLogotipo(contar);
    ASSERT_TRUE(AbrirEOlhar([](TF_Preview &) {}));
    EXPECT_EQ(buscas, 2);
}

// A failed read must reach the installed handler exactly once and leave no preview child behind in
// the window.
TEST_F(BotaoTabelaErros, FalhaAoLerATabelaVaiAoManipuladorSemDeixarVisualizacao)
{
    QStringList erros;
    DefinirManipuladorExcecao([&](QObject *, const std::exception &e) { erros << MensagemExcecao(e); });
    // Removed only after the window is up, so the failure comes from the click and not from the
    // window's opening.
    db::RegistroBancos::Remover(QStringLiteral("Data_Base"));  // the database is gone
    const bool abriu = AbrirEOlhar([](TF_Preview &) {});
    // The handler refers to the local list, so it is taken out before that list goes away and
    // before other tests run.
    DefinirManipuladorExcecao(nullptr);
    EXPECT_FALSE(abriu);
    ASSERT_EQ(erros.size(), 1);
    EXPECT_TRUE(janela->findChildren<TF_Preview *>().isEmpty());
}

// When the hook is set, the button calls it with the window as owner instead of opening the
// preview.
TEST_F(BotaoTabelaErros, OGanchoDaJanelaSubstituiAVisualizacao)
{
    QWidget *recebido = nullptr;
    janela->setAbrirTabelaErros([&](QWidget *dono) { recebido = dono; });
    janela->btnTabelaErros->click();
    EXPECT_EQ(recebido, janela.get());
    // Zero runs shows that the report was not produced behind the hook's back.
    EXPECT_EQ(janela->RelatorioErros().impressoes(), 0);
}
