/*
 * Serves the day's event rows to a table view, page by page. abrir loads the first page and
 * fetchMore appends further ones; both use buscarPagina, which continues after the last row held
 * whenever m_linhas is not empty. Rows keep the fields of the query, and valor finds them by name,
 * so colours and tool tips can use a field other than the displayed one. m_aberto and m_temMais
 * together decide whether the view may ask for more.
 */
#include "modelo_grade.h"

#include "platform/db/query.h"
#include "platform/formato.h"
#include "station/sql_estacao.h"

namespace velta {

// An invalid colour means no background. The code is read at positions 6 to 9 of the trimmed
// message: "ERROR_0005" gives 5 and the used-box colour, "ERROR_0012" gives 12 and the general
// one. Text that is not a number counts as 0 and stays uncoloured.
QColor CorFundoLinha(const Variante &mensagem, const QColor &corErroGeral, const QColor &corCaixaUtilizada)
{
    if (mensagem.isNull())
        return {};
    const QString texto = mensagem.toString().trimmed();
    if (!texto.contains(QLatin1String("ERROR")))
        return {};
    bool ok = false;
    int codigo = texto.mid(6, 4).toInt(&ok);
    if (!ok)
        codigo = 0;
    if (codigo == 5)
        return corCaixaUtilizada;
    if (codigo >= 1 && codigo <= 9999)
        return corErroGeral;
    return {};
}

// Position is the model's column number, independent of the field order in the SQL. A field name
// the query lacks would show blank cells, since valor returns null for it.
const std::vector<TColunaGrade> &ColunasGrade()
{
    static const std::vector<TColunaGrade> colunas = {
        {QStringLiteral("Registro"), QStringLiteral("data_criacao"), 145, false, false},
        {QStringLiteral("Serial"), QStringLiteral("id_pre_etiqueta"), 64, false, false},
        {QStringLiteral("Produto"), QStringLiteral("codigo_produto"), 66, false, false},
        {QStringLiteral("Descrição"), QStringLiteral("descproduto"), 250, false, false},
        {QStringLiteral("Peso Bruto"), QStringLiteral("peso"), 79, true, true},
        {QStringLiteral("Tara"), QStringLiteral("tara"), 56, true, true},
        {QStringLiteral("Peso Liquido"), QStringLiteral("peso_liquido"), 79, true, true},
        {QStringLiteral("Qtd"), QStringLiteral("qtd_pecas"), 49, true, false},
        {QStringLiteral("OP"), QStringLiteral("op"), 80, true, false},
        {QStringLiteral("Número"), QStringLiteral("numero_caixa"), 98, false, false},
        {QStringLiteral("Mensagem"), QStringLiteral("mensagem"), 400, false, false},
    };
    return colunas;
}

TModeloGrade::TModeloGrade(QObject *parent) : QAbstractTableModel(parent) {}

void TModeloGrade::setCores(const QColor &erroGeral, const QColor &caixaUtilizada)
{
    m_corErroGeral = erroGeral;
    m_corCaixaUtilizada = caixaUtilizada;
    if (!m_linhas.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::BackgroundRole});
}

void TModeloGrade::fechar()
{
    beginResetModel();
    m_linhas.clear();
    m_aberto = false;
    m_temMais = false;
    endResetModel();
}

void TModeloGrade::abrir(TDateTime dataCriacao, double idLinhaProducao)
{
    beginResetModel();
    // Emptied before buscarPagina, which would otherwise take the call for a continuation of the
    // old list.
    m_linhas.clear();
    m_data = SomenteData(dataCriacao);
    m_linha = idLinhaProducao;
    m_aberto = true;
    try {
        m_linhas = buscarPagina();
    } catch (...) {
        // The reset has to be ended on failure too; the model is left closed and empty, so
        // canFetchMore is false.
        m_aberto = false;
        endResetModel();
        throw;
    }
    endResetModel();
}

