#include "pastas.h"

#include <QDir>

namespace velta {

QString PastaTemporaria()
{
    QString pasta = qEnvironmentVariable("VELTA_TEMP_DIR");
    if (pasta.isEmpty())
        pasta = QDir(QDir::tempPath()).filePath(QStringLiteral("VELTA"));
    QDir().mkpath(pasta);
    pasta = QDir(pasta).absolutePath();
    if (!pasta.endsWith(QLatin1Char('/')))
        pasta += QLatin1Char('/');
    return pasta;
}

} // namespace velta
