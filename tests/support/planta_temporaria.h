// Test fixtures: a plant folder in a temporary directory, empty or built by the project's own
// schema (with or without the demo plant), and a session on it registered as "Data_Base".
#pragma once

#include "erpdb/erpdb.h"
#include "platform/db/session.h"
#include "platform/db/sqlite_backend.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

namespace velta::teste {

class PlantaTemporaria {
public:
    enum class Conteudo { Vazia, Esquema, Demo };

    explicit PlantaTemporaria(Conteudo conteudo = Conteudo::Demo, const QString &usuario = QStringLiteral("OPERADOR"))
    {
        if (conteudo == Conteudo::Vazia) {
            for (const QString &e : db::EsquemasErp()) {
                QFile f(QDir(m_dir.path()).absoluteFilePath(e + QStringLiteral(".db")));
                f.open(QIODevice::WriteOnly);
            }
        } else {
            erpdb::CriarBanco(m_dir.path(), conteudo == Conteudo::Demo, false);
        }
        m_sessao = erpdb::AbrirSessao(m_dir.path(), usuario);
        db::RegistroBancos::Registrar(QStringLiteral("Data_Base"), m_sessao);
    }
    ~PlantaTemporaria() { db::RegistroBancos::Remover(QStringLiteral("Data_Base")); }

    QString pasta() const { return m_dir.path(); }
    std::shared_ptr<db::Session> sessao() const { return m_sessao; }
    /// Another connection on the same folder, as a second station would have.
    std::shared_ptr<db::Session> outraSessao(const QString &usuario = QStringLiteral("OPERADOR")) const
    {
        return erpdb::AbrirSessao(m_dir.path(), usuario);
    }

private:
    QTemporaryDir m_dir;
    std::shared_ptr<db::Session> m_sessao;
};

} // namespace velta::teste
