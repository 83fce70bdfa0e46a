/*
 * Turns the parity and flow control texts into their enum values, comparing in upper case and
 * ending in a default.
 */
#include "parametrizacao_periferico.h"

namespace velta {

TParidadePeriferico ParidadeDeTexto(const QString &texto)
{
    const QString t = texto.toUpper();
    if (t == QLatin1String("NENHUM"))
        return ppNenhum;
    if (t == QLatin1String("PAR"))
        return ppPar;
    // "ímpar" matches once upper-cased, but "impar" without the accent falls through to ppEspaco.
    if (t == QStringLiteral("ÍMPAR"))
        return ppImpar;
    if (t == QLatin1String("MARCA"))
        return ppMarca;
    return ppEspaco;
}

TControleFluxo ControleFluxoDeTexto(const QString &texto)
{
    const QString t = texto.toUpper();
    if (t == QLatin1String("HARDWARE"))
        return cfHardware;
    if (t == QLatin1String("SOFTWARE"))
        return cfSoftware;
    return cfNenhum;
}

} // namespace velta
