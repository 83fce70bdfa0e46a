#include "porta_serial.h"

#include "platform/portas.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSerialPort>
#include <QTextStream>
#include <algorithm>
#include <termios.h>

namespace velta {

const QList<qint32> kTaxasBalanca = {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600,
                                     115200, 128000, 256000};
const QList<qint32> kTaxasLeitor = {2400, 4800, 9600, 14400, 19200, 38400};

TConfiguracaoSerial AplicarParametrosSerial(TConfiguracaoSerial cfg, const TParametrosPortaSerial &parametros,
                                            const QList<qint32> &taxasPermitidas)
{
    const qint32 taxa = parametros.bitsSegundos, bitsDados = parametros.bitsDados;
    const double bitsParada = parametros.bitsParada;
    const TParidadePeriferico paridade = parametros.paridade;
    const TControleFluxo fluxo = parametros.controleFluxo;
    if (taxasPermitidas.contains(taxa))
        cfg.taxa = taxa;
    if (bitsDados >= 5 && bitsDados <= 8)
        cfg.bitsDados = bitsDados;
    cfg.bitsParada = bitsParada == 1 ? TBitsParada::Um : bitsParada == 1.5 ? TBitsParada::UmEMeio : TBitsParada::Dois;
    switch (paridade) {
    case ppNenhum: cfg.paridade = TParidadePorta::Nenhuma; break;
    case ppPar: cfg.paridade = TParidadePorta::Par; break;
    case ppImpar: cfg.paridade = TParidadePorta::Impar; break;
    case ppMarca: cfg.paridade = TParidadePorta::Marca; break;
    case ppEspaco: cfg.paridade = TParidadePorta::Espaco; break;
    }
    switch (fluxo) {
    case cfNenhum: cfg.fluxo = TFluxoPorta::Nenhum; break;
    case cfHardware: cfg.fluxo = TFluxoPorta::Hardware; break;
    case cfSoftware: cfg.fluxo = TFluxoPorta::Software; break;
    }
    return cfg;
}

// ---- PORT.INI --------------------------------------------------------------------------------

namespace {

const QStringList kTextosTaxa = {QStringLiteral("110"), QStringLiteral("300"), QStringLiteral("600"),
                                 QStringLiteral("1200"), QStringLiteral("2400"), QStringLiteral("4800"),
                                 QStringLiteral("9600"), QStringLiteral("14400"), QStringLiteral("19200"),
                                 QStringLiteral("38400"), QStringLiteral("56000"), QStringLiteral("57600"),
                                 QStringLiteral("115200"), QStringLiteral("128000"), QStringLiteral("256000")};
const QStringList kTextosParada = {QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")};
const QStringList kTextosParidade = {QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even"),
                                     QStringLiteral("Mark"), QStringLiteral("Space")};
const QStringList kTextosFluxo = {QStringLiteral("Hardware"), QStringLiteral("Software"), QStringLiteral("None"),
                                  QStringLiteral("Custom")};

struct SecaoIni {
    QString nome;
    QStringList linhas;  // the section's lines, as read
};

std::vector<SecaoIni> LerArquivoIni(const QString &arquivo, QStringList &antes)
{
    std::vector<SecaoIni> secoes;
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return secoes;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString linha = in.readLine();
        const QString t = linha.trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            secoes.push_back({t.mid(1, t.size() - 2), {}});
            continue;
        }
        if (secoes.empty())
            antes << linha;
        else
            secoes.back().linhas << linha;
    }
    return secoes;
}

} // namespace

