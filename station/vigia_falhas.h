// The station's watcher of its faults: it stands between the reading thread and the host's
// observer (metrics), hands every report on, and keeps the station's fault state (estado_falhas.h)
// from the reports, the line's device links, the database session and the clock. It tells the
// host's observer when a fault begins and ends, and the window whenever the state changed.
// Lives on the main thread; the observer's calls may come from any thread and never wait.
#pragma once

#include "devices/link.h"
#include "metrics/observador_estacao.h"
#include "station/estado_falhas.h"

#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace velta::db {
class Session;
}

namespace velta {

class TVigiaFalhas : public QObject, public metricas::IObservadorEstacao {
    Q_OBJECT
public:
    /// Defaults of the settings: a line without a box outcome for 5 minutes is stalled; a statement
    /// waiting 5 s counts the database as not answering.
    static constexpr std::chrono::milliseconds kLimiteParadaPadrao{5 * 60 * 1000};
    static constexpr std::chrono::milliseconds kLimiteEsperaBancoPadrao{5000};

    explicit TVigiaFalhas(QObject *parent = nullptr);

    /// The host's observer the reports are handed on to (may be null).
    void definirExterno(metricas::IObservadorEstacao *externo) { m_externo = externo; }
    metricas::IObservadorEstacao *externo() const { return m_externo; }
    void definirLimiteParada(std::chrono::milliseconds limite) { m_limiteParada = limite; }
    void definirLimiteEsperaBanco(std::chrono::milliseconds limite) { m_limiteEsperaBanco = limite; }
    std::chrono::milliseconds limiteParada() const { return m_limiteParada; }

    /// Main thread: the line started on `sessao`'s database, or stopped.
    void iniciar(qint32 linha, std::shared_ptr<db::Session> sessao);
    void parar();
    /// Main thread: a device link of the line changed (the link manager's report).
    void enlaceDispositivo(const QString &nome, TEstadoLink estado, const QString &motivo, const QDateTime &desde);
    /// Main thread: the state checked against the clock and the session now (also done 4 times a second).
    void verificar();

    const TEstadoFalhas &estado() const { return m_estado; }
    qint32 linha() const { return m_linha; }

    // IObservadorEstacao: handed on, and kept where it concerns a fault
    void estacaoRodando(qint32 linha, bool rodando) override;
    void caixaGravada(qint32 linha, double pesoLiquidoKg, double segundos) override;
    void caixaRecusada(qint32 linha, const QString &codigo, double segundos) override;
    void etiquetaImpressa(qint32 linha, bool impressa) override;
    void enlace(qint32 linha, const QString &nome, bool ativo) override;
    void impressora(qint32 linha, bool respondeu, int etiquetasAguardando, const QString &motivo) override;
    void alarme(qint32 linha, const QString &tipo, bool ativo) override;

signals:
    /// The fault state changed (main thread).
    void mudou();

private:
    void aplicar(TEstadoFalhas novo);
    void noPrincipal(std::function<void()> passo);

    std::atomic<metricas::IObservadorEstacao *> m_externo{nullptr};
    TEstadoFalhas m_estado;
    qint32 m_linha = 0;
    std::shared_ptr<db::Session> m_sessao;
    std::set<TTipoFalha> m_alarmes;   ///< kinds told to the host as active
    std::optional<bool> m_bancoRelatado;
    QTimer m_relogio;
    std::chrono::milliseconds m_limiteParada = kLimiteParadaPadrao;
    std::chrono::milliseconds m_limiteEsperaBanco = kLimiteEsperaBancoPadrao;
};

} // namespace velta
