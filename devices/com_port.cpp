#include "com_port.h"

#include "devices/divisor_pacotes.h"
#include "platform/portas.h"

#include <QDir>
#include <QFile>
#include <QSerialPort>
#include <algorithm>
#include <termios.h>

namespace velta {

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
