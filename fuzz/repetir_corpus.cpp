// Replays the inputs of a corpus folder through a harness's entry point, one after another: the
// regression cases of faults the fuzzing found. A fault shows as a crash or a sanitizer report.
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho);

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "use: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    const QDir pasta(QString::fromLocal8Bit(argv[1]));
    const QStringList arquivos = pasta.entryList(QDir::Files, QDir::Name);
    if (arquivos.isEmpty()) {
        std::fprintf(stderr, "no inputs in %s\n", argv[1]);
        return 2;
    }
    for (const QString &nome : arquivos) {
        QFile f(pasta.filePath(nome));
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(f.fileName()));
            return 2;
        }
        const QByteArray b = f.readAll();
        std::printf("%s\n", qPrintable(nome));
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(b.constData()), static_cast<size_t>(b.size()));
    }
    return 0;
}