std::vector<std::vector<Variante>> TModeloGrade::buscarPagina()
{
    const bool todas = m_linha == 0;
    const bool continuacao = !m_linhas.empty();
    db::Query q;
    q.setSQL(sql::MainTable(todas, continuacao, kTamanhoPagina));
    q.paramByName(QStringLiteral("data_criacao")).setAsDateTime(m_data);
    if (!todas)
        q.paramByName(QStringLiteral("id_linha_producao")).setAsFloat(m_linha);
    // The next page is asked for by the date and id of the last row held, so both fields must be
    // in the result although the id is not a displayed column.
    if (continuacao) {
        q.paramByName(QStringLiteral("ultima_data")).setAsDateTime(valor(rowCount() - 1, QStringLiteral("data_criacao")).toDouble());
        q.paramByName(QStringLiteral("ultimo_id")).setAsFloat(valor(rowCount() - 1, QStringLiteral("id_producao_automatica")).toDouble());
    }
    q.open();
    // Names are kept from the first result only, so the variants of the statement must return the
    // same fields in the same order.
    if (m_campos.isEmpty())
        for (int c = 0; c < q.fieldCount(); ++c)
            m_campos << q.fields(c).nome().toLower();
    std::vector<std::vector<Variante>> linhas = q.resultado().linhas;
    // A full page is taken as a sign of more. When the rows end exactly on a page boundary, one
    // further fetch comes back empty and clears the flag.
    m_temMais = static_cast<int>(linhas.size()) == kTamanhoPagina;
    return linhas;
}

int TModeloGrade::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_linhas.size());
}

int TModeloGrade::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(ColunasGrade().size());
}

Variante TModeloGrade::valor(int linha, const QString &campo) const
{
    const int c = static_cast<int>(m_campos.indexOf(campo.toLower()));
    if (linha < 0 || linha >= rowCount() || c < 0)
        return Variante::Nulo();
    return m_linhas[static_cast<size_t>(linha)][static_cast<size_t>(c)];
}

QVariant TModeloGrade::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const TColunaGrade &col = ColunasGrade()[static_cast<size_t>(index.column())];
    switch (role) {
    case Qt::DisplayRole: {
        const Variante v = valor(index.row(), col.campo);
        if (v.isNull())
            return QString();
        if (col.peso)
            return FormatFloat(QStringLiteral(",0.000;-,0.000"), v.toDouble());
        if (col.campo == QLatin1String("data_criacao"))
            return ParaQDateTime(v.toDateTime()).toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
        return v.toString();
    }
    case Qt::TextAlignmentRole:
        return col.peso ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    case Qt::BackgroundRole: {
        // Taken from the row's message whatever the column, so the whole row has one colour.
        const QColor cor = CorFundoLinha(valor(index.row(), QStringLiteral("mensagem")), m_corErroGeral,
                                         m_corCaixaUtilizada);
        return cor.isValid() ? QVariant(cor) : QVariant();
    }
    case Qt::ToolTipRole: {
        // the message column's whole text over the whole row: a refused box's reason reads without scrolling
        const Variante m = valor(index.row(), QStringLiteral("mensagem"));
        return m.isNull() || m.toString().trimmed().isEmpty() ? QVariant() : QVariant(m.toString());
    }
    default:
        return {};
    }
}

QVariant TModeloGrade::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    const TColunaGrade &col = ColunasGrade()[static_cast<size_t>(section)];
    if (role == Qt::DisplayRole)
        return col.titulo;
    if (role == Qt::TextAlignmentRole)
        return col.direita ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

bool TModeloGrade::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_aberto && m_temMais;
}

void TModeloGrade::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    std::vector<std::vector<Variante>> novas;
    try {
        // Fetched before beginInsertRows, which needs the number of new rows; a failure here
        // leaves the rows already held as they are.
        novas = buscarPagina();
    } catch (...) {
        m_temMais = false;  // the view stops asking; the next refresh tries again
        return;
    }
    if (novas.empty())
        return;
    const int antes = rowCount();
    // The end is inclusive: 100 rows held and 50 new ones give 100 to 149. An empty page has
    // returned above, as its range would end before it starts.
    beginInsertRows({}, antes, antes + static_cast<int>(novas.size()) - 1);
    m_linhas.insert(m_linhas.end(), std::make_move_iterator(novas.begin()), std::make_move_iterator(novas.end()));
    endInsertRows();
}

} // namespace velta
