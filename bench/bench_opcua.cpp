// One Asuan box over OPC UA against the PLC simulator (node-opcua on 127.0.0.1): the identifier
// tag and the 32 data tags, read one item at a time through the client module's entry points as
// the station's capture does, over a channel without security and over one signed and encrypted
// (Basic256Sha256, SignAndEncrypt), and the same 33 values in one Read request of the client.
#include "opcua/opc_abi.h"
#include "opcua/cliente_ua.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

uint16_t PortaLivre()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    ::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &n);
    ::close(s);
    return ntohs(a.sin_port);
}

/// The simulator as a child process, for the whole run.
class Simulador {
public:
    Simulador()
    {
        porta = PortaLivre();
        // The station's settings: this server by the name "localhost" is reached signed and
        // encrypted, by 127.0.0.1 without security; the simulator's certificate is trusted.
        char modelo[] = "/tmp/bench_opcua_XXXXXX";
        pasta = ::mkdtemp(modelo);
        ::mkdir((pasta + "/pki").c_str(), 0700);
        ::mkdir((pasta + "/pki/confiaveis").c_str(), 0700);
        std::ofstream(pasta + "/producao.conf") << "[opcua:localhost:" << porta
                                                << "]\npolitica=Basic256Sha256\nmodo=SignAndEncrypt\n";
        ::setenv("VELTA_CONFIG_DIR", pasta.c_str(), 1);
        int saida[2];
        if (::pipe(saida) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(saida[1], STDOUT_FILENO);
            ::close(saida[0]);
            if (::chdir(VELTA_SOURCE_DIR "/apps/velta-plcsim") != 0)
                ::_exit(127);
            const std::string p = std::to_string(porta);
            ::execlp("node", "node", "plcsim.js", "--port", p.c_str(), "--host", "127.0.0.1", "--repeat", "--record",
                     "0000000120000000041RA1%5230g", "--politica", "None,Basic256Sha256", "--modo",
                     "None,SignAndEncrypt", "--pki", VELTA_BINARY_DIR "/plcsim-pki", "--exportar-certificado",
                     (pasta + "/plc.pem").c_str(), static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(saida[1]);
        std::string lido;
        char b[512];
        pollfd p{saida[0], POLLIN, 0};
        while (lido.find("escutando") == std::string::npos && ::poll(&p, 1, 60000) == 1) {
            const ssize_t n = ::read(saida[0], b, sizeof b);
            if (n <= 0)
                break;
            lido.append(b, static_cast<size_t>(n));
        }
        m_saida = saida[0];
        pronto = lido.find("escutando") != std::string::npos;
        std::ifstream cert(pasta + "/plc.pem", std::ios::binary);
        std::ofstream(pasta + "/pki/confiaveis/plc.pem", std::ios::binary) << cert.rdbuf();
        // The server's first requests of each kind are slow (its code is still being compiled):
        // one secured and one plain session before any measurement.
        if (pronto) {
            using namespace velta::opcua;
            for (const char *nome : {"localhost:", "127.0.0.1:"}) {
                TOpcoesClienteUA o;
                o.seguranca = SegurancaDoServidor(nome + std::to_string(porta));
                TClienteUA aquecimento(*EnderecoDoServidor(nome + std::to_string(porta)), o);
                aquecimento.conectar();
                for (int i = 0; i < 50; ++i)
                    aquecimento.ler({{TNodeId::Texto(1, "LINHA05.DTR"), kAtributoValue}});
            }
        }
    }
    ~Simulador()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_saida >= 0)
            ::close(m_saida);
        if (!pasta.empty())
            std::filesystem::remove_all(pasta);
    }
    std::string pasta;
    uint16_t porta = 0;
    bool pronto = false;

private:
    pid_t m_pid = -1;
    int m_saida = -1;
};

Simulador &Sim()
{
    static Simulador s;
    return s;
}

template <typename F>
F Entrada(void *lib, const char *nome)
{
    return reinterpret_cast<F>(::dlsym(lib, nome));
}

void BM_CaixaItemAItemPeloModulo(benchmark::State &state)
{
    if (!Sim().pronto) {
        state.SkipWithError("simulador de CLP indisponível (node e apps/velta-plcsim/node_modules)");
        return;
    }
    void *lib = ::dlopen(VELTA_WTCLIENT, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        state.SkipWithError("libwtclient.so não carregou");
        return;
    }
    const auto connect = Entrada<VeltaConnectOPC>(lib, "ConnectOPC");
    const auto addGroup = Entrada<VeltaAddOPCGroup>(lib, "AddOPCGroup");
    const auto addItem = Entrada<VeltaAddOPCItem>(lib, "AddOPCItem");
    const auto read = Entrada<VeltaReadOPCItem>(lib, "ReadOPCItem");
    const auto write = Entrada<VeltaWriteOPCItem>(lib, "WriteOPCItem");
    const auto disconnect = Entrada<VeltaDisconnectOPC>(lib, "DisconnectOPC");

    const bool seguro = state.range(0) == 1;
    state.SetLabel(seguro ? "Basic256Sha256/SignAndEncrypt" : "None");
    const std::string servidor = (seguro ? "localhost:" : "127.0.0.1:") + std::to_string(Sim().porta);
    const int32_t c = connect("", servidor.c_str(), -1);
    if (c <= 0) {
        state.SkipWithError("ConnectOPC falhou");
        ::dlclose(lib);
        return;
    }
    int32_t taxa = 0;
    float banda = 0;
    const int32_t g = addGroup(c, "", &taxa, &banda);
    const int32_t dsr = addItem(c, g, "LINHA05.DSR");
    const int32_t dtr = addItem(c, g, "LINHA05.DTR");
    int32_t dados[32];
    for (int i = 0; i < 32; ++i)
        dados[i] = addItem(c, g, ("LINHA05.BALANCA[" + std::to_string(i) + "]").c_str());
    VeltaVarianteOPC um{};
    um.tipo = VELTA_OPC_TEXTO;
    std::strcpy(um.texto, "1");
    write(c, g, dsr, &um, 0);  // the PLC fills the data tags

    VeltaVarianteOPC v{};
    int64_t carimbo = 0;
    int32_t qualidade = 0;
    int falhas = 0;
    for (auto _ : state) {
        falhas += read(c, g, dtr, &v, &carimbo, &qualidade) != 0;
        for (int i = 0; i < 32; ++i)
            falhas += read(c, g, dados[i], &v, &carimbo, &qualidade) != 0;
        benchmark::DoNotOptimize(v);
    }
    if (falhas)
        state.SkipWithError("leituras falharam");
    disconnect(c);
    ::dlclose(lib);
}
// Per box: 33 reads, each a request of its own.
BENCHMARK(BM_CaixaItemAItemPeloModulo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CaixaNumPedidoDoCliente(benchmark::State &state)
{
    if (!Sim().pronto) {
        state.SkipWithError("simulador de CLP indisponível (node e apps/velta-plcsim/node_modules)");
        return;
    }
    using namespace velta::opcua;
    TClienteUA cliente(*EnderecoDoServidor("127.0.0.1:" + std::to_string(Sim().porta)));
    cliente.conectar();
    std::vector<TLeituraUA> itens{{TNodeId::Texto(1, "LINHA05.DTR"), kAtributoValue}};
    for (int i = 0; i < 32; ++i)
        itens.push_back({TNodeId::Texto(1, "LINHA05.BALANCA[" + std::to_string(i) + "]"), kAtributoValue});
    for (auto _ : state)
        benchmark::DoNotOptimize(cliente.ler(itens));
}
BENCHMARK(BM_CaixaNumPedidoDoCliente)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
