/*
 * Opens, configures, closes and probes the station's devices, choosing the treatment by the
 * object's run-time type through qobject_cast. Both set-up routines first close the port through
 * FecharDispositivo, which stores its settings, then fill its configuration from the record or
 * PORT.INI and open it through AbrirPortaConfigurada. That order matters, because the availability
 * probe opens the device exclusively and would refuse a port this station still holds. Operator
 * messages go out through `advertir`.
 */
#include "dispositivo.h"

#include "devices/link.h"
#include "devices/com_data_packet.h"
#include "devices/porta_serial.h"
#include "devices/rede.h"

namespace velta {

namespace {

QString MensagemPortaIndisponivel(const QString &porta)
{
    return QStringLiteral("Porta de Comunicação parametrizada \"%1\" não existe ou está indisponível.").arg(porta);
}

void AvisarDispositivoDesconhecido(const TAdvertir &advertir)
{
    advertir(QStringLiteral("Dispositivo desconhecido.\rEntre em contato com o suporte técnico!"));
}

/// Opens a configured serial port and empties its buffers; a device that is not there is told to
/// the operator. False when the port could not be opened.
bool AbrirPortaConfigurada(TComPort &porta, const QString &nome, const TAdvertir &advertir)
{
    // The probe uses a port object of its own, so `porta` must already be closed. It cannot tell a
    // missing device from a busy one, hence the wording of the message.
    if (!PortaSerialExiste(nome)) {
        advertir(MensagemPortaIndisponivel(nome));
        return false;
    }
    try {
        porta.abrir();
        // Purging works only on an open port, so it follows abrir(); what the device sent earlier
        // is dropped.
        porta.limparBuffers();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace

void SalvarConfiguracaoPorta(QObject *dispositivo, const QString &pasta, const QString &arquivo)
{
    // Folder and file name are joined as they stand, so a folder passed in must end with its
    // separator.
    const QString destino = pasta.trimmed().isEmpty() ? PastaTemporaria() : pasta;
    if (auto *porta = qobject_cast<TComPort *>(dispositivo)) {
        try {
            porta->armazenarConfiguracao(destino + arquivo);
        } catch (const std::exception &) {
            // a settings file that cannot be written does not keep the port from closing
        }
    }
}

void FecharDispositivo(QObject *dispositivo)
{
    // A null pointer or an object of another type matches no branch and is left alone.
    if (auto *porta = qobject_cast<TComPort *>(dispositivo)) {
        if (porta->aberta()) {
            // Settings are stored and buffers purged while the port is still open, since
            // limparBuffers() does nothing on a closed one.
            SalvarConfiguracaoPorta(porta, QString(), kArquivoConfiguracaoPorta);
            porta->limparBuffers();
            porta->fechar();
        }
    } else if (auto *link = qobject_cast<TLink *>(dispositivo)) {
        link->desconectar();
    } else if (auto *socket = qobject_cast<QTcpSocket *>(dispositivo)) {
        if (socket->state() != QAbstractSocket::UnconnectedState)
            socket->abort();
    }
}

bool ConfigurarPortaBalanca(QObject *dispositivo, const TParametrizacaoPeriferico &parametros, const TAdvertir &advertir)
{
    if (auto *porta = qobject_cast<TComPort *>(dispositivo)) {
        const QString pasta = PastaTemporaria();
        // An open port writes its settings to PORT.INI here, so the load below, for a terminal
        // without parameters, reads back those same settings.
        FecharDispositivo(porta);
        if (parametros.Parametrizado) {
            // The name is set first because the current configuration is the base
            // AplicarParametrosSerial works from.
            porta->configuracao.porta = parametros.portaBalanca.porta;
            porta->configuracao = AplicarParametrosSerial(porta->configuracao, parametros.portaBalanca, kTaxasBalanca);
        } else {
            porta->carregarConfiguracao(pasta + kArquivoConfiguracaoPorta);
        }
        if (parametros.portaBalanca.porta.isEmpty())
            return false;
        return AbrirPortaConfigurada(*porta, porta->configuracao.porta, advertir);
    }
    if (auto *socket = qobject_cast<QTcpSocket *>(dispositivo)) {
        AbrirLinkCliente(*socket, parametros.balancaIP, static_cast<quint16>(parametros.balancaIpPorta),
                         MensagemAberturaBalanca(parametros.balancaIP, static_cast<quint16>(parametros.balancaIpPorta)),
                         advertir);
        // False here means only that no serial port was opened; it says nothing about the network
        // connection.
        return false;
    }
    AvisarDispositivoDesconhecido(advertir);
    return false;
}

bool ConfigurarPortaLeitor(QObject *dispositivo, TComDataPacket &pacote, const TParametrizacaoPeriferico &parametros,
                           const TAdvertir &advertir)
{
    auto *porta = qobject_cast<TComPort *>(dispositivo);
    if (!porta) {
        AvisarDispositivoDesconhecido(advertir);
        return false;
    }
    PastaTemporaria();
    FecharDispositivo(porta);
    QString nome = parametros.portaLeitor.porta;
    if (!parametros.Parametrizado) {
        porta->carregarConfiguracao(PastaTemporaria() + kArquivoConfiguracaoPorta);
        // The name comes from the settings just loaded, so the port opened below is the one stored
        // in the file.
        nome = porta->configuracao.porta;
    }
    // The port object is configured even when its device is missing now, so that it can be opened
    // as soon as the device is back.
    if (parametros.Parametrizado) {
        porta->configuracao.porta = nome;
        porta->configuracao = AplicarParametrosSerial(porta->configuracao, parametros.portaLeitor, kTaxasLeitor);
    }
    // Link and delimiters are set before the port opens, so the first text received is already cut
    // by them. They also stay in place when the opening fails, ready for a later one.
    pacote.setComPort(porta);
    pacote.setStartString(parametros.StringInicioLeitor);
    pacote.setStopString(parametros.StringFimLeitor);
    return AbrirPortaConfigurada(*porta, nome, advertir);
}

void DetectarPortaBalanca(const TParametrizacaoPeriferico &parametros, TComPort &porta, IConsultasDispositivos &consultas,
                          const TAdvertir &advertir)
{
    if (parametros.detectar_porta_serial != 1)
        return;
    // The current port is tried first; if it answers, `achada` stays empty and nothing is saved.
    QString dados = LerPortaSerial(porta, porta.configuracao.porta);
    QString achada;
    // Stops at the first port that sends anything. Each silent port costs up to 31 x 4 = 124 ms,
    // so all 21 probes can hold the calling thread for about 2.6 s.
    for (int n = 1; n <= 20 && dados.isEmpty(); ++n) {
        achada = QStringLiteral("COM%1").arg(n);
        dados = LerPortaSerial(porta, achada);
    }
    if (dados.isEmpty()) {
        advertir(QStringLiteral("Atenção! Balança não localizada! Verifique se a Balança está ligada e "
                                          "conectada na Estação de Trabalho!!"));
        return;
    }
    // With COM3 configured and the scale on COM5, the loop ends at n = 5 and COM5 is saved. The
    // port object stays open under that name.
    if (!achada.isEmpty() && achada != parametros.portaBalanca.porta)
        consultas.GravarPortaBalanca(parametros.id_parametro_balanca_item.toDouble(), achada);
}

} // namespace velta
