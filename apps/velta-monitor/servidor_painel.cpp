#include "servidor_painel.h"

#include "platform/erro.h"

#include <QFile>
#include <QJsonDocument>

namespace velta::monitor {

namespace {

struct TArquivoWeb {
    const char *caminho;
    const char *recurso;
    const char *tipo;
};

const TArquivoWeb kArquivos[] = {
    {"/", ":/monitor/index.html", "text/html; charset=utf-8"},
    {"/index.html", ":/monitor/index.html", "text/html; charset=utf-8"},
    {"/painel.js", ":/monitor/painel.js", "text/javascript; charset=utf-8"},
    {"/painel.css", ":/monitor/painel.css", "text/css; charset=utf-8"},
    {"/chart.umd.js", ":/monitor/chart.umd.js", "text/javascript; charset=utf-8"},
};

} // namespace

bool GraficosDisponiveis()
{
    return QFile::exists(QStringLiteral(":/monitor/chart.umd.js"));
}

TServidorPainel::TServidorPainel(std::shared_ptr<db::Session> sessao, TColetorEstacoes &coletor, TOpcoesPainel opcoes)
    : m_sessao(std::move(sessao)), m_coletor(coletor), m_opcoes(opcoes)
{
}

QByteArray TServidorPainel::dados()
{
    if (!m_lido.isValid() || m_lido.elapsed() >= validadeMs) {
        try {
            m_painel = LerPainel(*m_sessao, m_opcoes);
            m_erroBanco.clear();
        } catch (const Erro &e) {
            // the last figures stay on the page, marked as old
            m_erroBanco = e.mensagem();
        }
        m_lido.start();
    }
    QJsonObject o = m_painel;
    o[QStringLiteral("erroBanco")] = m_erroBanco.isEmpty() ? QJsonValue() : QJsonValue(m_erroBanco);
    o[QStringLiteral("estacoes")] = m_coletor.estacoes();
    o[QStringLiteral("enlaces")] = m_coletor.linhas();
    o[QStringLiteral("graficos")] = GraficosDisponiveis();
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

metricas::TRespostaHttp TServidorPainel::atender(const metricas::TPedidoHttp &pedido)
{
    if (pedido.caminho == QLatin1String("/api/painel")) {
        metricas::TRespostaHttp r;
        r.tipoConteudo = "application/json; charset=utf-8";
        r.corpo = dados();
        if (!m_erroBanco.isEmpty() && m_painel.isEmpty())
            r.status = 503;
        return r;
    }
    for (const TArquivoWeb &a : kArquivos) {
        if (pedido.caminho == QLatin1String(a.caminho)) {
            QFile f(QString::fromLatin1(a.recurso));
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
