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

QString CaminhoDispositivoImpressora(const QString &nomePorta, const QString &pastaPortas)
{
    static const QRegularExpression nome(QStringLiteral("^(COM|LPT)([1-9]\\d{0,2}):?$|^(PRN):?$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto m = nome.match(nomePorta.trimmed());
    if (!m.hasMatch())
        return {};
    const QString tipo = m.captured(3).isEmpty() ? m.captured(1).toUpper() : QStringLiteral("LPT");
    const int n = m.captured(3).isEmpty() ? m.captured(2).toInt() : 1;
    if (tipo == QLatin1String("COM"))
        return CaminhoPortaSerial(QStringLiteral("COM%1").arg(n), pastaPortas);
    if (!pastaPortas.isEmpty())
        return QDir(pastaPortas).absoluteFilePath(QStringLiteral("LPT%1").arg(n));
    return QStringLiteral("/dev/lp%1").arg(n - 1);
}

QString CaminhoDispositivoImpressora(const QString &nomePorta)
{
    return CaminhoDispositivoImpressora(nomePorta, PastaPortasSerial());
}

} // namespace velta
