/*
 * Turns the program's values into little-endian message bytes and back. TEscritor appends to one
 * growing buffer, its composite writers built on the integer ones, and u32Em later patches a size
 * left open. TLeitor moves one pointer through bytes it does not own; reads check what is left
 * through exigir, and decoded strings, variants and data values are charged to a running total
 * through gastar. Variants, DataValues and diagnostics call one another with a depth count that
 * ends runaway nesting. Failures leave as ErroUA, so a half-read message yields no value.
 */
#include "opcua/binario.h"

#include <bit>
#include <chrono>
#include <cstring>

namespace velta::opcua {

namespace {

// Nesting of Variants inside DataValues inside Variants is bounded, so that a hostile message
// cannot exhaust the stack.
constexpr int kProfundidadeMaxima = 8;

// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kSegundos1601a1970 = 11644473600LL;

// Returns the exception instead of throwing it, so each call site shows its own `throw` and the
// flow visibly ends there.
ErroUA Decodificacao(const char *o_que)
{
    return ErroUA(std::string("mensagem OPC UA malformada: ") + o_que, status::BadDecodingError);
}

} // namespace

// ---- writer ------------------------------------------------------------------------------------------

void TEscritor::u16(uint16_t v)
{
    u8(static_cast<uint8_t>(v));
    u8(static_cast<uint8_t>(v >> 8));
}

void TEscritor::u32(uint32_t v)
{
    // Lowest byte first, whatever the byte order of the machine: 0x12345678 goes out as 78 56 34
    // 12.
    for (int i = 0; i < 4; ++i)
        u8(static_cast<uint8_t>(v >> (8 * i)));
}

void TEscritor::u64(uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        u8(static_cast<uint8_t>(v >> (8 * i)));
}

// The bit pattern is sent, not a converted number: 1.0f is 0x3F800000 and goes out as 00 00 80 3F.
void TEscritor::f32(float v) { u32(std::bit_cast<uint32_t>(v)); }
void TEscritor::f64(double v) { u64(std::bit_cast<uint64_t>(v)); }

void TEscritor::texto(std::string_view v)
{
    // The length counts bytes, not characters. An empty view writes length 0, which stays distinct
    // from the -1 of textoNulo.
    i32(static_cast<int32_t>(v.size()));
    brutos(v);
}

void TEscritor::u32Em(size_t posicao, uint32_t v)
{
    // The four bytes must already be in the buffer, since nothing is appended here; `at` throws
    // std::out_of_range when the position runs past the end.
    for (int i = 0; i < 4; ++i)
        bytes.at(posicao + static_cast<size_t>(i)) = static_cast<uint8_t>(v >> (8 * i));
}

void TEscritor::nodeId(const TNodeId &id)
{
    // Numeric ids take the shortest form that holds both parts. Namespace 0 with 255 becomes 00
    // FF; namespace 2 with 1000 becomes 01 02 E8 03; namespace 300 needs the seven-byte form
    // whatever the number.
    switch (id.forma) {
    case TNodeId::Forma::Numerico:
        if (id.ns == 0 && id.numero <= 0xFF) {
            u8(0x00);
            u8(static_cast<uint8_t>(id.numero));
        } else if (id.ns <= 0xFF && id.numero <= 0xFFFF) {
            u8(0x01);
            u8(static_cast<uint8_t>(id.ns));
            u16(static_cast<uint16_t>(id.numero));
        } else {
            u8(0x02);
            u16(id.ns);
            u32(id.numero);
        }
        return;
    case TNodeId::Forma::Texto:
        u8(0x03);
        u16(id.ns);
        texto(id.texto);
        return;
    case TNodeId::Forma::Guid:
        // A Guid goes out without a length, so any other size would shift everything after it. The
        // check comes before the first byte is written.
        if (id.texto.size() != 16)
            throw ErroUA("NodeId Guid sem 16 bytes", status::BadDecodingError);
        u8(0x04);
        u16(id.ns);
        brutos(id.texto);
        return;
    case TNodeId::Forma::Opaco:
        u8(0x05);
        u16(id.ns);
        texto(id.texto);
        return;
    }
}

void TEscritor::extensao(const TNodeId &tipoCodificacao, const TBytes &corpo)
{
    nodeId(tipoCodificacao);
    u8(0x01);
    // The length before the body lets a receiver that does not know the type step over it, as
    // pularExtensao does.
    i32(static_cast<int32_t>(corpo.size()));
    brutos(corpo);
}

void TEscritor::escalar(TipoUA tipo, const TVarianteUA &v)
{
    switch (tipo) {
    case TipoUA::Boolean: boolean(v.inteiro != 0); return;
    // Signed and unsigned types share a case because the cast keeps the low bits: -1 as SByte is
    // FF, as is 255 as Byte. A value outside the range loses its high bits, so 300 as Byte is
    // written as 44.
    case TipoUA::SByte: case TipoUA::Byte: u8(static_cast<uint8_t>(v.inteiro)); return;
    case TipoUA::Int16: case TipoUA::UInt16: u16(static_cast<uint16_t>(v.inteiro)); return;
    case TipoUA::Int32: case TipoUA::UInt32: case TipoUA::StatusCode: u32(static_cast<uint32_t>(v.inteiro)); return;
    case TipoUA::Int64: case TipoUA::UInt64: case TipoUA::DateTime: i64(v.inteiro); return;
    case TipoUA::Float: f32(static_cast<float>(v.real)); return;
    case TipoUA::Double: f64(v.real); return;
    case TipoUA::String: case TipoUA::ByteString: case TipoUA::XmlElement: texto(v.texto); return;
    default:
        throw ErroUA("tipo de valor que o cliente não escreve: " + std::to_string(static_cast<int>(tipo)),
                     status::BadTypeMismatch);
    }
}

void TEscritor::variante(const TVarianteUA &v)
{
    if (v.tipo == TipoUA::Nulo) {
        u8(0);
        return;
    }
    const auto tipo = static_cast<uint8_t>(v.tipo);
    if (!v.matriz) {
        u8(tipo);
        escalar(v.tipo, v);
        return;
    }
    u8(static_cast<uint8_t>(tipo | 0x80));
    i32(static_cast<int32_t>(v.elementos.size()));
    // Elements are written with the array's type and no type byte of their own; the `tipo` of each
    // element is not consulted, so it must agree with the array's.
    for (const auto &e : v.elementos)
        escalar(v.tipo, e);
}

void TEscritor::dataValue(const TDataValueUA &d)
{
    uint8_t mascara = 0;
    // Fields at their default are left out, and the reader restores the same defaults. A `valor`
    // that is set while `temValor` is false is not sent.
    if (d.temValor) mascara |= 0x01;
    if (d.status != status::Good) mascara |= 0x02;
    if (d.carimboOrigem != 0) mascara |= 0x04;
    if (d.carimboServidor != 0) mascara |= 0x08;
    if (d.picoOrigem != 0) mascara |= 0x10;
    if (d.picoServidor != 0) mascara |= 0x20;
    u8(mascara);
    if (mascara & 0x01) variante(d.valor);
    if (mascara & 0x02) u32(d.status);
    if (mascara & 0x04) i64(d.carimboOrigem);
    // The wire order is not the order of the mask bits: 0x10 goes before 0x08, so that each
    // timestamp is followed by its own fraction. The reader must keep the same order.
    if (mascara & 0x10) u16(d.picoOrigem);
    if (mascara & 0x08) i64(d.carimboServidor);
    if (mascara & 0x20) u16(d.picoServidor);
}

// ---- reader ------------------------------------------------------------------------------------------

void TLeitor::exigir(size_t n) const
{
    // Compares against the count left instead of advancing the pointer first, so a huge `n` cannot
    // carry the pointer past the buffer.
    if (restante() < n)
        throw Decodificacao("fim inesperado");
}

uint8_t TLeitor::u8()
{
    exigir(1);
    return *m_p++;
}

uint16_t TLeitor::u16()
{
    exigir(2);
    const uint16_t v = static_cast<uint16_t>(m_p[0] | (m_p[1] << 8));
    m_p += 2;
    return v;
}

uint32_t TLeitor::u32()
{
    exigir(4);
    uint32_t v = 0;
    // Starts at the highest byte and shifts it up: 78 56 34 12 builds 0x12, 0x1234, 0x123456, then
    // 0x12345678.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | m_p[i];
    m_p += 4;
    return v;
}

uint64_t TLeitor::u64()
{
    exigir(8);
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | m_p[i];
    m_p += 8;
    return v;
}

float TLeitor::f32() { return std::bit_cast<float>(u32()); }
double TLeitor::f64() { return std::bit_cast<double>(u64()); }

std::string TLeitor::brutos(size_t n)
{
    // The order matters: a length beyond the message fails before it is charged, and one over the
    // budget fails before the string is allocated.
    exigir(n);
    gastar(n);
    std::string s(reinterpret_cast<const char *>(m_p), n);
    m_p += n;
    return s;
}

std::string TLeitor::texto()
{
    const int32_t n = i32();
    // Any negative length counts as null. It must be caught before the cast below, which would
    // turn -1 into an enormous size.
    if (n < 0)
        return {};
    return brutos(static_cast<size_t>(n));
}

int32_t TLeitor::tamanhoMatriz(size_t minimoPorElemento)
{
    const int32_t n = i32();
    if (n < 0)
        return 0;
    // Multiplied in 64 bits so the product cannot wrap. With 4 bytes per element, a count of 1000
    // fails when 3999 bytes are left. The default of 1 holds for Variant arrays because even the
    // smallest element takes one byte.
    if (static_cast<uint64_t>(n) * minimoPorElemento > restante())
        throw Decodificacao("matriz maior que a mensagem");
    if (n > limites.maximoMatriz)
        throw ErroUA("matriz de " + std::to_string(n) + " elementos numa mensagem OPC UA: o limite é "
                         + std::to_string(limites.maximoMatriz),
                     status::BadEncodingLimitsExceeded);
    return n;
}

void TLeitor::gastar(size_t n)
{
    // The total only grows over the reader's life, also for strings that are read and dropped.
    // Once over the limit, further charges keep failing.
    m_gasto += n;
    if (m_gasto > limites.maximoBytes)
        throw ErroUA("resposta OPC UA maior que o limite de " + std::to_string(limites.maximoBytes / (1024 * 1024))
                         + " MiB depois de decodificada",
                     status::BadEncodingLimitsExceeded);
}

TNodeId TLeitor::nodeId()
{
    // The two top bits are flags of the expanded form, not part of the form number; expandedNodeId
    // looks at them itself.
    const uint8_t forma = u8() & 0x3F;
    TNodeId id;
    switch (forma) {
    case 0x00: id.numero = u8(); break;
    case 0x01: id.ns = u8(); id.numero = u16(); break;
    case 0x02: id.ns = u16(); id.numero = u32(); break;
    case 0x03: id.ns = u16(); id.forma = TNodeId::Forma::Texto; id.texto = texto(); break;
    case 0x04: id.ns = u16(); id.forma = TNodeId::Forma::Guid; id.texto = brutos(16); break;
    case 0x05: id.ns = u16(); id.forma = TNodeId::Forma::Opaco; id.texto = texto(); break;
    default: throw Decodificacao("forma de NodeId desconhecida");
    }
    return id;
}

TNodeId TLeitor::expandedNodeId()
{
    // The flags are peeked at without advancing, because nodeId must read the same byte again. The
    // explicit check is needed since this read bypasses u8.
    exigir(1);
    const uint8_t flags = *m_p;
    TNodeId id = nodeId();
    if (flags & 0x80)
        texto();
    if (flags & 0x40)
        u32();
    return id;
}

std::string TLeitor::localizedText()
{
    const uint8_t mascara = u8();
    if (mascara & 0x01)
        texto();
    return (mascara & 0x02) ? texto() : std::string();
}

void TLeitor::pularExtensao()
{
    nodeId();
    const uint8_t codificacao = u8();
    // Both kinds of body start with a length, so stepping over them as a string works without
    // knowing the content.
    if (codificacao == 0x01 || codificacao == 0x02)
        texto();
    else if (codificacao != 0x00)
        throw Decodificacao("codificação de ExtensionObject desconhecida");
}

void TLeitor::pularDiagnostico() { pularDiagnostico(0); }

void TLeitor::pularDiagnostico(int profundidade)
{
    if (profundidade > kProfundidadeMaxima)
        throw Decodificacao("aninhamento excessivo");
    const uint8_t mascara = u8();
    if (mascara & 0x01) u32();  // SymbolicId
    if (mascara & 0x02) u32();  // NamespaceUri
    // Locale comes before LocalizedText on the wire although its bit is the higher one. Swapping
    // the two lines goes unnoticed when skipping, as both are four bytes.
    if (mascara & 0x08) u32();  // Locale
    if (mascara & 0x04) u32();  // LocalizedText
    if (mascara & 0x10) texto();  // AdditionalInfo
    if (mascara & 0x20) u32();  // InnerStatusCode
    if (mascara & 0x40) pularDiagnostico(profundidade + 1);
}

TVarianteUA TLeitor::escalar(TipoUA tipo, int profundidade)
{
    // Charges the whole struct even for a one-byte Boolean, since that is what an element costs in
    // memory; text is charged on top by brutos.
    gastar(sizeof(TVarianteUA));
    TVarianteUA v;
    v.tipo = tipo;
    switch (tipo) {
    case TipoUA::Boolean: v.inteiro = u8() != 0; break;
    // The cast to a signed type extends the sign into the 64-bit field: FF reads as -1 here and as
    // 255 for Byte.
    case TipoUA::SByte: v.inteiro = static_cast<int8_t>(u8()); break;
    case TipoUA::Byte: v.inteiro = u8(); break;
    case TipoUA::Int16: v.inteiro = static_cast<int16_t>(u16()); break;
    case TipoUA::UInt16: v.inteiro = u16(); break;
    case TipoUA::Int32: v.inteiro = i32(); break;
    case TipoUA::UInt32: case TipoUA::StatusCode: v.inteiro = u32(); break;
    case TipoUA::Int64: case TipoUA::UInt64: case TipoUA::DateTime: v.inteiro = i64(); break;
    case TipoUA::Float: v.real = f32(); break;
    case TipoUA::Double: v.real = f64(); break;
    case TipoUA::String: case TipoUA::ByteString: case TipoUA::XmlElement: v.texto = texto(); break;
    case TipoUA::Guid: v.texto = brutos(16); break;
    case TipoUA::NodeId: v.noId = nodeId(); break;
    case TipoUA::ExpandedNodeId: v.noId = expandedNodeId(); break;
    case TipoUA::QualifiedName: pularQualifiedName(); break;
    case TipoUA::LocalizedText: v.texto = localizedText(); break;
    case TipoUA::ExtensionObject: pularExtensao(); break;
    // The nested value is decoded to move past it and then dropped; `v` keeps just the type.
    case TipoUA::DataValue: dataValue(profundidade + 1); break;
    case TipoUA::Variant: variante(profundidade + 1); break;
    case TipoUA::DiagnosticInfo: pularDiagnostico(profundidade + 1); break;
    default: throw Decodificacao("tipo de Variant desconhecido");
    }
    return v;
}

TVarianteUA TLeitor::variante() { return variante(0); }

TVarianteUA TLeitor::variante(int profundidade)
{
    // Depths 0 to 8 pass and 9 fails. A Variant holding a DataValue holding a Variant uses depths
    // 0, 1 and 2.
    if (profundidade > kProfundidadeMaxima)
        throw Decodificacao("aninhamento excessivo");
    const uint8_t mascara = u8();
    const auto tipo = static_cast<TipoUA>(mascara & 0x3F);
    if (tipo == TipoUA::Nulo) {
        if (mascara != 0)
            throw Decodificacao("Variant nulo com máscara");
        return {};
    }
    // Checked before the array branch, as an empty array would never reach the type check in
    // escalar.
    if (static_cast<uint8_t>(tipo) > static_cast<uint8_t>(TipoUA::DiagnosticInfo))
        throw Decodificacao("tipo de Variant desconhecido");
    if (!(mascara & 0x80)) {
        if (mascara & 0x40)
            throw Decodificacao("dimensões sem matriz");
        return escalar(tipo, profundidade);
    }
    TVarianteUA v;
    v.tipo = tipo;
    v.matriz = true;
    const int32_t n = tamanhoMatriz();
    v.elementos.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        v.elementos.push_back(escalar(tipo, profundidade));
    if (mascara & 0x40) {
        // The dimensions are read past and dropped, so a 2 by 3 matrix arrives as six elements in
        // a flat list.
        const int32_t dimensoes = tamanhoMatriz(4);
        for (int32_t i = 0; i < dimensoes; ++i)
            i32();
    }
    return v;
}

TDataValueUA TLeitor::dataValue() { return dataValue(0); }

TDataValueUA TLeitor::dataValue(int profundidade)
{
    if (profundidade > kProfundidadeMaxima)
        throw Decodificacao("aninhamento excessivo");
    gastar(sizeof(TDataValueUA));
    TDataValueUA d;
    const uint8_t mascara = u8();
    if (mascara & 0x01) {
        d.temValor = true;
        d.valor = variante(profundidade + 1);
    }
    if (mascara & 0x02) d.status = u32();
    if (mascara & 0x04) d.carimboOrigem = i64();
    if (mascara & 0x10) d.picoOrigem = u16();
    if (mascara & 0x08) d.carimboServidor = i64();
    if (mascara & 0x20) d.picoServidor = u16();
    return d;
}

// ---- time --------------------------------------------------------------------------------------------

int64_t DateTimeDeUnixMs(int64_t ms)
{
    // Milliseconds are moved to the 1601 epoch, then scaled to 100 ns ticks: Unix time 0 gives
    // 116444736000000000.
    return (ms + kSegundos1601a1970 * 1000) * 10000;
}

int64_t UnixMsDeDateTime(int64_t dt)
{
    // The division drops anything below a millisecond. A DateTime of 0, used for an absent
    // timestamp, gives -11644473600000, so callers must test for it first.
    return dt / 10000 - kSegundos1601a1970 * 1000;
}

int64_t AgoraUA()
{
    using namespace std::chrono;
    const auto us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    // Ten ticks make a microsecond, so the result is a multiple of 10.
    return (us + kSegundos1601a1970 * 1000000) * 10;
}

} // namespace velta::opcua
