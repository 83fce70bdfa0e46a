// A value of a lookup or a bind parameter that keeps its kind: null, number kinds, date,
// 8-bit and Unicode text, boolean, binary. Kinds matter where a routine dispatches on them
// (a temporary key list puts numbers, dates and texts in different columns).
#pragma once

#include "datahora.h"

#include <QByteArray>
#include <QString>
#include <variant>

namespace velta {

enum class TipoVariante {
    Empty,
    Null,
    SmallInt,
    Integer,
    Single,
    Double,
    Currency,
    Date,
    OleStr,
    Boolean,
    ShortInt,
    Byte,
    Word,
    LongWord,
    Int64,
    String,   // 8-bit text
    UString,  // Unicode text
    Blob,
};

class Variante {
public:
    Variante() = default;  // Empty
    static Variante Nulo();
    static Variante Inteiro(qint32 v) { return Variante(TipoVariante::Integer, qint64(v)); }
    static Variante Inteiro64(qint64 v) { return Variante(TipoVariante::Int64, v); }
    static Variante Numero(double v) { return Variante(TipoVariante::Double, v); }
    static Variante Data(TDateTime v) { return Variante(TipoVariante::Date, v); }
    static Variante Texto(const QString &v) { return Variante(TipoVariante::UString, v); }
    static Variante Texto8(const QByteArray &v) { return Variante(TipoVariante::String, QString::fromLatin1(v)); }
    static Variante Logico(bool v) { return Variante(TipoVariante::Boolean, v); }
    static Variante Binario(const QByteArray &v) { return Variante(TipoVariante::Blob, v); }
    /// Any number kind; the value is kept as given (whole kinds as integers).
    static Variante DoTipo(TipoVariante tipo, double v);

    TipoVariante tipo() const { return m_tipo; }
    bool isNull() const { return m_tipo == TipoVariante::Null || m_tipo == TipoVariante::Empty; }
    bool isNumero() const;
    bool isTexto() const { return m_tipo == TipoVariante::UString || m_tipo == TipoVariante::String || m_tipo == TipoVariante::OleStr; }
    bool isData() const { return m_tipo == TipoVariante::Date; }

    /// Text in the station's formats: numbers with decimal ",", dates "dd/mm/yyyy[ hh:mm:ss]",
    /// booleans "True"/"False", null as empty text.
    QString toString() const;
    /// Number of a numeric, date or boolean value, or of a text in the station's number format;
    /// throws velta::Erro for a text that is not a number. Null gives 0.
    double toDouble() const;
    qint64 toInt64() const;
    TDateTime toDateTime() const;
    bool toBool() const;
    QByteArray toBytes() const;

    bool operator==(const Variante &o) const = default;

private:
    using Valor = std::variant<std::monostate, qint64, double, bool, QString, QByteArray>;
    Variante(TipoVariante t, Valor v) : m_tipo(t), m_valor(std::move(v)) {}
    TipoVariante m_tipo = TipoVariante::Empty;
    Valor m_valor;
};

} // namespace velta
