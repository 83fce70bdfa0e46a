#include "rotinas.h"

namespace velta::db {

void RegistroRotinas::registrar(const QString &nomeQualificado, CorpoRotina corpo)
{
    const QString nome = nomeQualificado.trimmed().toUpper();
    m_rotinas.insert(nome, Rotina{nome, std::move(corpo)});
}

const Rotina *RegistroRotinas::buscar(const QString &nomeQualificado) const
{
    const auto it = m_rotinas.constFind(nomeQualificado.trimmed().toUpper());
    return it == m_rotinas.cend() ? nullptr : &it.value();
}

} // namespace velta::db
