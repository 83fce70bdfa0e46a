// Values between the station's OPC variant (opcua/opc_abi.h: empty, integer, real or
// Windows-1252 text) and OPC UA Variants, the quality of a status code, and the station's date of
// an OPC UA time stamp.
#pragma once

#include "opcua/opc_abi.h"
#include "opcua/binario.h"

#include <optional>

namespace velta::opcua {

/// The station's variant of a value read: null is empty; Boolean and the integer types are
/// integers (false/true 0/1); Float and Double reals; String, XmlElement, LocalizedText and
/// ByteString text (cut to 255 bytes); DateTime the station's date as a real. False for arrays and
/// values of other types, which the station cannot take.
bool ParaVarianteOPC(const TVarianteUA &v, VeltaVarianteOPC &saida);

/// The Variant to write into a variable of built-in type `destino` (Nulo: type unknown, the value
/// goes as it is given). Text converts to numbers ("1", "-3", "2,5" or "2.5") and to Boolean
/// ("0"/"1", "false"/"true"); integers and reals convert to text and to the other numeric types.
/// Nothing when the value does not fit the type (out of range, not a number, a fraction for an
/// integer type).
std::optional<TVarianteUA> ValorParaEscrita(const VeltaVarianteOPC &valor, TipoUA destino);

/// OPC quality of a status code: 192 good, 64 uncertain, 0 bad.
int32_t QualidadeOPC(uint32_t status);

/// The station's date (days since 30/12/1899, local time) of an OPC UA DateTime; 0 for 0.
double DataVBDeDateTime(int64_t dt);

/// The built-in type of a DataType NodeId (namespace 0, ids 1 to 25); Nulo for any other.
TipoUA TipoDoDataType(const TNodeId &dataType);

} // namespace velta::opcua
