// The session through a server that goes away: stopped in immediate mode and started again, a
// connection cut while a commit is under way, a server process ended while it commits. What was
// not confirmed is undone whole, what was confirmed stays, the session opens a new connection with
// a bounded pause between tries and restores what the server forgot.
#include "tests/support/planta_temporaria.h"

#include "shared/datamodule_library.h"
#include "platform/db/pg_backend.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace velta;
using namespace velta::teste;

namespace {

/// The real backend, counting how often the session opened a new connection.
class BackendContado : public db::Backend {
public:
    BackendContado(std::unique_ptr<db::Backend> b, std::atomic<int> &tentativas) : m_b(std::move(b)), m_tentativas(tentativas) {}
    db::Resultado executar(const QString &sql, const std::vector<db::Parametro> &p) override { return m_b->executar(sql, p); }
    QString usuario() const override { return m_b->usuario(); }
    QString tipo() const override { return m_b->tipo(); }
    void iniciarTransacao() override { m_b->iniciarTransacao(); }
    void confirmarTransacao() override { m_b->confirmarTransacao(); }
    void desfazerTransacao() override { m_b->desfazerTransacao(); }
    bool conectado() const override { return m_b->conectado(); }
    void reconectar() override
    {
        ++m_tentativas;
        m_b->reconectar();
    }
    std::optional<bool> transacaoConfirmada(const QString &t) override { return m_b->transacaoConfirmada(t); }

private:
    std::unique_ptr<db::Backend> m_b;
    std::atomic<int> &m_tentativas;
};

/// A TCP relay between the session and the server that can cut the connection right after it
/// passed a COMMIT on, before the server's answer comes back.
class Retransmissor {
public:
    explicit Retransmissor(int portaServidor) : m_portaServidor(portaServidor)
    {
        m_escuta = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_escuta, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(m_escuta, 8);
        socklen_t n = sizeof a;
        ::getsockname(m_escuta, reinterpret_cast<sockaddr *>(&a), &n);
        m_porta = ntohs(a.sin_port);
        m_thread = std::thread([this] { laco(); });
    }
    ~Retransmissor()
    {
        m_fim = true;
        m_thread.join();
        ::close(m_escuta);
    }
    int porta() const { return m_porta; }
    void cortarNoProximoCommit() { m_cortar = true; }
    bool cortou() const { return m_cortou; }

private:
    void laco()
    {
        struct Par {
            int cliente, servidor;
        };
        std::vector<Par> pares;
        while (!m_fim) {
            std::vector<pollfd> fds{{m_escuta, POLLIN, 0}};
            for (const Par &p : pares) {
                fds.push_back({p.cliente, POLLIN, 0});
                fds.push_back({p.servidor, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), 50) <= 0)
                continue;
            if (fds[0].revents & POLLIN) {
                const int c = ::accept(m_escuta, nullptr, nullptr);
                const int s = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in a{};
                a.sin_family = AF_INET;
                a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                a.sin_port = htons(static_cast<uint16_t>(m_portaServidor));
                if (::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
                    pares.push_back({c, s});
                } else {
                    ::close(c);
                    ::close(s);
                }
                continue;
            }
            std::vector<Par> vivos;
            for (size_t k = 0; k < pares.size(); ++k) {
                const Par p = pares[k];
                bool fechar = false;
                for (int lado = 0; lado < 2 && !fechar; ++lado) {
                    if (!(fds[1 + 2 * k + static_cast<size_t>(lado)].revents & (POLLIN | POLLHUP | POLLERR)))
                        continue;
                    char buf[65536];
                    const int de = lado == 0 ? p.cliente : p.servidor, para = lado == 0 ? p.servidor : p.cliente;
                    const ssize_t n = ::read(de, buf, sizeof buf);
                    if (n <= 0 || ::write(para, buf, static_cast<size_t>(n)) != n) {
                        fechar = true;
                        break;
                    }
                    if (lado == 0 && m_cortar && QByteArray(buf, static_cast<int>(n)).contains("COMMIT")) {
                        // the server gets the commit and makes it; its answer never arrives
                        std::this_thread::sleep_for(std::chrono::milliseconds(300));
                        m_cortar = false;
                        m_cortou = true;
                        fechar = true;
                    }
                }
                if (fechar) {
                    ::close(p.cliente);
                    ::close(p.servidor);
                } else {
                    vivos.push_back(p);
                }
            }
            pares = vivos;
        }
        for (const Par &p : pares) {
            ::close(p.cliente);
            ::close(p.servidor);
        }
    }

