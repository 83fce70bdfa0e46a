// Opening and checking the station's TCP client links at start (the Aplipack controller and the
// network scale), with the warnings the operator sees once (handed to the caller); the links themselves are in link.h.
#pragma once

#include "core/aviso.h"

#include <QTcpSocket>

namespace velta {

class TLinkClienteTcp;

/// Opens a client link when it is not active: closes it, waits 250 ms and starts connecting.
/// An error while opening is warned of: `prefixoMensagem` followed by the error's text.
void AbrirLinkCliente(QTcpSocket &socket, const QString &host, quint16 porta, const QString &prefixoMensagem,
                      const TAdvertir &advertir);
/// The same for a client link: the link then stays wanted, so that it is retried while it is down.
void AbrirLinkCliente(TLinkClienteTcp &link, const QString &host, quint16 porta, const QString &prefixoMensagem,
                      const TAdvertir &advertir);
/// The opening box text of the controllers.
QString MensagemAberturaControlador();
/// The opening box text of the network scale, before the error's message.
QString MensagemAberturaBalanca(const QString &ip, quint16 porta);
/// Waits 300 ms, lets events run, waits 300 ms, lets them run again; false (with a warning naming
/// host and port) when the link is not connected by then.
bool VerificarConexaoSocket(QTcpSocket &socket, const QString &host, quint16 porta, const TAdvertir &advertir);

} // namespace velta
