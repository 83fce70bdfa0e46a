/*
 * Translates the station's events into writes on a shared registry: outcomes add to counters,
 * states set gauges and box times feed a histogram. The constructor declares the families before
 * an event can write to them, and starting a line creates its main series at 0. Most events go
 * straight to the registry, which has its own lock. The database link is the exception: the
 * probe's answer and each line's own view are kept under m_trava and merged in escreverBanco.
 */
#include "metricas_estacao.h"

#include <QDateTime>

namespace velta::metricas {

namespace {
const QString kCaixas = QStringLiteral("velta_boxes_total");
const QString kQuilos = QStringLiteral("velta_box_net_kilograms_total");
const QString kEtiquetas = QStringLiteral("velta_labels_total");
const QString kEnlace = QStringLiteral("velta_link_up");
const QString kRodando = QStringLiteral("velta_station_running");
const QString kTempo = QStringLiteral("velta_box_seconds");
const QString kAguardando = QStringLiteral("velta_labels_waiting");
const QString kUltimaCaixa = QStringLiteral("velta_last_box_timestamp_seconds");
const QString kAlarme = QStringLiteral("velta_alarm");
// The kind label is plain text, so an alarm reported under another spelling opens a second series
// and leaves the one zeroed at start unchanged.
const char *const kTiposAlarme[] = {"printer", "database", "controller", "scale", "reader", "plc", "stalled"};

TRotulos Linha(qint32 linha)
{
    // The registry tells series apart by their label text in the order given, so the line comes
    // first in each call; swapping labels would start a separate series.
    return {{QStringLiteral("line"), QString::number(linha)}};
}

double AgoraUnix()
{
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}
} // namespace

std::vector<double> TMetricasEstacao::LimitesTempoCaixa()
{
    // Upper bounds in seconds, inclusive: a box of 0.03 s falls in the 0.05 bucket, one of 40 s
    // only in +Inf.
    return {0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30};
}

TMetricasEstacao::TMetricasEstacao(TRegistroMetricas &registro) : m_registro(registro)
{
    using T = TRegistroMetricas::Tipo;
    // Declaring precedes any write: a family first created by a write has no help text, a
    // histogram no bounds, and a later declaration is ignored.
    m_registro.declarar(kCaixas, T::Contador, QStringLiteral("Boxes that reached an outcome, by line, outcome and error code."));
    m_registro.declarar(kQuilos, T::Contador, QStringLiteral("Net kilograms of the recorded boxes."));
    m_registro.declarar(kEtiquetas, T::Contador, QStringLiteral("Label jobs by result."));
    m_registro.declarar(kEnlace, T::Medidor, QStringLiteral("1 while a link of the line is up, 0 while it is down."));
    m_registro.declarar(kRodando, T::Medidor, QStringLiteral("1 while the station runs the line."));
    m_registro.declarar(kTempo, T::Histograma,
                        QStringLiteral("Seconds from a box record's arrival to the box's outcome."), LimitesTempoCaixa());
    m_registro.declarar(kAguardando, T::Medidor, QStringLiteral("Labels not printed while the printer does not answer."));
    m_registro.declarar(kUltimaCaixa, T::Medidor, QStringLiteral("Unix time of the line's last box outcome."));
    m_registro.declarar(kAlarme, T::Medidor, QStringLiteral("1 while a fault of the line's station lasts, by kind."));
}

void TMetricasEstacao::estacaoRodando(qint32 linha, bool rodando)
{
    const TRotulos l = Linha(linha);
    {
        // Inserting the line and writing its link under one lock keeps a concurrent
        // bancoDisponivel from missing the new line or being overwritten by an older answer.
        std::lock_guard trava(m_trava);
        m_linhas.insert(linha);
        escreverBanco(linha);
    }
    m_registro.definir(kRodando, l, rodando ? 1 : 0);
    // the line's counters show from the start, at 0
    m_registro.somar(kCaixas, {l[0], {QStringLiteral("outcome"), QStringLiteral("recorded")}}, 0);
    // Adding 0 creates the series if absent and leaves an existing total alone, so restarting a
    // line does not reset its counters.
    m_registro.somar(kQuilos, l, 0);
    m_registro.somar(kEtiquetas, {l[0], {QStringLiteral("result"), QStringLiteral("printed")}}, 0);
    m_registro.somar(kEtiquetas, {l[0], {QStringLiteral("result"), QStringLiteral("failed")}}, 0);
    // Only a start clears these gauges; after a stop they keep their last values.
    if (rodando) {
        m_registro.definir(kAguardando, l, 0);
        for (const char *tipo : kTiposAlarme)
            m_registro.definir(kAlarme, {l[0], {QStringLiteral("kind"), QString::fromLatin1(tipo)}}, 0);
    }
}

void TMetricasEstacao::caixaGravada(qint32 linha, double pesoLiquidoKg, double segundos)
{
    const TRotulos l = Linha(linha);
    m_registro.somar(kCaixas, {l[0], {QStringLiteral("outcome"), QStringLiteral("recorded")}});
    // A net weight of zero or less leaves the kilograms as they were, though the box still counts.
    m_registro.somar(kQuilos, l, pesoLiquidoKg);
    m_registro.observar(kTempo, l, segundos);
    m_registro.definir(kUltimaCaixa, l, AgoraUnix());
}

void TMetricasEstacao::caixaRecusada(qint32 linha, const QString &codigo, double segundos)
{
    const TRotulos l = Linha(linha);
    // Each error code has its own series, which first appears when a box is refused with that
    // code.
    m_registro.somar(kCaixas, {l[0], {QStringLiteral("outcome"), QStringLiteral("refused")}, {QStringLiteral("code"), codigo}});
    m_registro.observar(kTempo, l, segundos);
    m_registro.definir(kUltimaCaixa, l, AgoraUnix());
}

void TMetricasEstacao::etiquetaImpressa(qint32 linha, bool impressa)
{
    m_registro.somar(kEtiquetas, {{QStringLiteral("line"), QString::number(linha)},
                                  {QStringLiteral("result"), impressa ? QStringLiteral("printed") : QStringLiteral("failed")}});
    // A failed job takes the printer link down but leaves the waiting gauge alone, since the
    // number of labels comes through impressora.
    definirEnlace(linha, QStringLiteral("printer"), impressa);
    if (impressa)
        m_registro.definir(kAguardando, Linha(linha), 0);
}

void TMetricasEstacao::impressora(qint32 linha, bool respondeu, int etiquetasAguardando, const QString &)
{
    definirEnlace(linha, QStringLiteral("printer"), respondeu);
    // An answering printer writes 0 whatever count is passed: true with 3 waiting gives 0, false
    // with 3 gives 3.
    m_registro.definir(kAguardando, Linha(linha), respondeu ? 0 : etiquetasAguardando);
}

void TMetricasEstacao::alarme(qint32 linha, const QString &tipo, bool ativo)
{
    m_registro.definir(kAlarme, {{QStringLiteral("line"), QString::number(linha)}, {QStringLiteral("kind"), tipo}},
                       ativo ? 1 : 0);
}

void TMetricasEstacao::bancoDisponivel(bool disponivel)
{
    std::lock_guard trava(m_trava);
    m_banco = disponivel;
    // Lines are not removed from m_linhas when they stop, so their link keeps following the probe.
    for (qint32 linha : m_linhas)
        escreverBanco(linha);
}

void TMetricasEstacao::escreverBanco(qint32 linha)
{
    const auto estacao = m_bancoEstacao.find(linha);
    if (!m_banco && estacao == m_bancoEstacao.end())
        return;  // nobody has said anything of the database yet
    // Either source can take the link down and a silent one counts as up: probe true with station
    // false gives 0, no probe yet with station true gives 1.
    const bool ativo = m_banco.value_or(true) && (estacao == m_bancoEstacao.end() || estacao->second);
    definirEnlace(linha, QStringLiteral("database"), ativo);
}

void TMetricasEstacao::enlace(qint32 linha, const QString &nome, bool ativo)
{
    if (nome == QLatin1String("database")) {
        std::lock_guard trava(m_trava);
        m_bancoEstacao[linha] = ativo;
        // Registers a line that may not have started yet, so that later probe answers rewrite its
        // link too.
        m_linhas.insert(linha);
        escreverBanco(linha);
        // Going on to definirEnlace would overwrite the merged state with the station's view
        // alone.
        return;
    }
    definirEnlace(linha, nome, ativo);
}

void TMetricasEstacao::definirEnlace(qint32 linha, const QString &nome, bool ativo)
{
    m_registro.definir(kEnlace, {{QStringLiteral("line"), QString::number(linha)}, {QStringLiteral("link"), nome}},
                       ativo ? 1 : 0);
}

} // namespace velta::metricas
