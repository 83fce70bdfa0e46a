// Texts of the OPC link: the server's endpoint URL, the NodeId of an item name, and the
// Windows-1252 text of the station's side against the UTF-8 of OPC UA.
#pragma once

#include "opcua/binario.h"

#include <optional>
#include <string>

namespace velta::opcua {

inline constexpr uint16_t kPortaPadraoUA = 4840;

struct TEnderecoUA {
    std::string url;   ///< as sent in Hello and CreateSession: "opc.tcp://host:port[/path]"
    std::string host;
    uint16_t porta = kPortaPadraoUA;
};

/// "opc.tcp://host:port[/path]", or a bare "host:port" / "host" taken as opc.tcp; an empty server
/// is `maquina` (or localhost). IPv6 hosts in brackets. Nothing for another scheme or a bad port.
std::optional<TEnderecoUA> EnderecoDoServidor(const std::string &servidor, const std::string &maquina = {});

/// The NodeId of an item: a name that is already a NodeId ("ns=2;s=X", "ns=3;i=7", "i=85",
/// "s=X") as it is; any other name as a string identifier in namespace `nsPadrao`. Nothing for an
/// empty name or a malformed NodeId.
std::optional<TNodeId> NodeIdDoItem(const std::string &nome, uint16_t nsPadrao);
/// The NodeId as text, in the same notation.
std::string TextoDoNodeId(const TNodeId &id);

/// Namespace of item names that are not NodeIds: VELTA_OPCUA_NS, 1 when unset or invalid.
uint16_t NamespacePadrao();

std::string Utf8DeWindows1252(const std::string &texto);
/// Characters without a Windows-1252 code become "?".
std::string Windows1252DeUtf8(const std::string &texto);

} // namespace velta::opcua
