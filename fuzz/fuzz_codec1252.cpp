// The Windows-1252 codec: any bytes decode, and encoding the decoded text gives the bytes back.
#include "platform/codec1252.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho)
{
    const QByteArray bytes(reinterpret_cast<const char *>(dados), static_cast<qsizetype>(tamanho));
    const QString texto = velta::DeWindows1252(bytes);
    if (velta::ParaWindows1252(texto) != bytes)
        std::abort();
    // any text encodes; characters outside the code page become "?"
    const QString unicode = QString::fromUtf8(bytes);
    if (velta::ParaWindows1252(unicode).size() != unicode.size())
        std::abort();
    return 0;
}
