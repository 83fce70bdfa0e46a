// Passwords read from files: only from files no one but their owner can read (the database role's
// password in producao.conf, velta-monitor's PostgreSQL password file), by name or from the
// service's credentials folder.
#include "shared/datamodule_library.h"
#include "platform/arquivo_secreto.h"
#include "platform/erro.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velta;

namespace {

void Gravar(const QString &arquivo, const QByteArray &conteudo, QFile::Permissions permissoes)
{
    QDir().mkpath(QFileInfo(arquivo).absolutePath());
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(conteudo);
    f.close();
    ASSERT_TRUE(f.setPermissions(permissoes));
}

QString Recusa(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Erro &e) {
        return e.mensagem();
    }
    return {};
}

constexpr QFile::Permissions kDono = QFile::ReadOwner | QFile::WriteOwner;

} // namespace

TEST(ArquivoSecreto, SoODonoLe)
{
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("pg-senha"));
    const struct {
        QFile::Permissions permissoes;
        bool recusado;
    } casos[] = {
        {kDono, false},
        {QFile::ReadOwner, false},
        {kDono | QFile::ReadGroup, true},
        {kDono | QFile::ReadGroup | QFile::ReadOther, true},
        {kDono | QFile::ReadOther, true},
    };
    for (const auto &c : casos) {
        Gravar(arquivo, "s3gr'edo\\\nsegunda linha\n", c.permissoes);
        QString senha;
        const QString recusa = Recusa([&] { senha = LerSenhaDeArquivo(arquivo); });
        EXPECT_EQ(!recusa.isEmpty(), c.recusado) << recusa.toStdString();
        if (c.recusado) {
            EXPECT_TRUE(recusa.contains(QStringLiteral("chmod 600 ") + arquivo)) << recusa.toStdString();
            EXPECT_FALSE(recusa.contains(QStringLiteral("s3gr"))) << recusa.toStdString();
        } else {
            EXPECT_EQ(senha, QStringLiteral("s3gr'edo\\"));
        }
    }
    EXPECT_TRUE(Recusa([&] { LerSenhaDeArquivo(pasta.filePath(QStringLiteral("nenhum"))); }).contains("nenhum"));

    // a relative name comes from the service's credentials when it is there
    QTemporaryDir credenciais;
    Gravar(credenciais.filePath(QStringLiteral("pg-senha")), "da-credencial\n", QFile::ReadOwner);
    qputenv("CREDENTIALS_DIRECTORY", credenciais.path().toUtf8());
    EXPECT_EQ(LerSenhaDeArquivo(QStringLiteral("pg-senha")), QStringLiteral("da-credencial"));
    qunsetenv("CREDENTIALS_DIRECTORY");
}

TEST(ArquivoSecreto, SenhaDoPapelNumArquivoQueOutrosLeemEhRecusada)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    qunsetenv("VELTA_SENHA_PAPEL");
    qunsetenv("VELTA_CONFIG_DIR");
    // the file of the OPC UA settings too
    const QString arquivo = config.filePath(QStringLiteral("velta/producao.conf"));
    Gravar(arquivo, "[banco]\nsenha_papel=papel-secreto\n", kDono | QFile::ReadGroup | QFile::ReadOther);
    const QString recusa = Recusa([] { TDataModule_Library::SenhaPapel(); });
    EXPECT_TRUE(recusa.contains(QStringLiteral("chmod 600 ") + arquivo)) << recusa.toStdString();
    EXPECT_FALSE(recusa.contains(QStringLiteral("papel-secreto")));
    ASSERT_TRUE(QFile::setPermissions(arquivo, kDono));
    EXPECT_EQ(TDataModule_Library::SenhaPapel(), QStringLiteral("papel-secreto"));
    // VELTA_CONFIG_DIR names the folder, as for the OPC UA settings
    QTemporaryDir outra;
    Gravar(outra.filePath(QStringLiteral("producao.conf")), "[banco]\nsenha_papel=outra\n", kDono);
    qputenv("VELTA_CONFIG_DIR", outra.path().toUtf8());
    EXPECT_EQ(TDataModule_Library::SenhaPapel(), QStringLiteral("outra"));
    qunsetenv("VELTA_CONFIG_DIR");
}
