// The pieces of the capture step that do not touch a device: the checks that refuse a malformed
// capture record (its layout is core/leitura_caixa.h's) or message, the Aplipack message, the
// Torfresma error marks and replies, the weight appended to a reader code and the character codes
// of the Asuan data tags.
#pragma once

#include "core/leitura_caixa.h"

#include <QString>
#include <QStringList>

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

/// The start of the weight field of an Aplipack message (0-based): a shorter message has none.
inline constexpr int kInicioPesoAplipack = 20;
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

/// Why a record or message cannot be taken: a catalogue code (0: it can be taken) and, for the
/// general failure (9999), the reason.
struct TFalhaCaptura {
    int codigo = 0;
    QString motivo;
    explicit operator bool() const { return codigo != 0; }
};

/// The general failure of a malformed input, with its reason.
inline TFalhaCaptura FalhaGeral(const QString &motivo)
{
    return {9999, motivo};
}

/// The text with every control character (below 32, and 127) shown as "?".
QString TextoVisivel(const QString &texto);
bool TemCaractereControle(const QString &texto);
/// The text as it may be stored in a column of `tamanho` characters: control characters shown as
/// "?", cut to the width.
QString ParaColuna(const QString &texto, int tamanho = TLayoutRegistro::kTamanhoColuna);

/// Checks a capture record (Torfresma and Asuan deliver it whole): control characters, length and
/// weight. A record that ends before its weight part or is too long, or control characters:
/// general failure with the reason; a weight part that is not a number of grams followed by "g"
/// ("g" alone included): ERROR_0002. A product, serial or pieces that are not numbers are left to
/// the box's rules, which read them as numbers and fail the box as a general failure.
TFalhaCaptura ValidarRegistroCaptura(const QString &registro);
/// Checks a 25-character reader code: control characters give ERROR_0001. A serial that is not a
/// number fails when the pre-label is looked up by it.
TFalhaCaptura ValidarCodigoLeitor(const QString &codigo);
/// Checks an Aplipack message (trimmed) before any lookup: "NO LEIDO": ERROR_0023; control
/// characters, or no weight field (shorter than 21 characters): general failure with the reason; a
/// weight that is not a number: ERROR_0002; a product that is not a number: general failure; an id
/// that names no pre-label: ERROR_0001; a zero weight: ERROR_0002 (also with an empty id).
TFalhaCaptura ValidarMensagemAplipack(const QString &mensagem);

} // namespace velta
