/*
 * Answers the dashboard's HTTP requests: the token check comes first, then the path selects the
 * JSON figures, a report download or a file embedded in the program. Both the figures and the
 * reports need the database session, which is opened on demand and retried after a pause, and they
 * share the last error text. A timer and each data request feed the collector's view of the
 * stations into the alarm history, which opens, refreshes and ends entries by comparing one look
 * with the next. The timer and the requests touch the same members without a lock, so they must
 * run on one thread.
 */
#include "servidor_painel.h"

#include "apps/velta-monitor/relatorio_turno.h"
#include "platform/arquivo_secreto.h"
#include "platform/erro.h"

#include <QBuffer>
#include <QFile>
#include <QJsonDocument>
#include <QUrlQuery>
#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace velta::monitor {

namespace {

struct TArquivoWeb {
    const char *caminho;
    const char *recurso;
    const char *tipo;
};

// Matched by exact path after the API routes. A page file needs an entry here as well as a place
// in the resources; if it must load without the token, atender's list of public paths has to name
// it too.
const TArquivoWeb kArquivos[] = {
    {"/", ":/monitor/index.html", "text/html; charset=utf-8"},
    {"/index.html", ":/monitor/index.html", "text/html; charset=utf-8"},
    {"/painel.js", ":/monitor/painel.js", "text/javascript; charset=utf-8"},
    {"/painel.css", ":/monitor/painel.css", "text/css; charset=utf-8"},
    {"/chart.umd.js", ":/monitor/chart.umd.js", "text/javascript; charset=utf-8"},
};

/// Equal texts, in a time that does not depend on where they differ.
bool IguaisTempoConstante(const QByteArray &a, const QByteArray &b)
{
    // Starting at 1 for unequal sizes matters because the shorter text is padded with zeros below:
    // without it, a text and the same text followed by a NUL byte would compare equal.
    unsigned char diferenca = a.size() == b.size() ? 0 : 1;
    const qsizetype n = std::max(a.size(), b.size());
    // Differences are gathered with OR and the loop has no early exit. For "abc" and "abd" the
    // last step gives 0x63 ^ 0x64 = 0x07, so the result is false, but only after all three bytes
    // were visited.
    for (qsizetype i = 0; i < n; ++i)
        diferenca |= static_cast<unsigned char>((i < a.size() ? a[i] : 0) ^ (i < b.size() ? b[i] : 0));
    return diferenca == 0;
}

} // namespace

void THistoricoAlarmes::observar(const QJsonObject &linhas, const QJsonArray &estacoes, const QDateTime &agora)
{
    // Finds the entry still running for this station, line and kind. Ended entries never match, so
    // an alarm that returns gets a new entry with its own start. The pointer goes into m_alarmes
    // and is invalid after a push_back, hence the fresh search for each alarm.
    auto aberto = [this](const QString &estacao, const QString &linha, const QString &tipo) -> Alarme * {
        for (Alarme &a : m_alarmes)
            if (!a.ate.isValid() && a.estacao == estacao && a.linha == linha && a.tipo == tipo)
                return &a;
        return nullptr;
    };
    // the stations themselves: one that answered before and no longer does
    std::vector<QString> semResposta;
    for (const QJsonValue &v : estacoes) {
        const QJsonObject e = v.toObject();
        const QString url = e.value(QStringLiteral("url")).toString();
        const bool ok = e.value(QStringLiteral("ok")).toBool();
        // A station still waiting for its first query is not ok either, but that raises no alarm.
        // It does enter semResposta, so its lines are left alone as well.
        const bool consultada = e.value(QStringLiteral("erro")).toString() != QStringLiteral("ainda não consultada");
        Alarme *a = aberto(url, QString(), QStringLiteral("estacao"));
        if (!ok && consultada && !a)
            m_alarmes.push_back({url, QString(), QStringLiteral("estacao"), agora, {}, 0});
        else if (ok && a)
            a->ate = agora;
        if (!ok)
            semResposta.push_back(url);
    }
    for (auto it = linhas.begin(); it != linhas.end(); ++it) {
        const QJsonObject linha = it.value().toObject();
        const QString estacao = linha.value(QStringLiteral("estacao")).toString();
        // With no answer, whatever the line says is not current; taking it into account could
        // start or end alarms on old data.
        if (std::find(semResposta.begin(), semResposta.end(), estacao) != semResposta.end())
            continue;
        const QJsonObject alarmes = linha.value(QStringLiteral("alarmes")).toObject();
        for (auto a = alarmes.begin(); a != alarmes.end(); ++a) {
            Alarme *atual = aberto(estacao, it.key(), a.key());
            // Traced over four looks with values 1, 1, 0, 1: the first opens an entry, the second
            // finds it and refreshes only the count, the third sets its end, and the fourth opens
            // a second entry.
            if (a.value().toInt() == 1 && !atual) {
                m_alarmes.push_back({estacao, it.key(), a.key(), agora, {}, 0});
                atual = &m_alarmes.back();
            } else if (a.value().toInt() != 1 && atual) {
                atual->ate = agora;
                // Skips the update below, so an ended alarm keeps the waiting count of its last
                // active look.
                continue;
            }
            // Null here means the alarm is inactive and had no running entry.
            if (atual)
                atual->aguardando = linha.value(QStringLiteral("aguardando")).toDouble();
        }
    }
    // an alarm of a line the station no longer reports (restarted, line stopped) has ended
    for (Alarme &a : m_alarmes) {
        // Entries with an empty line belong to the stations themselves and are ended in the first
        // loop, not here.
        if (a.ate.isValid() || a.linha.isEmpty())
            continue;
        if (std::find(semResposta.begin(), semResposta.end(), a.estacao) != semResposta.end())
            continue;
        // A line that is gone gives an empty object, whose station text differs from the entry's,
        // so the alarm ends. The same happens when the line is now reported by another station, or
        // when the alarm's kind is no longer listed, since a missing value reads as 0.
        const QJsonObject linha = linhas.value(a.linha).toObject();
        if (linha.value(QStringLiteral("estacao")).toString() != a.estacao ||
            linha.value(QStringLiteral("alarmes")).toObject().value(a.tipo).toInt() != 1)
            a.ate = agora;
    }
}

