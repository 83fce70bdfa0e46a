#include "relatorio_erros.h"

#include "cycle/eventos_producao.h"
#include "shared/rotinas_banco.h"
#include "platform/erro.h"

#include <QFontMetricsF>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>

namespace velta {

namespace {

using namespace mm_relatorio;

// Header band
constexpr double kLogoEsquerda = 2.4, kLogoTopo = 0.5, kLogoLargura = 47.9, kLogoAltura = 16.1;
constexpr double kTituloEsquerda = 100.5, kTituloTopo = 2.1, kTituloLargura = 94.2;
constexpr double kLinhaEsquerda = 2.4, kLinhaComprimento = 197.6, kLinha1Topo = 18.2, kLinha2Topo = 23.5;
constexpr double kEspessuraLinhaPt = 0.75;
constexpr double kColunaCodigoEsquerda = 2.4, kColunaDescricaoEsquerda = 31.7;

// Detail band: three columns side by side from the left of the table
constexpr double kTabelaEsquerda = 2.4;
constexpr double kLarguraCodigo = 25.8, kLarguraDescricao = 83.8, kLarguraExemplos = 87.9;
constexpr double kDescricaoFim = kTabelaEsquerda + kLarguraCodigo + kLarguraDescricao;
constexpr double kExemplosEsquerda = kDescricaoFim;
/// Space kept between a cell's text and its edges.
constexpr double kFolga = 0.8;

// Footer band
constexpr double kDataHoraEsquerda = 155.3, kPaginaEsquerda = 189.2;

constexpr double kMmPorPolegada = 25.4;
/// Resolution at which row heights are measured (that of the printers and of the PDF).
constexpr int kDpiMedida = 1200;

QFont Arial(double pontos, bool negrito = false)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(pontos);
    f.setBold(negrito);
    return f;
}

QFont FonteCodigo() { return Arial(10); }
QFont FonteDescricao() { return Arial(9); }
QFont FonteLabel1() { return Arial(7); }
QFont FonteLabel2() { return Arial(7, true); }

double LarguraTextoDescricao() { return kDescricaoFim - kFolga - kColunaDescricaoEsquerda; }
double LarguraTextoCodigo() { return kLarguraCodigo - kFolga; }
double LarguraTextoExemplos() { return kLarguraExemplos - 2 * kFolga; }

/// Height in millimetres of a text word-wrapped to a width in millimetres, measured on `dispositivo`.
double AlturaTexto(const QFont &fonte, const QPaintDevice *dispositivo, double larguraMm, const QString &texto)
{
    if (texto.isEmpty())
        return 0;
    const double pxPorMm = dispositivo->logicalDpiY() / kMmPorPolegada;
    const QFontMetricsF fm(fonte, dispositivo);
    return fm.boundingRect(QRectF(0, 0, larguraMm * pxPorMm, 1e7), Qt::TextWordWrap, texto).height() / pxPorMm;
}

} // namespace

TLayoutListError CalcularLayoutListError(const std::vector<TLinhaListError> &linhas, const AlturaDetalheFn &altura)
{
    TLayoutListError layout;
    layout.paginas.emplace_back();
    const double limite = kAlturaCabecalho + kEspacoDetalhe;
    double topo = kAlturaCabecalho;
    for (size_t i = 0; i < linhas.size(); ++i) {
        const double h = std::clamp(altura(linhas[i]), 0.0, kEspacoDetalhe);
        // a tolerance of a thousandth of a millimetre keeps sums of decimals from breaking a page
        if (topo + h > limite + 1e-3 && !layout.paginas.back().detalhes.empty()) {
            layout.paginas.emplace_back();
            topo = kAlturaCabecalho;
        }
        layout.paginas.back().detalhes.push_back({static_cast<int>(i), topo, h});
        topo += h;
    }
    return layout;
}

double AlturaDetalheListError(const TLinhaListError &linha)
{
    QImage referencia(1, 1, QImage::Format_RGB32);
    const int pontosPorMetro = qRound(kDpiMedida / 0.0254);
    referencia.setDotsPerMeterX(pontosPorMetro);
    referencia.setDotsPerMeterY(pontosPorMetro);
    const double codigo = AlturaTexto(FonteCodigo(), &referencia, LarguraTextoCodigo(), linha.CODIGO);
    const double descricao = AlturaTexto(FonteDescricao(), &referencia, LarguraTextoDescricao(), linha.DESCRICAO);
    const double exemplos = AlturaTexto(FonteLabel1(), &referencia, LarguraTextoExemplos(), linha.LABEL1)
                            + AlturaTexto(FonteLabel2(), &referencia, LarguraTextoExemplos(), linha.LABEL2);
    return std::max({kAlturaDetalhe, codigo + 2 * kFolga, descricao + 2 * kFolga, exemplos + 2 * kFolga});
}

