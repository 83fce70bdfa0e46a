// TDataModule_Library: what every window and thread of the library shares: the connection
// Database1 (database name "Data_Base"), the language dispatcher and the translation of the
// toolkit's own texts.
#pragma once

#include "tdatabase.h"

#include <QObject>
#include <QStringList>
#include <QTranslator>
#include <memory>
#include <optional>

namespace velta {

/// Active language of the library: 1 Portuguese, 2 Spanish, 3 English.
class TsiLangDispatcher : public QObject {
    Q_OBJECT
public:
    explicit TsiLangDispatcher(QObject *parent = nullptr) : QObject(parent) {}
    QStringList LangNames() const
    {
        return {QStringLiteral("Portuguese"), QStringLiteral("Spanish"), QStringLiteral("English")};
    }
    int ActiveLanguage() const { return m_ativa; }
    void setActiveLanguage(int idioma);
signals:
    void languageChanged(int idioma);

private:
    int m_ativa = 1;
};

/// Translates the toolkit's texts from an INI file: one section per language, keys are the
/// original texts (optionally "Context/text"), values the translations.
class TradutorIni : public QTranslator {
    Q_OBJECT
public:
    /// Loads the section with index `idioma` (clamped to the last one); false when the file
    /// cannot be read or holds no language.
    bool carregar(const QString &arquivo, int idioma);
    QString idiomaCarregado() const { return m_idioma; }
    bool isEmpty() const override { return m_textos.isEmpty(); }
    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;

private:
    QString m_idioma;
    QHash<QString, QString> m_textos;
};

class TDataModule_Library : public QObject {
    Q_OBJECT
public:
    /// `pastaPrograma`: the host program's folder, where the translation file is looked for.
    explicit TDataModule_Library(const QString &pastaPrograma, QObject *parent = nullptr);
    ~TDataModule_Library() override;

    TDatabase *Database1() { return m_database.get(); }
    TsiLangDispatcher *siLangDispatcher_Main() { return m_idiomas; }
    TradutorIni *cxLocalizer() { return m_tradutor.get(); }
    bool traducaoAtiva() const { return m_traducaoAtiva; }

    static QStringList ParametrosIniciais();

    void DataModuleCreate(const QString &pastaPrograma);
    void Database1AfterConnect();
    void SetEmpresa(double empresa);
    /// After the session opened a new connection in place of a broken one: the after-connect
    /// statements again, with the company the session had (the last SetEmpresa, else DEFAULT
    /// COMPANY), since the server forgot the role, the national settings and the company.
    void Database1Reconectado();

    /// Password of the database role, from the library's settings (never logged or shown).
    static QString SenhaPapel();

private:
    /// Role, national settings and current company of a new connection.
    void PassosConexao(double empresa);

    std::unique_ptr<TDatabase> m_database;
    TsiLangDispatcher *m_idiomas;
    std::unique_ptr<TradutorIni> m_tradutor;
    bool m_traducaoAtiva = false;
    std::optional<double> m_empresaDefinida;
};

} // namespace velta
