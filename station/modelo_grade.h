// The station window's grid: the day's event rows of the selected line, newest first. Rows are
// fetched a page at a time as the view scrolls, so a busy day costs no more to open than a quiet
// one. Error rows take the colours of the window's legend squares.
#pragma once

#include "platform/datahora.h"
#include "platform/variante.h"

#include <QAbstractTableModel>
#include <QColor>
#include <vector>

namespace velta {

/// The background of a grid row from its message: the code after "ERROR_" picks the colour of
/// general errors or of an already used box; an invalid colour leaves the row as it is.
QColor CorFundoLinha(const Variante &mensagem, const QColor &corErroGeral, const QColor &corCaixaUtilizada);

struct TColunaGrade {
    QString titulo;
    QString campo;
    int largura;
    bool direita;  ///< right-aligned header
    bool peso;     ///< weight format ",0.000;-,0.000"
};

/// The eleven columns of the grid, in display order.
const std::vector<TColunaGrade> &ColunasGrade();

class TModeloGrade : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kTamanhoPagina = 28;

    explicit TModeloGrade(QObject *parent = nullptr);

    /// MainTable closed and opened again for a day and a line (0: every line).
    void abrir(TDateTime dataCriacao, double idLinhaProducao);
    void fechar();
    void setCores(const QColor &erroGeral, const QColor &caixaUtilizada);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    /// Value of a column (MainTable field name) of a row.
    Variante valor(int linha, const QString &campo) const;

private:
    std::vector<std::vector<Variante>> buscarPagina();

    TDateTime m_data = 0;
    double m_linha = 0;
    bool m_aberto = false;
    bool m_temMais = false;
    QStringList m_campos;
    std::vector<std::vector<Variante>> m_linhas;
    QColor m_corErroGeral;
    QColor m_corCaixaUtilizada;
};

} // namespace velta
