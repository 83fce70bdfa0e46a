// OPC UA binary encoding of the built-in types the client sends and reads: integers and floats
// little-endian, strings with an Int32 length (-1 = null), NodeId in its compact forms, Variant,
// DataValue, and the skipping of the types the client only has to step over (DiagnosticInfo,
// ExtensionObject bodies, ...). No I/O and no Qt here.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velta::opcua {

using TBytes = std::vector<uint8_t>;

/// A failure of the OPC UA link: a malformed message, a refused request, a broken connection.
/// `status` is the OPC UA status code when there is one (0 otherwise).
class ErroUA : public std::runtime_error {
public:
    explicit ErroUA(const std::string &texto, uint32_t codigo = 0) : std::runtime_error(texto), status(codigo) {}
    uint32_t status;
};

/// Status codes the client looks at by value.
namespace status {
inline constexpr uint32_t Good = 0;
inline constexpr uint32_t BadTimeout = 0x800A0000;
inline constexpr uint32_t BadCommunicationError = 0x80050000;
inline constexpr uint32_t BadDecodingError = 0x80070000;
inline constexpr uint32_t BadNodeIdUnknown = 0x80340000;
inline constexpr uint32_t BadNotConnected = 0x808A0000;
inline constexpr uint32_t BadTypeMismatch = 0x80740000;
inline constexpr uint32_t BadConnectionClosed = 0x80AE0000;
inline constexpr uint32_t BadTcpMessageTooLarge = 0x80800000;
inline constexpr uint32_t BadEncodingLimitsExceeded = 0x80080000;
inline constexpr uint32_t BadSecurityChecksFailed = 0x80130000;
inline constexpr uint32_t BadCertificateInvalid = 0x80120000;
inline constexpr uint32_t BadCertificateTimeInvalid = 0x80140000;
inline constexpr uint32_t BadCertificateUntrusted = 0x801A0000;
inline constexpr uint32_t BadSecurityPolicyRejected = 0x80550000;
inline constexpr uint32_t BadUserAccessDenied = 0x801F0000;
inline constexpr uint32_t BadIdentityTokenInvalid = 0x80200000;
inline constexpr uint32_t BadIdentityTokenRejected = 0x80210000;
inline constexpr uint32_t BadRequestTooLarge = 0x80B80000;
inline constexpr uint32_t BadSequenceNumberInvalid = 0x80880000;
inline constexpr uint32_t BadRequestCancelledByClient = 0x802C0000;
/// Severity: the two top bits (00 good, 01 uncertain, 10 bad).
inline bool EhBom(uint32_t s) { return (s >> 30) == 0; }
inline bool EhIncerto(uint32_t s) { return (s >> 30) == 1; }
inline bool EhRuim(uint32_t s) { return (s >> 30) >= 2; }
} // namespace status

/// Built-in type ids of the Variant encoding.
enum class TipoUA : uint8_t {
    Nulo = 0, Boolean = 1, SByte = 2, Byte = 3, Int16 = 4, UInt16 = 5, Int32 = 6, UInt32 = 7, Int64 = 8,
    UInt64 = 9, Float = 10, Double = 11, String = 12, DateTime = 13, Guid = 14, ByteString = 15,
    XmlElement = 16, NodeId = 17, ExpandedNodeId = 18, StatusCode = 19, QualifiedName = 20,
    LocalizedText = 21, ExtensionObject = 22, DataValue = 23, Variant = 24, DiagnosticInfo = 25
};

struct TNodeId {
    enum class Forma : uint8_t { Numerico, Texto, Guid, Opaco };
    uint16_t ns = 0;
    Forma forma = Forma::Numerico;
    uint32_t numero = 0;
    std::string texto;  ///< the string identifier (UTF-8), or the 16 bytes of a Guid / the opaque bytes

    static TNodeId Numerico(uint16_t ns, uint32_t numero) { return {ns, Forma::Numerico, numero, {}}; }
    static TNodeId Texto(uint16_t ns, std::string texto) { return {ns, Forma::Texto, 0, std::move(texto)}; }
    bool nulo() const { return ns == 0 && forma == Forma::Numerico && numero == 0; }
    bool operator==(const TNodeId &) const = default;
};

/// A Variant: a scalar of one built-in type, an array of them, or null. Integers (Boolean to
/// UInt64, StatusCode, DateTime) are kept in `inteiro` (UInt64 as its bits), floats in `real`,
/// String / ByteString / XmlElement / the text of a LocalizedText in `texto`. Values of the other
/// types are decoded only to be stepped over and keep their type alone.
struct TVarianteUA {
    TipoUA tipo = TipoUA::Nulo;
    int64_t inteiro = 0;
    double real = 0;
    std::string texto;
    TNodeId noId;  ///< the value of a NodeId or ExpandedNodeId
    bool matriz = false;
    std::vector<TVarianteUA> elementos;  ///< the elements of an array, each of `tipo`

