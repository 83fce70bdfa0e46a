// The station's series: what a running station reports (observador_estacao.h) written into a
// registry under the names a plant's Prometheus scrapes from every station alike.
#pragma once

#include "metrics/observador_estacao.h"
#include "metrics/registro_metricas.h"

namespace velta::metricas {

class TMetricasEstacao : public IObservadorEstacao {
public:
    /// Declares the station's families in `registro`, which must outlive this object.
    explicit TMetricasEstacao(TRegistroMetricas &registro);

    void estacaoRodando(qint32 linha, bool rodando) override;
    void caixaGravada(qint32 linha, double pesoLiquidoKg, double segundos) override;
    void caixaRecusada(qint32 linha, const QString &codigo, double segundos) override;
    void etiquetaImpressa(qint32 linha, bool impressa) override;
    void enlace(qint32 linha, const QString &nome, bool ativo) override;

    /// Bounds of velta_box_seconds, in seconds.
    static std::vector<double> LimitesTempoCaixa();

private:
    TRegistroMetricas &m_registro;
};

} // namespace velta::metricas
