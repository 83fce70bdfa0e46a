// Box numbers: one running number from the database sequence shared by every station, printed
// with the company's numeric picture and, when the company asks for it, followed by the line's
// factory code in three digits.
#pragma once

#include <QString>

namespace velta {

/// Picture used when the company gives none.
inline const QString kFormatoNumeroCaixaPadrao = QStringLiteral("00000000");

/// The printed box number: `valor` in the picture (empty: "00000000"; "0" a digit always shown,
/// "#" a digit shown when present; a wider number is printed in full), followed by the factory
/// code in "000" when `imprimeEmpresa`. Throws velta::Erro when the factory code is needed and is
/// not a number.
QString FormatarNumeroCaixa(double valor, const QString &formato, bool imprimeEmpresa, const QString &codigoFabrica);

/// Draws a new box number for the production line: reads the line's factory code into
/// `codigoFabrica` (left unchanged when the line is not found or the lookup fails), the company's numbering parameters,
/// and the next value of VELTA_PCP.SQ_NUMERO_CAIXA. Never throws: any failure gives empty text,
/// and a sequence value drawn before the failure is lost.
QString GerarNumeroCaixa(double idLinhaProducao, QString &codigoFabrica, const QString &nomeBanco = QStringLiteral("Data_Base"));

} // namespace velta
