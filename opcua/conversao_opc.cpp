#include "opcua/conversao_opc.h"

#include "opcua/nomes.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

namespace velta::opcua {

namespace {

void CopiarTexto(const std::string &s, VeltaVarianteOPC &saida)
{
    const size_t n = std::min(s.size(), sizeof saida.texto - 1);
    std::memcpy(saida.texto, s.data(), n);
    saida.texto[n] = 0;
}

std::string Aparado(const char *texto, size_t limite)
{
    std::string s(texto, strnlen(texto, limite));
    const auto inicio = s.find_first_not_of(" \t\r\n");
    if (inicio == std::string::npos)
        return {};
    return s.substr(inicio, s.find_last_not_of(" \t\r\n") - inicio + 1);
}

bool InteiroDeTexto(const std::string &s, int64_t &v)
{
    if (s.empty())
        return false;
    const char *ini = s.data() + (s[0] == '+' ? 1 : 0);
    const auto r = std::from_chars(ini, s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool RealDeTexto(std::string s, double &v)
{
    std::replace(s.begin(), s.end(), ',', '.');
    if (s.empty())
        return false;
    const char *ini = s.data() + (s[0] == '+' ? 1 : 0);
    const auto r = std::from_chars(ini, s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
}

std::string TextoDeReal(double v)
{
    char b[64];
    std::snprintf(b, sizeof b, "%.15g", v);
    return b;
}

bool Faixa(TipoUA t, int64_t &minimo, uint64_t &maximo)
{
    switch (t) {
    case TipoUA::SByte: minimo = -128; maximo = 127; return true;
    case TipoUA::Byte: minimo = 0; maximo = 255; return true;
    case TipoUA::Int16: minimo = -32768; maximo = 32767; return true;
    case TipoUA::UInt16: minimo = 0; maximo = 65535; return true;
    case TipoUA::Int32: minimo = std::numeric_limits<int32_t>::min(); maximo = std::numeric_limits<int32_t>::max(); return true;
    case TipoUA::UInt32: minimo = 0; maximo = std::numeric_limits<uint32_t>::max(); return true;
    case TipoUA::Int64: minimo = std::numeric_limits<int64_t>::min(); maximo = std::numeric_limits<int64_t>::max(); return true;
    case TipoUA::UInt64: minimo = 0; maximo = std::numeric_limits<int64_t>::max(); return true;
    default: return false;
    }
}

} // namespace

bool ParaVarianteOPC(const TVarianteUA &v, VeltaVarianteOPC &saida)
{
    saida = VeltaVarianteOPC{};
    if (v.matriz)
        return false;
    switch (v.tipo) {
    case TipoUA::Nulo:
        saida.tipo = VELTA_OPC_VAZIO;
        return true;
    case TipoUA::Boolean: case TipoUA::SByte: case TipoUA::Byte: case TipoUA::Int16: case TipoUA::UInt16:
    case TipoUA::Int32: case TipoUA::UInt32: case TipoUA::Int64: case TipoUA::UInt64:
        saida.tipo = VELTA_OPC_INTEIRO;
        saida.inteiro = v.inteiro;
        return true;
    case TipoUA::Float: case TipoUA::Double:
        saida.tipo = VELTA_OPC_REAL;
        saida.real = v.real;
        return true;
    case TipoUA::DateTime:
        saida.tipo = VELTA_OPC_REAL;
        saida.real = DataVBDeDateTime(v.inteiro);
        return true;
    case TipoUA::String: case TipoUA::XmlElement: case TipoUA::LocalizedText:
        saida.tipo = VELTA_OPC_TEXTO;
        CopiarTexto(Windows1252DeUtf8(v.texto), saida);
        return true;
    case TipoUA::ByteString:
        saida.tipo = VELTA_OPC_TEXTO;
        CopiarTexto(v.texto, saida);
        return true;
    default:
        return false;
    }
}

std::optional<TVarianteUA> ValorParaEscrita(const VeltaVarianteOPC &valor, TipoUA destino)
{
    const std::string texto = valor.tipo == VELTA_OPC_TEXTO ? Aparado(valor.texto, sizeof valor.texto) : std::string();

    if (destino == TipoUA::Nulo) {
        switch (valor.tipo) {
        case VELTA_OPC_INTEIRO: return TVarianteUA::Inteiro(TipoUA::Int64, valor.inteiro);
        case VELTA_OPC_REAL: return TVarianteUA::Real(TipoUA::Double, valor.real);
        case VELTA_OPC_TEXTO:
            return TVarianteUA::Texto(Utf8DeWindows1252(std::string(valor.texto, strnlen(valor.texto, sizeof valor.texto))));
        default: return TVarianteUA{};
        }
    }

    switch (destino) {
    case TipoUA::Boolean: {
        int64_t n = 0;
        if (valor.tipo == VELTA_OPC_INTEIRO) {
            n = valor.inteiro;
        } else if (valor.tipo == VELTA_OPC_REAL) {
            n = valor.real != 0;
        } else if (valor.tipo == VELTA_OPC_TEXTO) {
            std::string t = texto;
            std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (t == "true")
                n = 1;
            else if (t == "false")
                n = 0;
            else if (!InteiroDeTexto(t, n))
                return std::nullopt;
        } else {
            return std::nullopt;
        }
        return TVarianteUA::Inteiro(TipoUA::Boolean, n != 0);
    }
    case TipoUA::Float: case TipoUA::Double: {
        double r = 0;
        if (valor.tipo == VELTA_OPC_INTEIRO)
            r = static_cast<double>(valor.inteiro);
        else if (valor.tipo == VELTA_OPC_REAL)
            r = valor.real;
        else if (valor.tipo != VELTA_OPC_TEXTO || !RealDeTexto(texto, r))
            return std::nullopt;
        return TVarianteUA::Real(destino, r);
    }
    case TipoUA::String: {
        switch (valor.tipo) {
        case VELTA_OPC_INTEIRO: return TVarianteUA::Texto(std::to_string(valor.inteiro));
        case VELTA_OPC_REAL: return TVarianteUA::Texto(TextoDeReal(valor.real));
        case VELTA_OPC_TEXTO:
            return TVarianteUA::Texto(Utf8DeWindows1252(std::string(valor.texto, strnlen(valor.texto, sizeof valor.texto))));
        default: return std::nullopt;
        }
    }
    case TipoUA::ByteString: {
        if (valor.tipo != VELTA_OPC_TEXTO)
            return std::nullopt;
        TVarianteUA v = TVarianteUA::Texto(std::string(valor.texto, strnlen(valor.texto, sizeof valor.texto)));
        v.tipo = TipoUA::ByteString;
        return v;
    }
    default:
        break;
    }

    int64_t minimo = 0;
    uint64_t maximo = 0;
    if (!Faixa(destino, minimo, maximo))
        return std::nullopt;
    int64_t n = 0;
    if (valor.tipo == VELTA_OPC_INTEIRO) {
        n = valor.inteiro;
    } else if (valor.tipo == VELTA_OPC_REAL) {
        if (!std::isfinite(valor.real) || std::trunc(valor.real) != valor.real || std::fabs(valor.real) > 9.2e18)
            return std::nullopt;
        n = static_cast<int64_t>(valor.real);
    } else if (valor.tipo == VELTA_OPC_TEXTO) {
        if (!InteiroDeTexto(texto, n)) {
            double r = 0;
            if (!RealDeTexto(texto, r) || std::trunc(r) != r || std::fabs(r) > 9.2e18)
                return std::nullopt;
            n = static_cast<int64_t>(r);
        }
    } else {
        return std::nullopt;
    }
    if (n < minimo || (n >= 0 && static_cast<uint64_t>(n) > maximo))
        return std::nullopt;
    return TVarianteUA::Inteiro(destino, n);
}

int32_t QualidadeOPC(uint32_t s)
{
    if (status::EhBom(s))
        return 192;
    if (status::EhIncerto(s))
        return 64;
    return 0;
}

double DataVBDeDateTime(int64_t dt)
{
    if (dt == 0)
        return 0;
    const int64_t ms = UnixMsDeDateTime(dt);
    const std::time_t segundos = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    localtime_r(&segundos, &local);
    // 25569 days from 30/12/1899 to 01/01/1970.
    return 25569.0 + static_cast<double>(ms + static_cast<int64_t>(local.tm_gmtoff) * 1000) / 86400000.0;
}

TipoUA TipoDoDataType(const TNodeId &dataType)
{
    if (dataType.ns == 0 && dataType.forma == TNodeId::Forma::Numerico && dataType.numero >= 1 && dataType.numero <= 25)
        return static_cast<TipoUA>(dataType.numero);
    return TipoUA::Nulo;
}

} // namespace velta::opcua
