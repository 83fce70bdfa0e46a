// The pieces of the capture step that do not touch a device: the capture record's layout and the
// checks that refuse a malformed one, the Aplipack message, the Torfresma error marks, the weight
// appended to a reader code, the character codes of the Asuan data tags, and the framing that cuts
// the records of a controller out of what its connection delivers, however TCP splits or joins them.
#pragma once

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

/// The capture record, 1-based: product 1-9, pre-label serial 10-19, temperature 20, line type 21,
/// a further mark 22, pieces 23-24, separator 25, weight in grams from 26 followed by "g".
struct TLayoutRegistro {
    static constexpr int kInicioProduto = 0, kTamanhoProduto = 9;
    static constexpr int kInicioSerial = 9, kTamanhoSerial = 10;
    static constexpr int kInicioPecas = 22, kTamanhoPecas = 2;
    static constexpr int kInicioPeso = 25;
    /// The shortest complete record (one weight digit and "g").
    static constexpr int kTamanhoMinimo = 27;
    /// A longer text is not a capture record of any line.
    static constexpr int kTamanhoMaximo = 64;
    /// Width of the column the record is stored in (producao_automatica.string_plc).
    static constexpr int kTamanhoColuna = 200;

    /// The fields of a record as they stand (shorter or empty when the record is short); the weight
    /// is everything from its start, "g" included.
    static QString Produto(const QString &r) { return r.mid(kInicioProduto, kTamanhoProduto); }
    static QString Serial(const QString &r) { return r.mid(kInicioSerial, kTamanhoSerial); }
    static QString Pecas(const QString &r) { return r.mid(kInicioPecas, kTamanhoPecas); }
    static QString Peso(const QString &r) { return r.mid(kInicioPeso); }
};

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

// ---- framing ---------------------------------------------------------------------------------------

/// One message cut out of a connection's bytes; `falha` is set when the framing itself refuses it
/// (too long, never completed).
struct TMensagemRecebida {
    QString texto;
    QString falha;
};

/// Cuts the messages of one connection out of the text it delivers, by the messages' own format:
/// - Torfresma: a capture record ends at its "g"; an ERRO mark ("ERRO1" to "ERRO4") is a message
///   of its own;
/// - Aplipack: a message is 25 characters long, or ends right after "NO LEIDO";
/// and for both a line end closes a message. Blanks and line ends between messages are dropped. A
/// text that grows past TLayoutRegistro::kTamanhoMaximo without its end is refused as one message
/// (cut), and what follows up to the next end is dropped. What is left waits for more text, and is
/// refused as incomplete by `expirar` when nothing completes it.
class TEnquadrador {
public:
    enum class Formato { Torfresma, Aplipack };
    explicit TEnquadrador(Formato formato) : m_formato(formato) {}
    std::vector<TMensagemRecebida> receber(const QString &texto);
    bool pendente() const { return !m_buffer.isEmpty(); }
    /// The incomplete rest as a refused message (empty text when nothing waits); the buffer empties.
    std::vector<TMensagemRecebida> expirar();

    static constexpr int kTamanhoAplipack = 25;

private:
    Formato m_formato;
    QString m_buffer;
    bool m_descartando = false;
};

} // namespace velta