QString TextoPaginaDePaginas(int pagina, int total)
{
    return QStringLiteral("Página %1 de %2").arg(pagina).arg(total);
}

// --- ppRListError ----------------------------------------------------------------------------------

ppRListError::ppRListError() : m_buscarLogotipo(&BuscarLogotipoEmpresa)
{
    Q_ListError.setSQL(TextoListError());
}

void ppRListError::AbrirDados()
{
    Q_ListError.close();
    Q_ListError.open();
    std::vector<TLinhaListError> linhas;
    for (Q_ListError.first(); !Q_ListError.eof(); Q_ListError.next())
        linhas.push_back({Q_ListError.fieldByName(QStringLiteral("CODIGO")).asString(),
                          Q_ListError.fieldByName(QStringLiteral("DESCRICAO")).asString(),
                          Q_ListError.fieldByName(QStringLiteral("LABEL1")).asString(),
                          Q_ListError.fieldByName(QStringLiteral("LABEL2")).asString()});
    m_linhas = std::move(linhas);
}

void ppRListError::ppRListErrorBeforePrint()
{
    if (!ppImage2Visible || ppImage2Tag != 0)
        return;
    try {
        ppImage2 = m_buscarLogotipo ? m_buscarLogotipo() : QImage();
        ppImage2Tag = 1;
    } catch (...) {
        // the report prints without a logo; the next printing tries again
        ppImage2 = QImage();
    }
}

TLayoutListError ppRListError::Layout() const
{
    return CalcularLayoutListError(m_linhas, &AlturaDetalheListError);
}

QPageLayout ppRListError::LayoutPagina()
{
    return QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                       QMarginsF(kMargem, kMargem, kMargem, kMargem), QPageLayout::Millimeter);
}

int ppRListError::Imprimir(QPagedPaintDevice &dispositivo, int de, int ate)
{
    ppRListErrorBeforePrint();
    dispositivo.setPageLayout(LayoutPagina());
    const TLayoutListError layout = Layout();
    m_dataHoraImpressao = QDateTime::currentDateTime();

    QPainter p;
    if (!p.begin(&dispositivo))
        throw Erro(QStringLiteral("Não foi possível iniciar a impressão do relatório."));
    // the logo keeps its colours: a PDF would otherwise store it as JPEG
    p.setRenderHint(QPainter::LosslessImageRendering);
    const double pxPorMm = dispositivo.logicalDpiY() / kMmPorPolegada;
    const int primeira = std::max(1, de);
    const int ultima = ate > 0 ? std::min(ate, layout.totalPaginas()) : layout.totalPaginas();
    int desenhadas = 0;
    for (int pagina = primeira; pagina <= ultima; ++pagina) {
        if (desenhadas > 0 && !dispositivo.newPage()) {
            p.end();
            throw Erro(QStringLiteral("Não foi possível iniciar a página %1 do relatório.").arg(pagina));
        }
        DesenharPagina(p, pxPorMm, pagina - 1, layout);
        ++desenhadas;
    }
    p.end();
    ++m_impressoes;
    return desenhadas;
}

void ppRListError::SalvarPdf(const QString &arquivo)
{
    QPdfWriter pdf(arquivo);
    pdf.setResolution(kDpiMedida);
    pdf.setTitle(kTituloListError);
    pdf.setCreator(kTextoRodapeListError);
    const QString anterior = DeviceType;
    DeviceType = QStringLiteral("PDFFile");
    try {
        Imprimir(pdf);
    } catch (const Erro &) {
        DeviceType = anterior;
        throw Erro(QStringLiteral("Não foi possível gravar o arquivo \"%1\".").arg(arquivo));
    }
    DeviceType = anterior;
}

