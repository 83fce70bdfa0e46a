#include "tf_preview.h"

#include "shared/excecoes.h"
#include "station/relatorio_erros.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPrintDialog>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace velta {

namespace {

/// Gap in pixels kept between the view's edge and a page's edge when a page edge is shown.
constexpr int kFolgaPx = 10;
/// Steps of Page Up and Page Down.
constexpr int kPassosPagina = 10;

bool EscolherImpressoraPadrao(QPrinter &impressora, QWidget *pai)
{
    QPrintDialog dialogo(&impressora, pai);
    dialogo.setOption(QAbstractPrintDialog::PrintPageRange, true);
    return dialogo.exec() == QDialog::Accepted;
}

QString EscolherArquivoPdfPadrao(QWidget *pai)
{
    QString arquivo = QFileDialog::getSaveFileName(pai, QStringLiteral("Salvar o relatório em PDF"),
                                                   QDir::home().filePath(QStringLiteral("tabela_erros.pdf")),
                                                   QStringLiteral("PDF (*.pdf)"));
    if (!arquivo.isEmpty() && QFileInfo(arquivo).suffix().isEmpty())
        arquivo += QStringLiteral(".pdf");
    return arquivo;
}

} // namespace

const std::vector<TEscolhaZoom> &EscolhasZoom()
{
    static const std::vector<TEscolhaZoom> escolhas = {
        {QStringLiteral("Largura da Página"), QPrintPreviewWidget::FitToWidth, 0},
        {QStringLiteral("Página Inteira"), QPrintPreviewWidget::FitInView, 0},
        {QStringLiteral("Tamanho Normal"), QPrintPreviewWidget::CustomZoom, 1.0},
        {QStringLiteral("10%"), QPrintPreviewWidget::CustomZoom, 0.10},
        {QStringLiteral("25%"), QPrintPreviewWidget::CustomZoom, 0.25},
        {QStringLiteral("50%"), QPrintPreviewWidget::CustomZoom, 0.50},
        {QStringLiteral("75%"), QPrintPreviewWidget::CustomZoom, 0.75},
        {QStringLiteral("100%"), QPrintPreviewWidget::CustomZoom, 1.0},
        {QStringLiteral("150%"), QPrintPreviewWidget::CustomZoom, 1.50},
    };
    return escolhas;
}

// --- TppViewer -------------------------------------------------------------------------------------

TppViewer::TppViewer(QPrinter *impressora, QWidget *parent) : QPrintPreviewWidget(impressora, parent)
{
    m_vista = findChild<QGraphicsView *>();
    Q_ASSERT(m_vista);
    m_vista->setBackgroundBrush(Qt::darkGray);
    // a new fit (the window resized) keeps the scrolled position instead of the centre, so a
    // report opened at the top of its first page stays there
    m_vista->setTransformationAnchor(QGraphicsView::NoAnchor);
    setZoomMode(FitToWidth);
}

void TppViewer::setVisible(bool visivel)
{
    // QPrintPreviewWidget would produce the pages the first time it becomes visible
    QWidget::setVisible(visivel);  // NOLINT(bugprone-parent-virtual-call)
}

QRectF TppViewer::retanguloPagina(int pagina) const
{
    QList<QGraphicsItem *> paginas = m_vista->scene()->items();
    std::sort(paginas.begin(), paginas.end(),
              [](QGraphicsItem *a, QGraphicsItem *b) { return a->sceneBoundingRect().top() < b->sceneBoundingRect().top(); });
    if (pagina < 1 || pagina > paginas.size())
        return {};
    QGraphicsItem *item = paginas[pagina - 1];
    // a page item is its paper with an even border around it
    const QRectF limites = item->boundingRect();
    const double borda = -limites.left();
    const QRectF papel = item->mapRectToScene(limites.adjusted(borda, borda, -borda, -borda));
    return m_vista->viewportTransform().mapRect(papel);
}

// --- TF_Preview ------------------------------------------------------------------------------------

