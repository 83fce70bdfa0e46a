#include "saida_impressora.h"

#include "platform/codec1252.h"
#include "platform/erro.h"
#include "platform/portas.h"
#include "platform/spooler.h"

#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace velta {

namespace {

thread_local QString t_falhaSaida;

void DefinirFalhaSaida(const QString &texto)
{
    t_falhaSaida = texto;
}

constexpr int kEsperaConexaoMs = 5000;
constexpr int kEsperaEscritaMs = 10000;
const QString kNomeDocumentoSpooler = QStringLiteral("Spooler Document Name");

} // namespace

TTipoPorta ClassificarPorta(const QString &porta, bool arquivoEtiqueta)
{
    if (porta.toUpper() == QLatin1String("GENERIC"))
        return TTipoPorta::Generic;
    if (porta == QLatin1String("TSPRN") || (arquivoEtiqueta && porta == QLatin1String("PRN")))
        return TTipoPorta::DispositivoTexto;
    if (porta.startsWith(QLatin1String("tcp://"), Qt::CaseInsensitive))
        return TTipoPorta::Rede;
    if (!CaminhoDispositivoImpressora(porta, QString()).isEmpty())
        return TTipoPorta::Dispositivo;
    if (!LerFilaCompartilhada(porta).isEmpty())
        return TTipoPorta::Fila;
    return TTipoPorta::Arquivo;
}

QString LerFilaCompartilhada(const QString &porta)
{
    static const QRegularExpression unc(QStringLiteral("^\\\\\\\\[^\\\\/]+\\\\([^\\\\/]+)$"));
    const auto m = unc.match(porta.trimmed());
    return m.hasMatch() ? m.captured(1) : QString();
}

bool LerEnderecoRede(const QString &porta, QString &host, quint16 &portaTcp)
{
    if (!porta.startsWith(QLatin1String("tcp://"), Qt::CaseInsensitive))
        return false;
    const QUrl url(QStringLiteral("tcp://") + porta.mid(6), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.port() <= 0 || !url.path().isEmpty())
        return false;
    host = url.host();
    portaTcp = static_cast<quint16>(url.port());
    return true;
}

class TSaidaImpressora::Destino {
public:
    virtual ~Destino() = default;
    virtual bool escrever(const QByteArray &bytes, const QString &texto) = 0;
    virtual bool fechar() = 0;
};

