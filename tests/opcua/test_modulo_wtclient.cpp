// The OPC client module through its C entry points, loaded with QLibrary as the station loads it,
// against the PLC simulator: the 34 items of an Asuan line, the handshake writes and a box; and a
// connection given up from another thread (against a PLC that never answers, and a live one).
#include "apoio_plcsim.h"

#include "opcua/opc_abi.h"

#include <QLibrary>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <sys/eventfd.h>
#include <unistd.h>

using velta::teste::TCLPMudo;
using velta::teste::TSimuladorPLC;

namespace {

#define EXIGIR_SIMULADOR()                                                           \
    do {                                                                             \
        const QString motivo = velta::teste::MotivoSemSimulador();                   \
        if (!motivo.isEmpty())                                                       \
            GTEST_SKIP() << "simulador de CLP indisponível: " << motivo.toStdString(); \
    } while (0)

// The entry points, resolved by name as the station does.
struct Modulo {
    QLibrary lib{QStringLiteral(VELTA_WTCLIENT)};
    VeltaConnectOPC ConnectOPC = nullptr;
    VeltaAddOPCGroup AddOPCGroup = nullptr;
    VeltaNumberOfOPCItems NumberOfOPCItems = nullptr;
    VeltaGetOPCItemName GetOPCItemName = nullptr;
    VeltaAddOPCItem AddOPCItem = nullptr;
    VeltaReadOPCItem ReadOPCItem = nullptr;
    VeltaConvertFileTimeToVBDate ConvertFileTimeToVBDate = nullptr;
    VeltaWriteOPCItem WriteOPCItem = nullptr;
    VeltaDisconnectOPC DisconnectOPC = nullptr;
    VeltaRemoveOPCItem RemoveOPCItem = nullptr;
    VeltaRemoveOPCGroup RemoveOPCGroup = nullptr;
    VeltaConnectOPCCancelavel ConnectOPCCancelavel = nullptr;

    bool carregar()
    {
        if (!lib.load())
            return false;
        auto r = [&](auto &f, const char *nome) {
            f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(lib.resolve(nome));
            return f != nullptr;
        };
        return r(ConnectOPC, "ConnectOPC") && r(AddOPCGroup, "AddOPCGroup") && r(NumberOfOPCItems, "NumberOfOPCItems")
               && r(GetOPCItemName, "GetOPCItemName") && r(AddOPCItem, "AddOPCItem") && r(ReadOPCItem, "ReadOPCItem")
               && r(ConvertFileTimeToVBDate, "ConvertFileTimeToVBDate") && r(WriteOPCItem, "WriteOPCItem")
               && r(DisconnectOPC, "DisconnectOPC") && r(RemoveOPCItem, "RemoveOPCItem")
               && r(RemoveOPCGroup, "RemoveOPCGroup") && r(ConnectOPCCancelavel, "ConnectOPCCancelavel");
    }
};

VeltaVarianteOPC Texto(const char *s)
{
    VeltaVarianteOPC v{};
    v.tipo = VELTA_OPC_TEXTO;
    std::strncpy(v.texto, s, sizeof v.texto - 1);
    return v;
}

// The value as the station turns it into text.
std::string ComoTexto(const VeltaVarianteOPC &v)
{
    switch (v.tipo) {
    case VELTA_OPC_INTEIRO: return std::to_string(v.inteiro);
    case VELTA_OPC_TEXTO: return v.texto;
    case VELTA_OPC_VAZIO: return "";
    default: return "?";
    }
}

/// The caller's side of a cancellation: an eventfd, written to cancel.
struct Cancelamento {
    int fd = ::eventfd(0, EFD_CLOEXEC);
    ~Cancelamento() { ::close(fd); }
    void cancelar() const
    {
        const uint64_t um = 1;
        ASSERT_EQ(::write(fd, &um, sizeof um), static_cast<ssize_t>(sizeof um));
    }
};

double SegundosDesde(std::chrono::steady_clock::time_point inicio)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
}

class ModuloWtclient : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m.carregar()) << m.lib.errorString().toStdString();
    }
    Modulo m;
};

} // namespace