TF_Preview::TF_Preview(QWidget *parent)
    : QDialog(parent), m_impressoraTela(std::make_unique<QPrinter>(QPrinter::HighResolution)),
      m_escolherImpressora(&EscolherImpressoraPadrao), m_escolherArquivoPdf(&EscolherArquivoPdfPadrao)
{
    setObjectName(QStringLiteral("F_Preview"));
    setWindowTitle(QStringLiteral("Visualização"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);
    setWindowState(Qt::WindowMaximized);
    setMinimumSize(640, 480);
    m_impressoraTela->setPageLayout(ppRListError::LayoutPagina());

    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);

    // tool bar
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setFixedHeight(55);
    ToolBar1->setIconSize(QSize(24, 24));
    const auto botao = [this](QWidget *pai, const QString &nome, const QString &texto, const QString &dica, QStyle::StandardPixmap icone) {
        auto *b = new QToolButton(pai);
        b->setObjectName(nome);
        b->setText(texto);
        b->setToolTip(dica);
        b->setIcon(style()->standardIcon(icone));
        b->setAutoRaise(true);
        b->setToolButtonStyle(texto.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextUnderIcon);
        return b;
    };
    B_Sair = botao(ToolBar1, QStringLiteral("B_Sair"), QStringLiteral("&Sair"), QStringLiteral("Fechar a janela"),
                   QStyle::SP_DialogCloseButton);
    B_Imprime = botao(ToolBar1, QStringLiteral("B_Imprime"), QStringLiteral("&Imprime"), QStringLiteral("Imprimir o relatório"),
                      QStyle::SP_FileDialogContentsView);
    B_Imprime->setIcon(QIcon::fromTheme(QStringLiteral("document-print"), B_Imprime->icon()));
    B_SalvarPdf = botao(ToolBar1, QStringLiteral("B_SalvarPdf"), QStringLiteral("Salvar &PDF"),
                        QStringLiteral("Salvar o relatório em PDF"), QStyle::SP_DialogSaveButton);
    ToolBar1->addWidget(B_Sair);
    ToolBar1->addWidget(B_Imprime);
    ToolBar1->addWidget(B_SalvarPdf);
    ToolBar1->addSeparator();

    auto *gbPaginacao = new QGroupBox(QStringLiteral("Paginação"), ToolBar1);
    auto *paginacao = new QHBoxLayout(gbPaginacao);
    paginacao->setContentsMargins(4, 0, 4, 2);
    B_PrimeiraPagina = botao(gbPaginacao, QStringLiteral("B_PrimeiraPagina"), {}, QStringLiteral("Primeira página"),
                             QStyle::SP_MediaSkipBackward);
    B_PaginaAnterior = botao(gbPaginacao, QStringLiteral("B_PaginaAnterior"), {}, QStringLiteral("Página anterior"),
                             QStyle::SP_MediaSeekBackward);
    NumEdit1 = new TNumEdit(gbPaginacao);
    NumEdit1->setObjectName(QStringLiteral("NumEdit1"));
    NumEdit1->setDecimais(0);
    NumEdit1->setToolTip(QStringLiteral("Ir para a página ..."));
    NumEdit1->setFixedWidth(56);
    B_ProximaPagina = botao(gbPaginacao, QStringLiteral("B_ProximaPagina"), {}, QStringLiteral("Próxima página"),
                            QStyle::SP_MediaSeekForward);
    B_UltimaPagina = botao(gbPaginacao, QStringLiteral("B_UltimaPagina"), {}, QStringLiteral("Última página"),
                           QStyle::SP_MediaSkipForward);
    paginacao->addWidget(B_PrimeiraPagina);
    paginacao->addWidget(B_PaginaAnterior);
    paginacao->addWidget(NumEdit1);
    paginacao->addWidget(B_ProximaPagina);
    paginacao->addWidget(B_UltimaPagina);
    ToolBar1->addWidget(gbPaginacao);

    auto *gbZoom = new QGroupBox(QStringLiteral("Zoom"), ToolBar1);
    auto *zoom = new QHBoxLayout(gbZoom);
    zoom->setContentsMargins(4, 0, 4, 2);
    AdrockComboBox1 = new QComboBox(gbZoom);
    AdrockComboBox1->setObjectName(QStringLiteral("AdrockComboBox1"));
    for (const TEscolhaZoom &e : EscolhasZoom())
        AdrockComboBox1->addItem(e.texto);
    zoom->addWidget(AdrockComboBox1);
    ToolBar1->addWidget(gbZoom);
    raiz->addWidget(ToolBar1);

    // viewer and status line
    ppViewer1 = new TppViewer(m_impressoraTela.get(), this);
    ppViewer1->setObjectName(QStringLiteral("ppViewer1"));
    raiz->addWidget(ppViewer1, 1);
    L_Status = new QLabel(this);
    L_Status->setObjectName(QStringLiteral("L_Status"));
    L_Status->setFixedHeight(15);
    QFont negrito = L_Status->font();
    negrito.setBold(true);
    L_Status->setFont(negrito);
    raiz->addWidget(L_Status);

    // context menu; its shortcuts work in the whole window
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    const auto item = [this](const QString &texto, const QKeySequence &atalho) {
        auto *a = PopupMenu1->addAction(texto);
        a->setShortcut(atalho);
        addAction(a);
        return a;
    };
    mnImprime = item(QStringLiteral("Imprime"), QKeySequence(Qt::CTRL | Qt::Key_P));
    mnIrPagina = item(QStringLiteral("Ir para página ..."), QKeySequence(Qt::CTRL | Qt::Key_G));
    mnZoom = item(QStringLiteral("Zoom"), QKeySequence(Qt::CTRL | Qt::Key_Z));
    mnSair = item(QStringLiteral("Sair"), QKeySequence(Qt::Key_Escape));
    ppViewer1->vista()->viewport()->installEventFilter(this);
    NumEdit1->installEventFilter(this);

    const auto protegido = [this](auto f) { return [this, f] { Protegido(this, f); }; };
    connect(B_Sair, &QToolButton::clicked, this, protegido([this] { B_SairClick(); }));
    connect(B_Imprime, &QToolButton::clicked, this, protegido([this] { B_ImprimeClick(); }));
    connect(B_SalvarPdf, &QToolButton::clicked, this, protegido([this] { B_SalvarPdfClick(); }));
    connect(B_PrimeiraPagina, &QToolButton::clicked, this, [this] {
        ppViewer1->setCurrentPage(1);
        MostrarPaginaAtual();
    });
    connect(B_PaginaAnterior, &QToolButton::clicked, this, [this] {
        ppViewer1->setCurrentPage(ppViewer1->currentPage() - 1);
        MostrarPaginaAtual();
    });
    connect(B_ProximaPagina, &QToolButton::clicked, this, [this] {
        ppViewer1->setCurrentPage(ppViewer1->currentPage() + 1);
        MostrarPaginaAtual();
    });
    connect(B_UltimaPagina, &QToolButton::clicked, this, [this] {
        ppViewer1->setCurrentPage(ppViewer1->pageCount());
        MostrarPaginaAtual();
    });
    connect(AdrockComboBox1, &QComboBox::currentIndexChanged, this, &TF_Preview::AdrockComboBox1Change);
    connect(ppViewer1, &QPrintPreviewWidget::paintRequested, this, &TF_Preview::ppViewer1PaintRequested);
    connect(ppViewer1, &QPrintPreviewWidget::previewChanged, this, &TF_Preview::ppViewer1StatusChange);
    connect(mnImprime, &QAction::triggered, this, protegido([this] { B_ImprimeClick(); }));
    connect(mnIrPagina, &QAction::triggered, this, [this] {
        NumEdit1->setFocus(Qt::ShortcutFocusReason);
        NumEdit1->selectAll();
    });
    connect(mnZoom, &QAction::triggered, this, [this] {
        AdrockComboBox1->setFocus(Qt::ShortcutFocusReason);
        AdrockComboBox1->showPopup();
    });
    connect(mnSair, &QAction::triggered, this, [this] { B_SairClick(); });
}

