#include "variante.h"

#include "erro.h"
#include "formato.h"

#include <cmath>

namespace velta {

Variante Variante::Nulo()
{
    return Variante(TipoVariante::Null, std::monostate{});
}

Variante Variante::DoTipo(TipoVariante tipo, double v)
{
    switch (tipo) {
    case TipoVariante::SmallInt:
    case TipoVariante::Integer:
    case TipoVariante::ShortInt:
    case TipoVariante::Byte:
    case TipoVariante::Word:
    case TipoVariante::LongWord:
    case TipoVariante::Int64:
        return Variante(tipo, static_cast<qint64>(std::llround(v)));
    case TipoVariante::Single:
    case TipoVariante::Double:
    case TipoVariante::Currency:
    case TipoVariante::Date:
        return Variante(tipo, v);
    case TipoVariante::Boolean:
        return Variante(tipo, v != 0);
    default:
        return Variante(TipoVariante::Double, v);
    }
}

bool Variante::isNumero() const
{
    switch (m_tipo) {
    case TipoVariante::SmallInt:
    case TipoVariante::Integer:
    case TipoVariante::Single:
    case TipoVariante::Double:
    case TipoVariante::Currency:
    case TipoVariante::ShortInt:
    case TipoVariante::Byte:
    case TipoVariante::Word:
    case TipoVariante::LongWord:
    case TipoVariante::Int64:
        return true;
    default:
        return false;
    }
}

QString Variante::toString() const
{
    if (isNull())
        return {};
    if (m_tipo == TipoVariante::Date)
        return FormatarDataHora(std::get<double>(m_valor));
    if (const auto *i = std::get_if<qint64>(&m_valor))
        return QString::number(*i);
    if (const auto *d = std::get_if<double>(&m_valor))
        return FloatToStr(*d);
    if (const auto *b = std::get_if<bool>(&m_valor))
        return *b ? QStringLiteral("True") : QStringLiteral("False");
    if (const auto *s = std::get_if<QString>(&m_valor))
        return *s;
    if (const auto *a = std::get_if<QByteArray>(&m_valor))
        return QString::fromLatin1(*a);
    return {};
}

double Variante::toDouble() const
{
    if (isNull())
        return 0;
    if (const auto *i = std::get_if<qint64>(&m_valor))
        return static_cast<double>(*i);
    if (const auto *d = std::get_if<double>(&m_valor))
        return *d;
    if (const auto *b = std::get_if<bool>(&m_valor))
        return *b ? -1 : 0;
    if (const auto *s = std::get_if<QString>(&m_valor)) {
        TDateTime dt = 0;
        double v = 0;
        if (TryStrToFloat(*s, v))
            return v;
        if (TextoParaDataHora(*s, dt))
            return dt;
        throw Erro(QStringLiteral("'%1' is not a valid floating point value").arg(*s));
    }
    throw Erro(QStringLiteral("Could not convert variant of type (Blob) into type (Double)"));
}

qint64 Variante::toInt64() const
{
    return static_cast<qint64>(std::llround(toDouble()));
}

TDateTime Variante::toDateTime() const
{
    if (const auto *s = std::get_if<QString>(&m_valor)) {
        TDateTime dt = 0;
        if (TextoParaDataHora(*s, dt))
            return dt;
        throw Erro(QStringLiteral("'%1' is not a valid date").arg(*s));
    }
    return toDouble();
}

bool Variante::toBool() const
{
    if (const auto *b = std::get_if<bool>(&m_valor))
        return *b;
    return toDouble() != 0;
}

QByteArray Variante::toBytes() const
{
    if (const auto *a = std::get_if<QByteArray>(&m_valor))
        return *a;
    return toString().toUtf8();
}

} // namespace velta
