/*
 * Starts a throwaway PostgreSQL server for the test program and hands out connection strings and
 * databases on it. A GoogleTest environment asks for the instance before the tests run; that first
 * request finds the binaries, creates the cluster in a temporary folder and starts the server, and
 * its outcome is kept for the rest of the program. Server programs run as child processes through
 * one helper, while SQL goes through libpq on a connection opened for that statement alone. The
 * running flag ties stopping, restarting and dropping databases together, and the port chosen at
 * startup survives a stop, so earlier connection strings work again after a restart.
 */
#include "postgres_temporario.h"

#include "platform/erro.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <unistd.h>

namespace velta::teste {

namespace {

QString g_motivo;
// Records the attempt, not its success: after a failed start, later calls get null at once instead
// of running initdb again.
bool g_tentou = false;
std::unique_ptr<PostgresTemporario> g_instancia;

/// Folder of initdb/pg_ctl: $VELTA_PG_BIN, else the newest /usr/lib/postgresql/<n>/bin.
QString PastaBinarios()
{
    // A set variable is final: if it holds no initdb the result is empty, with no fall back to the
    // system folders.
    const QString env = qEnvironmentVariable("VELTA_PG_BIN");
    if (!env.isEmpty())
        return QFileInfo::exists(env + QStringLiteral("/initdb")) ? env : QString();
    QDir base(QStringLiteral("/usr/lib/postgresql"));
    // Versions compare as numbers, so 16 beats 9, which would win as text. A name that is not a
    // number counts as 0 and still beats -1, but loses to any real version.
    int melhor = -1;
    QString achada;
    for (const QString &v : base.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString bin = base.absoluteFilePath(v + QStringLiteral("/bin"));
        if (v.toInt() > melhor && QFileInfo::exists(bin + QStringLiteral("/initdb")) && QFileInfo::exists(bin + QStringLiteral("/pg_ctl"))) {
            melhor = v.toInt();
            achada = bin;
        }
    }
    return achada;
}

int PortaLivre()
{
    // Port 0 lets the system choose. The socket closes on return, so another process can take the
    // port before the server binds it; iniciar() therefore tries more than once.
    QTcpServer s;
    if (!s.listen(QHostAddress::LocalHost, 0))
        return 0;
    return s.serverPort();
}

/// Runs a program (as the user postgres when asked) with a time limit; returns its output on failure.
bool Rodar(bool comoPostgres, const QString &programa, const QStringList &args, const QString &pasta, QString &saida,
           int limiteMs = 60000)
{
    QProcess p;
    p.setWorkingDirectory(pasta);
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (comoPostgres)
        p.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), programa} + args);
    else
        p.start(programa, args);
    // waitForFinished() also returns false when the program could not be started, so that case
    // ends here too.
    if (!p.waitForFinished(limiteMs)) {
        p.kill();
        p.waitForFinished(5000);
        saida = QStringLiteral("%1: sem resposta em %2 ms").arg(programa).arg(limiteMs);
        return false;
    }
    saida = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class AmbientePostgres : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (!PostgresTemporario::Instancia())
            GTEST_SKIP() << "PostgreSQL indisponível, testes do PostgreSQL ignorados: "
                         << PostgresTemporario::MotivoIndisponivel().toStdString();
    }
    void TearDown() override
    {
        // Only stops the server; the object lives until static destruction, when its destructor
        // finds the flag cleared and does nothing more.
        if (g_instancia)
            g_instancia->parar();
    }
};

// Registered during static initialization, before RUN_ALL_TESTS(). GoogleTest takes ownership of
// the object, so it must not be deleted here.
[[maybe_unused]] const auto *g_ambiente = ::testing::AddGlobalTestEnvironment(new AmbientePostgres);

} // namespace

PostgresTemporario *PostgresTemporario::Instancia()
{
    if (!g_tentou) {
        g_tentou = true;
        // The constructor is private, which rules out make_unique. If iniciar() fails, p is
        // destroyed here and its temporary folder goes with it.
        std::unique_ptr<PostgresTemporario> p(new PostgresTemporario);
        if (p->iniciar(g_motivo))
            g_instancia = std::move(p);
    }
    return g_instancia.get();
}

QString PostgresTemporario::MotivoIndisponivel()
{
    return g_motivo;
}