TF_Preview::~TF_Preview() = default;

void TF_Preview::Execute(ppRListError &relatorio)
{
    setRelatorio(&relatorio);
    exec();
}

void TF_Preview::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;  // the window system showing it again is not a new showing
    Executed = false;
    m_paginaMostrada = 0;
    {
        const QSignalBlocker bloqueio(AdrockComboBox1);
        AdrockComboBox1->setCurrentIndex(0);
    }
    ppViewer1->setZoomMode(QPrintPreviewWidget::FitToWidth);
    NumEdit1->setFocus(Qt::OtherFocusReason);
    // the edit takes the focus only once the window is active; without it the pages still come
    QTimer::singleShot(0, this, [this] { Protegido(this, [this] { GerarPaginas(); }); });
}

void TF_Preview::GerarPaginas()
{
    if (Executed || !m_relatorio)
        return;
    Executed = true;
    Status(QStringLiteral("Gerando o relatório..."));
    ppViewer1->updatePreview();
    ppViewer1->setCurrentPage(1);
    InicioDaPagina();  // the report opens at the top of its first page
    MostrarPaginaAtual();
}

void TF_Preview::ppViewer1PaintRequested(QPrinter *impressora)
{
    if (!m_relatorio)
        return;
    ++m_producoes;
    try {
        m_relatorio->DeviceType = QStringLiteral("Screen");
        m_relatorio->Imprimir(*impressora);
    } catch (const std::exception &e) {
        Status(MensagemExcecao(e));
    }
}

