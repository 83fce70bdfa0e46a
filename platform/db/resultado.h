// Plain values that cross the database layer: a bound parameter, a column, a result.
#pragma once

#include "platform/variante.h"

#include <QString>
#include <QStringView>
#include <vector>

namespace velta::db {

/// Kind of a column, from its declared type (or, for an expression, from its values).
enum class TipoCampo { Desconhecido, Numero, DataHora, Texto, Binario };

struct Coluna {
    QString nome;
    TipoCampo tipo = TipoCampo::Desconhecido;
};

/// Names of columns and binds compared without regard to case: the plain letters and digits of
/// such names directly, anything else through Qt's case folding.
inline bool MesmoNome(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x == y)
            continue;
        if (x >= 0x80 || y >= 0x80)
            return a.compare(b, Qt::CaseInsensitive) == 0;
        const char16_t fx = x >= u'a' && x <= u'z' ? x - 32 : x, fy = y >= u'a' && y <= u'z' ? y - 32 : y;
        if (fx != fy)
            return false;
    }
    return true;
}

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
