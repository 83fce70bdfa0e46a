// The OPC UA messages of the client, without I/O: the UA TCP Hello / Acknowledge / Error, the
// secure-channel framing of OPN, MSG and CLO chunks with security policy None, and the request and
// response bodies of the services the station uses (OpenSecureChannel, CreateSession,
// ActivateSession with the anonymous identity, Read, Write, CloseSession, CloseSecureChannel).
#pragma once

#include "opcua/binario.h"

#include <string>
#include <vector>

namespace velta::opcua {

inline constexpr const char *kPoliticaNone = "http://opcfoundation.org/UA/SecurityPolicy#None";

/// Binary encoding ids of the service types (namespace 0).
namespace tipo {
inline constexpr uint32_t ServiceFault = 397;
inline constexpr uint32_t OpenSecureChannelRequest = 446;
inline constexpr uint32_t OpenSecureChannelResponse = 449;
inline constexpr uint32_t CloseSecureChannelRequest = 452;
inline constexpr uint32_t CreateSessionRequest = 461;
inline constexpr uint32_t CreateSessionResponse = 464;
inline constexpr uint32_t ActivateSessionRequest = 467;
inline constexpr uint32_t ActivateSessionResponse = 470;
inline constexpr uint32_t CloseSessionRequest = 473;
inline constexpr uint32_t CloseSessionResponse = 476;
inline constexpr uint32_t AnonymousIdentityToken = 321;
inline constexpr uint32_t ReadRequest = 631;
inline constexpr uint32_t ReadResponse = 634;
inline constexpr uint32_t WriteRequest = 673;
inline constexpr uint32_t WriteResponse = 676;
} // namespace tipo

/// Attribute ids read by the client.
inline constexpr uint32_t kAtributoDataType = 14;
inline constexpr uint32_t kAtributoValue = 13;

/// Sizes announced in Hello, and the server's in Acknowledge.
struct TLimitesUA {
    uint32_t versao = 0;
    uint32_t bufferRecepcao = 65536;
    uint32_t bufferEnvio = 65536;
    uint32_t tamanhoMaximo = 4 * 1024 * 1024;  ///< 0 = no limit
    uint32_t maximoChunks = 0;                 ///< 0 = no limit
};

// ---- UA TCP ------------------------------------------------------------------------------------------

/// The 8-byte header of every message: type ("HEL", "ACK", "ERR", "OPN", "MSG", "CLO"), chunk
/// type ('F' final, 'C' intermediate, 'A' abort) and total size.
struct TCabecalhoTcp {
    std::string tipo;
    char chunk = 'F';
    uint32_t tamanho = 0;
};
TCabecalhoTcp LerCabecalhoTcp(const uint8_t *oito);

TBytes MensagemHello(const std::string &url, const TLimitesUA &limites);
/// The body of an ACK (after the 8-byte header).
TLimitesUA LerAcknowledge(const TBytes &corpo);
/// The body of an ERR: throws ErroUA with its status and reason.
[[noreturn]] void LancarErroTcp(const TBytes &corpo);

// ---- secure channel ----------------------------------------------------------------------------------

struct TCanalSeguro {
    uint32_t canal = 0;
    uint32_t token = 0;
    uint32_t sequencia = 0;  ///< last sequence number sent
};

/// One OPN chunk (asymmetric header with policy None, no certificates).
TBytes ChunkOpen(uint32_t canal, uint32_t sequencia, uint32_t pedido, const TBytes &corpo);
/// The MSG (or CLO) chunks of one request: the body cut so that no chunk exceeds `tamanhoChunk`
/// bytes. Advances the channel's sequence number once per chunk.
std::vector<TBytes> ChunksMensagem(const char *tipo, TCanalSeguro &canal, uint32_t pedido, const TBytes &corpo,
                                   uint32_t tamanhoChunk);

/// What follows the 8-byte header of an OPN or MSG chunk from the server.
struct TChunkRecebido {
    uint32_t canal = 0;
    uint32_t token = 0;
    uint32_t sequencia = 0;
    uint32_t pedido = 0;
    TBytes corpo;
};
TChunkRecebido LerChunkOpen(const TBytes &aposCabecalho);
TChunkRecebido LerChunkMensagem(const TBytes &aposCabecalho);

// ---- services ----------------------------------------------------------------------------------------

struct TCabecalhoPedido {
    TNodeId autenticacao;
    int64_t carimbo = 0;
    uint32_t handle = 0;
    uint32_t tempoLimiteMs = 0;
};

TBytes CorpoOpenSecureChannel(const TCabecalhoPedido &cab, bool renovar, uint32_t vidaMs);
TBytes CorpoCreateSession(const TCabecalhoPedido &cab, const std::string &url, const std::string &nomeSessao,
                          double tempoSessaoMs);
TBytes CorpoActivateSession(const TCabecalhoPedido &cab, const std::string &politicaAnonima);
struct TLeituraUA {
    TNodeId no;
    uint32_t atributo = kAtributoValue;
};
TBytes CorpoRead(const TCabecalhoPedido &cab, const std::vector<TLeituraUA> &itens);
struct TEscritaUA {
    TNodeId no;
    TVarianteUA valor;
};
TBytes CorpoWrite(const TCabecalhoPedido &cab, const std::vector<TEscritaUA> &itens);
TBytes CorpoCloseSession(const TCabecalhoPedido &cab);
TBytes CorpoCloseSecureChannel(const TCabecalhoPedido &cab);

struct TCabecalhoResposta {
    int64_t carimbo = 0;
    uint32_t handle = 0;
    uint32_t resultado = status::Good;
};

/// Reads the type id and the response header of a response body; throws ErroUA with the service
/// result for a ServiceFault or a bad result, and for a type other than `esperado`.
TCabecalhoResposta LerInicioResposta(TLeitor &l, uint32_t esperado);

struct TRespostaOpen {
    uint32_t canal = 0, token = 0;
    int64_t criado = 0;
    uint32_t vidaMs = 0;
};
TRespostaOpen LerRespostaOpen(const TBytes &corpo);

struct TRespostaSessao {
    TNodeId sessao;
    TNodeId autenticacao;
    double tempoSessaoMs = 0;
    /// Policy id of the anonymous identity on an endpoint of security mode None; empty when the
    /// server offers none ("anonymous" is tried then).
    std::string politicaAnonima;
    bool anonimoOferecido = false;
};
TRespostaSessao LerRespostaCreateSession(const TBytes &corpo);
void LerRespostaActivateSession(const TBytes &corpo);
std::vector<TDataValueUA> LerRespostaRead(const TBytes &corpo);
std::vector<uint32_t> LerRespostaWrite(const TBytes &corpo);
void LerRespostaCloseSession(const TBytes &corpo);

/// Short name of a status code for messages ("BadNodeIdUnknown"), or its hexadecimal value.
std::string NomeStatus(uint32_t s);

} // namespace velta::opcua
