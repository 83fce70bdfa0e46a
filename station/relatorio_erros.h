// ppRListError: the printable table of the error codes that a production cycle may show, one row
// per code of Q_ListError. The report is drawn in bands (header with the company logo and the
// title, one detail band per row, footer with the print time and "page of pages") with QPainter on
// any paged device, so the same drawing previews, prints and writes PDF. Which rows go on which
// page is computed apart from the drawing (CalcularLayoutListError), in millimetres.
// The preview window is TF_Preview; this file knows nothing of windows.
#pragma once

#include "platform/db/query.h"

#include <QDateTime>
#include <QImage>
#include <QPageLayout>
#include <QString>
#include <functional>
#include <vector>

class QPagedPaintDevice;
class QPainter;

namespace velta {

/// One row of the error table (the columns of Q_ListError).
struct TLinhaListError {
    QString CODIGO;
    QString DESCRICAO;
    QString LABEL1;
    QString LABEL2;
};

/// Lengths of the report, in millimetres from the top left corner of the printable area.
namespace mm_relatorio {
inline constexpr double kLarguraPapel = 215.9;  // Letter
inline constexpr double kAlturaPapel = 279.4;
inline constexpr double kMargem = 6.35;
inline constexpr double kAlturaUtil = kAlturaPapel - 2 * kMargem;
inline constexpr double kLarguraUtil = kLarguraPapel - 2 * kMargem;
inline constexpr double kAlturaCabecalho = 25.4;
inline constexpr double kAlturaDetalhe = 10.8;  ///< least height of a detail band
inline constexpr double kAlturaRodape = 4.8;
/// Room for detail bands on every page.
inline constexpr double kEspacoDetalhe = kAlturaUtil - kAlturaCabecalho - kAlturaRodape;
} // namespace mm_relatorio

/// One detail band: the row it shows, its top (from the top of the printable area) and height.
struct TBandaDetalhe {
    int linha = 0;
    double topo = 0;
    double altura = 0;
};

struct TPaginaListError {
    std::vector<TBandaDetalhe> detalhes;
};

/// The pages of the report; there is always at least one (an empty table prints its header).
struct TLayoutListError {
    std::vector<TPaginaListError> paginas;
    int totalPaginas() const { return static_cast<int>(paginas.size()); }
};

/// Height in millimetres that a row's detail band needs.
using AlturaDetalheFn = std::function<double(const TLinhaListError &)>;

/// Places the detail bands one below the other under each page's header; a band that does not
/// fit above the footer starts the next page. A band taller than a whole page's room is cut to it.
TLayoutListError CalcularLayoutListError(const std::vector<TLinhaListError> &linhas, const AlturaDetalheFn &altura);

/// The height a row needs with the report's fonts: the detail band's 10,8 mm, or more when the
/// word-wrapped description or the two example lines need it.
double AlturaDetalheListError(const TLinhaListError &linha);

/// Text of the page-of-pages field: "Página 1 de 2".
QString TextoPaginaDePaginas(int pagina, int total);

class ppRListError {
public:
    ppRListError();

    /// The error table statement (on "Data_Base").
    db::Query Q_ListError;
    /// Closes and re-opens Q_ListError and takes its rows.
    void AbrirDados();
    const std::vector<TLinhaListError> &linhas() const { return m_linhas; }

    /// Where the report goes next: "Screen" (preview), "Printer" or "PDFFile".
    QString DeviceType = QStringLiteral("Screen");

    // The company logo of the header. Loaded at the first printing while the tag is 0, then kept.
    QImage ppImage2;
    bool ppImage2Visible = true;
    int ppImage2Tag = 0;
    /// How the logo is read (BuscarLogotipoEmpresa by default).
    void setBuscarLogotipo(std::function<QImage()> buscar) { m_buscarLogotipo = std::move(buscar); }
    /// Runs before every printing: loads the logo once; a failure leaves the box empty.
    void ppRListErrorBeforePrint();

    /// The pages of the current rows.
    TLayoutListError Layout() const;
    /// Letter, portrait, 6,35 mm margins.
    static QPageLayout LayoutPagina();

    /// Draws the report on the device (the page layout is set first): every page, or the pages
    /// `de` to `ate` (1-based; 0 for no limit). Returns the number of pages drawn; throws
    /// velta::Erro when the device cannot be painted on.
    int Imprimir(QPagedPaintDevice &dispositivo, int de = 0, int ate = 0);
    /// Writes the report as a PDF file; throws velta::Erro when the file cannot be written.
    void SalvarPdf(const QString &arquivo);

    /// The print time shown in the footer of the last printing.
    QDateTime dataHoraImpressao() const { return m_dataHoraImpressao; }
    /// Number of times the report was printed (to any device).
    int impressoes() const { return m_impressoes; }

    /// Draws one page (0-based) of the layout with the painter's origin at the printable area's
    /// top left corner; `pxPorMm` is the device's resolution.
    void DesenharPagina(QPainter &p, double pxPorMm, int pagina, const TLayoutListError &layout);

private:

    std::vector<TLinhaListError> m_linhas;
    std::function<QImage()> m_buscarLogotipo;
    QDateTime m_dataHoraImpressao;
    int m_impressoes = 0;
};

/// The banner of the report's footer.
inline const QString kTextoRodapeListError = QStringLiteral("Velta ERP - Produção Automatizada");
inline const QString kTituloListError = QStringLiteral("Tabela de Erros do PLC / ERP");

} // namespace velta
