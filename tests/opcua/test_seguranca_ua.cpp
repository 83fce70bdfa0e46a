// The OPC UA client against the PLC simulator (node-opcua on 127.0.0.1) that offers every security
// policy and mode and a user: each configuration the station may be set to, the refusals it must
// explain, the renewal of the channel's token, chunks changed on the way, and the client module
// taking its settings from the station's settings file. One simulator serves every case.
#include "apoio_plcsim.h"

#include "opcua/cliente_ua.h"
#include "opcua/opc_abi.h"

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace velta::opcua;
using velta::teste::TSimuladorPLC;

namespace {

// Twenty-eight characters, so the record fits in the 32 BALANCA elements and leaves four over. The
// first test skips elements that read as null, so those four must be null or the text it joins
// would be longer than this.
const std::string kRegistro = "0000000120000000041RA1%5230g";
const std::string kUsuario = "operador";
const std::string kSenha = "segredo-da-linha-5";

// A macro and not a function because GTEST_SKIP and ASSERT_TRUE return from the function they are
// written in; inside a helper they would leave only the helper and the case would run on. A reason
// for having no simulator skips the case, while a simulator that should start and does not fails
// it. Plc() is reached only after the first check, so a machine without the simulator never builds
// it.
#define EXIGIR_SIMULADOR()                                                                \
    do {                                                                                  \
        const QString motivo = velta::teste::MotivoSemSimulador();                        \
        if (!motivo.isEmpty())                                                            \
            GTEST_SKIP() << "simulador de CLP indisponível: " << motivo.toStdString();    \
        ASSERT_TRUE(Plc().iniciou()) << Plc().saida().toStdString();                      \
    } while (0)

// Made at the first call and kept to the end of the process. Plc() calls this while building its
// own static, so the folder is complete first and destroyed last: the simulator's exported
// certificate keeps its folder as long as the simulator lives.
QTemporaryDir &Pasta()
{
    static QTemporaryDir pasta;
    return pasta;
}

// Gives only the path. The simulator is told to export the file there, so whoever reads or copies
// it must have gone through EXIGIR_SIMULADOR() first.
std::string CertificadoDoPlc() { return Pasta().filePath(QStringLiteral("plc.pem")).toStdString(); }

/// The simulator of every case. Its own certificate lives in the build folder, so that it is made
/// once and not at every run.
TSimuladorPLC &Plc()
{
    // Built at the first call and shared, so its output piles up over the cases: a test that
    // counts lines must count from the start of the run. The one record is read eight times by the
    // first test, so it has to be offered again after each handshake.
    static TSimuladorPLC plc({QStringLiteral("--politica"), QStringLiteral("None,Basic256Sha256,Aes128_Sha256_RsaOaep"),
                              QStringLiteral("--modo"), QStringLiteral("None,Sign,SignAndEncrypt"),
                              QStringLiteral("--usuario"), QString::fromStdString(kUsuario + ":" + kSenha),
                              QStringLiteral("--record"), QString::fromStdString(kRegistro), QStringLiteral("--repeat"),
                              QStringLiteral("--pki"), QStringLiteral(VELTA_BINARY_DIR "/plcsim-pki"),
                              QStringLiteral("--exportar-certificado"), QString::fromStdString(CertificadoDoPlc())});
    return plc;
}

/// A station's certificate folder that trusts the simulator (or not).
std::string PastaPki(const QString &nome, bool confiaNoPlc)
{
    // QFile::copy does not overwrite, so each case passes a folder name of its own. The name may
    // hold a subfolder, as in "config/pki", because mkpath makes the parents too.
    const QString pki = Pasta().filePath(nome);
    QDir().mkpath(pki + QStringLiteral("/confiaveis"));
    if (confiaNoPlc)
        QFile::copy(QString::fromStdString(CertificadoDoPlc()), pki + QStringLiteral("/confiaveis/plc.pem"));
    return pki.toStdString();
}

// The lists hold one policy and one mode, so a connection that succeeds did so with exactly that
// pair. The policy is kept by address: pass one of the global constants, never a temporary.
// Without comUsuario the user and password keep their defaults, which is the anonymous login of
// these tests.
TOpcoesClienteUA Opcoes(const TPoliticaSeguranca &politica, ModoSeguranca modo, bool comUsuario,
                        const std::string &pki)
{
    TOpcoesClienteUA o;
    o.tempoLimiteMs = 10000;
    o.seguranca.politicas = {&politica};
    o.seguranca.modos = {modo};
    if (comUsuario) {
        o.seguranca.usuario = kUsuario;
        o.seguranca.senha = kSenha;
    }
    o.seguranca.pastaPki = pki;
    return o;
}

TEnderecoUA Endereco(uint16_t porta) { return *EnderecoDoServidor("127.0.0.1:" + std::to_string(porta)); }
// Tag("DSR") names "LINHA05.DSR", the same text the module test passes to AddOPCItem.
TNodeId Tag(const std::string &nome) { return TNodeId::Texto(1, "LINHA05." + nome); }
// The boolean travels in the variant's integer field with the type set to Boolean, which is why
// the tests read flags back through valor.inteiro.
TEscritaUA Booleano(const std::string &nome, bool v) { return {Tag(nome), TVarianteUA::Inteiro(TipoUA::Boolean, v)}; }

// Gives 33 items whose order the caller relies on: index 0 is DTR and index i + 1 is BALANCA[i],
// so BALANCA[31] is at 32. Reading them in one call brings the flag and the characters together.
std::vector<TLeituraUA> ItensDaCaixa()
{
    std::vector<TLeituraUA> itens{{Tag("DTR"), kAtributoValue}};
    for (int i = 0; i < 32; ++i)
        itens.push_back({Tag("BALANCA[" + std::to_string(i) + "]"), kAtributoValue});
    return itens;
}

// Catches ErroUA alone; any other exception goes on to the test framework and fails the case. The
// text for no error holds none of the fragments the tests search for, so a call that wrongly
// succeeds fails those searches.
std::string MensagemDe(const std::function<void()> &f)
{
    try {
        f();
    } catch (const ErroUA &e) {
        return e.what();
    }
    return "(sem erro)";
}

/// A TCP relay between the client and the simulator that can change or cut the next MSG chunk the
/// server sends, as a broken or hostile network would.
class Intermediario {
public:
    enum Acao { Nada, Adulterar, Truncar };

