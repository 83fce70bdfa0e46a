// Scrapes the stations' /metrics (velta-host --metrics) at a steady pace and keeps what each one
// last said of its lines: whether the line runs and the state of each of its links. A station
// that does not answer leaves its lines without lamps rather than with stale ones. A scrape is
// bounded in size and in time: a station whose reply is too large or does not end within its
// deadline counts as not answering, with that reason.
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

    /// The largest reply taken from a station.
    qint64 maxResposta = 4 * 1024 * 1024;
    /// A scrape must end this long after it starts (0: the interval less 200 ms, at least 500 ms).
    int prazoMs = 0;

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
        QByteArray corpo;  ///< the reply being received
        QString motivo;    ///< why the scrape was cut short
    };
    void recebido(Estado &e, QNetworkReply *resposta);

    std::vector<Estado> m_estacoes;
    QNetworkAccessManager *m_rede;
    QTimer m_relogio;
};

} // namespace velta::monitor
