// Windows-1252, the 8-bit code page of the equipment texts that travel over sockets. It differs
// from Latin-1 in 0x80-0x9F (euro sign, curly quotes, dashes ...); the five codes that 1252 leaves
// undefined map to the control characters of the same value, as Windows does.
#pragma once

#include <QByteArray>
#include <QString>

namespace velta {

/// Bytes of the text in Windows-1252; a character outside the code page becomes "?".
QByteArray ParaWindows1252(const QString &texto);

/// Text of Windows-1252 bytes.
QString DeWindows1252(const QByteArray &bytes);

} // namespace velta
