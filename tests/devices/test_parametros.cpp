// Terminal and scale parameters: the record of a scale item with its fallbacks to the terminal
// row, the text rules of parity and flow control, and the statements that number the station's
// scale ports (Q_Balanca's INDICE, Q_ListaBalanca) and the list of port objects built from them.
#include "apoio_devices.h"

#include "devices/parametrizacao_periferico.h"
#include "devices/captura_serial.h"
#include "devices/porta_serial.h"
#include "platform/db/query.h"

#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace velta;
using namespace velta::teste;

// Follows station parameters from text and database rows to settings and port objects. The fixture
// tests add rows with Executar and read them back through CarregarParametrosBalanca, by company,
// station and item, where item 0 asks for the default one. Values are looked for in the item, then
// in the terminal row, and a station without a row keeps the record's initial values. The last
// test runs the two numbering statements on the rows it inserted and then lets TCapturaSerial
// build its port list from the same station.
TEST(TextosDeParametro, ParidadeEControleDeFluxo)
{
    // Case is ignored, even for the accented Í, but the accent itself counts: "Impar" is not
    // recognised as odd and gives ppEspaco, the same as an empty text.
    const std::vector<std::pair<QString, TParidadePeriferico>> paridades = {
        {"Nenhum", ppNenhum}, {"PAR", ppPar}, {"Ímpar", ppImpar}, {"ímpar", ppImpar},
        {"Impar", ppEspaco}, {"marca", ppMarca}, {"Espaço", ppEspaco}, {"", ppEspaco}};
    for (const auto &[texto, esperado] : paridades)
        EXPECT_EQ(ParidadeDeTexto(texto), esperado) << texto.toStdString();
    // Text that is not recognised, such as "XON", gives cfNenhum, whereas unrecognised parity
    // gives ppEspaco.
    const std::vector<std::pair<QString, TControleFluxo>> fluxos = {
        {"Nenhum", cfNenhum}, {"hardware", cfHardware}, {"SOFTWARE", cfSoftware}, {"XON", cfNenhum}, {"", cfNenhum}};
    for (const auto &[texto, esperado] : fluxos)
        EXPECT_EQ(ControleFluxoDeTexto(texto), esperado) << texto.toStdString();
}

class Parametros : public ::testing::Test {
protected:
    // GoogleTest makes a new fixture object for each test, so this is constructed before and
    // destroyed after each one.
    PlantaTemporaria planta;
};

TEST_F(Parametros, ItemPadraoEItemComValoresProprios)
{
    const TParametrizacaoPeriferico padrao = CarregarParametrosBalanca(1, QStringLiteral("ESTACAO01"), 0);
    EXPECT_TRUE(padrao.Parametrizado);
    EXPECT_EQ(padrao.PortaComunicacao, QStringLiteral("COM2"));
    EXPECT_EQ(padrao.balancaComunicacao, QStringLiteral("S"));
    EXPECT_EQ(padrao.Balanca, QStringLiteral("GENERICA SERIAL"));
    EXPECT_EQ(padrao.TipoRotinaBalanca, QStringLiteral("G"));
    EXPECT_EQ(padrao.TamanhoBuffer, 8);
    EXPECT_EQ(padrao.CaracterInicio, 2);
    EXPECT_EQ(padrao.CaracterFim, 3);
    EXPECT_EQ(padrao.CaracterEstab, QStringLiteral("E"));
    EXPECT_EQ(padrao.TempoEspera, 20);
    EXPECT_EQ(padrao.PortaComunicacaoLeitor, QStringLiteral("COM1"));
    EXPECT_EQ(padrao.StringFimLeitor, QStringLiteral("\r"));
    EXPECT_EQ(padrao.portaImpressora1, QStringLiteral("tcp://127.0.0.1:9100"));
    // The record carries the id of the row that was picked, 1, and not the 0 that was asked for.
    EXPECT_EQ(padrao.id_parametro_balanca_item.toDouble(), 1);

    // A second item of the terminal with settings of its own; what it leaves null is the terminal's.
    Executar(QStringLiteral(
        "INSERT INTO velta_pcp.parametro_balanca_item (id_parametro_balanca_item, id_parametro_balanca, id_balanca,"
        " padrao, comunicacao, porta, bits_segundos, paridade, controle_fluxo, bits_parada, detectar_porta_serial)"
        " VALUES (9, 1, 1, 0, 'S', 'com5', 4800, 'ímpar', 'XON', 2, 1)"));
    // Item 9 is not the default, so it has to be asked for by id. Its port 'com5' comes back in
    // upper case, and 'XON' goes through the same text rule as above and ends as cfNenhum. The
    // insert gives no wait time or number of decimals, so 20 and 3 come from the terminal row.
    const TParametrizacaoPeriferico item = CarregarParametrosBalanca(1, QStringLiteral("ESTACAO01"), 9);
    EXPECT_EQ(item.PortaComunicacao, QStringLiteral("COM5"));
    EXPECT_EQ(item.BitsSegundos, 4800);
    EXPECT_EQ(item.Paridade, ppImpar);
    EXPECT_EQ(item.ControleFluxo, cfNenhum);
    EXPECT_EQ(item.BitsParada, 2.0);
    EXPECT_EQ(item.detectar_porta_serial, 1);
    EXPECT_EQ(item.TempoEspera, 20);
    EXPECT_EQ(item.NumeroDecimais, 3);
    // Item 0 still picks the default item.
    EXPECT_EQ(CarregarParametrosBalanca(1, QStringLiteral("ESTACAO01"), 0).id_parametro_balanca_item.toDouble(), 1);
}

