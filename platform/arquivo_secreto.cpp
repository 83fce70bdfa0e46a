#include "platform/arquivo_secreto.h"

#include "platform/erro.h"

#include <QDir>
#include <QFile>
#include <sys/stat.h>

namespace velta {

QString PermissoesAbertas(const QString &arquivo)
{
    struct stat st{};
    if (::stat(QFile::encodeName(arquivo).constData(), &st) != 0)
        return {};
    if ((st.st_mode & (S_IRGRP | S_IROTH)) == 0)
        return {};
    return QStringLiteral("%1 guarda senhas e pode ser lido por outros usuários (permissões %2): "
                          "é recusado até que só o dono o leia (chmod 600 %1)")
        .arg(arquivo, QStringLiteral("0%1").arg(st.st_mode & 07777, 3, 8, QLatin1Char('0')));
}

QString LerSenhaDeArquivo(const QString &arquivo)
{
    QString caminho = arquivo;
    const QString credenciais = qEnvironmentVariable("CREDENTIALS_DIRECTORY");
    if (QDir::isRelativePath(arquivo) && !credenciais.isEmpty() && QFile::exists(QDir(credenciais).filePath(arquivo)))
        caminho = QDir(credenciais).filePath(arquivo);
    if (const QString problema = PermissoesAbertas(caminho); !problema.isEmpty())
        throw Erro(problema);
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        throw Erro(QStringLiteral("não foi possível ler %1: %2").arg(caminho, f.errorString()));
    QByteArray linha = f.readLine(64 * 1024);
    while (linha.endsWith('\n') || linha.endsWith('\r'))
        linha.chop(1);
    return QString::fromUtf8(linha);
}

} // namespace velta
