#include "spooler.h"

#include <cups/cups.h>

#include <mutex>
#include <optional>

namespace velta::spooler {

namespace {

http_t *Conectar()
{
    return httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 10000, nullptr);
}

struct Conexao {
    http_t *http = Conectar();
    ~Conexao()
    {
        if (http)
            httpClose(http);
    }
};

std::mutex g_mutexAtual;
std::optional<QString> g_impressoraSelecionada;  // the process's choice; none: the spooler's default

} // namespace

QStringList Impressoras()
{
    Conexao c;
    if (!c.http)
        return {};
    cups_dest_t *destinos = nullptr;
    const int n = cupsGetDests2(c.http, &destinos);
    QStringList nomes;
    for (int i = 0; i < n; ++i)
        if (!destinos[i].instance)
            nomes << QString::fromUtf8(destinos[i].name);
    cupsFreeDests(n, destinos);
    return nomes;
}

QString ImpressoraPadrao()
{
    Conexao c;
    if (!c.http)
        return {};
    const char *nome = cupsGetDefault2(c.http);
    return nome ? QString::fromUtf8(nome) : QString();
}

bool ImpressoraExiste(const QString &nome)
{
    if (nome.isEmpty())
        return false;
    Conexao c;
    if (!c.http)
        return false;
    cups_dest_t *d = cupsGetNamedDest(c.http, nome.toUtf8().constData(), nullptr);
    if (!d)
        return false;
    cupsFreeDests(1, d);
    return true;
}

QString ImpressoraAtual()
{
    {
        std::lock_guard trava(g_mutexAtual);
        if (g_impressoraSelecionada)
            return *g_impressoraSelecionada;
    }
    return ImpressoraPadrao();
}

void SelecionarImpressora(const QString &nome)
{
    std::lock_guard trava(g_mutexAtual);
    if (nome.isEmpty())
        g_impressoraSelecionada.reset();
    else
        g_impressoraSelecionada = nome;
}

TrabalhoBruto::~TrabalhoBruto()
{
    if (m_idTrabalho > 0 && !m_escalonado) {
        // The half-sent request dies with its connection; the job is then cancelled on a fresh one.
        fechar();
        Conexao c;
        if (c.http)
            cupsCancelJob2(c.http, m_impressora.toUtf8().constData(), m_idTrabalho, 0);
    }
    fechar();
}

void TrabalhoBruto::fechar()
{
    if (m_http) {
        httpClose(static_cast<http_t *>(m_http));
        m_http = nullptr;
    }
}

bool TrabalhoBruto::falhar()
{
    m_erro = static_cast<int>(cupsLastError());
    m_erroTexto = QString::fromUtf8(cupsLastErrorString());
    if (m_erro == IPP_STATUS_OK)
        m_erro = IPP_STATUS_ERROR_INTERNAL;
    return false;
}

bool TrabalhoBruto::abrir(const QString &impressora)
{
    m_impressora = impressora;
    http_t *http = Conectar();
    if (!http)
        return falhar();
    m_http = http;
    if (impressora.isEmpty()) {
        m_erro = IPP_STATUS_ERROR_NOT_FOUND;
        m_erroTexto = QStringLiteral("No printer");
        return false;
    }
    cups_dest_t *d = cupsGetNamedDest(http, impressora.toUtf8().constData(), nullptr);
    if (!d) {
        falhar();
        if (m_erro == IPP_STATUS_ERROR_INTERNAL)
            m_erro = IPP_STATUS_ERROR_NOT_FOUND;
        return false;
    }
    cupsFreeDests(1, d);
    return true;
}

bool TrabalhoBruto::criar(const QString &titulo)
{
    auto *http = static_cast<http_t *>(m_http);
    if (!http)
        return falhar();
    const QByteArray nome = m_impressora.toUtf8();
    m_idTrabalho = cupsCreateJob(http, nome.constData(), titulo.toUtf8().constData(), 0, nullptr);
    if (m_idTrabalho <= 0) {
        m_idTrabalho = 0;
        return falhar();
    }
    if (cupsStartDocument(http, nome.constData(), m_idTrabalho, titulo.toUtf8().constData(), CUPS_FORMAT_RAW, 1)
        != HTTP_STATUS_CONTINUE)
        return falhar();
    m_documentoAberto = true;
    return true;
}

bool TrabalhoBruto::enviar(const QByteArray &dados)
{
    auto *http = static_cast<http_t *>(m_http);
    if (!http || !m_documentoAberto)
        return falhar();
    if (dados.isEmpty())
        return true;
    if (cupsWriteRequestData(http, dados.constData(), static_cast<size_t>(dados.size())) != HTTP_STATUS_CONTINUE)
        return falhar();
    return true;
}

bool TrabalhoBruto::escalonar()
{
    auto *http = static_cast<http_t *>(m_http);
    if (!http || !m_documentoAberto)
        return falhar();
    m_documentoAberto = false;
    if (cupsFinishDocument(http, m_impressora.toUtf8().constData()) > IPP_STATUS_OK_EVENTS_COMPLETE)
        return falhar();
    m_escalonado = true;
    return true;
}

} // namespace velta::spooler
