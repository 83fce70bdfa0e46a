// The cryptography of the OPC UA secure channel, every primitive taken from OpenSSL: the security
// policies the client speaks (None, Basic256Sha256, Aes128_Sha256_RsaOaep), the symmetric keys
// derived from the two nonces (P_SHA256), HMAC-SHA256, AES-CBC without padding, RSA-OAEP and
// RSA-PKCS#1 v1.5 SHA-256 with certificates and private keys, and the station's own application
// certificate (made on first use) and the trust folder of server certificates. No I/O on the
// network here; no private key or password is ever written to a message or a log.
#pragma once

#include "opcua/binario.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velta::opcua {

/// MessageSecurityMode of the protocol.
enum class ModoSeguranca : uint32_t { Invalido = 0, None = 1, Sign = 2, SignAndEncrypt = 3 };

const char *NomeModo(ModoSeguranca m);
/// "None", "Sign", "SignAndEncrypt" (case ignored); Invalido for anything else.
ModoSeguranca ModoPorNome(std::string_view nome);

/// The sizes and algorithms of one security policy.
struct TPoliticaSeguranca {
    const char *nome;            ///< "Basic256Sha256"
    const char *uri;             ///< "http://opcfoundation.org/UA/SecurityPolicy#Basic256Sha256"
    size_t chaveAssinatura = 0;  ///< symmetric signing key (HMAC-SHA256): 32; 0 for None
    size_t chaveCifra = 0;       ///< AES key: 32 (AES-256) or 16 (AES-128)
    size_t bloco = 0;            ///< AES block and initialisation vector: 16
    size_t nonce = 0;            ///< secure channel nonce: 32
    int bitsMinimos = 0, bitsMaximos = 0;  ///< RSA key sizes the policy accepts
    bool none() const { return chaveAssinatura == 0; }
};

extern const TPoliticaSeguranca kPoliticaSemSeguranca;
extern const TPoliticaSeguranca kPoliticaBasic256Sha256;
extern const TPoliticaSeguranca kPoliticaAes128Sha256RsaOaep;

/// The policy of a URI or of its short name; nullptr for one the client does not speak.
const TPoliticaSeguranca *PoliticaPorUri(std::string_view uri);
const TPoliticaSeguranca *PoliticaPorNome(std::string_view nomeOuUri);

/// Algorithm URIs that travel in CreateSession / ActivateSession.
inline constexpr const char *kAlgoritmoRsaSha256 = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";
inline constexpr const char *kAlgoritmoRsaOaep = "http://www.w3.org/2001/04/xmlenc#rsa-oaep";

/// Keys of one direction of a secure channel.
struct TChavesSimetricas {
    TBytes assinatura, cifra, iv;
};
/// The keys of one security token: the client's (what the client sends) and the server's.
struct TChavesCanal {
    TChavesSimetricas cliente, servidor;
};
/// P_SHA256 of the nonces: the client's keys from (server nonce, client nonce), the server's from
/// (client nonce, server nonce).
TChavesCanal DerivarChaves(const TPoliticaSeguranca &p, const TBytes &nonceCliente, const TBytes &nonceServidor);

TBytes Aleatorios(size_t n);
TBytes HmacSha256(const TBytes &chave, const uint8_t *dados, size_t n);
/// AES-CBC in place over `n` bytes (a multiple of 16), without padding.
void Aes(const TChavesSimetricas &chaves, uint8_t *dados, size_t n, bool cifrar);
/// Comparison in constant time (signatures).
bool IguaisSemVazarTempo(const uint8_t *a, const uint8_t *b, size_t n);
TBytes Sha1(const uint8_t *dados, size_t n);
std::string Hex(const TBytes &b);

/// An X.509 certificate (DER) with the operations of its public key.
class TCertificado {
public:
    /// Throws ErroUA (BadCertificateInvalid) for bytes that are not one DER certificate (a chain:
    /// its first certificate).
    explicit TCertificado(const TBytes &der);
    /// DER or PEM file; throws ErroUA when it cannot be read.
    static TCertificado DoArquivo(const std::string &caminho);

    const TBytes &der() const { return m_der; }
    /// SHA-1 of the DER, as sent in ReceiverCertificateThumbprint.
    TBytes impressaoDigital() const { return Sha1(m_der.data(), m_der.size()); }
    std::string impressaoDigitalHex() const { return Hex(impressaoDigital()); }
    std::string assunto() const;
    std::string uriAplicacao() const;  ///< the URI of its subjectAltName; empty when none
    /// "dd/mm/aaaa hh:mm UTC" of the start and of the end of its validity.
    std::string validoDesde() const;
    std::string validoAte() const;
    int bits() const;
    size_t bytesChave() const { return static_cast<size_t>(bits() + 7) / 8; }
    /// RSA-OAEP (SHA-1) in blocks of (key bytes - 42).
    TBytes cifrarOaep(const TBytes &claro) const;
    bool verificarRsaSha256(const uint8_t *dados, size_t n, const uint8_t *assinatura, size_t tamanho) const;

    struct Impl;
    std::shared_ptr<Impl> impl;

private:
    TBytes m_der;
};

/// The station's RSA private key.
class TChavePrivada {
public:
    static TChavePrivada DoArquivoPem(const std::string &caminho);
    size_t bytesChave() const;
    TBytes assinarRsaSha256(const uint8_t *dados, size_t n) const;
    /// RSA-OAEP (SHA-1) of whole blocks of the key's size; throws ErroUA (BadSecurityChecksFailed).
    TBytes decifrarOaep(const uint8_t *cifrado, size_t n) const;

    struct Impl;
    std::shared_ptr<Impl> impl;
};

/// The station's application instance: certificate, private key and application URI.
struct TIdentidadeAplicacao {
    TCertificado certificado;
    TChavePrivada chave;
    std::string uri;
};

/// Folders of the station's certificates under `pastaPki`: proprio/ (own certificate and key,
/// owner only), confiaveis/ (trusted server certificates), rejeitados/ (servers refused).
std::string PastaProprio(const std::string &pastaPki);
std::string PastaConfiaveis(const std::string &pastaPki);
std::string PastaRejeitados(const std::string &pastaPki);

/// The application URI of a station made on `maquina`.
std::string UriAplicacaoEstacao(const std::string &maquina);

/// Loads the station's certificate and key from `pastaPki`/proprio, or creates them (RSA 2048,
/// SHA-256, self-signed, with `uri` in the subjectAltName) with owner-only permissions. Throws ErroUA
/// when they can neither be read nor created.
TIdentidadeAplicacao CarregarOuCriarIdentidade(const std::string &pastaPki, const std::string &uri);

/// Checks a server certificate against `pastaPki`/confiaveis (each file a DER or PEM certificate;
/// a trusted certificate itself or the one that issued it). Empty when it is trusted; otherwise the
/// reason, and a copy of the certificate is left in rejeitados/ as <thumbprint>.der (the folder
/// keeps the kMaxRejeitados newest). A trusted certificate out of its validity is not copied:
/// `foraDaValidade` says so.
std::string VerificarConfianca(const TCertificado &servidor, const std::string &pastaPki,
                               bool *foraDaValidade = nullptr);
inline constexpr size_t kMaxRejeitados = 50;

/// The message of a server certificate refused by VerificarConfianca: what to do about it (an
/// expired one is not trusted again by copying it, it already is).
std::string MensagemCertificadoRecusado(const TCertificado &servidor, const std::string &url,
                                        const std::string &pastaPki, const std::string &motivo, bool foraDaValidade);

} // namespace velta::opcua
