// Statement texts of the reading thread's private statements. Each is defined next to the rule
// that runs it; TRegrasCaixa gives them to its statements when it is built.
#pragma once

#include "core/linha_producao.h"

#include <QString>

namespace velta {

extern const QString kSqlOrdemProducaoDefault, kSqlPrioridadeOP;  // order and pre-label checks

} // namespace velta
