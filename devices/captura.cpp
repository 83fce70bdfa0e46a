#include "captura.h"

#include "platform/erro.h"
#include "platform/formato.h"

namespace velta {

QString SerialDoCodigo(const QString &codigo)
{
    return codigo.mid(9, 10);
}

bool SerialVazio(const QString &serial)
{
    return serial.isEmpty() || serial == QLatin1String("0000000000");
}

QString RegistroComPeso(const QString &codigo, const QString &leituraKg)
{
    return codigo + FloatToStr(StrToFloat(leituraKg) * 1000) + QLatin1Char('g');
}

TMensagemAplipack CortarMensagemAplipack(const QString &mensagem)
{
    return {mensagem.mid(2, 7), mensagem.mid(10, 6), mensagem.mid(16, 3), mensagem.mid(20, 5)};
}

bool IdAplipackVazio(const QString &id)
{
    for (const QChar c : id)
        if (c != QLatin1Char('0'))
            return false;
    return true;
}

double GramasAplipack(const QString &campoPeso)
{
    return StrToFloat(PontoParaVirgula(campoPeso)) * 1000;
}

QString MontarRegistroAplipack(const QString &produto, const QString &serial, const QString &extra, double gramas)
{
    qint64 codigo = 0;
    if (!TryStrToInt(produto, codigo))
        throw Erro(QStringLiteral("'%1' is not a valid integer value").arg(produto));
    return QString::number(codigo).rightJustified(9, QLatin1Char('0')) + serial.rightJustified(10, QLatin1Char('0'))
           + QStringLiteral("R1") + extra + QLatin1Char('%') + FloatToStr(gramas) + QLatin1Char('g');
}

int CodigoErroTorfresma(const QString &mensagem)
{
    for (int i = 1; i <= 4; ++i)
        if (mensagem.contains(QStringLiteral("ERRO%1").arg(i)))
            return 23 + i;
    return 0;
}

QString RespostaTorfresmaSucesso()
{
    return QStringLiteral("200: Transação OK");
}

QString RespostaTorfresmaFalha(const QString &vERRO)
{
    return QStringLiteral("400: ") + vERRO;
}

QString RespostaTorfresmaExcecao(const QString &vERRO, const QString &mensagemExcecao)
{
    return QStringLiteral("500: ") + vERRO + QLatin1Char('-') + mensagemExcecao;
}

QChar CaractereDeTag(const QString &valor)
{
    qint64 codigo = 0;
    if (!TryStrToInt(valor, codigo) || codigo < 0 || codigo > 0xFFFF)
        throw Erro(QStringLiteral("'%1' is not a valid integer value").arg(valor));
    return QChar(static_cast<char16_t>(codigo));
}

} // namespace velta