TEST_F(ModuloWtclient, ItensDaLinhaHandshakeEUmaCaixa)
{
    EXIGIR_SIMULADOR();
    const std::string registro = "0000000120000000041RA1%5230g";
    TSimuladorPLC plc({QStringLiteral("--record"), QString::fromStdString(registro)});
    ASSERT_TRUE(plc.iniciou()) << plc.saida().toStdString();

    const int32_t conexao = m.ConnectOPC("", plc.servidor().toLatin1().constData(), -1);
    ASSERT_GT(conexao, 0);
    int32_t taxa = 0;
    float banda = 0;
    const int32_t grupo = m.AddOPCGroup(conexao, "", &taxa, &banda);
    ASSERT_GT(grupo, 0);
    EXPECT_EQ(m.NumberOfOPCItems(conexao), 0);

    // As the station registers them: write tag, identifier tag, then the data tags 0 to 31.
    const int32_t dsr = m.AddOPCItem(conexao, grupo, "LINHA05.DSR");
    const int32_t dtr = m.AddOPCItem(conexao, grupo, "LINHA05.DTR");
    ASSERT_GT(dsr, 0);
    ASSERT_GT(dtr, 0);
    int32_t dados[32];
    for (int i = 0; i < 32; ++i) {
        dados[i] = m.AddOPCItem(conexao, grupo, ("LINHA05.BALANCA[" + std::to_string(i) + "]").c_str());
        ASSERT_GT(dados[i], 0) << i;
    }
    EXPECT_EQ(m.NumberOfOPCItems(conexao), 34);
    char nome[101] = {};
    EXPECT_EQ(m.GetOPCItemName(conexao, 1, nome, 100), 0);
    EXPECT_STREQ(nome, "LINHA05.DTR");
    EXPECT_NE(m.GetOPCItemName(conexao, 34, nome, 100), 0);

    VeltaVarianteOPC v{};
    int64_t carimbo = 0;
    int32_t qualidade = 0;
    ASSERT_EQ(m.ReadOPCItem(conexao, grupo, dtr, &v, &carimbo, &qualidade), 0);
    EXPECT_EQ(ComoTexto(v), "0");
    EXPECT_EQ(qualidade, 192);
    double data = 0;
    EXPECT_EQ(m.ConvertFileTimeToVBDate(&carimbo, &data), 0);
    const double hoje = 25569.0 + std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() / 86400.0;
    EXPECT_NEAR(data, hoje, 1.0);  // today, in local time

    // Aguardando: DSR = "1". The PLC answers with the box and DTR = 1.
    const VeltaVarianteOPC um = Texto("1"), zero = Texto("0");
    EXPECT_EQ(m.WriteOPCItem(conexao, grupo, dsr, &um, 0), 0);
    ASSERT_TRUE(plc.esperarLinha(QStringLiteral("DTR = 1 registro 1")));
    ASSERT_EQ(m.ReadOPCItem(conexao, grupo, dtr, &v, &carimbo, &qualidade), 0);
    EXPECT_EQ(ComoTexto(v), "1");

    std::string lido;
    for (int i = 0; i < 32; ++i) {
        ASSERT_EQ(m.ReadOPCItem(conexao, grupo, dados[i], &v, &carimbo, &qualidade), 0) << i;
        const std::string t = ComoTexto(v);
        if (!t.empty())
            lido += static_cast<char>(std::stoi(t));
    }
    EXPECT_EQ(lido, registro);
    ASSERT_EQ(m.ReadOPCItem(conexao, grupo, dados[31], &v, &carimbo, &qualidade), 0);
    EXPECT_EQ(v.tipo, VELTA_OPC_VAZIO);  // 28 characters: the last tags hold nothing

    // Sincronizar: DSR = "0", then DTR = "0".
    EXPECT_EQ(m.WriteOPCItem(conexao, grupo, dsr, &zero, 0), 0);
    EXPECT_EQ(m.WriteOPCItem(conexao, grupo, dtr, &zero, 0), 0);
    ASSERT_TRUE(plc.esperarLinha(QStringLiteral("DTR = 0 (escrito pela estação)")));
    ASSERT_EQ(m.ReadOPCItem(conexao, grupo, dtr, &v, &carimbo, &qualidade), 0);
    EXPECT_EQ(ComoTexto(v), "0");
    // The next DSR = 1 finds no more records.
    EXPECT_EQ(m.WriteOPCItem(conexao, grupo, dsr, &um, 0), 0);
    EXPECT_TRUE(plc.esperarLinha(QStringLiteral("sem mais registros")));

    // A value the tag cannot take is refused by the module.
    const VeltaVarianteOPC talvez = Texto("talvez");
    EXPECT_EQ(m.WriteOPCItem(conexao, grupo, dsr, &talvez, 0), 4);

    // Disconnection as the station does it: items, group, connection.
    EXPECT_EQ(m.RemoveOPCItem(conexao, grupo, dsr), 0);
    EXPECT_NE(m.ReadOPCItem(conexao, grupo, dsr, &v, &carimbo, &qualidade), 0);
    EXPECT_EQ(m.RemoveOPCGroup(conexao, grupo), 0);
    EXPECT_EQ(m.DisconnectOPC(conexao), 0);
    EXPECT_NE(m.ReadOPCItem(conexao, grupo, dtr, &v, &carimbo, &qualidade), 0);
    EXPECT_NE(m.DisconnectOPC(conexao), 0);
}