std::vector<std::pair<QString, QString>> ChavesIni(const TConfiguracaoSerial &cfg)
{
    std::vector<std::pair<QString, QString>> r;
    r.emplace_back(QStringLiteral("Port"), cfg.porta);
    const bool padrao = kTaxasBalanca.contains(cfg.taxa);
    r.emplace_back(QStringLiteral("BaudRate"), padrao ? QString::number(cfg.taxa) : QStringLiteral("Custom"));
    if (!padrao)
        r.emplace_back(QStringLiteral("CustomBaudRate"), QString::number(cfg.taxa));
    r.emplace_back(QStringLiteral("StopBits"), kTextosParada.at(static_cast<int>(cfg.bitsParada)));
    r.emplace_back(QStringLiteral("DataBits"), QString::number(cfg.bitsDados));
    r.emplace_back(QStringLiteral("Parity"), kTextosParidade.at(static_cast<int>(cfg.paridade)));
    r.emplace_back(QStringLiteral("FlowControl"), kTextosFluxo.at(static_cast<int>(cfg.fluxo)));
    return r;
}

TConfiguracaoSerial ConfiguracaoDeChavesIni(TConfiguracaoSerial cfg, const std::vector<std::pair<QString, QString>> &chaves)
{
    auto valor = [&](const char *chave) -> QString {
        for (const auto &[k, v] : chaves)
            if (k.compare(QLatin1String(chave), Qt::CaseInsensitive) == 0)
                return v.trimmed();
        return {};
    };
    if (const QString p = valor("Port"); !p.isEmpty())
        cfg.porta = p;
    const QString taxa = valor("BaudRate");
    if (kTextosTaxa.contains(taxa))
        cfg.taxa = taxa.toInt();
    else if (taxa.compare(QLatin1String("Custom"), Qt::CaseInsensitive) == 0) {
        bool ok = false;
        const int t = valor("CustomBaudRate").toInt(&ok);
        if (ok && t > 0)
            cfg.taxa = t;
    }
    if (const int i = kTextosParada.indexOf(valor("StopBits")); i >= 0)
        cfg.bitsParada = static_cast<TBitsParada>(i);
    if (const int d = valor("DataBits").toInt(); d >= 5 && d <= 8)
        cfg.bitsDados = d;
    for (int i = 0; i < kTextosParidade.size(); ++i)
        if (kTextosParidade.at(i).compare(valor("Parity"), Qt::CaseInsensitive) == 0)
            cfg.paridade = static_cast<TParidadePorta>(i);
    for (int i = 0; i < kTextosFluxo.size(); ++i)
        if (kTextosFluxo.at(i).compare(valor("FlowControl"), Qt::CaseInsensitive) == 0)
            cfg.fluxo = static_cast<TFluxoPorta>(i);
    return cfg;
}

void GravarSecaoIni(const QString &arquivo, const QString &secao, const TConfiguracaoSerial &cfg)
{
    QStringList antes;
    std::vector<SecaoIni> secoes = LerArquivoIni(arquivo, antes);
    QStringList novas;
    for (const auto &[k, v] : ChavesIni(cfg))
        novas << k + QLatin1Char('=') + v;
    bool substituida = false;
    for (auto &s : secoes)
        if (s.nome.compare(secao, Qt::CaseInsensitive) == 0) {
            s.linhas = novas;
            substituida = true;
        }
    if (!substituida)
        secoes.push_back({secao, novas});

    QSaveFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
        throw Erro(QStringLiteral("Não foi possível gravar \"%1\": %2").arg(arquivo, f.errorString()));
    QTextStream out(&f);
    for (const QString &l : antes)
        out << l << '\n';
    for (const auto &s : secoes) {
        out << '[' << s.nome << "]\n";
        for (const QString &l : s.linhas)
            if (!l.trimmed().isEmpty())
                out << l << '\n';
    }
    out.flush();
    if (!f.commit())
        throw Erro(QStringLiteral("Não foi possível gravar \"%1\": %2").arg(arquivo, f.errorString()));
}

std::vector<std::pair<QString, QString>> LerSecaoIni(const QString &arquivo, const QString &secao)
{
    QStringList antes;
    std::vector<std::pair<QString, QString>> r;
    for (const auto &s : LerArquivoIni(arquivo, antes)) {
        if (s.nome.compare(secao, Qt::CaseInsensitive) != 0)
            continue;
        for (const QString &l : s.linhas) {
            const int igual = l.indexOf(QLatin1Char('='));
            if (igual > 0)
                r.emplace_back(l.left(igual).trimmed(), l.mid(igual + 1));
        }
    }
    return r;
}

