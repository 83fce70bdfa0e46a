#include "campos_registro.h"

#include "devices/captura.h"
#include "platform/erro.h"
#include "platform/formato.h"
#include "rules/regras_puras.h"

#include <cmath>

namespace velta {

QString CodigoProdutoDoRegistro(const QString &registro)
{
    const QString parte = TLayoutRegistro::Produto(registro).trimmed();
    if (parte.isEmpty())
        return {};
    const double valor = StrToFloat(parte);
    // nine characters can still spell a number beyond any code ("1e99"): refused like a text
    // that is no number, instead of converted with undefined behaviour
    if (!(std::fabs(valor) < 1e18))
        throw Erro(QStringLiteral("'%1' is not a valid product code").arg(parte));
    return QString::number(static_cast<qint64>(std::trunc(valor)));
}

QString SerialDoRegistro(const QString &registro)
{
    return TLayoutRegistro::Serial(registro);
}

QString PecasDoRegistro(const QString &registro)
{
    return TLayoutRegistro::Pecas(registro);
}

QString PesoDoRegistro(const QString &registro)
{
    QString peso = TLayoutRegistro::Peso(registro);
    const qsizetype g = peso.indexOf(QLatin1Char('g'));
    if (g >= 0)
        peso.remove(g, 1);
    return peso;
}

bool ReenvioDaCaixaGravada(const TCaixaGravada &gravada, const QString &registro, qint64 linha, TDateTime agora,
                           qint64 janelaSegundos)
{
    if (janelaSegundos <= 0 || linha != gravada.linha)
        return false;
    // the server's clock on both sides, kept as days: a second of rounding is no age, and the
    // window's end is inclusive to the millisecond
    const double idadeSegundos = (agora - gravada.gravadaEm) * 86400.0;
    if (idadeSegundos < -1 || idadeSegundos > static_cast<double>(janelaSegundos) + 0.001)
        return false;
    try {
        const QString produto = CodigoProdutoDoRegistro(registro);
        const double serial = SerialComoNumero(SerialDoRegistro(registro));
        const QString pecas = PecasDoRegistro(registro).trimmed();
        const QString peso = PesoDoRegistro(registro).trimmed();
        return !produto.isEmpty() && serial > 0 && !peso.isEmpty()
               && produto == CodigoProdutoDoRegistro(gravada.registro)
               && serial == SerialComoNumero(SerialDoRegistro(gravada.registro))
               && pecas == PecasDoRegistro(gravada.registro).trimmed()
               && peso == PesoDoRegistro(gravada.registro).trimmed();
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace velta
