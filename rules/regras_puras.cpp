#include "regras_puras.h"

#include "platform/erro.h"
#include "platform/formato.h"

#include <cmath>

namespace velta {

bool ReenvioDaCaixaGravada(const TCaixaGravada &gravada, const TLeituraCaixa &caixa, qint64 linha, TDateTime agora,
                           qint64 janelaSegundos)
{
    if (janelaSegundos <= 0 || linha != gravada.linha)
        return false;
    // the server's clock on both sides, kept as days: a second of rounding is no age, and the
    // window's end is inclusive to the millisecond
    const double idadeSegundos = (agora - gravada.gravadaEm) * 86400.0;
    if (idadeSegundos < -1 || idadeSegundos > static_cast<double>(janelaSegundos) + 0.001)
        return false;
    // fields that cannot be compared (a product that is no number) make no resend
    const TLeituraCaixa anterior = TLeituraCaixa::DoRegistro(gravada.registro);
    const double serial = caixa.idPreEtiqueta.value_or(0);
    const QString peso = caixa.peso.trimmed();
    return caixa.falhaProduto.isEmpty() && anterior.falhaProduto.isEmpty() && !caixa.produto.isEmpty() && serial > 0
           && !peso.isEmpty() && caixa.produto == anterior.produto && serial == anterior.idPreEtiqueta.value_or(0)
           && caixa.pecas.trimmed() == anterior.pecas.trimmed() && peso == anterior.peso.trimmed();
}

TDateTime DiaProducao(TDateTime agoraServidor, const QString &horaTransacao, const QString &horaInicioDia)
{
    const TDateTime dia = SomenteData(agoraServidor);
    if (!horaInicioDia.isEmpty() && horaTransacao < horaInicioDia)
        return dia - 1;
    return dia;
}

QString OrigemDoProcesso(const QString &tipoProcesso, const QString &origemAnterior)
{
    if (tipoProcesso == QLatin1String("D"))
        return QStringLiteral("P");
    if (tipoProcesso == QLatin1String("E") || tipoProcesso == QLatin1String("M") || tipoProcesso == QLatin1String("I")
        || tipoProcesso == QLatin1String("T"))
        return tipoProcesso;
    return origemAnterior;
}

TLimitesPeso LimitesPeso(double limiteMinimo, double limiteMaximo, double pesoBruto)
{
    TLimitesPeso l;
    l.maximo = limiteMaximo > 0 ? limiteMaximo : pesoBruto * 1.7;
    l.minimo = limiteMinimo > 0 ? limiteMinimo : pesoBruto * 0.7;
    return l;
}

double ArredondarPeso(double valor)
{
    // the decimal text of the value decides, so that 0.0005 stored as 0.000499999 still rounds up
    const double escalado = std::round(valor * 1000.0 * 1e6) / 1e6;
    return (escalado < 0 ? -std::floor(-escalado + 0.5) : std::floor(escalado + 0.5)) / 1000.0;
}

double TaraImpressa(double tara, double carretilha, double gancheira, double embalagemAgregada, double taraAgregada)
{
    const auto sr = ArredondarPeso;
    return sr(sr(sr(sr(tara) - sr(carretilha)) - sr(gancheira)) - sr(embalagemAgregada)) + sr(taraAgregada);
}

qint32 IntervaloAleatorio(qint32 de, qint32 ate, std::mt19937 &gerador)
{
    if (de == ate)
        return de;
    const qint32 baixo = std::min(de, ate), alto = std::max(de, ate);
    std::uniform_int_distribution<qint32> d(baixo, alto - 1);
    return d(gerador);
}

std::vector<qint32> SortearAmostras(qint32 coletaPrimeira, qint32 quantidadeAmostras, double pesoLimiteLote,
                                    double pesoLiquidoProduto, std::mt19937 &gerador)
{
    if (quantidadeAmostras <= 0 || pesoLiquidoProduto <= 0)
        return {};
    const auto caixasLote = static_cast<qint64>(std::trunc(pesoLimiteLote / pesoLiquidoProduto));
    const auto intervalo = static_cast<qint32>(caixasLote / quantidadeAmostras);
    std::vector<qint32> lista(static_cast<size_t>(quantidadeAmostras), 0);
    qint32 de = coletaPrimeira + 1;
    qint32 ate = de + intervalo;
    for (auto &posicao : lista) {
        posicao = IntervaloAleatorio(de, ate, gerador);
        de = posicao + 2;
        ate = de + intervalo;
    }
    return lista;
}

} // namespace velta
