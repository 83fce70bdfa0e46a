// Test fixtures: a plant folder in a temporary directory, empty or built by the project's own
// schema (with or without the demo plant), and a session on it registered as "Data_Base".
// Compiled with VELTA_TESTE_PG, the plant is a fresh database of the program's private PostgreSQL
// cluster instead (postgres_temporario.h), built by the same schema.
#pragma once

#include "erpdb/erpdb.h"
#include "platform/db/session.h"
#include "platform/db/sqlite_backend.h"
#include "tests/support/backend_falho.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#ifdef VELTA_TESTE_PG
#include "erpdb/pg/erpdb_pg.h"
#include "platform/db/pg_backend.h"
#include "platform/erro.h"
#include "tests/support/postgres_temporario.h"
#endif

namespace velta::teste {

class PlantaTemporaria {
public:
    enum class Conteudo { Vazia, Esquema, Demo };

#ifdef VELTA_TESTE_PG
    explicit PlantaTemporaria(Conteudo conteudo = Conteudo::Demo, const QString &usuario = QStringLiteral("OPERADOR"))
    {
        m_pg = PostgresTemporario::Instancia();
        if (!m_pg)
            throw Erro(PostgresTemporario::MotivoIndisponivel());
        m_banco = m_pg->criarBanco();
        erpdb::CriarBancoPostgres(m_pg->conninfo(m_banco), conteudo == Conteudo::Demo, false, conteudo == Conteudo::Vazia);
        m_sessao = erpdb::AbrirSessaoPostgres(m_pg->conninfo(m_banco), usuario);
        db::RegistroBancos::Registrar(QStringLiteral("Data_Base"), m_sessao);
    }
    ~PlantaTemporaria()
    {
        db::RegistroBancos::Remover(QStringLiteral("Data_Base"));
        m_sessao.reset();
        try {
            m_pg->removerBanco(m_banco);
        } catch (...) {
            // the cluster goes away with the program anyway
        }
    }
    QString conninfo() const { return m_pg->conninfo(m_banco); }
    std::shared_ptr<db::Session> sessao() const { return m_sessao; }
    std::shared_ptr<db::Session> outraSessao(const QString &usuario = QStringLiteral("OPERADOR")) const
    {
        return erpdb::AbrirSessaoPostgres(conninfo(), usuario);
    }
    /// A new connection to the plant's database, for a session the test builds itself.
    std::unique_ptr<db::Backend> novoBackend(const QString &usuario = QStringLiteral("OPERADOR")) const
    {
        return db::CriarBackendPostgres(conninfo(), usuario);
    }
    /// Runs PostgreSQL's own SQL on the plant's database, past the session's Oracle dialect.
    void executarNativo(const QString &sql) const { m_pg->executar(sql, m_banco); }
    /// Runs a script written for the embedded plant (the stand-in's SQL), translated to PostgreSQL.
    void executarEsquema(const QString &sql) const
    {
        m_pg->executar(QStringLiteral("SET search_path = public, velta, velta_pcp, velta_ven, velta_fis, velta_pec, velta_mat;")
                           + erpdb::TraduzirParaPostgres(sql, QStringLiteral("teste")),
                       m_banco);
    }
#else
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
    /// Runs a script written for the embedded plant (the stand-in's SQL) on the plant.
    void executarEsquema(const QString &sql) const { m_sessao->executar(sql); }

    std::shared_ptr<db::Session> sessao() const { return m_sessao; }
    /// A new connection to the plant's folder, for a session the test builds itself.
    std::unique_ptr<db::Backend> novoBackend(const QString &usuario = QStringLiteral("OPERADOR")) const
    {
        return db::CriarBackendSqlite(m_dir.path(), usuario, erpdb::Rotinas());
    }
    /// Another connection on the same folder, as a second station would have.
    std::shared_ptr<db::Session> outraSessao(const QString &usuario = QStringLiteral("OPERADOR")) const
    {
        return erpdb::AbrirSessao(m_dir.path(), usuario);
    }
#endif
    /// Puts a BackendFalho between the plant and its statements: a session on a new connection,
    /// through the wrapper, takes the place of the plant's session (also as "Data_Base"). The
    /// wrapper is returned unarmed and lives as long as the plant.
    BackendFalho &injetarFalhas(const QString &usuario = QStringLiteral("OPERADOR"))
    {
        auto backend = std::make_unique<BackendFalho>(novoBackend(usuario));
        BackendFalho &falho = *backend;
        m_sessao = std::make_shared<db::Session>(std::move(backend));
        db::RegistroBancos::Registrar(QStringLiteral("Data_Base"), m_sessao);
        return falho;
    }
    /// A scratch folder of the plant's own (the plant's files on the embedded database).
    QString pasta() const { return m_dir.path(); }

private:
#ifdef VELTA_TESTE_PG
    PostgresTemporario *m_pg = nullptr;
    QString m_banco;
#endif
    QTemporaryDir m_dir;
    std::shared_ptr<db::Session> m_sessao;
};

} // namespace velta::teste
