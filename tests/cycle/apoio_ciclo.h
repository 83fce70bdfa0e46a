// A production cycle on a real plant: the demo plant in a temporary folder, the window's
// statements of a selected line opened with texts of this file, the cycle's data and its rules.
#pragma once

#include "cycle/regras_caixa.h"
#include "tests/support/planta_temporaria.h"

#include <QString>
#include <memory>

namespace velta::teste {

/// A capture record: 9-digit product code, 10-digit serial, marks, two-digit pieces, weight in grams.
QString RegistroCaptura(qint64 codigoProduto, qint64 serial, int pecas, const QString &gramas);

class CicloTeste {
public:
    explicit CicloTeste(qint32 linha = 1);

    /// Selects a line as the window does: line row, its manual process, its company's parameters
    /// and the station's terminal parameters.
    void SelecionarLinha(qint32 linha);
    /// Starts a new cycle with a capture record, as the main loop does before the rule steps.
    void NovoCiclo(const QString &registro);
    /// Runs a statement on the plant (Oracle dialect).
    void Exec(const QString &sql);
    /// First column of the first row; null without a row.
    Variante Valor(const QString &sql);
    /// The label file the terminal's printer port writes to.
    QString arquivoImpressora() const { return m_arquivoImpressora; }
    QString lerImpressora() const;

    PlantaTemporaria planta{PlantaTemporaria::Conteudo::Demo};
    TContextoEstacao estacao;
    TDadosCiclo dados;
    std::unique_ptr<TRegrasCaixa> regras;
    QStringList monitor;

private:
    QTemporaryDir m_dir;
    QString m_arquivoImpressora;
};

} // namespace velta::teste