void THistoricoAlarmes::esquecerAntes(const QDateTime &inicio)
{
    // Active alarms stay however long ago they started; only the end time counts here.
    std::erase_if(m_alarmes, [&inicio](const Alarme &a) { return a.ate.isValid() && a.ate < inicio; });
    // a bound for a station that flaps all shift long: the latest 500 ended ones stay
    const auto encerrados = std::count_if(m_alarmes.begin(), m_alarmes.end(), [](const Alarme &a) { return a.ate.isValid(); });
    // The count is signed, so 120 ended alarms give -380 and the loop does not run. With 503,
    // three are removed from the front, where the entries recorded first stand; active ones are
    // stepped over and not counted.
    auto excesso = encerrados - 500;
    for (auto it = m_alarmes.begin(); excesso > 0 && it != m_alarmes.end();) {
        if (it->ate.isValid()) {
            it = m_alarmes.erase(it);
            --excesso;
        } else {
            ++it;
        }
    }
}

QJsonArray THistoricoAlarmes::json() const
{
    std::vector<const Alarme *> ordem;
    for (const Alarme &a : m_alarmes)
        ordem.push_back(&a);
    // For example: active since 08:10, active since 08:40, ended at 09:30, ended at 09:05. Sorting
    // pointers leaves m_alarmes in the order of recording, which esquecerAntes relies on when it
    // trims from the front.
    std::stable_sort(ordem.begin(), ordem.end(), [](const Alarme *a, const Alarme *b) {
        if (a->ate.isValid() != b->ate.isValid())
            return !a->ate.isValid();
        return a->ate.isValid() ? a->ate > b->ate : a->desde < b->desde;
    });
    QJsonArray lista;
    for (const Alarme *a : ordem)
        lista.append(QJsonObject{{QStringLiteral("estacao"), a->estacao},
                                 {QStringLiteral("linha"), a->linha},
                                 {QStringLiteral("tipo"), a->tipo},
                                 {QStringLiteral("desde"), a->desde.toString(QStringLiteral("HH:mm:ss"))},
                                 {QStringLiteral("ate"), a->ate.isValid() ? QJsonValue(a->ate.toString(QStringLiteral("HH:mm:ss")))
                                                                          : QJsonValue()},
                                 {QStringLiteral("ativo"), !a->ate.isValid()},
                                 {QStringLiteral("aguardando"), a->aguardando}});
    return lista;
}

