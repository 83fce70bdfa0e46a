// Stored routines of the database stand-in: routines with names such as
// "VELTA.PKG_VELTA.SET_EMPRESA" that statements call from PL/SQL blocks or expressions.
// A backend maps those names to the registered bodies; a name that is not registered
// is an unknown identifier, never a guess.
#pragma once

#include "resultado.h"

#include <QHash>
#include <functional>

namespace velta::db {

/// What a routine body may do: run statements on the calling session (in the same
/// transaction as the statement that called it), and keep package state per session.
class ContextoRotina {
public:
    virtual ~ContextoRotina() = default;
    virtual Resultado executar(const QString &sql, const std::vector<Parametro> &parametros = {}) = 0;
    virtual QString usuario() const = 0;
    /// Package variable of this session (created null on first use).
    virtual Variante &estado(const QString &chave) = 0;
};

using CorpoRotina = std::function<Variante(ContextoRotina &, const std::vector<Variante> &)>;

struct Rotina {
    QString nome;      // qualified, upper case
    CorpoRotina corpo;
};

class RegistroRotinas {
public:
    void registrar(const QString &nomeQualificado, CorpoRotina corpo);
    const Rotina *buscar(const QString &nomeQualificado) const;
    QList<Rotina> todas() const { return m_rotinas.values(); }

private:
    QHash<QString, Rotina> m_rotinas;
};

} // namespace velta::db
