// The OPC UA client against a real server: the PLC simulator (node-opcua) on 127.0.0.1.
#include "apoio_plcsim.h"

#include "opcua/cliente_ua.h"

#include <QTcpServer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace velta::opcua;
using velta::teste::TSimuladorPLC;

namespace {

// GTEST_SKIP returns from the function it stands in, so this has to be a macro: inside a helper
// function it would leave only the helper and the test would run on without a PLC. The do/while(0)
// makes it a single statement.
#define EXIGIR_SIMULADOR()                                                           \
    do {                                                                             \
        const QString motivo = velta::teste::MotivoSemSimulador();                   \
        if (!motivo.isEmpty())                                                       \
            GTEST_SKIP() << "simulador de CLP indisponível: " << motivo.toStdString(); \
    } while (0)

TEnderecoUA Endereco(quint16 porta)
{
    // The optional is dereferenced unchecked, so the port must be one the parser accepts: 1 to
    // 65535. Port 0 gives an empty optional.
    return *EnderecoDoServidor("127.0.0.1:" + std::to_string(porta));
}

TNodeId Tag(const std::string &nome) { return TNodeId::Texto(1, "LINHA05." + nome); }

TLeituraUA Valor(const std::string &nome) { return {Tag(nome), kAtributoValue}; }

TEscritaUA Booleano(const std::string &nome, bool v)
{
    return {Tag(nome), TVarianteUA::Inteiro(TipoUA::Boolean, v)};
}

// The steady clock never jumps with changes of the system time, so the time limits checked with it
// hold.
double SegundosDesde(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

} // namespace

TEST(ClienteUA, LeEscreveEFazOHandshakeDoCLP)
{
    EXIGIR_SIMULADOR();
    TSimuladorPLC plc({QStringLiteral("--record"), QStringLiteral("0g1")});
    ASSERT_TRUE(plc.iniciou()) << plc.saida().toStdString();

    TClienteUA cliente(Endereco(plc.porta()));
    cliente.conectar();
    ASSERT_TRUE(cliente.conectado());

    // One call returns one entry per item, in the order asked. The unknown node fails only in its
    // own entry, with a bad status, and does not make the whole read throw.
    auto r = cliente.ler({Valor("DTR"), Valor("BALANCA[0]"), {Tag("NAO_EXISTE"), kAtributoValue}});
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].valor.tipo, TipoUA::Boolean);
    EXPECT_EQ(r[0].valor.inteiro, 0);
    EXPECT_NE(r[0].carimboServidor, 0);
    EXPECT_TRUE(r[1].valor.nulo());  // no record yet
    EXPECT_EQ(r[2].status, status::BadNodeIdUnknown);

    // DSR = 1: the PLC puts the record into the data tags and raises DTR.
    EXPECT_EQ(cliente.escrever({Booleano("DSR", true)}), std::vector<uint32_t>{status::Good});
    // The write returns before the PLC has necessarily reacted to DSR. Waiting for its output line
    // keeps the next read from racing the record into the tags.
    ASSERT_TRUE(plc.esperarLinha(QStringLiteral("DTR = 1 registro 1")));
    // DTR goes first, so BALANCA[i] comes back at r[i + 1] and the 32 positions make 33 results.
    std::vector<TLeituraUA> caixa{Valor("DTR")};
    for (int i = 0; i < 32; ++i)
        caixa.push_back(Valor("BALANCA[" + std::to_string(i) + "]"));
    r = cliente.ler(caixa);
    ASSERT_EQ(r.size(), 33u);
    EXPECT_EQ(r[0].valor.inteiro, 1);
    EXPECT_EQ(r[1].valor.tipo, TipoUA::Int16);
    // Each position holds one character as its code in an Int16: '0' is 48, 'g' is 103, '1' is 49.
    // The record "0g1" ends there, so BALANCA[3], at r[4], is still null.
    EXPECT_EQ(r[1].valor.inteiro, '0');
    EXPECT_EQ(r[2].valor.inteiro, 'g');
    EXPECT_EQ(r[3].valor.inteiro, '1');
    EXPECT_TRUE(r[4].valor.nulo());

    // The station clears DTR; a value of the wrong type is refused by the server, not by a hang.
    cliente.escrever({Booleano("DSR", false), Booleano("DTR", false)});
    EXPECT_EQ(cliente.ler({Valor("DTR")})[0].valor.inteiro, 0);
    // A refused value comes back as a bad status for that item and throws nothing, so callers must
    // look at the returned vector as well as catch ErroUA.
    const auto recusa = cliente.escrever({{Tag("DSR"), TVarianteUA::Texto("talvez")}});
    EXPECT_TRUE(status::EhRuim(recusa.at(0)));

    cliente.desconectar();
    EXPECT_FALSE(cliente.conectado());
    try {
        // After an explicit desconectar a read fails with BadNotConnected and opens no new
        // session, unlike a connection lost because the server went away.
        cliente.ler({Valor("DTR")});
        ADD_FAILURE() << "leitura depois de desconectar";
    } catch (const ErroUA &e) {
        EXPECT_EQ(e.status, status::BadNotConnected);
    }

    // This PLC offers no security: a station set to require it is refused, and says why.
    TOpcoesClienteUA exigente;
    // Both lists must be met by an endpoint of the server. The simulator offers only None/None, so
    // conectar has to throw and name what was offered, without falling back to an unsecured
    // session.
    exigente.seguranca.politicas = {&kPoliticaBasic256Sha256, &kPoliticaAes128Sha256RsaOaep};
    exigente.seguranca.modos = {ModoSeguranca::SignAndEncrypt};
    TClienteUA seguro(Endereco(plc.porta()), exigente);
    try {
        seguro.conectar();
        ADD_FAILURE() << "conectou sem a segurança exigida";
    } catch (const ErroUA &e) {
        const std::string m = e.what();
        EXPECT_EQ(e.status, status::BadSecurityPolicyRejected);
        EXPECT_NE(m.find("não oferece a segurança que as configurações permitem"), std::string::npos) << m;
        EXPECT_NE(m.find("oferecido: None/None"), std::string::npos) << m;
    }
    EXPECT_FALSE(seguro.conectado());
}

