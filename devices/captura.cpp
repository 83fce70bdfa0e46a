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

// ---- the capture record ---------------------------------------------------------------------------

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

// ---- framing ---------------------------------------------------------------------------------------

std::vector<TMensagemRecebida> TEnquadrador::receber(const QString &texto)
{
    std::vector<TMensagemRecebida> saida;
    m_buffer += texto;
    const auto fimDeLinha = [](QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); };
    for (;;) {
        if (m_descartando) {
            qsizetype fim = -1;
            for (qsizetype i = 0; i < m_buffer.size() && fim < 0; ++i)
                if (fimDeLinha(m_buffer[i]) || (m_formato == Formato::Torfresma && m_buffer[i] == QLatin1Char('g')))
                    fim = i;
            if (fim < 0) {
                m_buffer.clear();
                break;
            }
            m_buffer.remove(0, fim + 1);
            m_descartando = false;
        }
        qsizetype inicio = 0;
        while (inicio < m_buffer.size() && (m_buffer[inicio] == QLatin1Char(' ') || fimDeLinha(m_buffer[inicio])
                                            || m_buffer[inicio] == QLatin1Char('\t')))
            ++inicio;
        m_buffer.remove(0, inicio);
        if (m_buffer.isEmpty())
            break;

        qsizetype fim = -1;  // the message is m_buffer.left(fim)
        for (qsizetype i = 0; i < m_buffer.size() && fim < 0; ++i) {
            if (fimDeLinha(m_buffer[i]))
                fim = i;
            else if (m_formato == Formato::Torfresma && m_buffer[i] == QLatin1Char('g'))
                fim = i + 1;
        }
        if (m_formato == Formato::Torfresma) {
            const QString marca = m_buffer.left(5);
            if (marca.size() == 5 && marca.startsWith(QLatin1String("ERRO")) && marca[4] >= QLatin1Char('1')
                && marca[4] <= QLatin1Char('4'))
                fim = 5;
        } else {
            const qsizetype naoLido = m_buffer.indexOf(QLatin1String("NO LEIDO"));
            if (naoLido >= 0 && (fim < 0 || naoLido + 8 <= fim))
                fim = naoLido + 8;
            if (m_buffer.size() >= kTamanhoAplipack && (fim < 0 || fim > kTamanhoAplipack))
                fim = kTamanhoAplipack;
        }
        if (fim < 0) {
            if (m_buffer.size() > TLayoutRegistro::kTamanhoMaximo) {
                saida.push_back({m_buffer.left(TLayoutRegistro::kTamanhoMaximo),
                                 QStringLiteral("registro sem fim após %1 caracteres").arg(TLayoutRegistro::kTamanhoMaximo)});
                m_buffer.clear();
                m_descartando = true;
                continue;
            }
            break;
        }
        const QString mensagem = m_buffer.left(fim);
        m_buffer.remove(0, fim);
        if (mensagem.size() > TLayoutRegistro::kTamanhoMaximo)
            saida.push_back({mensagem.left(TLayoutRegistro::kTamanhoMaximo),
                             QStringLiteral("registro com %1 caracteres (máximo %2)")
                                 .arg(mensagem.size())
                                 .arg(TLayoutRegistro::kTamanhoMaximo)});
        else
            saida.push_back({mensagem, {}});
    }
    return saida;
}

std::vector<TMensagemRecebida> TEnquadrador::expirar()
{
    std::vector<TMensagemRecebida> saida;
    if (!m_buffer.isEmpty())
        saida.push_back({m_buffer, QStringLiteral("registro incompleto: nada chegou para completá-lo")});
    m_buffer.clear();
    m_descartando = false;
    return saida;
}

} // namespace velta
