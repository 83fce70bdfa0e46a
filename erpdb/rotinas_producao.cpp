// Stored routines of the production, product, layout and accounting packages of the stand-in.
#include "erpdb.h"

namespace velta::erpdb {

void RegistrarRotinasProducao(db::RegistroRotinas &)
{
}

} // namespace velta::erpdb
