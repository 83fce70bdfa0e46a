/*
 * Polls each station on a timer and turns its metrics text into JSON per line. coletar starts one
 * request per idle station; the reply's signals gather the body in that station's Estado or cut
 * the scrape short, and both outcomes end in recebido, which stores the lines or the error. linhas
 * and estacoes read this stored state and never wait for the network. Handlers find their station
 * by index, so m_estacoes must not change after construction.
 */
#include "coletor_estacoes.h"

#include "painel.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <utility>

namespace velta::monitor {

// Samples of one line may come in any order and add up: link samples for line "3" with scale at 1
// and printer at 0 give {"3": {"enlaces": {"scale": 1, "printer": 0}}}.
QJsonObject EnlacesDasAmostras(const std::vector<metricas::TAmostra> &amostras)
{
    QJsonObject linhas;
    for (const metricas::TAmostra &a : amostras) {
        const auto itLinha = a.rotulos.find(QStringLiteral("line"));
        if (itLinha == a.rotulos.end())
            continue;
        // value() returns a copy, so the changed object has to be stored again at the end of the
        // loop. A sample skipped by continue leaves the result untouched.
        QJsonObject linha = linhas.value(itLinha->second).toObject();
        if (a.nome == QLatin1String("velta_station_running")) {
            linha[QStringLiteral("rodando")] = a.valor == 1;
        } else if (a.nome == QLatin1String("velta_link_up")) {
            const auto itEnlace = a.rotulos.find(QStringLiteral("link"));
            if (itEnlace == a.rotulos.end())
                continue;
            QJsonObject enlaces = linha.value(QStringLiteral("enlaces")).toObject();
            enlaces[itEnlace->second] = a.valor == 1 ? 1 : 0;
            linha[QStringLiteral("enlaces")] = enlaces;
        } else if (!LerAmostraPainel(a, linha)) {
            continue;
        }
        linhas[itLinha->second] = linha;
    }
    return linhas;
}

TColetorEstacoes::TColetorEstacoes(const QStringList &urls, int intervaloMs, QObject *parent)
    : QObject(parent), m_rede(new QNetworkAccessManager(this))
{
    for (const QString &texto : urls) {
        if (texto.trimmed().isEmpty())
            continue;
        Estado e;
        e.url = QUrl::fromUserInput(texto.trimmed());
        if (e.url.path().isEmpty() || e.url.path() == QLatin1String("/"))
            e.url.setPath(QStringLiteral("/metrics"));
        m_estacoes.push_back(e);
    }
    m_relogio.setInterval(intervaloMs);
    connect(&m_relogio, &QTimer::timeout, this, &TColetorEstacoes::coletar);
    if (!m_estacoes.empty()) {
        m_relogio.start();
        // the first scrape once the caller has set the bounds
        QTimer::singleShot(0, this, &TColetorEstacoes::coletar);
    }
}

void TColetorEstacoes::coletar()
{
    // An interval of 2000 ms gives 1800 ms, so a scrape normally ends before the next tick; 600 ms
    // gives the floor of 500.
    const int prazo = prazoMs > 0 ? prazoMs : std::max(500, m_relogio.interval() - 200);
    for (Estado &e : m_estacoes) {
        if (e.pendente)
            continue;  // the previous scrape is still out; its deadline ends it
        QNetworkRequest pedido(e.url);
        // This timeout counts time without any transfer, so a slow trickle can keep renewing it.
        // The timer started below limits the whole scrape.
        pedido.setTransferTimeout(prazo);
        QNetworkReply *resposta = m_rede->get(pedido);
        // Bounds what Qt holds before readyRead takes it, so the size limit is checked as the body
        // arrives.
        resposta->setReadBufferSize(64 * 1024);
        e.pendente = resposta;
        e.corpo.clear();
        e.motivo.clear();
        const size_t indice = static_cast<size_t>(&e - m_estacoes.data());
        // The first reason wins, and it must be set before abort(), which emits finished at once
        // and so runs recebido, where the reason is read. The comparison with pendente ignores
        // signals from a reply already handled.
        auto cortar = [this, indice, resposta](const QString &motivo) {
            Estado &x = m_estacoes[indice];
            if (x.pendente != resposta || !x.motivo.isEmpty())
                return;
            x.motivo = motivo;
            resposta->abort();
        };
        const QString grande = QStringLiteral("resposta maior que %1 KB").arg(maxResposta / 1024);
        connect(resposta, &QNetworkReply::metaDataChanged, this, [resposta, cortar, grande, this] {
            // A declared length over the limit ends the scrape without waiting for the body.
            const QVariant tamanho = resposta->header(QNetworkRequest::ContentLengthHeader);
            if (tamanho.isValid() && tamanho.toLongLong() > maxResposta)
                cortar(grande);
        });
        connect(resposta, &QNetworkReply::readyRead, this, [this, indice, resposta, cortar, grande] {
            Estado &x = m_estacoes[indice];
            if (x.pendente != resposta)
                return;
            // Asks for one byte beyond the limit to tell a full reply from an oversized one: with
            // 4 MiB, 4194304 bytes pass and 4194305 are cut.
            x.corpo += resposta->read(maxResposta + 1 - x.corpo.size());
            if (x.corpo.size() > maxResposta)
                cortar(grande);
        });
        // Owned by the reply, so it disappears with it.
        auto *relogio = new QTimer(resposta);
        relogio->setSingleShot(true);
        connect(relogio, &QTimer::timeout, this, [cortar, prazo] {
            cortar(QStringLiteral("sem resposta completa em %1 ms").arg(prazo));
        });
        relogio->start(prazo);
        connect(resposta, &QNetworkReply::finished, this, [this, indice, resposta] {
            recebido(m_estacoes[indice], resposta);
        });
    }
}

void TColetorEstacoes::recebido(Estado &e, QNetworkReply *resposta)
{
    if (e.pendente != resposta)
        return;
    e.pendente = nullptr;
    resposta->deleteLater();
    const QByteArray corpo = std::exchange(e.corpo, {});
    if (!e.motivo.isEmpty() || resposta->error() != QNetworkReply::NoError) {
        e.ok = false;
        // After a cut, errorString would just say the operation was cancelled, so the stored
        // reason takes precedence.
        e.erro = e.motivo.isEmpty() ? resposta->errorString() : e.motivo;
        e.linhas = {};
        return;
    }
    e.ok = true;
    e.erro.clear();
    // readAll picks up what was still buffered when the reply finished.
    e.linhas = EnlacesDasAmostras(metricas::LerExposicao(corpo + resposta->readAll()));
}

QJsonObject TColetorEstacoes::linhas() const
{
    // If no station runs the line, the first in the list stays; if several claim to, the last one
    // does.
    QJsonObject todas;
    for (const Estado &e : m_estacoes) {
        for (auto it = e.linhas.begin(); it != e.linhas.end(); ++it) {
            QJsonObject linha = it.value().toObject();
            linha[QStringLiteral("estacao")] = e.url.toString();
            // a line run by several stations: the one that runs it wins
            if (!todas.contains(it.key()) || linha.value(QStringLiteral("rodando")).toBool())
                todas[it.key()] = linha;
        }
    }
    return todas;
}

QJsonArray TColetorEstacoes::estacoes() const
{
    QJsonArray lista;
    for (const Estado &e : m_estacoes)
        lista.append(QJsonObject{{QStringLiteral("url"), e.url.toString()}, {QStringLiteral("ok"), e.ok},
                                 {QStringLiteral("erro"), e.erro}});
    return lista;
}

} // namespace velta::monitor
