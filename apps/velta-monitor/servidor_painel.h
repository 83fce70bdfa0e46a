// The dashboard's web side: the page, its script and style, the charting library (all served from
// the program's own resources, so a browser loads nothing from outside the machine), and the data
// request /api/painel: the database figures joined with the lamps of the stations' links.
#pragma once

#include "apps/velta-monitor/coletor_estacoes.h"
#include "apps/velta-monitor/painel.h"
#include "metrics/servidor_http.h"

#include <QElapsedTimer>
#include <memory>

namespace velta::monitor {

class TServidorPainel {
public:
    /// Reads through `sessao` (used only from the thread that answers, the caller's).
    TServidorPainel(std::shared_ptr<db::Session> sessao, TColetorEstacoes &coletor, TOpcoesPainel opcoes = {});

    metricas::TRespostaHttp atender(const metricas::TPedidoHttp &pedido);
    /// The data request's JSON text; the database is read at most once per `validadeMs`.
    QByteArray dados();

    int validadeMs = 1000;

private:
    std::shared_ptr<db::Session> m_sessao;
    TColetorEstacoes &m_coletor;
    TOpcoesPainel m_opcoes;
    QJsonObject m_painel;
    QString m_erroBanco;
    QElapsedTimer m_lido;
};

/// Whether the charting library was built into the program (the page says so when it was not).
bool GraficosDisponiveis();

} // namespace velta::monitor
