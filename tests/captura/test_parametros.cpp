// Terminal and scale parameters: the text rules of parity and flow control, and the serial
// capture's port objects built from the station's list of scale ports.
#include "apoio_captura.h"

#include "devices/captura_serial.h"
#include "devices/parametrizacao_periferico.h"
#include "devices/com_port.h"

#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace velta;
using namespace velta::teste;

TEST(TextosDeParametro, ParidadeEControleDeFluxo)
{
    const std::vector<std::pair<QString, TParidadePeriferico>> paridades = {
        {"Nenhum", ppNenhum}, {"PAR", ppPar}, {"Ímpar", ppImpar}, {"ímpar", ppImpar},
        {"Impar", ppEspaco}, {"marca", ppMarca}, {"Espaço", ppEspaco}, {"", ppEspaco}};
    for (const auto &[texto, esperado] : paridades)
        EXPECT_EQ(ParidadeDeTexto(texto), esperado) << texto.toStdString();
    const std::vector<std::pair<QString, TControleFluxo>> fluxos = {
        {"Nenhum", cfNenhum}, {"hardware", cfHardware}, {"SOFTWARE", cfSoftware}, {"XON", cfNenhum}, {"", cfNenhum}};
    for (const auto &[texto, esperado] : fluxos)
        EXPECT_EQ(ControleFluxoDeTexto(texto), esperado) << texto.toStdString();
}

// The port objects of the serial capture follow the station's list of scale ports, except for the
// item without a communication kind.
TEST(ListaDeBalancas, UmObjetoPorPorta)
{
    PlantaTemporaria planta;
    Executar(QStringLiteral(
        "INSERT INTO velta_pcp.parametro_balanca_item (id_parametro_balanca_item, id_parametro_balanca, id_balanca,"
        " padrao, comunicacao, porta, ip, ip_porta) VALUES"
        " (11, 1, 2, 0, 'I', NULL, '10.0.0.5', 502),"
        " (12, 1, 1, 0, 'S', 'COM3', NULL, NULL),"
        " (13, 1, 1, 0, NULL, 'COM1', NULL, NULL)"));
    TContextoEstacao estacao;
    TDadosCiclo dados;
    PrepararContexto(estacao, 1);
    TCapturaSerial p(AmbienteDe(estacao, TFornecedor::Serial), dados);
    p.CriaListaBalanca();
    p.CriaListaBalanca();  // built once
    ASSERT_EQ(p.FListaDeBalanca().size(), 3u);
    EXPECT_TRUE(qobject_cast<TComPort *>(p.BalancaDaLista(0)));
    EXPECT_TRUE(qobject_cast<TComPort *>(p.BalancaDaLista(1)));
    EXPECT_TRUE(qobject_cast<QTcpSocket *>(p.BalancaDaLista(2)));
    EXPECT_THROW(p.BalancaDaLista(3), Erro);
}
