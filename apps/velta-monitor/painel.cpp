/*
 * Builds the dashboard's JSON from the database and turns scraped metric samples into figures for
 * the same page. LerPainel takes the time from the database once and derives the day, the current
 * shift and the chart's minutes from it, so its figures share one clock. It reads the shifts with
 * LerTurnos, picks the current one with TurnoAtual, then runs the per-line statements with those
 * bounds. Dates are day numbers with the time as a fraction, hence the divisions by 1440, the
 * minutes in a day. LerAmostraPainel works apart from the database and merges one sample at a time
 * into a line's object.
 */
#include "painel.h"

#include "core/catalogo_erros.h"
#include "metrics/observador_estacao.h"
#include "platform/formato.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <map>

namespace velta::monitor {

namespace {

using db::Parametro;

Variante Data(TDateTime t)
{
    return Variante::Data(t);
}

// Minutes since midnight for an "HH:mm" text, so "22:30" gives 1350. A text that does not parse
// gives 0, the same as midnight, so callers must look at `ok` before they use the result.
double Minutos(const QString &hhmi, bool &ok)
{
    const QTime t = QTime::fromString(hhmi.trimmed(), QStringLiteral("HH:mm"));
    ok = t.isValid();
    return ok ? (t.hour() * 60 + t.minute()) : 0;
}

QJsonObject Totais(double gravadas, double recusadas, double quilos)
{
    return {{QStringLiteral("gravadas"), gravadas}, {QStringLiteral("recusadas"), recusadas},
            {QStringLiteral("quilos"), std::round(quilos * 1000) / 1000}};
}

} // namespace

// Scans the catalogue for a message of the form "code: text" and returns the trimmed text after
// the colon. The colon is part of the prefix compared, so a code that is merely the beginning of a
// longer one does not match it.
QString DescricaoErro(const QString &codigo)
{
    for (const TErroCatalogo &e : CatalogoErros()) {
        if (e.mensagem.startsWith(codigo + QLatin1Char(':')))
            return e.mensagem.mid(codigo.size() + 1).trimmed();
    }
    return {};
}

// Called once per sample; successive calls fill the same `linha`. A labels or alarm sample whose
// label is absent or empty also ends in the last branch and returns false, leaving `linha`
// untouched.
bool LerAmostraPainel(const metricas::TAmostra &a, QJsonObject &linha)
{
    // An absent label reads as an empty string, which the conditions below treat like an empty
    // one.
    const auto rotulo = [&a](const char *nome) {
        const auto it = a.rotulos.find(QString::fromLatin1(nome));
        return it == a.rotulos.end() ? QString() : it->second;
    };
    // The nested object is taken out as a copy, so it must be written back or the new key would be
    // lost. On first use the key is missing and toObject() yields an empty object to start from.
    const auto juntar = [&linha](const QString &objeto, const QString &chave, double valor) {
        QJsonObject o = linha.value(objeto).toObject();
        o[chave] = valor;
        linha[objeto] = o;
    };
    if (a.nome == QLatin1String("velta_labels_total") && !rotulo("result").isEmpty()) {
        juntar(QStringLiteral("etiquetas"), rotulo("result"), a.valor);
    } else if (a.nome == QLatin1String("velta_labels_waiting")) {
        linha[QStringLiteral("aguardando")] = a.valor;
    } else if (a.nome == QLatin1String("velta_last_box_timestamp_seconds")) {
        linha[QStringLiteral("ultimaCaixa")] = a.valor;
    } else if (a.nome == QLatin1String("velta_alarm") && !rotulo("kind").isEmpty()) {
        // Collapses the gauge to 0 or 1: a value other than exactly 1 counts as no alarm.
        juntar(QStringLiteral("alarmes"), rotulo("kind"), a.valor == 1 ? 1 : 0);
    } else {
        return false;
    }
    return true;
}

// Keeps the statement's order by start time, on which TurnoAtual depends when shifts overlap. The
// id is the first column but the last field of TTurno, and a null id becomes an empty string.
std::vector<TTurno> LerTurnos(db::Session &sessao)
{
    std::vector<TTurno> turnos;
    for (const auto &l : sessao.executar(kSqlTurnos).linhas)
        turnos.push_back({l[1].toString(), l[2].toString(), l[3].toString(),
                          l[0].isNull() ? QString() : FloatToStr(l[0].toDouble())});
    return turnos;
}

// Compares minutes since midnight with half-open intervals: at 14:00 a shift 06:00-14:00 is over
// and one from 14:00 holds. The first match in list order wins. When none matches, the three
// output arguments keep what the caller put there, and LerPainel relies on that for its defaults.
bool TurnoAtual(const std::vector<TTurno> &turnos, TDateTime agora, TTurno &turno, TDateTime &inicio, TDateTime &fim)
{
    const TDateTime dia = SomenteData(agora);
    const double minutoAgora = (agora - dia) * 1440.0;
    for (const TTurno &t : turnos) {
        bool ok1 = false, ok2 = false;
        const double i = Minutos(t.horaInicio, ok1), f = Minutos(t.horaFim, ok2);
        // Equal start and end could mean an empty shift or a full day, so such a shift is skipped
        // like one with unreadable times.
        if (!ok1 || !ok2 || i == f)
            continue;
        // With 22:00-06:00, i is 1320 and f is 360. At 23:30 (1410) the evening branch gives today
        // 22:00 to tomorrow 06:00; at 02:00 (120) the morning branch gives yesterday 22:00 to
        // today 06:00; at 12:00 (720) neither applies.
        if (i < f) {
            if (minutoAgora >= i && minutoAgora < f) {
                turno = t, inicio = dia + i / 1440.0, fim = dia + f / 1440.0;
                return true;
            }
        } else if (minutoAgora >= i) {  // night shift, evening part
            turno = t, inicio = dia + i / 1440.0, fim = dia + 1 + f / 1440.0;
            return true;
        } else if (minutoAgora < f) {  // night shift, morning part: it began yesterday
            turno = t, inicio = dia - 1 + i / 1440.0, fim = dia + f / 1440.0;
            return true;
        }
    }
    return false;
}

// Items are read once for all lines, while the totals, refusals, minutes, rate and last boxes are
// queried line by line, five statements for each.
QJsonObject LerPainel(db::Session &sessao, const TOpcoesPainel &opcoes)
{
    const TDateTime agora = sessao.executar(kSqlAgora).linhas.at(0).at(0).toDouble();
    const TDateTime diaInicio = SomenteData(agora);
    const TDateTime diaFim = diaInicio + 1;

    const std::vector<TTurno> turnos = LerTurnos(sessao);
    TTurno turno;
    // Without a current shift these bounds stay at the whole day, so the shift totals below equal
    // the day's.
    TDateTime turnoInicio = diaInicio, turnoFim = diaFim;
    const bool temTurno = TurnoAtual(turnos, agora, turno, turnoInicio, turnoFim);
    // In the morning part of a night shift the shift began yesterday, before diaInicio. The totals
    // and the last boxes must reach back that far, or its evening boxes would be missing.
    const TDateTime desde = std::min(diaInicio, turnoInicio);

    // minutes of the chart, oldest first, ending with the current minute: from the shift's start,
    // or the last minutosGrafico minutes outside a shift
    const QDateTime minutoAtual = ParaQDateTime(agora);
    const QDateTime ultimoMinuto =
        QDateTime(minutoAtual.date(), QTime(minutoAtual.time().hour(), minutoAtual.time().minute()));
    int minutosGrafico = opcoes.minutosGrafico;
    if (temTurno) {
        // The + 1 counts the current minute too: a shift from 06:00 seen at 10:00 gives 241
        // minutes, and at 07:00 it gives 61, raised to the default 180. std::clamp needs its lower
        // bound not above the upper one, so opcoes.minutosGrafico must not exceed 1440.
        const qint64 desdeInicio = ParaQDateTime(turnoInicio).secsTo(ultimoMinuto) / 60 + 1;
        minutosGrafico = static_cast<int>(std::clamp<qint64>(desdeInicio, opcoes.minutosGrafico, 24 * 60));
    }
    const QDateTime primeiroMinuto = ultimoMinuto.addSecs(-60LL * (minutosGrafico - 1));
    QStringList chavesMinuto, rotulosMinuto;
    for (int i = 0; i < minutosGrafico; ++i) {
        const QDateTime m = primeiroMinuto.addSecs(60LL * i);
        // This key must have the same format as the TO_CHAR in kSqlPorMinuto, since the two are
        // matched as text. It carries the date because the chart can cross midnight; the label
        // shows the time alone.
        chavesMinuto << m.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        rotulosMinuto << m.toString(QStringLiteral("HH:mm"));
    }

    // open items by line
    std::map<qint64, QJsonArray> itens;
    for (const auto &l : sessao.executar(kSqlItensAbertos).linhas) {
        const QString produto = l[3].isNull() ? QString()
                                              : FloatToStr(l[3].toDouble()) + QStringLiteral(" - ") + l[4].toString();
        itens[l[0].toInt64()].append(QJsonObject{
            {QStringLiteral("ordem"), l[1].toDouble()}, {QStringLiteral("item"), l[2].toDouble()},
            {QStringLiteral("produto"), produto}, {QStringLiteral("unidade"), l[5].toString().trimmed()},
            {QStringLiteral("planejado"), l[6].toDouble()}, {QStringLiteral("produzido"), l[7].toDouble()}});
    }

    QJsonArray linhas;
    for (const auto &ln : sessao.executar(kSqlLinhas).linhas) {
        const qint64 id = ln[0].toInt64();
        const Variante linha = Variante::Inteiro64(id);
        QJsonObject o{{QStringLiteral("id"), static_cast<double>(id)},
                      {QStringLiteral("descricao"), ln[1].toString()},
                      {QStringLiteral("fornecedor"), ln[2].toString()}};

        const auto t = sessao.executar(kSqlTotais, {{QStringLiteral("linha"), linha},
                                                   {QStringLiteral("dia_inicio"), Data(diaInicio)},
                                                   {QStringLiteral("dia_fim"), Data(diaFim)},
                                                   {QStringLiteral("turno_inicio"), Data(turnoInicio)},
                                                   {QStringLiteral("turno_fim"), Data(turnoFim)},
                                                   {QStringLiteral("desde"), Data(desde)}});
        const auto &v = t.linhas.at(0);
        o[QStringLiteral("dia")] = Totais(v[0].toDouble(), v[1].toDouble(), v[2].toDouble());
        o[QStringLiteral("turno")] = Totais(v[3].toDouble(), v[4].toDouble(), v[5].toDouble());

        // refusals by code; a message without a code (an unexpected failure's own text) is ERROR_9999
        std::map<QString, double> porCodigo;
        // The statement groups by the first ten characters of the message. Several groups without
        // a code can map to the same one, so the counts are added, not assigned.
        for (const auto &r : sessao.executar(kSqlRecusas, {{QStringLiteral("linha"), linha},
                                                          {QStringLiteral("dia_inicio"), Data(diaInicio)},
                                                          {QStringLiteral("dia_fim"), Data(diaFim)}}).linhas)
            porCodigo[metricas::CodigoDoErro(r[0].toString())] += r[1].toDouble();
        QJsonArray recusas;
        for (const auto &[codigo, quantidade] : porCodigo)
            recusas.append(QJsonObject{{QStringLiteral("codigo"), codigo},
                                       {QStringLiteral("descricao"), DescricaoErro(codigo)},
                                       {QStringLiteral("quantidade"), quantidade}});
        o[QStringLiteral("recusas")] = recusas;

        std::map<QString, std::pair<double, double>> porMinuto;
        // The upper bound is exclusive and lies one minute past now, so boxes of the running
        // minute are included.
        for (const auto &r : sessao.executar(kSqlPorMinuto, {{QStringLiteral("linha"), linha},
                                                            {QStringLiteral("desde"), Data(ParaTDateTime(primeiroMinuto))},
                                                            {QStringLiteral("ate"), Data(agora + 1.0 / 1440)}}).linhas)
            porMinuto[r[0].toString()] = {r[1].toDouble(), r[2].toDouble()};
        QJsonArray gravadas, recusadasMin;
        // The statement returns no row for a minute without boxes. Walking the keys puts a 0 there
        // and keeps both arrays as long as the labels, which the chart pairs by position.
        for (const QString &chave : chavesMinuto) {
            const auto it = porMinuto.find(chave);
            gravadas.append(it == porMinuto.end() ? 0 : it->second.first);
            recusadasMin.append(it == porMinuto.end() ? 0 : it->second.second);
        }
        o[QStringLiteral("porMinuto")] = QJsonObject{{QStringLiteral("minutos"), QJsonArray::fromStringList(rotulosMinuto)},
                                                     {QStringLiteral("gravadas"), gravadas},
                                                     {QStringLiteral("recusadas"), recusadasMin}};

        // Boxes per minute to one decimal: 23 boxes in the last five minutes give 23 / 5 * 10 =
        // 46, then 4.6.
        const auto ritmo = sessao.executar(kSqlRitmo, {{QStringLiteral("linha"), linha},
                                                      {QStringLiteral("de5"), Data(agora - 5.0 / 1440)},
                                                      {QStringLiteral("de15"), Data(agora - 15.0 / 1440)},
                                                      {QStringLiteral("ate"), Data(agora)}});
        o[QStringLiteral("ritmo")] = QJsonObject{
            {QStringLiteral("min5"), std::round(ritmo.linhas.at(0)[0].toDouble() / 5 * 10) / 10},
            {QStringLiteral("min15"), std::round(ritmo.linhas.at(0)[1].toDouble() / 15 * 10) / 10}};

        o[QStringLiteral("itens")] = itens.count(id) ? itens[id] : QJsonArray();

        QJsonArray ultimas;
        const auto u = sessao.executar(kSqlUltimas, {{QStringLiteral("linha"), linha}, {QStringLiteral("desde"), Data(desde)}});
        for (const auto &r : u.linhas) {
            // The statement already stops at 12 rows, so this option can shorten the list but not
            // lengthen it.
            if (ultimas.size() >= opcoes.ultimas)
                break;
            const QString mensagem = r[3].toString();
            const bool gravada = mensagem == kMensagemGravada;
            // A refused box gets a JSON null for its weight, which keeps it apart from a recorded
            // box of 0 kg.
            ultimas.append(QJsonObject{
                {QStringLiteral("evento"), r[0].toDouble()},
                {QStringLiteral("hora"), r[1].toString()},
                {QStringLiteral("preEtiqueta"), r[2].isNull() ? QString() : FloatToStr(r[2].toDouble())},
                {QStringLiteral("caixa"), r[4].toString()},
                {QStringLiteral("quilos"), gravada ? QJsonValue(r[5].toDouble()) : QJsonValue()},
                {QStringLiteral("resultado"), gravada ? QStringLiteral("gravada") : QStringLiteral("recusada")},
                {QStringLiteral("mensagem"), mensagem}});
        }
        o[QStringLiteral("ultimas")] = ultimas;
        linhas.append(o);
    }

    QJsonObject painel{{QStringLiteral("agora"), ParaQDateTime(agora).toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))},
                       {QStringLiteral("dia"), FormatarData(diaInicio)},
                       {QStringLiteral("linhas"), linhas}};
    // Null outside a shift, whereas inicioTurno below always holds a date-time and falls back to
    // the start of the day.
    painel[QStringLiteral("turno")] =
        temTurno ? QJsonValue(QJsonObject{{QStringLiteral("descricao"), turno.descricao},
                                          {QStringLiteral("inicio"), turno.horaInicio},
                                          {QStringLiteral("fim"), turno.horaFim}})
                 : QJsonValue();
    painel[QStringLiteral("inicioTurno")] = ParaQDateTime(temTurno ? turnoInicio : diaInicio).toString(Qt::ISODate);
    painel[QStringLiteral("inicioGrafico")] = primeiroMinuto.toString(Qt::ISODate);
    QJsonArray listaTurnos;
    // Lists the shifts as stored, including those TurnoAtual skips for their times.
    for (const TTurno &t : turnos)
        listaTurnos.append(QJsonObject{{QStringLiteral("id"), t.id}, {QStringLiteral("descricao"), t.descricao},
                                       {QStringLiteral("inicio"), t.horaInicio}, {QStringLiteral("fim"), t.horaFim}});
    painel[QStringLiteral("turnos")] = listaTurnos;
    return painel;
}

} // namespace velta::monitor
