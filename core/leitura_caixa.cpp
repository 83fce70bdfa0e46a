#include "leitura_caixa.h"

#include "platform/erro.h"
#include "platform/formato.h"

#include <cmath>

namespace velta {

namespace {

/// The product field as a code; throws velta::Erro when it is no number.
QString CodigoProduto(const QString &campo)
{
    const QString parte = campo.trimmed();
    if (parte.isEmpty())
        return {};
    const double valor = StrToFloat(parte);
    // nine characters can still spell a number beyond any code ("1e99"): refused like a text
    // that is no number, instead of converted with undefined behaviour
    if (!(std::fabs(valor) < 1e18))
        throw Erro(QStringLiteral("'%1' is not a valid product code").arg(parte));
    return QString::number(static_cast<qint64>(std::trunc(valor)));
}

} // namespace

double TLeituraCaixa::QuantidadePecas() const
{
    if (!quantidadePecas)
        throw Erro(falhaPecas);
    return *quantidadePecas;
}

TLeituraCaixa TLeituraCaixa::DoRegistro(const QString &registro, TFornecedor fornecedor)
{
    using L = TLayoutRegistro;
    TLeituraCaixa l;
    l.registro = registro;
    l.fornecedor = fornecedor;
    l.serial = L::Serial(registro);
    try {
        l.idPreEtiqueta = StrToFloat(l.serial.trimmed());
    } catch (const Erro &e) {
        l.falhaSerial = e.mensagem();
    }
    try {
        l.produto = CodigoProduto(L::Produto(registro));
    } catch (const Erro &e) {
        l.falhaProduto = e.mensagem();
    }
    l.pecas = L::Pecas(registro);
    try {
        l.quantidadePecas = StrToFloat(l.pecas);
    } catch (const Erro &e) {
        l.falhaPecas = e.mensagem();
    }
    l.peso = L::Peso(registro);
    const qsizetype g = l.peso.indexOf(QLatin1Char('g'));
    if (g >= 0)
        l.peso.remove(g, 1);
    if (double gramas = 0; TryStrToFloat(l.peso, gramas))
        l.gramas = gramas;
    return l;
}

} // namespace velta
