// The OPC UA messages of the client, without I/O: the UA TCP Hello / Acknowledge / Error, the
// secure-channel framing of OPN, MSG and CLO chunks (policy None, or signed / signed and encrypted
// with the keys of opcua/seguranca.h), and the request and response bodies of the services the
// station uses (GetEndpoints, OpenSecureChannel, CreateSession, ActivateSession with the anonymous
// or the user name identity, Read, Write, CloseSession, CloseSecureChannel).
#pragma once

#include "opcua/binario.h"
#include "opcua/seguranca.h"

#include <string>
#include <vector>

namespace velta::opcua {

inline constexpr const char *kPoliticaNone = "http://opcfoundation.org/UA/SecurityPolicy#None";

/// Binary encoding ids of the service types (namespace 0).
namespace tipo {
inline constexpr uint32_t ServiceFault = 397;
inline constexpr uint32_t GetEndpointsRequest = 428;
inline constexpr uint32_t GetEndpointsResponse = 431;
inline constexpr uint32_t UserNameIdentityToken = 324;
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
    const TPoliticaSeguranca *politica = &kPoliticaSemSeguranca;
    ModoSeguranca modo = ModoSeguranca::None;
    TChavesCanal chaves;             ///< the keys of `token`
    uint32_t tokenAnterior = 0;      ///< the token before the last renewal (0: none); answers may still use it
    TChavesCanal chavesAnteriores;
    bool recebeu = false;            ///< whether a chunk was received on the channel yet
    uint32_t sequenciaRecebida = 0;  ///< the last sequence number received

    bool assina() const { return modo != ModoSeguranca::None && !politica->none(); }
    bool cifra() const { return assina() && modo == ModoSeguranca::SignAndEncrypt; }
};

/// What the asymmetric OPN chunks need: the policy and, unless it is None, the station's
/// certificate and key and the server's certificate.
struct TSegurancaAbertura {
    const TPoliticaSeguranca *politica = &kPoliticaSemSeguranca;
    const TIdentidadeAplicacao *estacao = nullptr;
    const TCertificado *servidor = nullptr;
};

/// One OPN chunk: with policy None the asymmetric header without certificates; otherwise signed
/// with the station's key and encrypted with the server's certificate.
TBytes ChunkOpen(uint32_t canal, uint32_t sequencia, uint32_t pedido, const TBytes &corpo,
                 const TSegurancaAbertura &seguranca = {});
/// The MSG (or CLO) chunks of one request: the body cut so that no chunk exceeds `tamanhoChunk`
/// bytes, each signed and encrypted as the channel's mode asks. Advances the channel's sequence
/// number once per chunk.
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
/// A whole OPN chunk from the server (header included): the policy, the server's certificate and
/// the thumbprint of the station's certificate checked, decrypted, its signature and padding
/// verified. Throws ErroUA (BadSecurityChecksFailed) for anything that does not hold.
TChunkRecebido AbrirChunkOpen(const TBytes &chunk, const TSegurancaAbertura &seguranca);
/// A whole MSG / CLO chunk from the server (header included), in place: the channel and the token
/// checked, decrypted, signature and padding verified, and the sequence number checked against
/// the last one received (which it then becomes). Throws ErroUA for anything that does not hold,
/// without reading outside `chunk`.
TChunkRecebido AbrirChunkMensagem(TBytes &chunk, TCanalSeguro &canal);
/// A chunk's sequence number must follow the last one received (or wrap below 1024 near the top).
void ConferirSequencia(TCanalSeguro &canal, uint32_t sequencia);

// ---- services ----------------------------------------------------------------------------------------

struct TCabecalhoPedido {
    TNodeId autenticacao;
    int64_t carimbo = 0;
    uint32_t handle = 0;
    uint32_t tempoLimiteMs = 0;
};

TBytes CorpoOpenSecureChannel(const TCabecalhoPedido &cab, bool renovar, uint32_t vidaMs,
                              ModoSeguranca modo = ModoSeguranca::None, const TBytes &nonce = {});
TBytes CorpoGetEndpoints(const TCabecalhoPedido &cab, const std::string &url);

struct TPedidoSessao {
    std::string url, nomeSessao;
    std::string uriAplicacao = "urn:velta:producao-automatizada";
    double tempoSessaoMs = 600000;
    TBytes nonce;        ///< 32 random bytes
    TBytes certificado;  ///< the station's (DER); empty with policy None
};
TBytes CorpoCreateSession(const TCabecalhoPedido &cab, const TPedidoSessao &p);

/// A signature of CreateSession / ActivateSession; empty: null.
struct TAssinaturaUA {
    std::string algoritmo;
    TBytes assinatura;
};
/// The user identity of ActivateSession: anonymous (no user name) or user name and password,
/// the password already in the form the server's token policy asks (encrypted or not).
struct TTokenIdentidade {
    std::string politicaId;
    std::string usuario;
    TBytes senha;
    std::string algoritmo;  ///< empty: the password is not encrypted
    bool anonimo() const { return usuario.empty(); }
};
TBytes CorpoActivateSession(const TCabecalhoPedido &cab, const TTokenIdentidade &identidade,
                            const TAssinaturaUA &assinaturaCliente = {});
/// The anonymous identity without a client signature.
TBytes CorpoActivateSession(const TCabecalhoPedido &cab, const std::string &politicaAnonima);
/// The bytes of a password to be encrypted with the server's key: length, password, server nonce.
TBytes SegredoDaSenha(const std::string &senha, const TBytes &nonceServidor);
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
    TBytes nonce;
};
TRespostaOpen LerRespostaOpen(const TBytes &corpo);

/// UserTokenType of a user token policy.
enum class TipoToken : uint32_t { Anonimo = 0, Usuario = 1, Certificado = 2, Emitido = 3 };

struct TPoliticaToken {
    std::string id;
    TipoToken tipo = TipoToken::Anonimo;
    std::string politicaUri;  ///< empty: the endpoint's policy
};

/// An endpoint the server offers.
struct TPontoAcesso {
    std::string url;
    std::string uriServidor;
    TBytes certificado;
    ModoSeguranca modo = ModoSeguranca::Invalido;
    std::string politicaUri;
    std::vector<TPoliticaToken> tokens;
    std::string transporte;
    uint8_t nivel = 0;
};
std::vector<TPontoAcesso> LerRespostaGetEndpoints(const TBytes &corpo);

struct TRespostaSessao {
    TNodeId sessao;
    TNodeId autenticacao;
    double tempoSessaoMs = 0;
    /// Policy id of the anonymous identity on an endpoint of security mode None; empty when the
    /// server offers none ("anonymous" is tried then).
    std::string politicaAnonima;
    bool anonimoOferecido = false;
    TBytes nonce;
    TBytes certificado;
    TAssinaturaUA assinaturaServidor;
};
TRespostaSessao LerRespostaCreateSession(const TBytes &corpo);
void LerRespostaActivateSession(const TBytes &corpo);
/// The values of a Read of `esperados` items: any other count fails before anything is decoded.
std::vector<TDataValueUA> LerRespostaRead(const TBytes &corpo, size_t esperados,
                                         const TLimitesDecodificacao &limites = {});
std::vector<uint32_t> LerRespostaWrite(const TBytes &corpo);
void LerRespostaCloseSession(const TBytes &corpo);

/// Short name of a status code for messages ("BadNodeIdUnknown"), or its hexadecimal value.
std::string NomeStatus(uint32_t s);

} // namespace velta::opcua
