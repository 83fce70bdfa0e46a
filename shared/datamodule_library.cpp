#include "datamodule_library.h"

#include "platform/arquivo_secreto.h"
#include "platform/db/query.h"
#include "platform/erro.h"
#include "platform/formato.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QApplication>
#include <QMessageBox>
#include <QProcessEnvironment>
#include <QSettings>

namespace velta {

void TsiLangDispatcher::setActiveLanguage(int idioma)
{
    if (idioma < 1 || idioma > 3)
        idioma = 1;
    if (idioma == m_ativa)
        return;
    m_ativa = idioma;
    emit languageChanged(idioma);
}

bool TradutorIni::carregar(const QString &arquivo, int idioma)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // A small INI reader of our own: QSettings would sort the sections, and their order is the
    // language index.
    QList<QPair<QString, QHash<QString, QString>>> secoes;
    while (!f.atEnd()) {
        const QString linha = QString::fromUtf8(f.readLine()).trimmed();
        if (linha.isEmpty() || linha.startsWith(QLatin1Char(';')) || linha.startsWith(QLatin1Char('#')))
            continue;
        if (linha.startsWith(QLatin1Char('[')) && linha.endsWith(QLatin1Char(']'))) {
            secoes.append({linha.mid(1, linha.size() - 2), {}});
            continue;
        }
        const qsizetype igual = linha.indexOf(QLatin1Char('='));
        if (igual > 0 && !secoes.isEmpty())
            secoes.last().second.insert(linha.left(igual).trimmed(), linha.mid(igual + 1).trimmed());
    }
    if (f.error() != QFileDevice::NoError || secoes.isEmpty())
        return false;
    const auto indice = std::min<qsizetype>(std::max(idioma, 0), secoes.size() - 1);
    m_idioma = secoes.at(indice).first;
    m_textos = secoes.at(indice).second;
    return true;
}

QString TradutorIni::translate(const char *context, const char *sourceText, const char *, int) const
{
    const QString fonte = QString::fromUtf8(sourceText);
    const QString comContexto = QString::fromUtf8(context) + QLatin1Char('/') + fonte;
    if (auto it = m_textos.constFind(comContexto); it != m_textos.cend())
        return it.value();
    return m_textos.value(fonte);
}

TDataModule_Library::TDataModule_Library(const QString &pastaPrograma, QObject *parent)
    : QObject(parent),
      m_database(std::make_unique<TDatabase>(QStringLiteral("Data_Base"))),
      m_idiomas(new TsiLangDispatcher(this)),
      m_tradutor(std::make_unique<TradutorIni>())
{
    setObjectName(QStringLiteral("DataModule_Library"));
    m_database->Params = ParametrosIniciais();
    m_database->AfterConnect = [this] { Database1AfterConnect(); };
    m_database->AoReconectar = [this] { Database1Reconectado(); };
    DataModuleCreate(pastaPrograma);
}

TDataModule_Library::~TDataModule_Library()
{
    if (m_traducaoAtiva && QCoreApplication::instance())
        QCoreApplication::removeTranslator(m_tradutor.get());
}

QStringList TDataModule_Library::ParametrosIniciais()
{
    return {QStringLiteral("NET PROTOCOL=TNS"),
            QStringLiteral("OPEN MODE=READ/WRITE"),
            QStringLiteral("SCHEMA CACHE SIZE=8"),
            QStringLiteral("LANGDRIVER=BLLT1PT0"),
            QStringLiteral("SQLQRYMODE=SERVER"),
            QStringLiteral("SQLPASSTHRU MODE=SHARED AUTOCOMMIT"),
            QStringLiteral("SCHEMA CACHE TIME=-1"),
            QStringLiteral("MAX ROWS=-1"),
            QStringLiteral("BATCH COUNT=200"),
            QStringLiteral("ENABLE SCHEMA CACHE=FALSE"),
            QStringLiteral("SCHEMA CACHE DIR="),
            QStringLiteral("ENABLE BCD=FALSE"),
            QStringLiteral("ENABLE INTEGERS=FALSE"),
            QStringLiteral("LIST SYNONYMS=NONE"),
            QStringLiteral("ROWSET SIZE=20"),
            QStringLiteral("BLOBS TO CACHE=6144"),
            QStringLiteral("BLOB SIZE=8192"),
            QStringLiteral("DEFAULT COMPANY=1"),
            QStringLiteral("SERVER NAME="),
            QStringLiteral("USER NAME=")};
}

