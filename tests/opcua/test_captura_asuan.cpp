// The station's Asuan capture through the real client module and the PLC simulator: start of the
// OPC link from the plant's tags, the handshake writes, one box captured, stop and disconnection.
#include "apoio_plcsim.h"
#include "tests/devices/apoio_devices.h"

#include "devices/captura_asuan.h"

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
    TCapturaAsuan perifericos(AmbienteDe(estacao, [&](const QString &erro, qint32) { errosInicio << erro; }), dados);
    perifericos.Preparar();
    qunsetenv("VELTA_OPC_LIB");
    ASSERT_EQ(dados.vERRO, QString());
    ASSERT_TRUE(errosInicio.isEmpty()) << errosInicio.join(QLatin1Char('|')).toStdString();
    EXPECT_GT(perifericos.myconnectionhandle(), 0);
    EXPECT_EQ(perifericos.mynumselecteditems(), 34);

    std::atomic<bool> parar{false};
    EXPECT_EQ(perifericos.LerDadosEsteira(parar), QString());  // DTR still 0
    EXPECT_EQ(dados.vERRO, QString());

    perifericos.Aguardando();  // DSR = 1
    ASSERT_TRUE(plc.esperarLinha(QStringLiteral("DTR = 1 registro 1")));
    EXPECT_EQ(NaOutraThread([&] { return perifericos.LerDadosEsteira(parar); }), registro);
    EXPECT_EQ(dados.vERRO, QString());

    perifericos.Sincronizar();  // DSR = 0, DTR = 0
    EXPECT_TRUE(plc.esperarLinha(QStringLiteral("DTR = 0 (escrito pela estação)")));
    EXPECT_EQ(perifericos.LerDadosEsteira(parar), QString());
    EXPECT_EQ(dados.vERRO, QString());

    perifericos.PararEstacao();
    perifericos.DesconectarThread();
    EXPECT_EQ(perifericos.myconnectionhandle(), -1);
    EXPECT_TRUE(plc.esperarOcorrencias(QStringLiteral("DSR = 0"), 2));  // Sincronizar and the stop
}