void TF_Preview::ppViewer1StatusChange()
{
    const int total = ppViewer1->pageCount();
    if (total == 0)
        return;
    const int atual = ppViewer1->currentPage();
    if (atual != m_paginaMostrada) {
        m_paginaMostrada = atual;
        NumEdit1->setValor(atual);
    }
    Status(QStringLiteral("Página %1 de %2").arg(atual).arg(total));
}

void TF_Preview::MostrarPaginaAtual()
{
    m_paginaMostrada = 0;
    ppViewer1StatusChange();
}

void TF_Preview::Status(const QString &texto)
{
    L_Status->setText(texto);
}

void TF_Preview::IrParaPagina()
{
    const int total = ppViewer1->pageCount();
    if (total == 0)
        return;
    if (!NumEdit1->vazio()) {
        // a number past either end goes to that end
        const int pagina = static_cast<int>(std::clamp(NumEdit1->valor(), 1.0, static_cast<double>(total)));
        ppViewer1->setCurrentPage(pagina);
    }
    MostrarPaginaAtual();
}

bool TF_Preview::eventFilter(QObject *objeto, QEvent *evento)
{
    if (objeto == NumEdit1) {
        switch (evento->type()) {
        case QEvent::FocusIn:
            Protegido(this, [this] { GerarPaginas(); });
            break;
        case QEvent::FocusOut:
            IrParaPagina();
            break;
        case QEvent::KeyPress:
            if (NumEdit1KeyDown(static_cast<QKeyEvent *>(evento)))
                return true;
            break;
        default:
            break;
        }
    } else if (objeto == ppViewer1->vista()->viewport() && evento->type() == QEvent::ContextMenu) {
        PopupMenu1->popup(static_cast<QContextMenuEvent *>(evento)->globalPos());
        return true;
    }
    return QDialog::eventFilter(objeto, evento);
}

bool TF_Preview::NumEdit1KeyDown(QKeyEvent *tecla)
{
    const bool ctrl = tecla->modifiers().testFlag(Qt::ControlModifier);
    QGraphicsView *vista = ppViewer1->vista();
    switch (tecla->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        IrParaPagina();
        return true;
    case Qt::Key_PageUp:
        PaginaAcima();
        return true;
    case Qt::Key_PageDown:
        PaginaAbaixo();
        return true;
    case Qt::Key_Home:
        if (ctrl) {
            ppViewer1->setCurrentPage(1);
            MostrarPaginaAtual();
        } else {
            InicioDaPagina();
        }
        return true;
    case Qt::Key_End:
        if (ctrl) {
            ppViewer1->setCurrentPage(ppViewer1->pageCount());
            MostrarPaginaAtual();
        } else {
            FimDaPagina();
        }
        return true;
    case Qt::Key_Up:
        Rolar(vista->verticalScrollBar(), -1);
        return true;
    case Qt::Key_Down:
        Rolar(vista->verticalScrollBar(), 1);
        return true;
    case Qt::Key_Left:
        Rolar(vista->horizontalScrollBar(), -1);
        return true;
    case Qt::Key_Right:
        Rolar(vista->horizontalScrollBar(), 1);
        return true;
    default:
        return false;
    }
}

int TF_Preview::Passo() const
{
    return std::max(1, ppViewer1->vista()->viewport()->height() / 20);
}

void TF_Preview::Rolar(QScrollBar *barra, int passos)
{
    barra->setValue(barra->value() + passos * Passo());
}

void TF_Preview::PaginaAcima()
{
    const int atual = ppViewer1->currentPage();
    const QRectF papel = ppViewer1->retanguloPagina(atual);
    if (papel.isEmpty())
        return;
    QScrollBar *barra = ppViewer1->vista()->verticalScrollBar();
    if (papel.top() >= 0) {  // the page's top is in view
        if (atual > 1)
            MostrarFimDaPagina(atual - 1);
        else
            barra->setValue(barra->minimum());
        return;
    }
    // ten steps up, stopping where the page's top comes into view
    const int ateTopo = static_cast<int>(std::ceil(-papel.top())) + kFolgaPx;
    barra->setValue(barra->value() - std::min(kPassosPagina * Passo(), ateTopo));
}

