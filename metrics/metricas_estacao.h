// The station's series: what a running station reports (observador_estacao.h) written into a
// registry under the names a plant's Prometheus scrapes from every station alike. The printer's
// link follows the label jobs' attempts (down from a failed one until a label goes through, with
// the labels waiting); the database's is down while the host's probe of its session fails or the
// station finds its statements failing or waiting too long. Each fault the station names is an
// alarm series, 1 while it lasts.
#pragma once

#include "metrics/observador_estacao.h"
#include "metrics/registro_metricas.h"

#include <map>
#include <mutex>
#include <optional>
#include <set>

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
    void impressora(qint32 linha, bool respondeu, int etiquetasAguardando, const QString &motivo) override;
    void alarme(qint32 linha, const QString &tipo, bool ativo) override;

    /// The station's database session answered (true) or not: the "database" link of every line
    /// the station runs, now and when it starts one.
    void bancoDisponivel(bool disponivel);

    /// Bounds of velta_box_seconds, in seconds.
    static std::vector<double> LimitesTempoCaixa();

private:
    TRegistroMetricas &m_registro;
    std::mutex m_trava;
    std::set<qint32> m_linhas;       ///< lines started at least once
    std::optional<bool> m_banco;     ///< last answer of the database, none yet
    std::map<qint32, bool> m_bancoEstacao;  ///< the station's own view of the database, per line

    /// With m_trava held: the database link of a line from the probe and the station's view.
    void escreverBanco(qint32 linha);
    void definirEnlace(qint32 linha, const QString &nome, bool ativo);
};

} // namespace velta::metricas