// ---- packets -----------------------------------------------------------------------------------

QStringList TDivisorPacotes::receber(const QString &texto)
{
    QStringList pacotes;
    if (m_fim.isEmpty()) {
        for (qsizetype i = 0; i < texto.size(); i += kTamanhoMaximo)
            pacotes << texto.mid(i, kTamanhoMaximo);
        return pacotes;
    }
    m_buffer += texto;
    for (;;) {
        if (!m_dentro) {
            if (m_inicio.isEmpty()) {
                m_dentro = true;
            } else {
                const qsizetype i = m_buffer.indexOf(m_inicio);
                if (i < 0) {
                    // keep only what could be the beginning of a start string
                    m_buffer = m_buffer.right(m_inicio.size() - 1);
                    break;
                }
                m_buffer.remove(0, i + m_inicio.size());
                m_dentro = true;
            }
        }
        const qsizetype f = m_buffer.indexOf(m_fim);
        if (f >= 0 && f <= kTamanhoMaximo) {
            pacotes << m_buffer.left(f);
            m_buffer.remove(0, f + m_fim.size());
            m_dentro = false;
            continue;
        }
        if (m_buffer.size() >= kTamanhoMaximo) {
            pacotes << m_buffer.left(kTamanhoMaximo);
            m_buffer.remove(0, kTamanhoMaximo);
            m_dentro = false;
            continue;
        }
        break;
    }
    return pacotes;
}

// ---- port object ---------------------------------------------------------------------------------

TComPort::TComPort(QObject *parent) : QObject(parent), m_porta(new QSerialPort(this))
{
    connect(m_porta, &QSerialPort::readyRead, this, &TComPort::aoLer);
    // A device that goes away (a USB adapter unplugged) shows as a resource error: the port is
    // closed so that it can be opened again when the device is back.
    connect(m_porta, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        if (e != QSerialPort::ResourceError || !m_porta->isOpen())
            return;
        const QString motivo = m_porta->errorString();
        m_porta->close();
        emit falhou(motivo);
    });
}

TComPort::~TComPort() = default;

void TComPort::abrir()
{
    if (m_porta->isOpen())
        m_porta->close();
    m_porta->setPortName(CaminhoPortaSerial(configuracao.porta));
    m_porta->setBaudRate(configuracao.taxa);
    m_porta->setDataBits(static_cast<QSerialPort::DataBits>(configuracao.bitsDados));
    // One and a half stop bits exist only on some UARTs; Linux drivers take two instead.
    m_porta->setStopBits(configuracao.bitsParada == TBitsParada::Um ? QSerialPort::OneStop : QSerialPort::TwoStop);
    switch (configuracao.paridade) {
    case TParidadePorta::Nenhuma: m_porta->setParity(QSerialPort::NoParity); break;
    case TParidadePorta::Impar: m_porta->setParity(QSerialPort::OddParity); break;
    case TParidadePorta::Par: m_porta->setParity(QSerialPort::EvenParity); break;
    case TParidadePorta::Marca: m_porta->setParity(QSerialPort::MarkParity); break;
    case TParidadePorta::Espaco: m_porta->setParity(QSerialPort::SpaceParity); break;
    }
    m_porta->setFlowControl(configuracao.fluxo == TFluxoPorta::Hardware   ? QSerialPort::HardwareControl
                            : configuracao.fluxo == TFluxoPorta::Software ? QSerialPort::SoftwareControl
                                                                          : QSerialPort::NoFlowControl);
    if (!m_porta->open(QIODevice::ReadWrite))
        throw ErroPortaSerial(QStringLiteral("%1: %2").arg(configuracao.porta, m_porta->errorString()));
    if (m_agrupada)
        aplicarMinimoLeitura(kLoteAgrupado);
}

