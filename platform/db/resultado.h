// Plain values that cross the database layer: a bound parameter, a column, a result.
#pragma once

#include "platform/variante.h"

#include <QString>
#include <vector>

namespace velta::db {

/// Kind of a column, from its declared type (or, for an expression, from its values).
enum class TipoCampo { Desconhecido, Numero, DataHora, Texto, Binario };

struct Coluna {
    QString nome;
    TipoCampo tipo = TipoCampo::Desconhecido;
};

/// A named bind value; the name is given without the leading ':' and matched without regard to case.
struct Parametro {
    QString nome;
    Variante valor;
};

/// Everything a statement returned: the rows are copied out, so no cursor outlives the statement.
struct Resultado {
    std::vector<Coluna> colunas;
    std::vector<std::vector<Variante>> linhas;
    qint64 linhasAfetadas = 0;
};

} // namespace velta::db
