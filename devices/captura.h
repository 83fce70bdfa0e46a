// The pieces of the capture step that do not touch a device: the checks that refuse a malformed
// capture record (its layout is core/leitura_caixa.h's), the Aplipack message, the Torfresma error
// marks, the weight appended to a reader code, the character codes of the Asuan data tags, and the
// framing that cuts the records of a controller out of what its connection delivers, however TCP
// splits or joins them.
#pragma once

#include "core/leitura_caixa.h"

#include <QString>
#include <QStringList>
#include <vector>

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

// ---- the capture record ---------------------------------------------------------------------------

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

// ---- framing ---------------------------------------------------------------------------------------

/// One message cut out of a connection's bytes; `falha` is set when the framing itself refuses it
/// (too long, never completed).
struct TMensagemRecebida {
    QString texto;
    QString falha;
    bool operator==(const TMensagemRecebida &) const = default;
};

/// Cuts the messages of one connection out of the text it delivers, character by character, so
/// that the same text gives the same messages however the connection splits or joins it, and each
/// character is looked at a bounded number of times.
/// - Torfresma: a capture record ends at its "g". A text joined before a record (the rest of
///   something else) is a message of its own, and the record is taken. An ERRO mark ("ERRO1" to
///   "ERRO4") starts a message, which runs with the text that follows it up to the next message.
/// - Aplipack: a message is what comes up to its line end.
/// For both, a line end closes a message and blanks and line ends between messages are dropped. A
/// text that grows past TLayoutRegistro::kTamanhoMaximo without its end is refused once (cut), and
/// what follows is dropped up to a line end, a pause (`expirar`), the next ERRO mark or the end of
/// a record (Torfresma). A message that waits for its end at a pause is ended by `expirar`: an
/// Aplipack message or a Torfresma ERRO message is taken, the rest of a record is refused as
/// incomplete.
class TEnquadrador {
public:
    enum class Formato { Torfresma, Aplipack };
    explicit TEnquadrador(Formato formato) : m_formato(formato) {}
    /// Appends to `saida` the messages that `texto` completes.
    void receber(QStringView texto, std::vector<TMensagemRecebida> &saida);
    std::vector<TMensagemRecebida> receber(const QString &texto);
    /// Something waits for its end: a message begun, or a run being dropped.
    bool pendente() const { return m_descartando || !m_atual.isEmpty(); }
    /// A pause: what waits is ended (see above); the framing starts afresh.
    std::vector<TMensagemRecebida> expirar();

    /// The start of the weight field of an Aplipack message (0-based): a shorter message has none.
    static constexpr int kInicioPesoAplipack = 20;

private:
    void fimDeRegistro(std::vector<TMensagemRecebida> &saida);
    void emitir(const QString &texto, std::vector<TMensagemRecebida> &saida);

    Formato m_formato;
    /// The message being received; while dropping, the last characters seen (a record may end in them).
    QString m_atual;
    bool m_descartando = false;
};

/// Where a valid capture record that ends `texto` (at its "g") starts; -1 when none does. The record
/// is found by its weight: the digits before the "g" start at a fixed position of the record.
qsizetype InicioRegistroNoFim(QStringView texto);

} // namespace velta
