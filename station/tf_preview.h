// TF_Preview ("Visualização"): the screen viewer of a report. A tool bar to close, print, save as
// PDF, page and zoom; the pages white on a dark grey background, the page number edit that takes
// page keys, and a status line. The pages are produced once per showing, the first time the page
// number edit takes the focus.
#pragma once

#include "station/num_edit.h"

#include <QDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QGraphicsView;
class QLabel;
class QMenu;
class QScrollBar;
class QToolBar;
class QToolButton;

namespace velta {

class ppRListError;

/// The viewer: a print preview that produces its pages only when asked (not on its own when it
/// becomes visible), so the window decides when the report runs.
class TppViewer : public QPrintPreviewWidget {
    Q_OBJECT
public:
    TppViewer(QPrinter *impressora, QWidget *parent);
    void setVisible(bool visivel) override;
    /// The scrolling view inside the preview.
    QGraphicsView *vista() const { return m_vista; }
    /// The paper of a page (1-based) in the view's viewport coordinates; empty when there is no such page.
    QRectF retanguloPagina(int pagina) const;

private:
    QGraphicsView *m_vista;
};

/// A zoom choice of the drop-down.
struct TEscolhaZoom {
    QString texto;
    QPrintPreviewWidget::ZoomMode modo;
    double fator;  ///< for CustomZoom: 1 = 100 %
};
const std::vector<TEscolhaZoom> &EscolhasZoom();

class TF_Preview : public QDialog {
    Q_OBJECT
public:
    explicit TF_Preview(QWidget *parent = nullptr);
    ~TF_Preview() override;

    /// Binds the report to the viewer and shows the preview modally.
    void Execute(ppRListError &relatorio);
    /// Binds the report without showing the window.
    void setRelatorio(ppRListError *relatorio) { m_relatorio = relatorio; }

    /// How "&Imprime" gets its printer: the print dialog by default; false when cancelled.
    void setEscolherImpressora(std::function<bool(QPrinter &, QWidget *)> escolher) { m_escolherImpressora = std::move(escolher); }
    /// How "Salvar PDF" gets the file name: a save dialog by default; empty when cancelled.
    void setEscolherArquivoPdf(std::function<QString(QWidget *)> escolher) { m_escolherArquivoPdf = std::move(escolher); }

    /// The report was already produced for this showing.
    bool Executed = false;
    /// Times the pages were produced (for this window).
    int producoes() const { return m_producoes; }

    QToolBar *ToolBar1;
    QToolButton *B_Sair;
    QToolButton *B_Imprime;
    QToolButton *B_SalvarPdf;
    QToolButton *B_PrimeiraPagina;
    QToolButton *B_PaginaAnterior;
    QToolButton *B_ProximaPagina;
    QToolButton *B_UltimaPagina;
    TNumEdit *NumEdit1;
    QComboBox *AdrockComboBox1;
    TppViewer *ppViewer1;
    QLabel *L_Status;
    QMenu *PopupMenu1;
    QAction *mnImprime;
    QAction *mnIrPagina;
    QAction *mnZoom;
    QAction *mnSair;

public slots:
    void B_SairClick();
    void B_ImprimeClick();
    void B_SalvarPdfClick();
    void AdrockComboBox1Change(int indice);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *objeto, QEvent *evento) override;

private:
    void GerarPaginas();
    void ppViewer1PaintRequested(QPrinter *impressora);
    void ppViewer1StatusChange();
    void IrParaPagina();
    bool NumEdit1KeyDown(QKeyEvent *tecla);
    void MostrarPaginaAtual();
    void Rolar(QScrollBar *barra, int passos);
    void PaginaAcima();
    void PaginaAbaixo();
    void InicioDaPagina();
    void FimDaPagina();
    void MostrarFimDaPagina(int pagina);
    int Passo() const;
    void Status(const QString &texto);

    std::unique_ptr<QPrinter> m_impressoraTela;
    ppRListError *m_relatorio = nullptr;
    std::function<bool(QPrinter &, QWidget *)> m_escolherImpressora;
    std::function<QString(QWidget *)> m_escolherArquivoPdf;
    int m_producoes = 0;
    int m_paginaMostrada = 0;
};

/// Opens the error table in a preview owned by `dono`: re-opens the report's rows, sets the output
/// to the screen and shows the preview modally; the preview is released afterwards, whatever happened.
void AbrirTabelaErros(QWidget *dono, ppRListError &relatorio);

} // namespace velta
