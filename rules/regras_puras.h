// The arithmetic and text rules of one box that need no database: the resend of a recorded box,
// the production day, the origin letter, the weight limits, the printed tare and the draw of the random sample
// positions of a separation lot. The rule steps call them with values they read.
#pragma once

#include "core/leitura_caixa.h"
#include "platform/datahora.h"

#include <QString>
#include <random>
#include <vector>

namespace velta {

/// What the database keeps of the box recorded for a pre-label: its capture record, the line of
/// its event row and when that row was written (server time).
struct TCaixaGravada {
    QString registro;
    qint64 linha = 0;
    TDateTime gravadaEm = 0;
};
/// Whether `caixa`, captured now on `linha` for a pre-label that already recorded `gravada`,
/// is the controller's resend of that same box (its reply was lost, for instance when the station
/// stopped abruptly): the same product, pre-label, pieces and weight as the recorded record, on
/// the same line, at most `janelaSegundos` after the recording. A window of 0 or less never takes
/// a resend. A record whose fields cannot be compared is no resend.
bool ReenvioDaCaixaGravada(const TCaixaGravada &gravada, const TLeituraCaixa &caixa, qint64 linha, TDateTime agora,
                           qint64 janelaSegundos);

/// The production day: the server's date, or the day before when the time of day ("HH24:MI") is
/// earlier than a non-empty day-start hour. Without time of day.
TDateTime DiaProducao(TDateTime agoraServidor, const QString &horaTransacao, const QString &horaInicioDia);

/// Origin letter of a line's process type; a type outside the table keeps the previous origin.
QString OrigemDoProcesso(const QString &tipoProcesso, const QString &origemAnterior);

struct TLimitesPeso {
    double minimo = 0;
    double maximo = 0;
};
/// The order item's net weight limits, or 0.7 / 1.7 times the product's gross weight where the
/// item's limit is not greater than 0.
TLimitesPeso LimitesPeso(double limiteMinimo, double limiteMaximo, double pesoBruto);

/// Rounds to 3 decimals, halves away from zero.
double ArredondarPeso(double valor);
/// The tare printed on a box label: the box tare without trolley, hook rack and plastic part,
/// plus the packaging weight kept for plastic packaging.
double TaraImpressa(double tara, double carretilha, double gancheira, double embalagemAgregada, double taraAgregada);

/// A random whole number from `de` up to but not including `ate`; `de` when both are equal;
/// from `ate` up to but not including `de` when `ate` is below `de`.
qint32 IntervaloAleatorio(qint32 de, qint32 ate, std::mt19937 &gerador);
/// Label positions of the random samples of a new lot: K entries, the first after the first-box
/// sample, each at least two positions after the previous one and within a gap of the lot's box
/// count divided by K. Empty when K or the product's net weight is not greater than 0 (no box count).
std::vector<qint32> SortearAmostras(qint32 coletaPrimeira, qint32 quantidadeAmostras, double pesoLimiteLote,
                                    double pesoLiquidoProduto, std::mt19937 &gerador);

} // namespace velta
