// A registry of metrics and their text in the Prometheus exposition format (version 0.0.4):
// counters that only grow, gauges, and histograms with fixed bucket bounds, each series named by
// its family and its labels. Thread-safe: the station's threads write while the HTTP server reads.
// Also the reading side: the samples of an exposition text, as a dashboard scraping a station
// sees them.
#pragma once

#include <QByteArray>
#include <QString>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace velta::metricas {

/// Labels of a series in the order they are written.
using TRotulos = std::vector<std::pair<QString, QString>>;

class TRegistroMetricas {
public:
    enum class Tipo { Contador, Medidor, Histograma };

    /// Declares a family; its series appear once they have a value. Declaring again is harmless.
    void declarar(const QString &nome, Tipo tipo, const QString &ajuda, std::vector<double> limites = {});
    /// Adds to a counter (a negative amount is ignored: counters only grow).
    void somar(const QString &nome, const TRotulos &rotulos, double quantidade = 1);
    /// Sets a gauge.
    void definir(const QString &nome, const TRotulos &rotulos, double valor);
    /// Counts an observation in a histogram.
    void observar(const QString &nome, const TRotulos &rotulos, double valor);

    /// The exposition text of every series, families in name order.
    QByteArray exposicao() const;

    static constexpr const char *kTipoConteudo = "text/plain; version=0.0.4; charset=utf-8";

private:
    struct Serie {
        double valor = 0;
        std::vector<quint64> baldes;  ///< per bound, not cumulative
        quint64 contagem = 0;
        double soma = 0;
    };
    struct Familia {
        Tipo tipo = Tipo::Contador;
        QString ajuda;
        std::vector<double> limites;
        std::map<QString, Serie> series;  ///< by the label text
    };
    Serie &serie(const QString &nome, const TRotulos &rotulos, Tipo tipo);

    mutable std::mutex m_trava;
    std::map<QString, Familia> m_familias;
};

/// One sample line of an exposition text.
struct TAmostra {
    QString nome;
    std::map<QString, QString> rotulos;
    double valor = 0;
};

/// The samples of an exposition text; comment and malformed lines are skipped.
std::vector<TAmostra> LerExposicao(const QByteArray &texto);

/// A label value escaped for the exposition text (backslash, double quote, new line).
QString EscaparRotulo(const QString &valor);

} // namespace velta::metricas
