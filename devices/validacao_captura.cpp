#include "validacao_captura.h"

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

namespace {

bool ControleEm(QChar c)
{
    return c.unicode() < 32 || c.unicode() == 127;
}

/// Grams: digits with at most one decimal separator ("," or "."), at most 9 digits before it.
bool GramasValidos(const QString &t)
{
    int separadores = 0, digitos = 0, inteiros = 0;
    for (const QChar c : t) {
        if (c == QLatin1Char(',') || c == QLatin1Char('.')) {
            if (++separadores > 1)
                return false;
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            ++digitos;
            if (separadores == 0)
                ++inteiros;
        } else {
            return false;
        }
    }
    return digitos > 0 && inteiros <= 9;
}

} // namespace

bool TemCaractereControle(const QString &texto)
{
    for (const QChar c : texto)
        if (ControleEm(c))
            return true;
    return false;
}

QString TextoVisivel(const QString &texto)
{
    QString r = texto;
    for (QChar &c : r)
        if (ControleEm(c))
            c = QLatin1Char('?');
    return r;
}

QString ParaColuna(const QString &texto, int tamanho)
{
    return TextoVisivel(texto.left(tamanho));
}

TFalhaCaptura ValidarRegistroCaptura(const QString &registro)
{
    using L = TLayoutRegistro;
    if (TemCaractereControle(registro))
        return FalhaGeral(QStringLiteral("registro com caracteres de controle"));
    if (registro.size() > L::kTamanhoMaximo)
        return FalhaGeral(QStringLiteral("registro com %1 caracteres (máximo %2)").arg(registro.size()).arg(L::kTamanhoMaximo));
    // a record that stops before its weight part is incomplete; from there on the weight part is
    // judged as the weight rule judges it ("g" alone, or nothing, is a weight not read)
    if (registro.size() < L::kInicioPeso)
        return FalhaGeral(QStringLiteral("registro incompleto (%1 caracteres)").arg(registro.size()));
    const QString peso = L::Peso(registro);
    if (!peso.endsWith(QLatin1Char('g')) || !GramasValidos(peso.chopped(1)))
        return {2, {}};
    return {};
}

TFalhaCaptura ValidarCodigoLeitor(const QString &codigo)
{
    if (TemCaractereControle(codigo))
        return {1, {}};
    return {};
}

TFalhaCaptura ValidarMensagemAplipack(const QString &mensagem)
{
    if (mensagem.contains(QLatin1String("NO LEIDO")))
        return {23, {}};
    if (TemCaractereControle(mensagem))
        return FalhaGeral(QStringLiteral("mensagem com caracteres de controle: ") + mensagem);
    if (mensagem.size() <= kInicioPesoAplipack)
        return FalhaGeral(QStringLiteral("mensagem incompleta (%1 caracteres): %2").arg(mensagem.size()).arg(mensagem));
    const TMensagemAplipack m = CortarMensagemAplipack(mensagem);
    double kg = 0;
    if (!TryStrToFloat(PontoParaVirgula(m.peso.trimmed()), kg) || !(kg >= 0 && kg < 1e6))
        return {2, {}};
    qint64 produto = 0;
    if (!TryStrToInt(m.produto, produto) || produto < 0)
        return FalhaGeral(QStringLiteral("o código de produto '%1' não é um número").arg(m.produto));
    if (kg * 1000 == 0)
        return {2, {}};
    if (IdAplipackVazio(m.id))
        return {1, {}};
    return {};
}

} // namespace velta