void TComPort::aplicarMinimoLeitura(int bytes)
{
    if (!m_porta->isOpen())
        return;
    // The port is non-blocking: VMIN changes only when poll() reports it readable, so the event
    // loop is not woken for every frame of a streaming device. A non-terminal is left alone.
    const int fd = static_cast<int>(m_porta->handle());
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return;
    t.c_cc[VMIN] = static_cast<cc_t>(std::clamp(bytes, 1, kLoteAgrupado));
    t.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &t);
}

void TComPort::definirLeituraAgrupada(bool agrupada)
{
    if (agrupada == m_agrupada)
        return;
    m_agrupada = agrupada;
    aplicarMinimoLeitura(agrupada ? kLoteAgrupado : 1);
    if (!agrupada && m_porta->isOpen()) {
        // what waited in the terminal is delivered now, not at the next turn of the event loop
        // (a device gone meanwhile fails here and the port is closed, as on any read)
        if (m_porta->bytesAvailable() == 0)
            m_porta->waitForReadyRead(0);
        if (m_porta->isOpen()) {
            aoLer();
            m_porta->clearError();
        }
    }
}

void TComPort::fechar()
{
    if (m_porta->isOpen())
        m_porta->close();
}

bool TComPort::aberta() const
{
    return m_porta->isOpen();
}

void TComPort::limparBuffers()
{
    if (m_porta->isOpen()) {
        m_porta->clear(QSerialPort::AllDirections);
        m_porta->readAll();
    }
}

QByteArray TComPort::lerDireto(int ms, int maximo)
{
    if (!m_porta->isOpen())
        return {};
    m_leituraDireta = true;
    if (m_agrupada)
        aplicarMinimoLeitura(1);
    if (m_porta->bytesAvailable() == 0)
        m_porta->waitForReadyRead(ms);
    const QByteArray dados = m_porta->read(maximo);
    if (m_agrupada)
        aplicarMinimoLeitura(kLoteAgrupado);
    m_leituraDireta = false;
    return dados;
}

void TComPort::armazenarConfiguracao(const QString &arquivo) const
{
    GravarSecaoIni(arquivo, objectName(), configuracao);
}

void TComPort::carregarConfiguracao(const QString &arquivo)
{
    configuracao = ConfiguracaoDeChavesIni(configuracao, LerSecaoIni(arquivo, objectName()));
}

void TComPort::aoLer()
{
    if (m_leituraDireta)
        return;
    const QByteArray dados = m_porta->readAll();
    if (!dados.isEmpty())
        emit dadosRecebidos(QString::fromLatin1(dados));
}

void TComDataPacket::setComPort(TComPort *porta)
{
    if (m_conexao)
        disconnect(m_conexao);
    m_porta = porta;
    m_divisor.limpar();
    if (porta)
        m_conexao = connect(porta, &TComPort::dadosRecebidos, this, [this](const QString &texto) {
            for (const QString &p : m_divisor.receber(texto))
                emit Packet(p);
        });
}

// ---- routines ------------------------------------------------------------------------------------

bool PortaSerialExiste(const QString &nomePorta)
{
    const QString caminho = CaminhoPortaSerial(nomePorta);
    if (caminho.isEmpty())
        return false;
    // The same open as a port object's: it takes the port's lock, so a port this station or
    // another program holds is refused.
    QSerialPort teste;
    teste.setPortName(caminho);
    if (!teste.open(QIODevice::ReadWrite))
        return false;
    teste.close();
    return true;
}

QString LerPortaSerial(TComPort &porta, const QString &nomePorta)
{
    porta.fechar();
    porta.configuracao.porta = nomePorta;
    try {
        porta.abrir();
    } catch (const ErroPortaSerial &) {
        return {};
    }
    for (int i = 0; i < 31; ++i) {
        const QByteArray dados = porta.lerDireto(4, TDivisorPacotes::kTamanhoMaximo);
        if (!dados.isEmpty())
            return QString::fromLatin1(dados);
    }
    return {};
}

} // namespace velta