bool PostgresTemporario::iniciar(QString &motivo)
{
    m_bin = PastaBinarios();
    if (m_bin.isEmpty()) {
        motivo = QStringLiteral("initdb/pg_ctl não encontrados (instale o pacote postgresql: scripts/setup)");
        return false;
    }
    m_comoPostgres = geteuid() == 0;
    const passwd *pw = m_comoPostgres ? getpwnam("postgres") : nullptr;
    if (m_comoPostgres && !pw) {
        motivo = QStringLiteral("executando como root sem o usuário postgres para rodar o servidor");
        return false;
    }
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/velta-pg-XXXXXX"));
    if (!m_dir->isValid()) {
        motivo = QStringLiteral("pasta temporária: %1").arg(m_dir->errorString());
        return false;
    }
    // QTemporaryDir creates the folder for its owner only, so without this change of owner initdb,
    // running as postgres, could not write in it.
    if (m_comoPostgres && chown(QFile::encodeName(m_dir->path()).constData(), pw->pw_uid, pw->pw_gid) != 0) {
        motivo = QStringLiteral("não foi possível entregar %1 ao usuário postgres").arg(m_dir->path());
        return false;
    }
    m_dados = m_dir->path() + QStringLiteral("/dados");
    QString saida;
    // Trust authentication is why the conninfo strings carry the user velta and no password.
    if (!Rodar(m_comoPostgres, m_bin + QStringLiteral("/initdb"),
               {QStringLiteral("-D"), m_dados, QStringLiteral("-U"), QStringLiteral("velta"), QStringLiteral("-A"),
                QStringLiteral("trust"), QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8"),
                QStringLiteral("--no-sync")},
               m_dir->path(), saida)) {
        motivo = QStringLiteral("initdb falhou: %1").arg(saida.right(600));
        return false;
    }
    // Each attempt picks a new port, since the last one may have been taken meanwhile. The data
    // folder is reused, so initdb runs once.
    for (int tentativa = 0; tentativa < 3 && !m_rodando; ++tentativa) {
        m_porta = PortaLivre();
        m_rodando = iniciarServidor(saida);
    }
    if (!m_rodando) {
        QFile log(m_dir->path() + QStringLiteral("/servidor.log"));
        log.open(QIODevice::ReadOnly);
        motivo = QStringLiteral("o servidor não iniciou: %1 %2").arg(saida.right(300), QString::fromUtf8(log.readAll().right(600)));
        return false;
    }
    return true;
}

bool PostgresTemporario::iniciarServidor(QString &saida)
{
    // A commit is on disk before it is answered (synchronous_commit), so that a server stopped in
    // immediate mode keeps every transaction it confirmed; the files need not reach the platter
    // (fsync off: the machine does not crash under the tests, only the server stops).
    const QString opcoes = QStringLiteral("-p %1 -k %2 -h 127.0.0.1 -c fsync=off -c synchronous_commit=on "
                                          "-c full_page_writes=off -c max_connections=60")
                               .arg(m_porta)
                               .arg(m_dir->path());
    // With -w, pg_ctl returns once the server accepts connections or after 30 s, within Rodar()'s
    // default 60 s, so its own error reaches saida. The -l file is the log that iniciar() quotes
    // on failure.
    return Rodar(m_comoPostgres, m_bin + QStringLiteral("/pg_ctl"),
                 {QStringLiteral("-D"), m_dados, QStringLiteral("-l"), m_dir->path() + QStringLiteral("/servidor.log"),
                  QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("30"), QStringLiteral("-o"), opcoes,
                  QStringLiteral("start")},
                 m_dir->path(), saida);
}

void PostgresTemporario::retomar()
{
    if (m_rodando)
        return;
    QString saida;
    // A single attempt on the unchanged m_porta: a new port would break the conninfo strings
    // already handed out.
    m_rodando = iniciarServidor(saida);
    if (!m_rodando)
        throw Erro(QStringLiteral("o servidor não voltou: %1").arg(saida.right(600)));
}

PostgresTemporario::~PostgresTemporario()
{
    // Runs before the members are destroyed, so the data folder still exists while pg_ctl stops
    // the server.
    parar();
}

void PostgresTemporario::parar()
{
    if (!m_rodando)
        return;
    m_rodando = false;
    QString saida;
    Rodar(m_comoPostgres, m_bin + QStringLiteral("/pg_ctl"),
          {QStringLiteral("-D"), m_dados, QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("-w"),
           QStringLiteral("stop")},
          m_dir->path(), saida, 30000);
}

QString PostgresTemporario::conninfo(const QString &banco) const
{
    // A host that begins with a slash is taken by libpq as a socket folder; the port is still
    // needed, being part of the socket's file name.
    return QStringLiteral("host=%1 port=%2 user=velta dbname=%3").arg(m_dir->path()).arg(m_porta).arg(banco);
}

QString PostgresTemporario::conninfoTcp(const QString &banco) const
{
    return QStringLiteral("host=127.0.0.1 port=%1 user=velta dbname=%2 connect_timeout=10").arg(m_porta).arg(banco);
}

void PostgresTemporario::executar(const QString &sql, const QString &banco) const
{
    PGconn *c = PQconnectdb(conninfo(banco).toUtf8().constData());
    if (PQstatus(c) != CONNECTION_OK) {
        // The message belongs to the connection, so it is copied before PQfinish(), which is due
        // even after a failed connect.
        const QString msg = QString::fromUtf8(PQerrorMessage(c));
        PQfinish(c);
        throw Erro(msg);
    }
    PGresult *r = PQexec(c, sql.toUtf8().constData());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    const QString msg = QString::fromUtf8(PQresultErrorMessage(r));
    PQclear(r);
    PQfinish(c);
    if (!ok)
        throw Erro(msg);
}

QString PostgresTemporario::criarBanco()
{
    // The counter only grows, so a name is not reused after its database is dropped: planta_1,
    // planta_2 and so on.
    const QString nome = QStringLiteral("planta_%1").arg(++m_bancos);
    executar(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(nome));
    return nome;
}

void PostgresTemporario::removerBanco(const QString &banco)
{
    if (m_rodando)
        executar(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(banco));
}

} // namespace velta::teste