TEST_F(Parametros, TerminalSemItensESemLinha)
{
    // Only the terminal row is inserted for this station, with no items under it, so port, wait
    // time, string size and parity can come from nowhere else.
    Executar(QStringLiteral(
        "INSERT INTO velta_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao, porta, sleep,"
        " tamanho_string, paridade, terminal_sem_porta_serial) VALUES (5, 2, 'ESTACAO02', 'COM3', 40, 6, 'Par', 1)"));
    const TParametrizacaoPeriferico r = CarregarParametrosBalanca(2, QStringLiteral("ESTACAO02"), 0);
    EXPECT_TRUE(r.Parametrizado);
    EXPECT_EQ(r.PortaComunicacao, QStringLiteral("COM3"));
    EXPECT_EQ(r.TempoEspera, 40);
    EXPECT_EQ(r.TamanhoString, 6);
    EXPECT_EQ(r.Paridade, ppPar);
    EXPECT_EQ(r.TipoRotinaBalanca, QStringLiteral("G"));
    EXPECT_EQ(r.TamanhoBuffer, 0);
    EXPECT_EQ(r.balancaComunicacao, QString());
    EXPECT_EQ(r.UtilizaEstabilizacaoBalanca, 0);  // a null column of a row gives 0
    EXPECT_EQ(r.TerminalSemPortaSerial, 1);

    // Without a row the two stabilisation flags stay at 1, while the null column of the row above
    // gave 0. Parametrizado is what tells the two situations apart.
    const TParametrizacaoPeriferico nada = CarregarParametrosBalanca(2, QStringLiteral("OUTRA"), 0);
    EXPECT_FALSE(nada.Parametrizado);
    EXPECT_EQ(nada.UtilizaEstabilizacaoBalanca, 1);
    EXPECT_EQ(nada.UtilizaEstabilizacaoBalancao, 1);
    EXPECT_EQ(nada.PortaComunicacao, QString());
}

TEST_F(Parametros, IndiceDasPortasEListaDeBalancas)
{
    // Station ESTACAO01 of company 1 gets three more items: a network scale, a serial scale on COM3
    // and an item on COM4 without a communication kind.
    Executar(QStringLiteral(
        "INSERT INTO velta_pcp.parametro_balanca_item (id_parametro_balanca_item, id_parametro_balanca, id_balanca,"
        " padrao, comunicacao, porta, ip, ip_porta) VALUES"
        " (11, 1, 2, 0, 'I', NULL, '10.0.0.5', 502),"
        " (12, 1, 1, 0, 'S', 'COM3', NULL, NULL),"
        " (13, 1, 1, 0, NULL, 'COM1', NULL, NULL)"));
    // Both statements take the same two parameters, so one helper serves them. Each row becomes
    // INDICE:PORTA:ID, and a null port leaves an empty middle, as in "3::11".
    auto indices = [](const QString &sql) {
        db::Query q;
        q.setSQL(sql);
        q.paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsInteger(1);
        q.paramByName(QStringLiteral("NOME_ESTACAO")).setAsString(QStringLiteral("ESTACAO01"));
        q.open();
        QStringList r;
        for (bool ok = q.first(); ok && !q.eof(); ok = q.next())
            r << QStringLiteral("%1:%2:%3").arg(q.fieldByName(QStringLiteral("INDICE")).asString(),
                                                 q.fieldByName(QStringLiteral("PORTA")).asString(),
                                                 q.fieldByName(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")).asString());
        return r;
    };
    // INDICE counts from 0 in port order, not in order of id or insertion: item 13 on COM1 comes
    // first, and item 11, which has no port, comes last.
    EXPECT_EQ(indices(kSqlListaBalanca), (QStringList{"0:COM1:13", "1:COM2:1", "2:COM3:12", "3::11"}));
    // Only the default item is returned, but with its number in the whole station list, so COM2 is
    // 1 here and not 0.
    EXPECT_EQ(indices(kSqlBalanca), (QStringList{"1:COM2:1"}));
    // One statement moves the default from item 1 to item 11, so the terminal is never left with
    // two defaults or with none.
    Executar(QStringLiteral("UPDATE velta_pcp.parametro_balanca_item SET padrao = CASE WHEN id_parametro_balanca_item = 11"
                            " THEN 1 ELSE 0 END WHERE id_parametro_balanca = 1"));
    EXPECT_EQ(indices(kSqlBalanca), (QStringList{"3::11"}));

    // The port objects follow the list, except for the item without a communication kind.
    TContextoEstacao estacao;
    TDadosCiclo dados;
    PrepararContexto(estacao, 1);
    TCapturaSerial p(AmbienteDe(estacao), dados);
    p.CriaListaBalanca();
    p.CriaListaBalanca();  // built once
    // Four rows give three objects, so a position in this list is not the INDICE of the statement:
    // the network item has INDICE 3 and sits at position 2.
    ASSERT_EQ(p.FListaDeBalanca().size(), 3u);
    // qobject_cast gives null for another class, so these checks tell serial ports from the
    // network socket.
    EXPECT_TRUE(qobject_cast<TComPort *>(p.BalancaDaLista(0)));
    EXPECT_TRUE(qobject_cast<TComPort *>(p.BalancaDaLista(1)));
    EXPECT_TRUE(qobject_cast<QTcpSocket *>(p.BalancaDaLista(2)));
    // A position just past the end throws Erro instead of returning a null object.
    EXPECT_THROW(p.BalancaDaLista(3), Erro);
}
