// The station's Asuan capture through the real client module and the PLC simulator: start of the
// OPC link from the plant's tags, the handshake writes, one box captured, stop and disconnection;
// and the PLC link closed while it tries a PLC that takes the connection but never answers.
#include "apoio_plcsim.h"
#include "tests/captura/apoio_captura.h"

#include "devices/captura_asuan.h"
#include "devices/cliente_opc.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace velta;
using namespace velta::teste;

TEST(CapturaAsuan, CaixaDoCLPSimuladoPeloModuloDoCliente)
{
    const QString motivo = MotivoSemSimulador();
    if (!motivo.isEmpty())
        GTEST_SKIP() << "simulador de CLP indisponível: " << motivo.toStdString();
    const QString registro = QStringLiteral("0000000120000000041RA105%5230g");
    TSimuladorPLC plc({QStringLiteral("--record"), registro});
    ASSERT_TRUE(plc.iniciou()) << plc.saida().toStdString();

    PlantaTemporaria planta;
    // The demo plant names 127.0.0.1:9204; this run's simulator listens elsewhere.
    Executar(QStringLiteral("UPDATE velta_pcp.parametro_balanca SET plc_tag_server = '%1'"
                            " WHERE codigo_empresa = 1 AND estacao = 'ESTACAO01'")
                 .arg(plc.servidor()));
    qputenv("VELTA_OPC_LIB", VELTA_WTCLIENT);

    TContextoEstacao estacao;
    PrepararContexto(estacao, 5);
    QStringList monitor;
    std::mutex trava;
    estacao.Monitoragem = [&](const QString &l) {
        std::lock_guard t(trava);
        monitor << l;
    };
    TDadosCiclo dados;
    dados.vEsteira = QStringLiteral("Asuan");
    QStringList errosInicio;
    TCapturaAsuan perifericos(AmbienteDe(estacao, TFornecedor::Asuan, [&](const QString &erro, qint32) { errosInicio << erro; }), dados);
    perifericos.Preparar();
    qunsetenv("VELTA_OPC_LIB");
    // the first connection is made in the background
    ASSERT_TRUE(EsperarAte([&] { return perifericos.link()->estado() == TEstadoLink::Conectado; }, 10000));
    ASSERT_EQ(dados.vERRO, QString());
    ASSERT_TRUE(errosInicio.isEmpty()) << errosInicio.join(QLatin1Char('|')).toStdString();
    EXPECT_GT(perifericos.myconnectionhandle(), 0);
    EXPECT_EQ(perifericos.mynumselecteditems(), 34);

    std::atomic<bool> parar{false};
    EXPECT_EQ(LerCaixa(perifericos, dados, parar).registro, QString());  // DTR still 0
    EXPECT_EQ(dados.vERRO, QString());

    perifericos.Aguardando();  // DSR = 1
    ASSERT_TRUE(plc.esperarLinha(QStringLiteral("DTR = 1 registro 1")));
    EXPECT_EQ(NaOutraThread([&] { return LerCaixa(perifericos, dados, parar).registro; }), registro);
    EXPECT_EQ(dados.vERRO, QString());

    perifericos.Sincronizar();  // DSR = 0, DTR = 0
    EXPECT_TRUE(plc.esperarLinha(QStringLiteral("DTR = 0 (escrito pela estação)")));
    EXPECT_EQ(LerCaixa(perifericos, dados, parar).registro, QString());
    EXPECT_EQ(dados.vERRO, QString());

    perifericos.PararEstacao();
    perifericos.DesconectarThread();
    EXPECT_EQ(perifericos.myconnectionhandle(), -1);
    EXPECT_TRUE(plc.esperarOcorrencias(QStringLiteral("DSR = 0"), 2));  // Sincronizar and the stop
}

// A PLC hung half-way (or a wrong device on its port) takes the connection and never answers: the
// link's attempt waits in the module's connection sequence, each step up to the request time-out
// (5 s). Closing the link then (the station's close, or its stop followed by the close) gives the
// attempt up at once and leaves nothing connected; a link opened again while the attempt ran
// tries anew rather than taking the given-up attempt for a PLC that is down.
TEST(CapturaAsuan, FecharNaoEsperaATentativaNumCLPMudo)
{
    TCLPMudo mudo;
    ASSERT_TRUE(mudo.escutando());
    const std::shared_ptr<IClienteOPC> opc = CarregarClienteOPC(QStringLiteral(VELTA_WTCLIENT));
    const TTagsPLC tags{mudo.servidor(), QStringLiteral("LINHA05.DTR"), QStringLiteral("LINHA05.BALANCA"),
                        QStringLiteral("LINHA05.DSR"), 31};
    auto novo = [&] {
        auto link = std::make_unique<TLinkPLC>(QStringLiteral("CLP"));
        link->definirCliente(opc, tags);
        return link;
    };
    // well below the module's 5 s: the close does not wait for the PLC
    constexpr qint64 kLimiteMs = 2000;

    struct Caso {
        const char *nome;
        std::function<void(std::unique_ptr<TLinkPLC> &)> fechar;
    };
    const std::vector<Caso> casos = {
        {"destruído", [](auto &link) { link.reset(); }},
        {"parado e destruído", [](auto &link) {
             link->desconectar();
             link.reset();
         }},
    };
    for (const auto &c : casos) {
        auto link = novo();
        link->conectar();
        ASSERT_TRUE(mudo.aceitar(5000)) << c.nome;  // the attempt now waits for the PLC's answer
        QElapsedTimer t;
        t.start();
        c.fechar(link);
        EXPECT_LT(t.elapsed(), kLimiteMs) << c.nome;
        EXPECT_TRUE(mudo.esperarFechadas(1000)) << c.nome;
    }

    auto link = novo();
    link->conectar();
    ASSERT_TRUE(mudo.aceitar(5000));
    link->desconectar();
    link->conectar();
    const int antes = mudo.aceitas();
    EXPECT_TRUE(EsperarAte([&] { return mudo.aceitar(0); }, static_cast<int>(kLimiteMs)));
    EXPECT_EQ(mudo.aceitas(), antes + 1);
    EXPECT_EQ(link->estado(), TEstadoLink::Conectando);
    QElapsedTimer t;
    t.start();
    link.reset();
    EXPECT_LT(t.elapsed(), kLimiteMs);
    EXPECT_TRUE(mudo.esperarFechadas(1000));
}