namespace {

/// A file, created or overwritten, or a device (a serial port, a printer port, a pseudo-terminal),
/// which must exist: a device that is not there is a failure, never a new file of its name.
class DestinoArquivo : public TSaidaImpressora::Destino {
public:
    explicit DestinoArquivo(int fd) : m_fd(fd) {}
    ~DestinoArquivo() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    static std::unique_ptr<DestinoArquivo> Abrir(const QString &nome, bool dispositivo)
    {
        if (nome.isEmpty())
            return nullptr;
        const QByteArray caminho = QFile::encodeName(nome);
        if (dispositivo) {
            // not blocking on the open (a serial line without carrier), blocking for the writes
            const int fd = ::open(caminho.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
            if (fd < 0) {
                DefinirFalhaSaida(QString::fromLocal8Bit(std::strerror(errno)));
                return nullptr;
            }
            const int flags = ::fcntl(fd, F_GETFL);
            if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
                ::close(fd);
                return nullptr;
            }
            return std::make_unique<DestinoArquivo>(fd);
        }
        const int fd = ::open(caminho.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd < 0) {
            DefinirFalhaSaida(QString::fromLocal8Bit(std::strerror(errno)));
            return nullptr;
        }
        return std::make_unique<DestinoArquivo>(fd);
    }
    bool escrever(const QByteArray &bytes, const QString &) override
    {
        qsizetype feito = 0;
        while (feito < bytes.size()) {
            const ssize_t n = ::write(m_fd, bytes.constData() + feito, static_cast<size_t>(bytes.size() - feito));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            feito += n;
        }
        return true;
    }
    bool fechar() override
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

/// A networked label printer on its raw port.
class DestinoRede : public TSaidaImpressora::Destino {
public:
    static std::unique_ptr<DestinoRede> Abrir(const QString &porta)
    {
        QString host;
        quint16 portaTcp = 0;
        if (!LerEnderecoRede(porta, host, portaTcp))
            return nullptr;
        auto d = std::make_unique<DestinoRede>();
        d->m_socket.connectToHost(host, portaTcp);
        if (!d->m_socket.waitForConnected(kEsperaConexaoMs)) {
            DefinirFalhaSaida(d->m_socket.errorString());
            return nullptr;
        }
        return d;
    }
    bool escrever(const QByteArray &bytes, const QString &) override
    {
        if (m_socket.write(bytes) != bytes.size()) {
            DefinirFalhaSaida(m_socket.errorString());
            return false;
        }
        while (m_socket.bytesToWrite() > 0)
            if (!m_socket.waitForBytesWritten(kEsperaEscritaMs)) {
                DefinirFalhaSaida(m_socket.errorString());
                return false;
            }
        return true;
    }
    bool fechar() override
    {
        m_socket.disconnectFromHost();
        if (m_socket.state() != QAbstractSocket::UnconnectedState && !m_socket.waitForDisconnected(kEsperaConexaoMs))
            return false;
        return m_socket.error() == QAbstractSocket::UnknownSocketError
               || m_socket.error() == QAbstractSocket::RemoteHostClosedError;
    }

private:
    QTcpSocket m_socket;
};

/// A shared printer: one raw job on the spooler's queue of that name, scheduled when the output
/// is closed. A queue the spooler does not know fails the open.
class DestinoFila : public TSaidaImpressora::Destino {
public:
    static std::unique_ptr<DestinoFila> Abrir(const QString &fila)
    {
        auto d = std::make_unique<DestinoFila>();
        if (fila.isEmpty() || !d->m_trabalho.abrir(fila) || !d->m_trabalho.criar(kNomeDocumentoSpooler))
            return nullptr;
        return d;
    }
    bool escrever(const QByteArray &bytes, const QString &) override { return m_trabalho.enviar(bytes); }
    bool fechar() override { return m_trabalho.escalonar(); }

private:
    spooler::TrabalhoBruto m_trabalho;
};

/// The current printer used as a text device: each line of the text is drawn on the page, a new
/// page when the page is full; the document goes to the spooler when the output is closed.
class DestinoTexto : public TSaidaImpressora::Destino {
public:
    static std::unique_ptr<DestinoTexto> Abrir()
    {
        const QString impressora = spooler::ImpressoraAtual();
        if (impressora.isEmpty())
            return nullptr;
        auto d = std::make_unique<DestinoTexto>();
        d->m_printer.setPrinterName(impressora);
        if (!d->m_printer.isValid() || d->m_printer.printerName() != impressora)
            return nullptr;
        d->m_printer.setDocName(kNomeDocumentoSpooler);
        return d;
    }
    bool escrever(const QByteArray &, const QString &texto) override
    {
        m_texto += texto;
        return true;
    }
    bool fechar() override
    {
        QPainter p;
        if (!p.begin(&m_printer))
            return false;
        QFont fonte(QStringLiteral("Monospace"), 10);
        fonte.setStyleHint(QFont::TypeWriter);
        p.setFont(fonte);
        const QFontMetrics fm(fonte, &m_printer);
        const int altura = m_printer.pageLayout().paintRectPixels(m_printer.resolution()).height();
        int y = fm.ascent();
        QString texto = m_texto;
        texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QStringList linhas = texto.split(QLatin1Char('\n'));
        if (!linhas.isEmpty() && linhas.last().isEmpty())
            linhas.removeLast();
        for (const QString &linha : linhas) {
            if (y > altura) {
                if (!m_printer.newPage()) {
                    p.end();
                    return false;
                }
                y = fm.ascent();
            }
            p.drawText(0, y, linha);
            y += fm.lineSpacing();
        }
        return p.end();
    }

private:
    QPrinter m_printer;
    QString m_texto;
};

} // namespace

TSaidaImpressora::TSaidaImpressora() = default;
TSaidaImpressora::~TSaidaImpressora() = default;

bool TSaidaImpressora::abrir(const QString &porta, bool arquivoEtiqueta, Codificacao codificacao)
{
    m_codificacao = codificacao;
    switch (ClassificarPorta(porta, arquivoEtiqueta)) {
    case TTipoPorta::Generic:
        return false;  // a raw spooler job, not an output to open
    case TTipoPorta::DispositivoTexto:
        m_destino = DestinoTexto::Abrir();
        break;
    case TTipoPorta::Rede:
        m_destino = DestinoRede::Abrir(porta);
        break;
    case TTipoPorta::Dispositivo:
        m_destino = DestinoArquivo::Abrir(CaminhoDispositivoImpressora(porta), true);
        break;
    case TTipoPorta::Fila:
        m_destino = DestinoFila::Abrir(LerFilaCompartilhada(porta));
        break;
    case TTipoPorta::Arquivo:
        m_destino = DestinoArquivo::Abrir(porta, porta.startsWith(QLatin1String("/dev/")));
        break;
    }
    return m_destino != nullptr;
}

bool TSaidaImpressora::escrever(const QString &texto)
{
    if (!m_destino)
        return false;
    const QByteArray bytes = m_codificacao == Codificacao::Utf8 ? texto.toUtf8() : ParaWindows1252(texto);
    return m_destino->escrever(bytes, texto);
}

bool TSaidaImpressora::fechar()
{
    if (!m_destino)
        return false;
    const bool ok = m_destino->fechar();
    m_destino.reset();
    return ok;
}

void ImprimirTextoPorta(const QString &texto, const QString &porta)
{
    if (texto.trimmed().isEmpty())
        return;
    const Erro falha(QStringLiteral("Problemas ao abrir conexão com a porta ") + porta + QStringLiteral(" da impressora !"));
    try {
        if (ClassificarPorta(porta, false) == TTipoPorta::Generic) {
            ImprimirTextoSpool(QStringLiteral("Generic"), texto);
            return;
        }
        TSaidaImpressora saida;
        if (!saida.abrir(porta, false, TSaidaImpressora::Codificacao::Utf8))
            throw falha;
        const bool escreveu = saida.escrever(texto + kQuebraLinhaImpressora);
        const bool fechou = saida.fechar();
        if (!escreveu || !fechou)
            throw falha;
    } catch (const std::exception &) {
        throw falha;
    }
}

bool ImprimirTextoSpool(const QString &parteNome, const QString &texto)
{
    const QString parte = parteNome.toUpper();
    for (const QString &nome : spooler::Impressoras()) {
        if (nome.toUpper().contains(parte)) {
            spooler::SelecionarImpressora(nome);
            break;
        }
    }
    spooler::TrabalhoBruto trabalho;
    if (!trabalho.abrir(spooler::ImpressoraAtual()))
        return false;
    if (!trabalho.criar(kNomeDocumentoSpooler))
        return false;
    trabalho.enviar(texto.toUtf8());  // as on the spooler of the plants, the outcome of the write is not looked at
    return trabalho.escalonar();
}

QString UltimaFalhaSaida()
{
    return t_falhaSaida;
}

void LimparFalhaSaida()
{
    t_falhaSaida.clear();
}

} // namespace velta
