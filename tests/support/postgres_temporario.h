// A private PostgreSQL cluster for the tests of one test program: initdb in a temporary folder,
// the server on a free port of 127.0.0.1 with its unix socket in that folder, stopped when the
// program ends. As root the server runs as the user "postgres" (initdb refuses root), and the
// folder is handed to that user. Without the server binaries every test of the program is skipped
// with a message saying so (a GoogleTest environment registered by this file).
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace velta::teste {

class PostgresTemporario {
public:
    /// The cluster of this program, started on first use; null when it cannot run here
    /// (MotivoIndisponivel() says why).
    static PostgresTemporario *Instancia();
    static QString MotivoIndisponivel();

    ~PostgresTemporario();
    PostgresTemporario(const PostgresTemporario &) = delete;
    PostgresTemporario &operator=(const PostgresTemporario &) = delete;

    /// Conninfo of a database of the cluster (unix socket of the temporary folder).
    QString conninfo(const QString &banco = QStringLiteral("postgres")) const;
    /// Conninfo over TCP on 127.0.0.1.
    QString conninfoTcp(const QString &banco = QStringLiteral("postgres")) const;
    /// Creates a new, empty database and returns its name.
    QString criarBanco();
    /// Drops a database, closing its connections.
    void removerBanco(const QString &banco);
    /// Runs one administrative statement on the "postgres" database; throws velta::Erro.
    void executar(const QString &sql, const QString &banco = QStringLiteral("postgres")) const;

    /// Stops the server at once (immediate mode: connections are cut, nothing is flushed on the
    /// way out), as a crash or a failover would; its databases stay for retomar().
    void parar();
    /// Starts the stopped server again on the same port; throws velta::Erro when it does not start.
    void retomar();
    bool rodando() const { return m_rodando; }
    int porta() const { return m_porta; }

private:
    PostgresTemporario() = default;
    bool iniciar(QString &motivo);
    bool iniciarServidor(QString &saida);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_bin;
    QString m_dados;
    int m_porta = 0;
    bool m_comoPostgres = false;
    bool m_rodando = false;
    int m_bancos = 0;
};

} // namespace velta::teste
