// What the capture of one box hands to the cycle: the box's fields read once from the capture
// record (pre-label serial and its id, product, pieces, weight in grams), the supplier, the record
// itself (stored with the event row and compared by the resend guard), or the refusal of the read
// with its catalogue code and text. The record's layout lives here, and only here.
#pragma once

#include "core/fornecedor.h"

#include <QString>
#include <optional>

namespace velta {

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

/// One read of the capture: a box, nothing (an empty record and no refusal), or a refusal. A refused
/// read may still carry the text it refused (kept with the failure's event row).
struct TLeituraCaixa {
    /// The record as captured; empty when nothing was read.
    QString registro;
    TFornecedor fornecedor = TFornecedor::Serial;

    /// The pre-label serial as it stands in the record (characters 10-19).
    QString serial;
    /// The serial as a number (the pre-label's id); none when it is not one, and then `falhaSerial`
    /// says why. The one conversion of the serial.
    std::optional<double> idPreEtiqueta;
    QString falhaSerial;
    /// The product code without leading zeros or decimals ("000000012" gives "12"); empty when the
    /// field is blank or is no number.
    QString produto;
    /// Why the product field is no code (the text the box fails with); empty when it is one.
    QString falhaProduto;
    /// The pieces as they stand (characters 23-24): blank, "0" and "00" mean different things to
    /// the rules, and a text that is no number fails where the pieces are used.
    QString pecas;
    /// The pieces as a number; none when they are no number, and then `falhaPecas` says why. The
    /// one conversion of the pieces.
    std::optional<double> quantidadePecas;
    QString falhaPecas;
    /// The pieces as a number, or velta::Erro with `falhaPecas` (a box fails where it uses them).
    double QuantidadePecas() const;
    /// The weight field without its first "g", as it stands (the resend guard compares it).
    QString peso;
    /// The weight in grams; none when the weight field is no number.
    std::optional<double> gramas;

    /// The refusal: a catalogue code (0: none) and its text.
    qint32 codigoRecusa = 0;
    QString textoRecusa;

    bool Recusada() const { return codigoRecusa != 0; }
    /// Nothing was read and nothing refused.
    bool Vazia() const { return registro.isEmpty() && !Recusada(); }
    void Recusar(qint32 codigo, const QString &texto)
    {
        codigoRecusa = codigo;
        textoRecusa = texto;
    }

    /// The box of a record: its fields read by the layout (a short record gives short or empty fields).
    static TLeituraCaixa DoRegistro(const QString &registro, TFornecedor fornecedor = TFornecedor::Serial);
};

} // namespace velta