    // The port is left at zero for the system to choose, and getsockname reads the choice back.
    // The thread starts last, when the socket is listening and porta is set, so a client may
    // connect as soon as the constructor returns.
    explicit Intermediario(uint16_t destino) : m_destino(destino)
    {
        m_escuta = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        ::bind(m_escuta, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(m_escuta, 4);
        ::getsockname(m_escuta, reinterpret_cast<sockaddr *>(&a), &n);
        porta = ntohs(a.sin_port);
        m_thread = std::thread([this] { servir(); });
    }
    // The flag goes up first, then the join, and the socket is closed only when no thread can
    // still be polling it. Both loops poll for at most 100 ms, so an idle relay notices the flag
    // within about that time.
    ~Intermediario()
    {
        m_parar = true;
        m_thread.join();
        ::close(m_escuta);
    }
    uint16_t porta = 0;
    // Set by the test and taken by the relay thread, hence atomic. It is good for one chunk: the
    // relay puts it back to Nada as it uses it.
    std::atomic<int> acao{Nada};
    std::atomic<int> alterados{0};

private:
    void servir()
    {
        // One connection at a time: repassar() runs in this same thread, and a client that
        // reconnects waits in the listen queue until the old pair is closed. Each accepted client
        // gets a fresh connection to the simulator.
        while (!m_parar) {
            pollfd p{m_escuta, POLLIN, 0};
            if (::poll(&p, 1, 100) != 1)
                continue;
            const int cliente = ::accept(m_escuta, nullptr, nullptr);
            const int servidor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(m_destino);
            if (cliente >= 0 && ::connect(servidor, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0)
                repassar(cliente, servidor);
            ::close(cliente);
            ::close(servidor);
        }
    }

    // send may take fewer bytes than asked, for instance 600 of 1000, and the loop then sends the
    // other 400. MSG_NOSIGNAL turns a closed peer into an error return; without it SIGPIPE would
    // end the whole test program.
    static bool EnviarTudo(int s, const uint8_t *b, size_t n)
    {
        while (n > 0) {
            const ssize_t r = ::send(s, b, n, MSG_NOSIGNAL);
            if (r <= 0)
                return false;
            b += r;
            n -= static_cast<size_t>(r);
        }
        return true;
    }

    // The two directions differ: what the client sends is passed on as it comes, while what the
    // server sends is gathered into whole chunks first. It returns when either side closes or
    // fails, and servir() then closes both sockets.
    void repassar(int cliente, int servidor)
    {
        TBytes doServidor;
        uint8_t b[65536];
        while (!m_parar) {
            pollfd p[2] = {{cliente, POLLIN, 0}, {servidor, POLLIN, 0}};
            if (::poll(p, 2, 100) <= 0)
                continue;
            // Tests for any event and not just POLLIN: a hang-up or an error also leads to recv,
            // whose result of zero or less ends the relay.
            if (p[0].revents) {
                const ssize_t n = ::recv(cliente, b, sizeof b, 0);
                if (n <= 0 || !EnviarTudo(servidor, b, static_cast<size_t>(n)))
                    return;
            }
            if (p[1].revents) {
                const ssize_t n = ::recv(servidor, b, sizeof b, 0);
                if (n <= 0)
                    return;
                doServidor.insert(doServidor.end(), b, b + n);
                // Whole chunks only, so that one of them can be changed.
                while (doServidor.size() >= 8) {
                    // Bytes 4 to 7 of the header give the size of the whole chunk, header
                    // included, lowest byte first: 2C 01 00 00 is 44 + 256 = 300.
                    const uint32_t tamanho = doServidor[4] | doServidor[5] << 8 | doServidor[6] << 16 | doServidor[7] << 24;
                    // A chunk may arrive in pieces. With 200 of 300 bytes here, they stay in
                    // doServidor until the next recv brings the rest.
                    if (doServidor.size() < tamanho)
                        break;
                    TBytes chunk(doServidor.begin(), doServidor.begin() + tamanho);
                    doServidor.erase(doServidor.begin(), doServidor.begin() + tamanho);
                    // Read and cleared in one step, so a single request cannot change two chunks.
                    const int a = acao.exchange(Nada);
                    if (a != Nada && std::memcmp(chunk.data(), "MSG", 3) == 0) {
                        if (a == Adulterar) {
                            // Flips one bit of the middle byte, byte 150 of a 300-byte chunk. The
                            // XOR changes the byte whatever its value, and the length still agrees
                            // with the header, so the framing gives the client no hint of the
                            // change.
                            chunk[chunk.size() / 2] ^= 0x20;
                        } else {
                            // Drops the last five bytes and writes the new size into the header,
                            // 300 becoming 295 or 27 01 00 00. With the old size the client would
                            // wait for five bytes that never come instead of checking the chunk.
                            chunk.resize(chunk.size() - 5);
                            const auto t = static_cast<uint32_t>(chunk.size());
                            for (int i = 0; i < 4; ++i)
                                chunk[4 + i] = static_cast<uint8_t>(t >> (8 * i));
                        }
                        // Counted before the chunk is sent, so the test sees the new count by the
                        // time the client has reacted to the change.
                        ++alterados;
                    } else if (a != Nada) {
                        // Chunks of other types, such as those that open the channel, go through
                        // untouched and the request waits for the next MSG.
                        acao = a;
                    }
                    if (!EnviarTudo(cliente, chunk.data(), chunk.size()))
                        return;
                }
            }
        }
    }

    uint16_t m_destino;
    int m_escuta = -1;
    std::atomic<bool> m_parar{false};
    std::thread m_thread;
};

} // namespace

TEST(SegurancaUA, CadaPoliticaEModoComAnonimoEComUsuario)
{
    EXIGIR_SIMULADOR();
    const std::string pki = PastaPki(QStringLiteral("pki-todas"), true);
    // Counts boxes over all eight rounds (two policies, two modes, with and without the user),
    // because the simulator's output is never cleared. No other case writes DSR, so none of them
    // adds a box to this count.
    int caixas = 0;
    for (const auto *politica : {&kPoliticaBasic256Sha256, &kPoliticaAes128Sha256RsaOaep}) {
        for (const auto modo : {ModoSeguranca::Sign, ModoSeguranca::SignAndEncrypt}) {
            for (const bool comUsuario : {false, true}) {
                const std::string nome = std::string(politica->nome) + "/" + NomeModo(modo);
                SCOPED_TRACE(nome + (comUsuario ? " com usuário" : " anônimo"));
                TClienteUA cliente(Endereco(Plc().porta()), Opcoes(*politica, modo, comUsuario, pki));
                ASSERT_NO_THROW(cliente.conectar());
                EXPECT_EQ(cliente.segurancaAtual(), nome);

                // The Asuan handshake: ready, the box in the data tags, then the two clears.
                ASSERT_EQ(cliente.escrever({Booleano("DSR", true)}), std::vector<uint32_t>{status::Good});
                ASSERT_TRUE(Plc().esperarOcorrencias(QStringLiteral("DTR = 1 registro"), ++caixas));
                const auto valores = cliente.ler(ItensDaCaixa());
                EXPECT_EQ(valores[0].valor.inteiro, 1);
                std::string registro;
                for (size_t i = 1; i < valores.size(); ++i)
                    if (!valores[i].valor.nulo())
                        registro += static_cast<char>(valores[i].valor.inteiro);
                EXPECT_EQ(registro, kRegistro);
                // Both flags go down in one write, and the read after it confirms DTR, so the next
                // round's client starts from the same state as this one.
                EXPECT_EQ(cliente.escrever({Booleano("DSR", false), Booleano("DTR", false)}),
                          (std::vector<uint32_t>{status::Good, status::Good}));
                EXPECT_EQ(cliente.ler({{Tag("DTR"), kAtributoValue}}).at(0).valor.inteiro, 0);
                cliente.desconectar();
            }
        }
    }
    // Four of the eight connections carry the user: two policies times two modes.
    EXPECT_TRUE(Plc().esperarOcorrencias(QString::fromStdString("usuário " + kUsuario + " aceito"), 4));
    EXPECT_FALSE(Plc().saida().contains(QString::fromStdString(kSenha)));
}

TEST(SegurancaUA, RecusasComMensagensClaras)
{
    EXIGIR_SIMULADOR();
    const TCertificado certificadoPlc = TCertificado::DoArquivo(CertificadoDoPlc());

    // A station that does not trust the PLC yet: the thumbprint and where to put the certificate.
    const std::string pki = PastaPki(QStringLiteral("pki-nova"), false);
    TClienteUA estranho(Endereco(Plc().porta()), Opcoes(kPoliticaBasic256Sha256, ModoSeguranca::SignAndEncrypt, false, pki));
    const std::string recusa = MensagemDe([&] { estranho.conectar(); });
    EXPECT_NE(recusa.find("não é confiável"), std::string::npos) << recusa;
    EXPECT_NE(recusa.find(certificadoPlc.impressaoDigitalHex()), std::string::npos) << recusa;
    EXPECT_NE(recusa.find(PastaConfiaveis(pki)), std::string::npos) << recusa;
    // Doing what the message says is enough.
    const std::string rejeitado = PastaRejeitados(pki) + "/" + certificadoPlc.impressaoDigitalHex() + ".der";
    // Renaming makes no folders, which is why PastaPki creates "confiaveis" even when it copies
    // nothing into it. The same client object then connects, so the trusted folder must be read
    // again at each attempt.
    ASSERT_TRUE(QFile::rename(QString::fromStdString(rejeitado), QString::fromStdString(PastaConfiaveis(pki) + "/plc.der")));
    EXPECT_NO_THROW(estranho.conectar());
    estranho.desconectar();

    // A wrong password.
    TOpcoesClienteUA errada = Opcoes(kPoliticaAes128Sha256RsaOaep, ModoSeguranca::SignAndEncrypt, true, pki);
    errada.seguranca.senha = "senha-errada";
    TClienteUA intruso(Endereco(Plc().porta()), errada);
    const std::string senha = MensagemDe([&] { intruso.conectar(); });
    EXPECT_NE(senha.find("recusou o usuário ou a senha"), std::string::npos) << senha;
    EXPECT_EQ(senha.find("senha-errada"), std::string::npos) << senha;
    EXPECT_FALSE(intruso.conectado());
}

TEST(SegurancaUA, TokenDoCanalRenovadoSemInterromperAsLeituras)
{
    EXIGIR_SIMULADOR();
    const std::string pki = PastaPki(QStringLiteral("pki-renovacao"), true);
    TOpcoesClienteUA o = Opcoes(kPoliticaAes128Sha256RsaOaep, ModoSeguranca::SignAndEncrypt, false, pki);
    // Asks for a token of one second, so that renewals come while the loop below is reading about
    // every 100 ms.
    o.vidaCanalMs = 1000;
    TClienteUA cliente(Endereco(Plc().porta()), o);
    cliente.conectar();
    // The server may lengthen the lifetime it is asked for: reads go on until two renewals were made.
    const auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int leituras = 0;
    while (cliente.renovacoes() < 2 && std::chrono::steady_clock::now() < fim) {
        ASSERT_EQ(cliente.ler({{Tag("DSR"), kAtributoValue}}).at(0).valor.tipo, TipoUA::Boolean);
        ++leituras;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The loop also ends at its 20-second limit, so the count is checked here; the number of reads
    // tells a slow renewal from a client that stopped reading.
    EXPECT_GE(cliente.renovacoes(), 2) << leituras << " leituras";
    EXPECT_TRUE(cliente.conectado());
}

TEST(SegurancaUA, ChunkAdulteradoOuTruncadoNoCaminhoDerrubaALigacao)
{
    EXIGIR_SIMULADOR();
    const std::string pki = PastaPki(QStringLiteral("pki-rede"), true);
    Intermediario rede(Plc().porta());
    for (const auto modo : {ModoSeguranca::Sign, ModoSeguranca::SignAndEncrypt}) {
        for (const auto acao : {Intermediario::Adulterar, Intermediario::Truncar}) {
            SCOPED_TRACE(std::string(NomeModo(modo)) + (acao == Intermediario::Adulterar ? " adulterado" : " truncado"));
            TOpcoesClienteUA o = Opcoes(kPoliticaBasic256Sha256, modo, false, pki);
            // No pause before reconnecting: the last read of each round comes right after the
            // connection fell and has to open a new one at once.
            o.intervaloReconexaoMs = 0;
            TClienteUA cliente(Endereco(rede.porta), o);
            cliente.conectar();
            ASSERT_EQ(cliente.ler({{Tag("DSR"), kAtributoValue}}).size(), 1u);
            const int antes = rede.alterados;
            // Asked for only after one good read, when the opening exchanges are over, so the
            // chunk that gets changed is the answer to the read below.
            rede.acao = acao;
            try {
                cliente.ler({{Tag("DSR"), kAtributoValue}});
                ADD_FAILURE() << "resposta alterada aceita";
            } catch (const ErroUA &e) {
                EXPECT_EQ(e.status, status::BadSecurityChecksFailed) << e.what();
            }
            // Exactly one chunk was changed, which ties the error above to that change and not to
            // some other failure.
            EXPECT_EQ(rede.alterados, antes + 1);
            EXPECT_FALSE(cliente.conectado());
            // The next call opens a new channel and reads again.
            EXPECT_EQ(cliente.ler({{Tag("DSR"), kAtributoValue}}).size(), 1u);
        }
    }
}

TEST(SegurancaUA, ModuloTomaASegurancaDoArquivoDaEstacao)
{
    EXIGIR_SIMULADOR();
    const QString config = Pasta().filePath(QStringLiteral("config"));
    QDir().mkpath(config);
    PastaPki(QStringLiteral("config/pki"), true);
    QFile conf(config + QStringLiteral("/producao.conf"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    const std::string servidor = "127.0.0.1:" + std::to_string(Plc().porta());
    // Two sections for one simulator under two names. The first has the right password; the second
    // adds a suffix to it, so that login is refused while the text still contains the right one,
    // and the search at the end would find either in the log.
    conf.write(("[banco]\nsenha_papel=x\n[opcua:" + servidor + "]\npolitica=Aes128_Sha256_RsaOaep\nmodo=SignAndEncrypt\n"
                "usuario=" + kUsuario + "\nsenha=" + kSenha + "\n[opcua:localhost:" + std::to_string(Plc().porta())
                + "]\npolitica=Basic256Sha256\nmodo=SignAndEncrypt\nusuario=" + kUsuario + "\nsenha=" + kSenha
                + "-vazada\n")
                   .c_str());
    conf.close();
    conf.setPermissions(QFile::ReadOwner | QFile::WriteOwner);  // it holds passwords
    // Set before the library is loaded, so the module finds it whenever it looks. The settings do
    // not name the certificate folder: the module has to find "pki" beside them.
    qputenv("VELTA_CONFIG_DIR", config.toUtf8());

    QLibrary lib(QStringLiteral(VELTA_WTCLIENT));
    ASSERT_TRUE(lib.load()) << lib.errorString().toStdString();
    auto connect = reinterpret_cast<VeltaConnectOPC>(lib.resolve("ConnectOPC"));
    auto addGroup = reinterpret_cast<VeltaAddOPCGroup>(lib.resolve("AddOPCGroup"));
    auto addItem = reinterpret_cast<VeltaAddOPCItem>(lib.resolve("AddOPCItem"));
    auto read = reinterpret_cast<VeltaReadOPCItem>(lib.resolve("ReadOPCItem"));
    auto disconnect = reinterpret_cast<VeltaDisconnectOPC>(lib.resolve("DisconnectOPC"));

    const int32_t c = connect("", servidor.c_str(), -1);
    ASSERT_GT(c, 0);
    int32_t taxa = 0;
    float banda = 0;
    const int32_t g = addGroup(c, "", &taxa, &banda);
    const int32_t dsr = addItem(c, g, "LINHA05.DSR");
    ASSERT_GT(dsr, 0);
    VeltaVarianteOPC v{};
    int64_t carimbo = 0;
    int32_t qualidade = 0;
    EXPECT_EQ(read(c, g, dsr, &v, &carimbo, &qualidade), 0);
    // DSR is a Boolean on the server, and the module hands it over as an integer.
    EXPECT_EQ(v.tipo, VELTA_OPC_INTEIRO);
    EXPECT_EQ(disconnect(c), 0);
    EXPECT_TRUE(Plc().esperarLinha(QString::fromStdString("usuário " + kUsuario + " aceito")));

    // Failures are reported on standard error, never with the password.
    fflush(stderr);
    // Standard error is redirected at the descriptor, so it catches what the loaded library writes
    // too. The flushes on both sides keep earlier text out of the file and the module's text in
    // it, and the original is put back before the checks so that their messages are seen.
    const int antes = ::dup(STDERR_FILENO);
    const QString log = Pasta().filePath(QStringLiteral("stderr.txt"));
    const int arquivo = ::open(log.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(arquivo, STDERR_FILENO);
    const int32_t falha = connect("", ("localhost:" + std::to_string(Plc().porta())).c_str(), -1);
    fflush(stderr);
    ::dup2(antes, STDERR_FILENO);
    ::close(antes);
    ::close(arquivo);
    EXPECT_EQ(falha, -1);
    QFile saida(log);
    ASSERT_TRUE(saida.open(QIODevice::ReadOnly));
    const QByteArray texto = saida.readAll();
    EXPECT_TRUE(texto.contains("recusou o usuário ou a senha")) << texto.toStdString();
    EXPECT_FALSE(texto.contains(QByteArray::fromStdString(kSenha))) << texto.toStdString();
    // The variable belongs to the whole process and would reach the cases that run after this one.
    qunsetenv("VELTA_CONFIG_DIR");
}