bool LerSegredo(const QString &arquivo, QString &segredo, QString &erro)
{
    struct stat info {};
    const QByteArray caminho = QFile::encodeName(arquivo);
    if (::stat(caminho.constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        erro = QStringLiteral("o arquivo do token %1 não existe ou não é um arquivo comum").arg(arquivo);
        return false;
    }
    // The mask covers every permission bit of group and others: mode 0640 leaves 040 and is
    // refused, 0600 leaves 0 and passes. The owner must be the effective user of the process.
    if ((info.st_mode & 077) != 0 || info.st_uid != ::geteuid()) {
        erro = QStringLiteral("o arquivo do token %1 deve pertencer ao usuário do monitor e não dar acesso a outros "
                              "(chmod 600)").arg(arquivo);
        return false;
    }
    try {
        segredo = LerSenhaDeArquivo(arquivo).trimmed();
    } catch (const Erro &e) {
        erro = e.mensagem();
        return false;
    }
    // Counted after trimming, so surrounding blanks do not help to reach the minimum. `segredo` is
    // already filled when this fails; callers must go by the return value.
    if (segredo.size() < 16) {
        erro = QStringLiteral("o token em %1 deve ter ao menos 16 caracteres").arg(arquivo);
        return false;
    }
    return true;
}

bool GraficosDisponiveis()
{
    return QFile::exists(QStringLiteral(":/monitor/chart.umd.js"));
}

TServidorPainel::TServidorPainel(std::shared_ptr<db::Session> sessao, TColetorEstacoes &coletor, TOpcoesPainel opcoes)
    : m_sessao(std::move(sessao)), m_coletor(coletor), m_opcoes(opcoes)
{
    // The timer keeps the history current even when no browser is asking. It needs a running event
    // loop in the thread that creates this object, and `coletor` is held by reference, so it must
    // outlive the server.
    m_relogioAlarmes.setInterval(500);
    QObject::connect(&m_relogioAlarmes, &QTimer::timeout, &m_relogioAlarmes, [this] { observarAlarmes(); });
    m_relogioAlarmes.start();
}

TServidorPainel::TServidorPainel(AbrirSessao abrir, TColetorEstacoes &coletor, TOpcoesPainel opcoes)
    : TServidorPainel(std::shared_ptr<db::Session>(), coletor, opcoes)
{
    m_abrir = std::move(abrir);  // opened by the first data request
}

bool TServidorPainel::sessaoAberta()
{
    if (m_sessao)
        return true;
    // Between attempts the call fails at once and m_erroBanco keeps the reason of the last one, so
    // frequent page requests do not each wait for a connection attempt.
    if (!m_abrir || (m_tentativa.isValid() && m_tentativa.elapsed() < reabrirMs))
        return false;
    m_tentativa.start();
    try {
        m_sessao = m_abrir();
        // Logged only if an earlier attempt had failed; a first attempt that succeeds writes
        // nothing.
        if (registrar && !m_erroBanco.isEmpty())
            registrar(QStringLiteral("banco de dados disponível"));
        m_erroBanco.clear();
        return true;
    } catch (const Erro &e) {
        // The same reason repeated at each attempt goes to the journal once; a different reason is
        // written again. The comparison must come before m_erroBanco is overwritten.
        if (registrar && e.mensagem() != m_erroBanco)
            registrar(e.mensagem());
        m_erroBanco = e.mensagem();
        return false;
    }
}

void TServidorPainel::observarAlarmes()
{
    m_alarmes.observar(m_coletor.linhas(), m_coletor.estacoes(), QDateTime::currentDateTime());
    // Until a reading has supplied a valid shift start, ended alarms are kept for the last 12
    // hours instead.
    const QDateTime inicioTurno = QDateTime::fromString(m_painel.value(QStringLiteral("inicioTurno")).toString(), Qt::ISODate);
    m_alarmes.esquecerAntes(inicioTurno.isValid() ? inicioTurno : QDateTime::currentDateTime().addSecs(-12 * 3600));
}

QByteArray TServidorPainel::dados()
{
    // With validadeMs at 2000 and a request every 500 ms, about one request in four reads the
    // database; the others reuse m_painel.
    if (sessaoAberta() && (!m_lido.isValid() || m_lido.elapsed() >= validadeMs)) {
        try {
            m_painel = LerPainel(*m_sessao, m_opcoes);
            m_erroBanco.clear();
            ++m_leituras;
        } catch (const Erro &e) {
            // the last figures stay on the page, marked as old
            m_erroBanco = e.mensagem();
        }
        // Restarted after a failed reading too, so a database in trouble is not queried again
        // before validadeMs has passed.
        m_lido.start();
    }
    observarAlarmes();
    // Works on a copy, so the keys added below do not enter m_painel, which holds only what the
    // database gave.
    QJsonObject o = m_painel;
    o[QStringLiteral("erroBanco")] = m_erroBanco.isEmpty() ? QJsonValue() : QJsonValue(m_erroBanco);
    o[QStringLiteral("semPlanta")] = !m_sessao;
    o[QStringLiteral("leitura")] = m_leituras;  // the page redraws its charts only for a new reading
    o[QStringLiteral("estacoes")] = m_coletor.estacoes();
    o[QStringLiteral("enlaces")] = m_coletor.linhas();
    o[QStringLiteral("alarmes")] = m_alarmes.json();
    o[QStringLiteral("agoraUnix")] = static_cast<double>(QDateTime::currentSecsSinceEpoch());
    o[QStringLiteral("graficos")] = GraficosDisponiveis();
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

metricas::TRespostaHttp TServidorPainel::relatorio(const metricas::TPedidoHttp &pedido, bool pdf)
{
    if (!sessaoAberta())
        return metricas::TRespostaHttp::Texto(503, m_erroBanco.toUtf8() + '\n');
    try {
        TPeriodoRelatorio periodo;
        QString erro;
        // A day or shift that cannot be resolved is the request's fault and answers 400, while a
        // database error thrown in this block answers 503.
        if (!PeriodoRelatorio(*m_sessao, pedido.consulta.queryItemValue(QStringLiteral("dia"), QUrl::FullyDecoded),
                              pedido.consulta.queryItemValue(QStringLiteral("turno"), QUrl::FullyDecoded), periodo, erro))
            return metricas::TRespostaHttp::Texto(400, erro.toUtf8() + '\n');
        const TRelatorioTurno r = LerRelatorio(*m_sessao, periodo);
        metricas::TRespostaHttp resposta;
        // A period starting on 17/12/2026 at 05:00 gives relatorio_20261217_0500, so the reports
        // of two shifts of one day get different names.
        const QString nome = QStringLiteral("relatorio_%1").arg(ParaQDateTime(periodo.inicio).toString(QStringLiteral("yyyyMMdd_HHmm")));
        if (pdf) {
            // The buffer writes straight into the response's body, so the PDF is not copied
            // afterwards.
            QBuffer buffer(&resposta.corpo);
            buffer.open(QIODevice::WriteOnly);
            if (!RelatorioPdf(r, &buffer))
                return metricas::TRespostaHttp::Texto(500, "não foi possível gerar o PDF\n");
            resposta.tipoConteudo = "application/pdf";
        } else {
            resposta.corpo = RelatorioCsv(r);
            resposta.tipoConteudo = "text/csv; charset=utf-8";
        }
        resposta.cabecalhos << "Content-Disposition: attachment; filename=\"" + nome.toLatin1() + (pdf ? ".pdf\"" : ".csv\"");
        return resposta;
    } catch (const Erro &e) {
        return metricas::TRespostaHttp::Texto(503, e.mensagem().toUtf8() + '\n');
    }
}

metricas::TRespostaHttp TServidorPainel::atender(const metricas::TPedidoHttp &pedido)
{
    // the page's script, style and charting library hold nothing of the plant: the browser loads
    // them by their plain names; the page itself and every data request need the token
    const bool publico = pedido.caminho == QLatin1String("/painel.js") || pedido.caminho == QLatin1String("/painel.css") ||
                         pedido.caminho == QLatin1String("/chart.umd.js");
    // Checked before any routing, so without the token an unknown path answers 401 rather than
    // 404. An empty m_token turns the check off.
    if (!m_token.isEmpty() && !publico &&
        !IguaisTempoConstante(pedido.consulta.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded).toUtf8(),
                              m_token.toUtf8()))
        return metricas::TRespostaHttp::Texto(401, "acesso negado: abra o painel com ?token=... (o token do monitor)\n");
    if (pedido.caminho == QLatin1String("/api/painel")) {
        metricas::TRespostaHttp r;
        r.tipoConteudo = "application/json; charset=utf-8";
        r.corpo = dados();
        return r;
    }
    if (pedido.caminho == QLatin1String("/api/relatorio.csv"))
        return relatorio(pedido, false);
    if (pedido.caminho == QLatin1String("/api/relatorio.pdf"))
        return relatorio(pedido, true);
    for (const TArquivoWeb &a : kArquivos) {
        if (pedido.caminho == QLatin1String(a.caminho)) {
            QFile f(QString::fromLatin1(a.recurso));
            // The path is known but its resource was not built in, as can happen with the charting
            // library; GraficosDisponiveis tells the page about that case beforehand.
            if (!f.open(QIODevice::ReadOnly))
                return metricas::TRespostaHttp::Texto(404, "não incluído nesta versão\n");
            metricas::TRespostaHttp r;
            r.tipoConteudo = a.tipo;
            r.corpo = f.readAll();
            return r;
        }
    }
    return metricas::TRespostaHttp::Texto(404, "não encontrado\n");
}

} // namespace velta::monitor
