// The pieces of the capture step that do not touch a device: the capture record's layout, the
// Aplipack message, the Torfresma error marks, the weight appended to a reader code and the
// character codes of the Asuan data tags.
#pragma once

#include <QString>

namespace velta {

/// The record of a reader code that could not be read: 29 zeros and "g".
inline const QString kRegistroNaoLido = QString(29, QLatin1Char('0')) + QLatin1Char('g');
/// Length of a pre-label code from the reader.
inline constexpr int kTamanhoCodigoLeitor = 25;

/// Serial of a reader code (characters 10 to 19).
QString SerialDoCodigo(const QString &codigo);
/// True for a serial that names no pre-label: empty or ten zeros.
bool SerialVazio(const QString &serial);
/// The reader code followed by the weight in grams and "g"; `leituraKg` is a weight text in the
/// station's number format ("5,2345" gives "5234,5g").
QString RegistroComPeso(const QString &codigo, const QString &leituraKg);

/// The fields of an Aplipack message (1-based: id 3-9, product 11-16, extra 17-19, weight 21-25).
struct TMensagemAplipack {
    QString id, produto, extra, peso;
};
TMensagemAplipack CortarMensagemAplipack(const QString &mensagem);
/// True for an id that names no pre-label: empty or zeros only.
bool IdAplipackVazio(const QString &id);
/// Grams of the weight field ("12.34" gives 12340); throws velta::Erro when it is not a number.
double GramasAplipack(const QString &campoPeso);
/// The capture record of an Aplipack box: product without leading zeros filled to 9, serial
/// filled to 10, "R", "1", extra, "%", grams, "g". Throws velta::Erro for a product that is not
/// a number.
QString MontarRegistroAplipack(const QString &produto, const QString &serial, const QString &extra, double gramas);

/// Error code of a Torfresma message (24 to 27 for ERRO1 to ERRO4), 0 when it carries none.
int CodigoErroTorfresma(const QString &mensagem);
/// Reply to Torfresma texts.
QString RespostaTorfresmaSucesso();
QString RespostaTorfresmaFalha(const QString &vERRO);
QString RespostaTorfresmaExcecao(const QString &vERRO, const QString &mensagemExcecao);

/// The character whose code is the value of an Asuan data tag; throws velta::Erro when the value
/// is not an integer.
QChar CaractereDeTag(const QString &valor);

} // namespace velta