void TF_Preview::PaginaAbaixo()
{
    const int atual = ppViewer1->currentPage();
    const QRectF papel = ppViewer1->retanguloPagina(atual);
    if (papel.isEmpty())
        return;
    QScrollBar *barra = ppViewer1->vista()->verticalScrollBar();
    const int altura = ppViewer1->vista()->viewport()->height();
    if (papel.bottom() <= altura) {  // the page's bottom is in view
        if (atual < ppViewer1->pageCount()) {
            ppViewer1->setCurrentPage(atual + 1);
            MostrarPaginaAtual();
        } else {
            barra->setValue(barra->maximum());
        }
        return;
    }
    // ten steps down, stopping where the page's bottom comes into view
    const int ateFim = static_cast<int>(std::ceil(papel.bottom() - altura)) + kFolgaPx;
    barra->setValue(barra->value() + std::min(kPassosPagina * Passo(), ateFim));
}

void TF_Preview::MostrarFimDaPagina(int pagina)
{
    const QRectF papel = ppViewer1->retanguloPagina(pagina);
    if (papel.isEmpty())
        return;
    QScrollBar *barra = ppViewer1->vista()->verticalScrollBar();
    const int altura = ppViewer1->vista()->viewport()->height();
    barra->setValue(barra->value() + static_cast<int>(std::ceil(papel.bottom() - altura)) + kFolgaPx);
    MostrarPaginaAtual();
}

void TF_Preview::InicioDaPagina()
{
    const QRectF papel = ppViewer1->retanguloPagina(ppViewer1->currentPage());
    if (papel.isEmpty())
        return;
    QScrollBar *barra = ppViewer1->vista()->verticalScrollBar();
    barra->setValue(barra->value() + static_cast<int>(std::floor(papel.top())) - kFolgaPx);
}

void TF_Preview::FimDaPagina()
{
    MostrarFimDaPagina(ppViewer1->currentPage());
}

void TF_Preview::AdrockComboBox1Change(int indice)
{
    if (indice >= 0 && indice < static_cast<int>(EscolhasZoom().size())) {
        const TEscolhaZoom &escolha = EscolhasZoom()[static_cast<size_t>(indice)];
        if (escolha.modo == QPrintPreviewWidget::CustomZoom)
            ppViewer1->setZoomFactor(escolha.fator);
        else
            ppViewer1->setZoomMode(escolha.modo);
    }
    NumEdit1->setFocus(Qt::OtherFocusReason);
}

void TF_Preview::B_SairClick()
{
    reject();
}

void TF_Preview::B_ImprimeClick()
{
    if (!m_relatorio)
        return;
    QPrinter impressora(QPrinter::HighResolution);
    impressora.setPageLayout(ppRListError::LayoutPagina());
    impressora.setDocName(kTituloListError);
    impressora.setFromTo(0, 0);
    if (!m_escolherImpressora(impressora, this))
        return;
    const int de = impressora.printRange() == QPrinter::PageRange ? impressora.fromPage() : 0;
    const int ate = impressora.printRange() == QPrinter::PageRange ? impressora.toPage() : 0;
    m_relatorio->DeviceType = QStringLiteral("Printer");
    Status(QStringLiteral("Imprimindo..."));
    try {
        const int paginas = m_relatorio->Imprimir(impressora, de, ate);
        m_relatorio->DeviceType = QStringLiteral("Screen");
        Status(QStringLiteral("Relatório impresso (%1 página(s)).").arg(paginas));
    } catch (...) {
        m_relatorio->DeviceType = QStringLiteral("Screen");
        Status(QString());
        throw;
    }
}

void TF_Preview::B_SalvarPdfClick()
{
    if (!m_relatorio)
        return;
    const QString arquivo = m_escolherArquivoPdf(this);
    if (arquivo.isEmpty())
        return;
    m_relatorio->SalvarPdf(arquivo);
    Status(QStringLiteral("Relatório gravado em %1").arg(QDir::toNativeSeparators(arquivo)));
}

void AbrirTabelaErros(QWidget *dono, ppRListError &relatorio)
{
    relatorio.AbrirDados();
    relatorio.DeviceType = QStringLiteral("Screen");
    // owned by the station window while it shows; released on every way out of here
    const std::unique_ptr<TF_Preview> preview = std::make_unique<TF_Preview>(dono);
    preview->Execute(relatorio);
}

} // namespace velta
