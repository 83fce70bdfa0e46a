/*
 * Turns the life of a port object into the link's state. Opening it, taking it over already open,
 * its failure signal and a timer's look at its device file all end in definirEstado, and the state
 * signal in turn starts or stops that timer. Received text passes on as Latin-1 bytes with origin
 * 0.
 */
#include "link_serial.h"

#include "devices/com_port.h"
#include "platform/portas.h"

#include <QFileInfo>

namespace velta {

TLinkSerial::TLinkSerial(const QString &nome, TComPort *porta, QObject *parent) : TLink(nome, parent)
{
    definirPorta(porta);
    m_vigia.setInterval(1000);
    connect(&m_vigia, &QTimer::timeout, this, &TLinkSerial::verificarDispositivo);
    connect(this, &TLink::estadoMudou, this, [this](TEstadoLink e) {
        if (e == TEstadoLink::Conectado)
            m_vigia.start();
        else
            m_vigia.stop();
    });
}

void TLinkSerial::verificarDispositivo()
{
    if (!m_porta || !m_porta->aberta())
        return;
    const QString caminho = CaminhoPortaSerial(m_porta->configuracao.porta);
    if (QFileInfo::exists(caminho))
        return;
    // Closed before the state changes, so that whoever hears of the new state finds the port shut
    // and a later conectar opens it again instead of stopping at aberta().
    m_porta->fechar();
    definirEstado(m_desejado ? TEstadoLink::Caido : TEstadoLink::Desligado,
                  QStringLiteral("o dispositivo \"%1\" desapareceu").arg(caminho));
}

void TLinkSerial::definirPorta(TComPort *porta)
{
    // Without dropping the old port's connections, a replaced port would still deliver data here
    // and change the link's state.
    if (m_conexaoFalha)
        disconnect(m_conexaoFalha);
    if (m_conexaoDados)
        disconnect(m_conexaoDados);
    m_porta = porta;
    if (!porta)
        return;
    m_conexaoFalha = connect(porta, &TComPort::falhou, this, [this](const QString &motivo) {
        definirEstado(m_desejado ? TEstadoLink::Caido : TEstadoLink::Desligado, motivo);
    });
    m_conexaoDados = connect(porta, &TComPort::dadosRecebidos, this,
                             [this](const QString &texto) { emit dadosRecebidos(texto.toLatin1(), 0); });
}

void TLinkSerial::conectar()
{
    m_desejado = true;
    if (!m_porta)
        return;
    if (m_porta->aberta()) {
        definirEstado(TEstadoLink::Conectado);
        return;
    }
    // An exception from either call becomes the reason of the Caido state; none leaves conectar
    // when it derives from std::exception.
    try {
        m_porta->abrir();
        m_porta->limparBuffers();
        definirEstado(TEstadoLink::Conectado);
    } catch (const std::exception &e) {
        definirEstado(TEstadoLink::Caido, QString::fromUtf8(e.what()));
    }
}

void TLinkSerial::assumirAberta()
{
    m_desejado = true;
    if (m_porta && m_porta->aberta())
        definirEstado(TEstadoLink::Conectado);
    else
        definirEstado(TEstadoLink::Caido,
                      QStringLiteral("porta \"%1\" não existe ou está indisponível")
                          .arg(m_porta ? m_porta->configuracao.porta : QString()));
}

void TLinkSerial::desconectar()
{
    m_desejado = false;
    definirEstado(TEstadoLink::Desligado);
}

} // namespace velta
