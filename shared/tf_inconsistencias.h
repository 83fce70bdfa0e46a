// The accounting-inconsistency window that the error dialog opens when the host's online
// accounting rejected a movement: a read-only list of the pending inconsistencies, printable.
#pragma once

#include <QDialog>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

class QPainter;
class QPagedPaintDevice;

namespace velta {

class TF_ProcessarContabilizacaoInconsistencia : public QDialog {
    Q_OBJECT
public:
    explicit TF_ProcessarContabilizacaoInconsistencia(QWidget *parent = nullptr);

    /// Re-opens the list of inconsistencies.
    void Reabrir();
    bool vazia() const { return m_modelo.rowCount() == 0; }
    QStandardItemModel &modelo() { return m_modelo; }

    /// Draws the list under its title on a paged device (a printer or a PDF writer).
    void DesenharRelatorio(QPagedPaintDevice &dispositivo) const;

    QTableView *Grade;
    QPushButton *btnImprime;

public slots:
    void btnImprimeClick();

private:
    QStandardItemModel m_modelo;
};

} // namespace velta