void TDataModule_Library::DataModuleCreate(const QString &pastaPrograma)
{
    const QString arquivo = QDir(pastaPrograma).absoluteFilePath(QStringLiteral("traducaodevexpress.ini"));
    if (!QFile::exists(arquivo))
        return;  // the toolkit keeps its own texts
    if (!m_tradutor->carregar(arquivo, 1)) {
        const QString msg = QStringLiteral("Não foi possível ler o arquivo de tradução %1.").arg(arquivo);
        if (qobject_cast<QApplication *>(QCoreApplication::instance()))
            QMessageBox::critical(nullptr, QCoreApplication::applicationName(), msg);
        else
            qWarning("%s", qPrintable(msg));
        return;
    }
    if (QCoreApplication::instance())
        QCoreApplication::installTranslator(m_tradutor.get());
    m_traducaoAtiva = true;
}

QString TDataModule_Library::SenhaPapel()
{
    const QString env = QProcessEnvironment::systemEnvironment().value(QStringLiteral("VELTA_SENHA_PAPEL"));
    if (!env.isEmpty())
        return env;
    // producao.conf of the station's configuration folder, the file of its OPC UA settings too
    // (VELTA_CONFIG_DIR, else $XDG_CONFIG_HOME/velta, else ~/.config/velta); producao.ini, where
    // earlier versions looked, while there is no producao.conf
    QString pasta = qEnvironmentVariable("VELTA_CONFIG_DIR");
    if (pasta.isEmpty())
        pasta = qEnvironmentVariable("XDG_CONFIG_HOME").isEmpty()
                    ? QDir::homePath() + QStringLiteral("/.config/velta")
                    : qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/velta");
    QString arquivo = pasta + QStringLiteral("/producao.conf");
    if (!QFile::exists(arquivo))
        arquivo = QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("velta"), QStringLiteral("producao"))
                      .fileName();
    const QSettings config(arquivo, QSettings::IniFormat);
    const QString senha = config.value(QStringLiteral("banco/senha_papel")).toString();
    // a password others can read is not used, as an SSH client does with a private key
    if (const QString problema = PermissoesAbertas(arquivo); !senha.isEmpty() && !problema.isEmpty())
        throw Erro(problema);
    return senha;
}

void TDataModule_Library::Database1AfterConnect()
{
    double empresa = 1;
    if (!TryStrToFloat(m_database->ParamValue(QStringLiteral("DEFAULT COMPANY")), empresa))
        empresa = 1;
    PassosConexao(empresa);
}

void TDataModule_Library::PassosConexao(double empresa)
{
    db::Query q;
    q.setSQL(QStringLiteral("SET ROLE VELTA_USER IDENTIFIED BY ") + SenhaPapel());
    q.execSQL();
    q.setSQL(QStringLiteral("BEGIN VELTA.SET_NLS_PARAMETERS; END;"));
    q.execSQL();
    q.setSQL(QStringLiteral("BEGIN VELTA.PKG_VELTA.SET_EMPRESA(:empresa); END;"));
    q.paramByName(QStringLiteral("empresa")).setAsFloat(empresa);
    q.execSQL();
}

void TDataModule_Library::Database1Reconectado()
{
    if (m_empresaDefinida) {
        PassosConexao(*m_empresaDefinida);
        return;
    }
    Database1AfterConnect();
}

void TDataModule_Library::SetEmpresa(double empresa)
{
    m_empresaDefinida = empresa;
    db::Query q;
    q.setSQL(QStringLiteral("BEGIN VELTA.PKG_VELTA.SET_EMPRESA(:empresa); END;"));
    q.paramByName(QStringLiteral("empresa")).setAsFloat(empresa);
    q.execSQL();
}

} // namespace velta