    int m_portaServidor;
    int m_escuta = -1;
    int m_porta = 0;
    std::atomic<bool> m_fim{false}, m_cortar{false}, m_cortou{false};
    std::thread m_thread;
};

class Reconexao : public ::testing::Test {
protected:
    PlantaTemporaria planta{PlantaTemporaria::Conteudo::Esquema};
    std::atomic<int> tentativas{0};

    void SetUp() override { planta.executarNativo(QStringLiteral("CREATE TABLE public.caixa_teste (id integer PRIMARY KEY)")); }

    std::shared_ptr<db::Session> abrir(const QString &conninfo)
    {
        auto s = std::make_shared<db::Session>(
            std::make_unique<BackendContado>(db::CriarBackendPostgres(conninfo, QStringLiteral("OPERADOR")), tentativas));
        s->definirPausaReconexao(50, 400);
        return s;
    }
    static double Contar(db::Session &s, const QString &onde)
    {
        return s.executar(QStringLiteral("select count(*) from public.caixa_teste where ") + onde).linhas[0][0].toDouble();
    }
};

} // namespace

TEST_F(Reconexao, ServidorParadoERetomado)
{
    PostgresTemporario *pg = PostgresTemporario::Instancia();
    auto s = abrir(planta.conninfo());
    std::vector<bool> estados;
    s->observarDisponibilidade([&](bool d) { estados.push_back(d); });
    int passos = 0;
    s->definirAoReconectar([&] {
        ++passos;
        s->executar(QStringLiteral("BEGIN VELTA.PKG_VELTA.SET_EMPRESA(7); END;"));
    });
    s->executar(QStringLiteral("BEGIN VELTA.PKG_VELTA.SET_EMPRESA(7); END;"));
    s->executar(QStringLiteral("insert into public.caixa_teste (id) values (1)"));

    // a box's transaction when the server goes away: its first statement stays undone with it
    s->iniciarTransacao();
    s->executar(QStringLiteral("insert into public.caixa_teste (id) values (2)"));
    pg->parar();
    EXPECT_THROW(s->executar(QStringLiteral("insert into public.caixa_teste (id) values (3)")), ErroConexaoBanco);
    EXPECT_THROW(s->executar(QStringLiteral("insert into public.caixa_teste (id) values (4)")), ErroConexaoBanco);
    EXPECT_NO_THROW(s->desfazerTransacao());
    EXPECT_FALSE(s->disponivel());
    EXPECT_FALSE(s->motivoIndisponivel().isEmpty());
    EXPECT_EQ(estados, std::vector<bool>{false});

    // while it is away every statement fails at once, and new connections are tried only after
    // a pause: no busy loop against the server
    QElapsedTimer t;
    t.start();
    int recusados = 0;
    while (t.elapsed() < 1500) {
        EXPECT_THROW(s->executar(QStringLiteral("select 1 from dual")), ErroConexaoBanco);
        ++recusados;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GT(recusados, 200);
    EXPECT_GE(tentativas.load(), 3);
    EXPECT_LE(tentativas.load(), 10);  // 50, 100, 200, 400, 400 ... ms apart
    EXPECT_FALSE(s->verificarConexao());

    pg->retomar();
    t.restart();
    bool voltou = false;
    while (!voltou && t.elapsed() < 10000) {
        voltou = s->verificarConexao();
        if (!voltou)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(voltou);
    EXPECT_LT(t.elapsed(), 3000);
    EXPECT_EQ(estados, (std::vector<bool>{false, true}));
    EXPECT_EQ(passos, 1);
    EXPECT_EQ(s->executar(QStringLiteral("select VELTA.PKG_VELTA.GET_EMPRESA from dual")).linhas[0][0].toDouble(), 7);
    EXPECT_EQ(Contar(*s, QStringLiteral("1 = 1")), 1);  // only the row confirmed before the stop
    s->executar(QStringLiteral("insert into public.caixa_teste (id) values (2)"));
    EXPECT_EQ(Contar(*s, QStringLiteral("1 = 1")), 2);
}

TEST_F(Reconexao, CommitSemRespostaPerguntaAoServidorSeFicou)
{
    PostgresTemporario *pg = PostgresTemporario::Instancia();
    Retransmissor rele(pg->porta());
    auto s = abrir(QStringLiteral("host=127.0.0.1 port=%1 user=velta dbname=%2")
                       .arg(rele.porta())
                       .arg(planta.conninfo().section(QStringLiteral("dbname="), 1)));

    s->iniciarTransacao();
    s->executar(QStringLiteral("insert into public.caixa_teste (id) values (10)"));
    rele.cortarNoProximoCommit();
    EXPECT_NO_THROW(s->confirmarTransacao());  // the server made it: the session found out and says so
    EXPECT_TRUE(rele.cortou());
    EXPECT_TRUE(s->disponivel());
    EXPECT_EQ(Contar(*s, QStringLiteral("id = 10")), 1);
    EXPECT_EQ(tentativas.load(), 1);

    // a transaction that wrote nothing has nothing to ask about: the cut is a plain lost connection
    s->iniciarTransacao();
    s->executar(QStringLiteral("select count(*) from public.caixa_teste"));
    rele.cortarNoProximoCommit();
    EXPECT_THROW(s->confirmarTransacao(), ErroConexaoBanco);
    EXPECT_EQ(Contar(*s, QStringLiteral("1 = 1")), 1);
}

TEST_F(Reconexao, CommitInterrompidoNoServidorEDesfeitoEDito)
{
    // the commit runs a deferred check that waits, and the server process is ended meanwhile
    planta.executarNativo(QStringLiteral(
        "CREATE FUNCTION public.espera_commit() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN PERFORM pg_sleep(2); RETURN NULL; END $$;"
        "CREATE CONSTRAINT TRIGGER tr_espera AFTER INSERT ON public.caixa_teste DEFERRABLE INITIALLY DEFERRED "
        "FOR EACH ROW WHEN (NEW.id = 20) EXECUTE FUNCTION public.espera_commit();"));
    auto s = abrir(planta.conninfo());
    s->definirEsperaConfirmacao(5000);
    s->iniciarTransacao();
    s->executar(QStringLiteral("insert into public.caixa_teste (id) values (20)"));
    std::thread fim([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        planta.executarNativo(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                             "WHERE application_name = 'velta' AND state = 'active' AND query = 'COMMIT'"));
    });
    try {
        s->confirmarTransacao();
        ADD_FAILURE() << "a commit ended on the server was confirmed";
    } catch (const db::ErroConfirmacaoIncerta &e) {
        ADD_FAILURE() << "the server could have said: " << e.mensagem().toStdString();
    } catch (const ErroConexaoBanco &) {
        // undone, and said so
    }
    fim.join();
    EXPECT_EQ(Contar(*s, QStringLiteral("id = 20")), 0);
}

TEST_F(Reconexao, ModuloDeDadosDevolveAEmpresaASessaoNova)
{
    PostgresTemporario *pg = PostgresTemporario::Instancia();
    auto s = abrir(planta.conninfo());
    TDataModule_Library dm(QDir::tempPath());
    dm.Database1()->AttachHandle(s);
    dm.SetEmpresa(5);
    const QString empresa = QStringLiteral("select VELTA.PKG_VELTA.GET_EMPRESA from dual");
    EXPECT_EQ(s->executar(empresa).linhas[0][0].toDouble(), 5);

    pg->parar();
    pg->retomar();
    // the first statement finds the old connection gone; the next ones run on a new one that
    // knows the session's company again
    EXPECT_THROW(s->executar(empresa), ErroConexaoBanco);
    ASSERT_TRUE(s->verificarConexao() || (std::this_thread::sleep_for(std::chrono::milliseconds(100)), s->verificarConexao()));
    EXPECT_EQ(s->executar(empresa).linhas[0][0].toDouble(), 5);

    // detached, the data module's steps are no longer the session's
    dm.Database1()->DetachHandle();
    pg->parar();
    pg->retomar();
    EXPECT_THROW(s->executar(empresa), ErroConexaoBanco);
    ASSERT_TRUE(s->verificarConexao() || (std::this_thread::sleep_for(std::chrono::milliseconds(100)), s->verificarConexao()));
    EXPECT_TRUE(s->executar(empresa).linhas[0][0].isNull());
}
