// The suppliers of a line's equipment, as the rules know them: one row each.
#pragma once

#include <QString>

namespace velta {

/// The equipment of a line, by its supplier (the line's fornecedor_esteira_automat).
enum class TFornecedor { Serial, Aplipack, Torfresma, Asuan };

/// What the rules know of a supplier: the text a line stores for it (fornecedor_esteira_automat)
/// and whether it keeps the previous capture record as its repeat guard. The serial reader and
/// scale is the row with the empty text, and any text no row names. The capture class of each
/// supplier is registered in devices/ (TCaptura::Criar).
struct TDescricaoFornecedor {
    TFornecedor fornecedor;
    const char *texto;
    bool guardaRegistroAnterior;
};
inline constexpr TDescricaoFornecedor kFornecedores[] = {
    {TFornecedor::Serial, "", false},
    {TFornecedor::Aplipack, "Aplipack", false},
    {TFornecedor::Torfresma, "Torfresma", true},
    {TFornecedor::Asuan, "Asuan", true},
};

/// The row of a supplier.
inline const TDescricaoFornecedor &DescricaoFornecedor(TFornecedor fornecedor)
{
    for (const TDescricaoFornecedor &d : kFornecedores)
        if (d.fornecedor == fornecedor)
            return d;
    return kFornecedores[0];
}
/// The supplier of a line's text (the serial reader and scale for a text no row names). The one
/// place where the line's text is compared.
inline TFornecedor FornecedorDeTexto(const QString &texto)
{
    for (const TDescricaoFornecedor &d : kFornecedores)
        if (*d.texto && texto == QLatin1String(d.texto))
            return d.fornecedor;
    return TFornecedor::Serial;
}
/// The text a line stores for the supplier (empty for the serial reader and scale).
inline QString TextoFornecedor(TFornecedor fornecedor)
{
    const char *texto = DescricaoFornecedor(fornecedor).texto;
    return *texto ? QString::fromLatin1(texto) : QString();
}
/// The supplier keeps the previous capture record as its repeat guard (Asuan, Torfresma).
inline bool GuardaRegistroAnterior(TFornecedor fornecedor)
{
    return DescricaoFornecedor(fornecedor).guardaRegistroAnterior;
}

} // namespace velta
