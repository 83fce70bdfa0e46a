// The dashboard's web side: the page, its script and style, the charting library (all served from
// the program's own resources, so a browser loads nothing from outside the machine), the data
// request /api/painel (the database figures joined with what the stations' metrics say: lamps,
// labels, alarms) and the shift report's downloads /api/relatorio.csv and /api/relatorio.pdf.
// The alarms the stations raise are kept with their start and end, so that the page lists the
// shift's cleared ones under the active ones.
#pragma once

#include "apps/velta-monitor/coletor_estacoes.h"
#include "apps/velta-monitor/painel.h"
#include "metrics/servidor_http.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

namespace velta::monitor {

/// The alarms seen at the stations, from one look at their lines to the next.
class THistoricoAlarmes {
public:
    struct Alarme {
        QString estacao;  ///< the station's metrics URL
        QString linha;    ///< line id; empty for the station itself
        QString tipo;     ///< velta_alarm's kind, or "estacao" for a station that does not answer
        QDateTime desde;
        QDateTime ate;  ///< invalid while active
        double aguardando = 0;  ///< labels waiting, for a printer alarm
    };
    /// One look: `linhas` and `estacoes` as TColetorEstacoes gives them, at `agora`. An alarm starts
    /// when first seen active and ends when first seen inactive; the lines of a station that does not
    /// answer keep their alarms as they were (nothing is known of them) and the station gets its own.
    void observar(const QJsonObject &linhas, const QJsonArray &estacoes, const QDateTime &agora);
    /// Forgets the alarms that ended before `inicio` (the shift's start).
    void esquecerAntes(const QDateTime &inicio);
    /// Active alarms first (oldest first), then the ended ones (latest end first).
    QJsonArray json() const;
    const std::vector<Alarme> &alarmes() const { return m_alarmes; }

private:
    std::vector<Alarme> m_alarmes;
};

/// The secret of the page's token from an owner-only file (no access for group and others, owned by
/// the user that runs the monitor): its first line. False with the reason in `erro`.
bool LerSegredo(const QString &arquivo, QString &segredo, QString &erro);

class TServidorPainel {
public:
    /// Opens the plant's session; throws velta::Erro with the reason when it cannot (no plant yet).
    using AbrirSessao = std::function<std::shared_ptr<db::Session>()>;

    /// Reads through `sessao` (used only from the thread that answers, the caller's).
    TServidorPainel(std::shared_ptr<db::Session> sessao, TColetorEstacoes &coletor, TOpcoesPainel opcoes = {});
    /// Opens the session itself, and again every `reabrirMs` while it cannot: a plant that does
    /// not exist yet is waited for, with the reason on the page.
    TServidorPainel(AbrirSessao abrir, TColetorEstacoes &coletor, TOpcoesPainel opcoes = {});

    metricas::TRespostaHttp atender(const metricas::TPedidoHttp &pedido);
    /// The data request's JSON text; the database is read at most once per `validadeMs`.
    QByteArray dados();
    /// Looks at the stations' alarms now (also done on every data request and at the collector's pace).
    void observarAlarmes();

    /// Requests must carry ?token=SECRET (compared in constant time); empty: no token asked.
    void exigirToken(const QString &token) { m_token = token; }
    /// Called with a line for the journal when the database becomes unavailable or available.
    std::function<void(const QString &)> registrar;

    /// The page asks every half second, for the alarms; the database is read every two.
    int validadeMs = 2000;
    int reabrirMs = 5000;

private:
    bool sessaoAberta();
    metricas::TRespostaHttp relatorio(const metricas::TPedidoHttp &pedido, bool pdf);

    AbrirSessao m_abrir;
    std::shared_ptr<db::Session> m_sessao;
    TColetorEstacoes &m_coletor;
    TOpcoesPainel m_opcoes;
    QJsonObject m_painel;
    QString m_erroBanco;
    QElapsedTimer m_lido;
    double m_leituras = 0;
    QElapsedTimer m_tentativa;
    THistoricoAlarmes m_alarmes;
    QTimer m_relogioAlarmes;
    QString m_token;
};

/// Whether the charting library was built into the program (the page says so when it was not).
bool GraficosDisponiveis();

} // namespace velta::monitor
