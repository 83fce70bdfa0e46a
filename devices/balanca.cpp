#include "balanca.h"

#include "platform/formato.h"

#include <cmath>

namespace velta {

namespace {

QString SemQuebras(QString s)
{
    s.remove(QLatin1Char('\r'));
    s.remove(QLatin1Char('\n'));
    return s;
}

void RemoverPrimeiro(QString &s, QChar c)
{
    const qsizetype i = s.indexOf(c);
    if (i >= 0)
        s.remove(i, 1);
}

} // namespace

QString SomenteNumeros(const QString &texto)
{
    QString r;
    for (const QChar c : texto)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            r += c;
    return r;
}

double PesoDoQuadro(const TLayoutQuadroBalanca &layout, const QString &quadro, double pesoAnterior)
{
    const QString s = SemQuebras(quadro);
    const qsizetype inicio = std::max<qsizetype>(layout.PosicaoInicioPeso, 1) - 1;
    QString campo = layout.TamanhoPeso > 0 ? s.mid(inicio, layout.TamanhoPeso) : QString();
    RemoverPrimeiro(campo, QLatin1Char(','));
    RemoverPrimeiro(campo, QLatin1Char('.'));
    QString verificacao = campo;
    RemoverPrimeiro(verificacao, QLatin1Char('.'));
    verificacao.remove(QLatin1Char(' '));
    if (SomenteNumeros(campo) != verificacao)
        return pesoAnterior;
    double valor = 0;
    if (!TryStrToFloat(campo, valor))
        return pesoAnterior;
    return valor / std::pow(10.0, layout.CasasDecimaisPeso);
}

TLeituraBalanca ProcessarQuadro(const TLayoutQuadroBalanca &layout, const QString &quadro, const TEstadoBalanca &estado)
{
    TLeituraBalanca r;
    r.Estado = estado;
    QString s = quadro;
    if (layout.TamanhoBuffer > 0) {
        if (s.size() > layout.TamanhoBuffer) {
            s = s.left(layout.TamanhoBuffer);
        } else if (s.size() < layout.TamanhoBuffer) {
            r.Peso = estado.PesoAnterior;
            r.PesoEstavel = estado.PesoEstavelAnterior;
            return r;
        }
    }
    r.Peso = PesoDoQuadro(layout, s, estado.PesoAnterior);
    r.Estado.QuantidadeVezesPesoVerificado = r.Peso == estado.PesoAnterior ? estado.QuantidadeVezesPesoVerificado + 1 : 0;

    const QString limpo = SemQuebras(s);
    const qsizetype pos = layout.PosicaoCaracterEstabilizacao;
    const bool marcaEstavel = layout.UtilizaEstabilizacaoBalanca == 1 && pos >= 1 && pos <= limpo.size()
                              && QString(limpo.at(pos - 1)) == layout.CaracterPesoEstavel;
    if (marcaEstavel)
        r.PesoEstavel = true;
    else
        r.PesoEstavel = layout.UtilizaEstabilizacaoBalanca == 0
                        && r.Estado.QuantidadeVezesPesoVerificado >= layout.QuantidadeVerificacoesPeso;
    if (layout.QuantidadeVerificacoesPeso == 0 && layout.UtilizaEstabilizacaoBalanca == 0)
        r.PesoEstavel = false;
    if (layout.UtilizaProtocoloPrt1)
        r.PesoEstavel = true;

    r.Estado.PesoAnterior = r.Peso;
    r.Estado.PesoEstavelAnterior = r.PesoEstavel;
    return r;
}

void TBalanca::processarString(const QString &stringBalanca)
{
    const TLeituraBalanca r = ProcessarQuadro(m_layout, stringBalanca, m_estado);
    m_peso = r.Peso;
    m_pesoEstavel = r.PesoEstavel;
    m_estado = r.Estado;
}

void TBalanca::geraStringLeitura(const QString &recebido, QString &leitura)
{
    try {
        const qsizetype n = m_layout.TamanhoBuffer > 0 ? m_layout.TamanhoBuffer : 25;
        m_stringSerial += recebido;
        if (m_stringSerial.size() < n)
            return;
        qsizetype p = -1;
        // A start character of code 0 means the layout has none: no frame can be cut.
        for (qsizetype i = 0; m_caracterInicioString != 0 && i < m_stringSerial.size(); ++i)
            if (m_stringSerial.at(i).unicode() == m_caracterInicioString) {
                p = i;
                break;
            }
        if (p < 0) {
            leitura.clear();
        } else if (m_stringSerial.size() - p - 1 >= n) {
            leitura = m_stringSerial.mid(p + 1, n);
            m_stringSerial.remove(0, p + 1 + n);
        } else {
            m_stringSerial.remove(0, p);
            leitura.clear();
        }
        if (m_stringSerial.size() > 200)
            m_stringSerial = m_stringSerial.right(200);
    } catch (...) {
        m_stringSerial.clear();
        leitura.clear();
    }
}

} // namespace velta
