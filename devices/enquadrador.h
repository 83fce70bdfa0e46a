// The framing that cuts the records and messages of a controller out of what its connection
// delivers, however TCP splits or joins them.
#pragma once

#include "core/leitura_caixa.h"

#include <QString>
#include <QStringView>
#include <vector>

namespace velta {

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