TEST(ClienteUA, LeiturasEEscritasDeDuasThreadsNaoSeMisturam)
{
    EXIGIR_SIMULADOR();
    TSimuladorPLC plc;
    ASSERT_TRUE(plc.iniciou()) << plc.saida().toStdString();
    TClienteUA cliente(Endereco(plc.porta()));
    cliente.conectar();

    // Reads on one thread (the reading thread), writes on another (the main thread).
    std::atomic<int> falhas{0};
    // The lambda uses cliente and falhas by reference, so the join below must come before either
    // goes out of scope. Both threads count failures, hence the atomic.
    std::thread escritor([&] {
        // The value alternates from true at i = 0 to false at i = 39, which fixes what DTR must
        // hold at the end.
        for (int i = 0; i < 40; ++i) {
            try {
                if (cliente.escrever({Booleano("DTR", i % 2 == 0)}).at(0) != status::Good)
                    ++falhas;
            } catch (const ErroUA &) {
                ++falhas;
            }
        }
    });
    for (int i = 0; i < 150; ++i) {
        try {
            const auto r = cliente.ler({Valor("DTR"), Valor("DSR")});
            // An answer delivered to the wrong caller would show up as a wrong count or type. The
            // size is tested first so that r[0] is not touched in an empty result.
            if (r.size() != 2 || r[0].valor.tipo != TipoUA::Boolean)
                ++falhas;
        } catch (const ErroUA &) {
            ++falhas;
        }
    }
    escritor.join();
    EXPECT_EQ(falhas.load(), 0);
    EXPECT_EQ(cliente.ler({Valor("DTR")})[0].valor.inteiro, 0);  // the last write was false
}

TEST(ClienteUA, ServidorQueSomeFalhaSemTravarEVoltaAoReconectar)
{
    EXIGIR_SIMULADOR();
    // Held by pointer so that a second simulator can take its place while the same client lives
    // on.
    auto plc = std::make_unique<TSimuladorPLC>();
    ASSERT_TRUE(plc->iniciou()) << plc->saida().toStdString();
    const quint16 porta = plc->porta();
    TOpcoesClienteUA opcoes;
    opcoes.tempoLimiteMs = 4000;
    // With no pause between attempts, the read made right after the restart may reconnect at once
    // and need not wait.
    opcoes.intervaloReconexaoMs = 0;
    TClienteUA cliente(Endereco(porta), opcoes);
    cliente.conectar();
    ASSERT_EQ(cliente.ler({Valor("DTR")}).size(), 1u);

    plc->matar();
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_THROW(cliente.ler({Valor("DTR")}), ErroUA);
    EXPECT_THROW(cliente.escrever({Booleano("DSR", true)}), ErroUA);
    EXPECT_FALSE(cliente.conectado());
    // Two failed calls at 4 s each plus 1 s of slack give a ceiling of 9 s.
    EXPECT_LT(SegundosDesde(inicio), 2 * 4.0 + 1);  // each call bounded by its time-out

    // The PLC is back on the same port: the next call opens a new session by itself.
    plc = std::make_unique<TSimuladorPLC>(QStringList{}, porta);
    ASSERT_TRUE(plc->iniciou()) << plc->saida().toStdString();
    const auto r = cliente.ler({Valor("DTR")});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].valor.tipo, TipoUA::Boolean);
    EXPECT_TRUE(cliente.conectado());
}

TEST(ClienteUA, ServidorQueNaoRespondeOuRecusaDaErroNoPrazo)
{
    // A TCP peer that accepts the connection and never answers the Hello.
    QTcpServer mudo;
    ASSERT_TRUE(mudo.listen(QHostAddress::LocalHost, 0));
    TOpcoesClienteUA opcoes;
    opcoes.tempoLimiteMs = 300;
    TClienteUA cliente(Endereco(mudo.serverPort()), opcoes);
    auto inicio = std::chrono::steady_clock::now();
    try {
        cliente.conectar();
        ADD_FAILURE() << "conectou a um servidor mudo";
    } catch (const ErroUA &e) {
        // Silence must be reported as a time-out, apart from the communication error of a refused
        // connection below, so that the two causes can be told from each other.
        EXPECT_EQ(e.status, status::BadTimeout) << e.what();
    }
    EXPECT_LT(SegundosDesde(inicio), 2.0);
    EXPECT_FALSE(cliente.conectado());

    // Nobody on the port.
    const quint16 fechada = velta::teste::PortaLivre();
    // Nothing listens on this port, so the connection itself is refused; the error should come
    // from that and not from the 300 ms running out.
    TClienteUA recusado(Endereco(fechada), opcoes);
    inicio = std::chrono::steady_clock::now();
    try {
        recusado.conectar();
        ADD_FAILURE() << "conectou a uma porta fechada";
    } catch (const ErroUA &e) {
        EXPECT_EQ(e.status, status::BadCommunicationError) << e.what();
    }
    EXPECT_LT(SegundosDesde(inicio), 2.0);
}