void ppRListError::DesenharPagina(QPainter &p, double k, int pagina, const TLayoutListError &layout)
{
    const auto R = [k](double x, double y, double w, double h) { return QRectF(x * k, y * k, w * k, h * k); };
    p.save();

    // header: logo, title, the two rules and the column headers between them
    if (ppImage2Visible && !ppImage2.isNull())
        p.drawImage(R(kLogoEsquerda, kLogoTopo, kLogoLargura, kLogoAltura), ppImage2);
    p.setPen(Qt::black);
    p.setFont(Arial(18, true));
    p.drawText(R(kTituloEsquerda, kTituloTopo, kTituloLargura, kLinha1Topo - kTituloTopo),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip, kTituloListError);
    p.setPen(QPen(Qt::black, kEspessuraLinhaPt / 72.0 * kMmPorPolegada * k));
    p.drawLine(QPointF(kLinhaEsquerda * k, kLinha1Topo * k), QPointF((kLinhaEsquerda + kLinhaComprimento) * k, kLinha1Topo * k));
    p.drawLine(QPointF(kLinhaEsquerda * k, kLinha2Topo * k), QPointF((kLinhaEsquerda + kLinhaComprimento) * k, kLinha2Topo * k));
    p.setFont(Arial(8, true));
    const double alturaTitulos = kLinha2Topo - kLinha1Topo;
    p.drawText(R(kColunaCodigoEsquerda, kLinha1Topo, kColunaDescricaoEsquerda - kColunaCodigoEsquerda, alturaTitulos),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Código DataMatrix"));
    p.drawText(R(kColunaDescricaoEsquerda, kLinha1Topo, kDescricaoFim - kColunaDescricaoEsquerda, alturaTitulos),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Descrição do Erro"));

    // detail bands
    const QPen separador(QColor(200, 200, 200), 0);
    for (const TBandaDetalhe &banda : layout.paginas[static_cast<size_t>(pagina)].detalhes) {
        const TLinhaListError &linha = m_linhas[static_cast<size_t>(banda.linha)];
        const double y = banda.topo, h = banda.altura;
        p.setPen(Qt::black);
        p.setFont(FonteCodigo());
        p.drawText(R(kColunaCodigoEsquerda, y, LarguraTextoCodigo(), h), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                   linha.CODIGO);
        p.setFont(FonteDescricao());
        p.drawText(R(kColunaDescricaoEsquerda, y, LarguraTextoDescricao(), h),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, linha.DESCRICAO);
        // the two example lines, as one block centred in the band
        const double h1 = AlturaTexto(FonteLabel1(), p.device(), LarguraTextoExemplos(), linha.LABEL1);
        const double h2 = AlturaTexto(FonteLabel2(), p.device(), LarguraTextoExemplos(), linha.LABEL2);
        const double y1 = y + (h - h1 - h2) / 2;
        const double x = kExemplosEsquerda + kFolga;
        if (!linha.LABEL1.isEmpty()) {
            p.setFont(FonteLabel1());
            p.drawText(R(x, y1, LarguraTextoExemplos(), h1), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, linha.LABEL1);
        }
        if (!linha.LABEL2.isEmpty()) {
            p.setFont(FonteLabel2());
            p.setPen(Qt::red);
            p.drawText(R(x, y1 + h1, LarguraTextoExemplos(), h2), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, linha.LABEL2);
        }
        p.setPen(separador);
        p.drawLine(QPointF(kTabelaEsquerda * k, (y + h) * k),
                   QPointF((kTabelaEsquerda + kLarguraCodigo + kLarguraDescricao + kLarguraExemplos) * k, (y + h) * k));
    }

    // footer at the bottom of the printable area
    const double yRodape = kAlturaUtil - kAlturaRodape;
    p.setPen(Qt::black);
    p.setFont(Arial(8));
    p.drawText(R(kTabelaEsquerda, yRodape, kDataHoraEsquerda - kTabelaEsquerda, kAlturaRodape), Qt::AlignLeft | Qt::AlignVCenter,
               kTextoRodapeListError);
    p.drawText(R(kDataHoraEsquerda, yRodape, kPaginaEsquerda - kDataHoraEsquerda, kAlturaRodape), Qt::AlignLeft | Qt::AlignVCenter,
               m_dataHoraImpressao.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")));
    // the page field starts at its place and moves left only when it would pass the printable edge
    const QString paginas = TextoPaginaDePaginas(pagina + 1, layout.totalPaginas());
    const double largura = p.fontMetrics().horizontalAdvance(paginas) / k + kFolga;
    const double xPagina = std::min(kPaginaEsquerda, kLarguraUtil - largura);
    p.drawText(R(xPagina, yRodape, largura, kAlturaRodape), Qt::AlignLeft | Qt::AlignVCenter, paginas);

    p.restore();
}

} // namespace velta
