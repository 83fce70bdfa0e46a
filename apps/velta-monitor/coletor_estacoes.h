// Scrapes the stations' /metrics (velta-host --metrics) at a steady pace and keeps what each one
// last said of its lines: whether the line runs and the state of each of its links. A station
// that does not answer leaves its lines without lamps rather than with stale ones.
#pragma once

#include "metrics/registro_metricas.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <map>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace velta::monitor {

/// What the samples of one station say of its lines, by line id: running and links.
QJsonObject EnlacesDasAmostras(const std::vector<metricas::TAmostra> &amostras);

class TColetorEstacoes : public QObject {
    Q_OBJECT
public:
    /// `urls` as given to --stations; a URL without a path gets "/metrics".
    TColetorEstacoes(const QStringList &urls, int intervaloMs = 2000, QObject *parent = nullptr);

    /// Per line id (as text): {"rodando": bool, "enlaces": {name: 0|1}, "estacao": url}.
    QJsonObject linhas() const;
    /// Per station: {"url", "ok", "erro"}.
    QJsonArray estacoes() const;
    /// Scrapes every station now (and then at the pace).
    void coletar();

private:
    struct Estado {
        QUrl url;
        bool ok = false;
        QString erro = QStringLiteral("ainda não consultada");
        QJsonObject linhas;
        QNetworkReply *pendente = nullptr;
    };
    void recebido(Estado &e, QNetworkReply *resposta);

    std::vector<Estado> m_estacoes;
    QNetworkAccessManager *m_rede;
    QTimer m_relogio;
};

} // namespace velta::monitor
