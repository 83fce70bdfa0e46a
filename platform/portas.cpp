#include "portas.h"

#include <QDir>
#include <QRegularExpression>

namespace velta {

QString PastaPortasSerial()
{
    return qEnvironmentVariable("VELTA_PORT_DIR");
}

QString CaminhoPortaSerial(const QString &nomePorta, const QString &pastaPortas)
{
    const QString nome = nomePorta.trimmed();
    if (nome.isEmpty() || QDir::isAbsolutePath(nome))
        return nome;
    static const QRegularExpression com(QStringLiteral("^COM(\\d+)$"), QRegularExpression::CaseInsensitiveOption);
    const auto m = com.match(nome);
    if (m.hasMatch()) {
        const int n = m.captured(1).toInt();
        if (!pastaPortas.isEmpty())
            return QDir(pastaPortas).absoluteFilePath(QStringLiteral("COM%1").arg(n));
        return QStringLiteral("/dev/ttyS%1").arg(n - 1);
    }
    // Any other relative name is a device of /dev (ttyUSB0, ttyACM0 ...).
    return QStringLiteral("/dev/") + nome;
}

QString CaminhoPortaSerial(const QString &nomePorta)
{
    return CaminhoPortaSerial(nomePorta, PastaPortasSerial());
}

} // namespace velta
