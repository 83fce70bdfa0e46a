/*
 * Turns text from settings and item names into OPC UA addresses and node ids, and converts strings
 * between Windows-1252 and UTF-8. The functions share no mutable state and can be called in any
 * order. The address and node id parsers answer malformed text with nullopt, while the conversion
 * to UTF-8's opposite direction puts '?' where a character cannot be carried over. Numbers in
 * addresses, node ids and the environment go through one strict parser.
 */
#include "opcua/nomes.h"

#include <charconv>
#include <cstdlib>

namespace velta::opcua {

namespace {

// Unicode code points of Windows-1252 bytes 0x80 to 0x9F. The five bytes the code page leaves
// undefined map to the control characters of the same value, as the platform codec does, so that
// they survive the round trip.
constexpr char16_t kFaixa80[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The whole text must be the number: signs on unsigned types, spaces and trailing characters fail,
// as does a value too large for T. On failure `v` may already be changed: "12x" stores 12 and
// returns false.
template <typename T>
bool Numero(std::string_view s, T &v)
{
    if (s.empty())
        return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

void AnexarUtf8(std::string &s, char32_t c)
{
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

// `servidor` wins over `maquina`, and "localhost" stands in when both are empty. The scheme may be
// left out, but any other than opc.tcp, compared case-sensitively, gives nullopt.
std::optional<TEnderecoUA> EnderecoDoServidor(const std::string &servidor, const std::string &maquina)
{
    std::string resto = servidor.empty() ? (maquina.empty() ? std::string("localhost") : maquina) : servidor;
    const std::string esquema = "opc.tcp://";
    const auto separador = resto.find("://");
    if (separador != std::string::npos) {
        if (resto.compare(0, esquema.size(), esquema) != 0)
            return std::nullopt;
        resto = resto.substr(esquema.size());
    }
    const auto barra = resto.find('/');
    const std::string caminho = barra == std::string::npos ? std::string() : resto.substr(barra);
    const std::string autoridade = resto.substr(0, barra);

    TEnderecoUA e;
    std::string porta;
    if (!autoridade.empty() && autoridade[0] == '[') {
        const auto fecha = autoridade.find(']');
        if (fecha == std::string::npos)
            return std::nullopt;
        e.host = autoridade.substr(1, fecha - 1);
        if (fecha + 1 < autoridade.size()) {
            if (autoridade[fecha + 1] != ':')
                return std::nullopt;
            // At least the ':' follows the bracket here, so the start is at most the string's size
            // and substr cannot throw.
            porta = autoridade.substr(fecha + 2);
        }
    } else {
        const auto doisPontos = autoridade.rfind(':');
        e.host = autoridade.substr(0, doisPontos);
        if (doisPontos != std::string::npos)
            porta = autoridade.substr(doisPontos + 1);
    }
    if (e.host.empty())
        return std::nullopt;
    if (!porta.empty() || autoridade.find(':') != std::string::npos) {
        unsigned numero = 0;
        // Parsing into a wider type than the port lets 70000 reach the range check before the
        // narrowing cast.
        if (!Numero(porta, numero) || numero == 0 || numero > 65535)
            return std::nullopt;
        e.porta = static_cast<uint16_t>(numero);
    }
    const std::string hostUrl = e.host.find(':') != std::string::npos ? "[" + e.host + "]" : e.host;
    e.url = esquema + hostUrl + ":" + std::to_string(e.porta) + caminho;
    return e;
}

// Text without a node id prefix is a plain name in `nsPadrao`. "ns=2;s=Tag" gives namespace 2 and
// text "Tag"; "i=85" gives namespace 0, since `nsPadrao` is not used for explicit ids.
std::optional<TNodeId> NodeIdDoItem(const std::string &nome, uint16_t nsPadrao)
{
    if (nome.empty())
        return std::nullopt;
    const bool ehNodeId = nome.rfind("ns=", 0) == 0 || nome.rfind("i=", 0) == 0 || nome.rfind("s=", 0) == 0;
    if (!ehNodeId)
        return TNodeId::Texto(nsPadrao, nome);

    std::string_view resto(nome);
    uint16_t ns = 0;
    if (resto.rfind("ns=", 0) == 0) {
        const auto pv = resto.find(';');
        if (pv == std::string_view::npos || !Numero(resto.substr(3, pv - 3), ns))
            return std::nullopt;
        resto.remove_prefix(pv + 1);
    }
    if (resto.rfind("i=", 0) == 0) {
        uint32_t numero = 0;
        if (!Numero(resto.substr(2), numero))
            return std::nullopt;
        return TNodeId::Numerico(ns, numero);
    }
    if (resto.rfind("s=", 0) == 0 && resto.size() > 2)
        return TNodeId::Texto(ns, std::string(resto.substr(2)));
    return std::nullopt;
}

// Namespace 0 is left out, matching how NodeIdDoItem reads an id without "ns=". Guid and opaque
// ids get a fixed placeholder, so their text does not identify the node.
std::string TextoDoNodeId(const TNodeId &id)
{
    std::string s = id.ns != 0 ? "ns=" + std::to_string(id.ns) + ";" : std::string();
    switch (id.forma) {
    case TNodeId::Forma::Numerico: return s + "i=" + std::to_string(id.numero);
    case TNodeId::Forma::Texto: return s + "s=" + id.texto;
    case TNodeId::Forma::Guid: return s + "g=(guid)";
    case TNodeId::Forma::Opaco: return s + "b=(opaco)";
    }
    return s;
}

uint16_t NamespacePadrao()
{
    const char *v = std::getenv("VELTA_OPCUA_NS");
    uint16_t ns = 1;
    if (v && Numero(std::string_view(v), ns))
        return ns;
    // Returns the literal because a failed parse such as "5x" may have left 5 in `ns`.
    return 1;
}

std::string Utf8DeWindows1252(const std::string &texto)
{
    std::string s;
    s.reserve(texto.size());
    for (const char ch : texto) {
        const auto b = static_cast<unsigned char>(ch);
        // Outside 0x80 to 0x9F the byte equals its code point. Byte 0x80 maps to 0x20AC and
        // becomes E2 82 AC.
        if (b >= 0x80 && b <= 0x9F)
            AnexarUtf8(s, kFaixa80[b - 0x80]);
        else
            AnexarUtf8(s, b);
    }
    return s;
}

std::string Windows1252DeUtf8(const std::string &texto)
{
    std::string s;
    s.reserve(texto.size());
    size_t i = 0;
    while (i < texto.size()) {
        const auto b = static_cast<unsigned char>(texto[i]);
        char32_t c = 0;
        size_t n = 1;
        if (b < 0x80) { c = b; }
        else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; n = 2; }
        else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; n = 3; }
        else if ((b & 0xF8) == 0xF0) { c = b & 0x07; n = 4; }
        else { s += '?'; ++i; continue; }
        // The length is tested first so that a sequence cut off by the end of the text is never
        // read past it.
        bool valido = i + n <= texto.size();
        for (size_t k = 1; valido && k < n; ++k) {
            const auto cont = static_cast<unsigned char>(texto[i + k]);
            if ((cont & 0xC0) != 0x80)
                valido = false;
            else
                c = (c << 6) | (cont & 0x3F);
        }
        if (!valido) {
            s += '?';
            ++i;
            continue;
        }
        i += n;
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            s += static_cast<char>(c);
            continue;
        }
        // A well-formed character missing from the table becomes a single '?', however many bytes
        // it took.
        char saida = '?';
        for (int k = 0; k < 32; ++k)
            if (kFaixa80[k] == c)
                saida = static_cast<char>(0x80 + k);
        s += saida;
    }
    return s;
}

} // namespace velta::opcua