TEST_F(ModuloWtclient, FalhasDaLigacaoEDosItens)
{
    EXIGIR_SIMULADOR();
    // No server: -1 at once.
    const std::string fechada = "127.0.0.1:" + std::to_string(velta::teste::PortaLivre());
    EXPECT_EQ(m.ConnectOPC("", fechada.c_str(), -1), -1);
    EXPECT_EQ(m.ConnectOPC("", "http://127.0.0.1:1", -1), -1);

    TSimuladorPLC plc;
    ASSERT_TRUE(plc.iniciou()) << plc.saida().toStdString();
    qputenv("VELTA_OPCUA_TIMEOUT_MS", "4000");
    const int32_t conexao = m.ConnectOPC("", ("opc.tcp://" + plc.servidor().toStdString()).c_str(), -1);
    qunsetenv("VELTA_OPCUA_TIMEOUT_MS");
    ASSERT_GT(conexao, 0);
    int32_t taxa = 0;
    float banda = 0;
    const int32_t grupo = m.AddOPCGroup(conexao, "", &taxa, &banda);

    EXPECT_LE(m.AddOPCItem(conexao, grupo, "LINHA05.INEXISTENTE"), 0);
    EXPECT_LE(m.AddOPCItem(conexao, grupo, "ns=x;i=1"), 0);
    EXPECT_LE(m.AddOPCItem(conexao, grupo, ""), 0);
    EXPECT_LE(m.AddOPCItem(conexao, grupo + 100, "LINHA05.DTR"), 0);
    EXPECT_LE(m.AddOPCItem(conexao + 100, grupo, "LINHA05.DTR"), 0);
    // A name that is already a NodeId is taken as it is.
    const int32_t dtr = m.AddOPCItem(conexao, grupo, "ns=1;s=LINHA05.DTR");
    ASSERT_GT(dtr, 0);

    // The PLC is switched off: reads and writes fail within the time-out, without hanging.
    plc.matar();
    VeltaVarianteOPC v{};
    int64_t carimbo = 0;
    int32_t qualidade = 0;
    const VeltaVarianteOPC um = Texto("1");
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_EQ(m.ReadOPCItem(conexao, grupo, dtr, &v, &carimbo, &qualidade), 2);
    EXPECT_EQ(m.WriteOPCItem(conexao, grupo, dtr, &um, 0), 2);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count(), 5.0);
    EXPECT_EQ(m.DisconnectOPC(conexao), 0);
}

// A server that takes the connection and never answers: the connection sequence waits for its
// answer to Hello (up to the request time-out, 5 s) until the descriptor is written from another
// thread; then it ends at once with -1 and the connection is closed. A descriptor written before
// the call connects nothing at all.
TEST_F(ModuloWtclient, ConexaoCanceladaNumServidorMudo)
{
    TCLPMudo mudo;
    ASSERT_TRUE(mudo.escutando());
    const std::string servidor = mudo.servidor().toStdString();
    Cancelamento c;
    ASSERT_GE(c.fd, 0);
    auto conexao = std::async(std::launch::async, [&] { return m.ConnectOPCCancelavel("", servidor.c_str(), -1, c.fd); });
    ASSERT_TRUE(mudo.aceitar(5000));
    EXPECT_EQ(conexao.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);  // waiting for Hello
    const auto inicio = std::chrono::steady_clock::now();
    c.cancelar();
    EXPECT_EQ(conexao.get(), -1);
    EXPECT_LT(SegundosDesde(inicio), 1.0);
    EXPECT_TRUE(mudo.esperarFechadas(1000));

    Cancelamento antes;
    antes.cancelar();
    EXPECT_EQ(m.ConnectOPCCancelavel("", servidor.c_str(), -1, antes.fd), -1);
    EXPECT_FALSE(mudo.aceitar(200));
}

// A connection made with a descriptor works as any other until the descriptor is written; then its
// requests fail at once, no reconnection is tried, and it closes without waiting for the server.
// The caller's descriptor may be closed once the call returned.
TEST_F(ModuloWtclient, ConexaoCanceladaDepoisDeFeita)
{
    EXIGIR_SIMULADOR();
    TSimuladorPLC plc;
    ASSERT_TRUE(plc.iniciou()) << plc.saida().toStdString();
    auto c = std::make_unique<Cancelamento>();
    const int copia = ::dup(c->fd);
    const int32_t conexao = m.ConnectOPCCancelavel("", plc.servidor().toLatin1().constData(), -1, c->fd);
    c.reset();
    ASSERT_GT(conexao, 0);
    int32_t taxa = 0;
    float banda = 0;
    const int32_t grupo = m.AddOPCGroup(conexao, "", &taxa, &banda);
    const int32_t dtr = m.AddOPCItem(conexao, grupo, "LINHA05.DTR");
    ASSERT_GT(dtr, 0);
    VeltaVarianteOPC v{};
    int64_t carimbo = 0;
    int32_t qualidade = 0;
    EXPECT_EQ(m.ReadOPCItem(conexao, grupo, dtr, &v, &carimbo, &qualidade), 0);

    const uint64_t um = 1;
    ASSERT_EQ(::write(copia, &um, sizeof um), static_cast<ssize_t>(sizeof um));
    ::close(copia);
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_EQ(m.ReadOPCItem(conexao, grupo, dtr, &v, &carimbo, &qualidade), 2);
    EXPECT_LE(m.AddOPCItem(conexao, grupo, "LINHA05.DSR"), 0);
    EXPECT_EQ(m.DisconnectOPC(conexao), 0);
    EXPECT_LT(SegundosDesde(inicio), 1.0);
}