    static TVarianteUA Inteiro(TipoUA t, int64_t v) { TVarianteUA x; x.tipo = t; x.inteiro = v; return x; }
    static TVarianteUA Real(TipoUA t, double v) { TVarianteUA x; x.tipo = t; x.real = v; return x; }
    static TVarianteUA Texto(std::string v) { TVarianteUA x; x.tipo = TipoUA::String; x.texto = std::move(v); return x; }
    bool nulo() const { return tipo == TipoUA::Nulo; }
};

struct TDataValueUA {
    bool temValor = false;
    TVarianteUA valor;
    uint32_t status = status::Good;
    int64_t carimboOrigem = 0;    ///< DateTime: 100 ns since 1601-01-01 UTC; 0 = absent
    int64_t carimboServidor = 0;
    uint16_t picoOrigem = 0, picoServidor = 0;
};

/// Appends encoded values to a byte buffer.
class TEscritor {
public:
    TBytes bytes;

    void u8(uint8_t v) { bytes.push_back(v); }
    void u16(uint16_t v);
    void u32(uint32_t v);
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void u64(uint64_t v);
    void i64(int64_t v) { u64(static_cast<uint64_t>(v)); }
    void f32(float v);
    void f64(double v);
    void boolean(bool v) { u8(v ? 1 : 0); }
    void texto(std::string_view v);  ///< String or ByteString, never null
    void textoNulo() { i32(-1); }
    void brutos(std::string_view v) { bytes.insert(bytes.end(), v.begin(), v.end()); }
    void brutos(const TBytes &v) { bytes.insert(bytes.end(), v.begin(), v.end()); }
    void nodeId(const TNodeId &id);
    void variante(const TVarianteUA &v);
    void dataValue(const TDataValueUA &d);
    /// ExtensionObject without a body (type id null, encoding 0): the empty additional header.
    void extensaoVazia() { u8(0); u8(0); u8(0); }
    /// ExtensionObject with a binary body under the given encoding id.
    void extensao(const TNodeId &tipoCodificacao, const TBytes &corpo);
    /// Overwrites 4 bytes at `posicao` (a size field written before its content was known).
    void u32Em(size_t posicao, uint32_t v);

private:
    void escalar(TipoUA tipo, const TVarianteUA &v);
};

/// What one response may cost the client once decoded: arrays longer than `maximoMatriz`
/// elements, or values that together take more than `maximoBytes` of memory, fail the decoding
/// (BadEncodingLimitsExceeded) before they are built.
struct TLimitesDecodificacao {
    int32_t maximoMatriz = 65536;
    size_t maximoBytes = 16 * 1024 * 1024;
};

/// Reads encoded values from a byte range; throws ErroUA (BadDecodingError) past its end.
class TLeitor {
public:
    TLeitor(const uint8_t *dados, size_t tamanho) : m_p(dados), m_fim(dados + tamanho) {}
    explicit TLeitor(const TBytes &b) : TLeitor(b.data(), b.size()) {}
    /// The reader keeps a pointer into the bytes: a temporary would be gone before the reading.
    explicit TLeitor(TBytes &&) = delete;

    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    int32_t i32() { return static_cast<int32_t>(u32()); }
    uint64_t u64();
    int64_t i64() { return static_cast<int64_t>(u64()); }
    float f32();
    double f64();
    bool boolean() { return u8() != 0; }
    std::string texto();  ///< String or ByteString; null reads as empty
    std::string brutos(size_t n);
    TNodeId nodeId();
    TNodeId expandedNodeId();  ///< the NodeId part; namespace URI and server index are stepped over
    TVarianteUA variante();
    TDataValueUA dataValue();
    void pularDiagnostico();
    void pularExtensao();
    void pularLocalizedText() { localizedText(); }
    std::string localizedText();  ///< the text part
    void pularQualifiedName() { u16(); texto(); }
    /// Array length: -1 (null) reads as 0; a length larger than what is left fails.
    int32_t tamanhoMatriz(size_t minimoPorElemento = 1);
    /// Counts `n` bytes of decoded values against the limit.
    void gastar(size_t n);
    TLimitesDecodificacao limites;
    size_t gasto() const { return m_gasto; }
    size_t restante() const { return static_cast<size_t>(m_fim - m_p); }
    const uint8_t *posicao() const { return m_p; }

private:
    void exigir(size_t n) const;
    TVarianteUA escalar(TipoUA tipo, int profundidade);
    TVarianteUA variante(int profundidade);
    TDataValueUA dataValue(int profundidade);
    void pularDiagnostico(int profundidade);
    const uint8_t *m_p;
    const uint8_t *m_fim;
    size_t m_gasto = 0;
};

/// Current time as an OPC UA DateTime.
int64_t AgoraUA();
/// DateTime of a Unix time in milliseconds, and back.
int64_t DateTimeDeUnixMs(int64_t ms);
int64_t UnixMsDeDateTime(int64_t dt);

} // namespace velta::opcua
