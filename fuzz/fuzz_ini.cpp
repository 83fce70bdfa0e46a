// The serial-port settings file PORT.INI as any file: its sections and the settings they give.
#include "apoio_fuzz.h"
#include "devices/porta_serial.h"
#include "platform/erro.h"

#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho)
{
    static QTemporaryDir pasta;
    const velta::fuzz::Entrada e(dados, tamanho);
    const QString arquivo = pasta.filePath(QStringLiteral("PORT.INI"));
    {
        QFile f(arquivo);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(e.bytes(0));
    }
    try {
        const QString secao = e.texto(1).isEmpty() ? QStringLiteral("ComPortBalanca") : e.texto(1);
        const auto chaves = velta::LerSecaoIni(arquivo, secao);
        velta::ConfiguracaoDeChavesIni(velta::TConfiguracaoSerial{}, chaves);
        velta::GravarSecaoIni(arquivo, secao, velta::TConfiguracaoSerial{});
        velta::LerSecaoIni(arquivo, secao);
    } catch (const velta::Erro &) {
    }
    return 0;
}
