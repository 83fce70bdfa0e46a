// The captures' lookups on the plant: the record of a scale item with its fallbacks to the terminal
// row, the statements that number the station's scale ports (Q_Balanca's INDICE, Q_ListaBalanca) and
// their typed rows, the pre-label of a serial or an alphanumeric id, and the line a capture may use.
#include "cycle/consultas_dispositivos_banco.h"
#include "cycle/parametros_balanca_banco.h"
#include "platform/db/query.h"
#include "tests/support/planta_temporaria.h"

#include <gtest/gtest.h>

using namespace velta;
using velta::teste::PlantaTemporaria;

namespace {

void Exec(const QString &sql)
{
    db::Query q;
    q.setSQL(sql);
    q.execSQL();
}

} // namespace

class Parametros : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so rows that one test inserts or
    // updates are not seen by the next.
    PlantaTemporaria planta;
};

TEST_F(Parametros, ItemPadraoEItemComValoresProprios)
{
    // Item number 0 asks for the terminal's default item, which turns out to be item 1 in the last
    // check of this block.
    const TParametrizacaoPeriferico padrao = CarregarParametrosBalanca(1, QStringLiteral("ESTACAO01"), 0);
    EXPECT_TRUE(padrao.Parametrizado);
    EXPECT_EQ(padrao.portaBalanca.porta, QStringLiteral("COM2"));
    EXPECT_EQ(padrao.balancaComunicacao, QStringLiteral("S"));
    EXPECT_EQ(padrao.Balanca, QStringLiteral("GENERICA SERIAL"));
    EXPECT_EQ(padrao.TipoRotinaBalanca, QStringLiteral("G"));
    EXPECT_EQ(padrao.TamanhoBuffer, 8);
    EXPECT_EQ(padrao.CaracterInicio, 2);
    EXPECT_EQ(padrao.CaracterFim, 3);
    EXPECT_EQ(padrao.CaracterEstab, QStringLiteral("E"));
    EXPECT_EQ(padrao.TempoEspera, 20);
    EXPECT_EQ(padrao.portaLeitor.porta, QStringLiteral("COM1"));
    EXPECT_EQ(padrao.StringFimLeitor, QStringLiteral("\r"));
    EXPECT_EQ(padrao.portaImpressora1, QStringLiteral("tcp://127.0.0.1:9100"));
    EXPECT_EQ(padrao.id_parametro_balanca_item.toDouble(), 1);

    // A second item of the terminal with settings of its own; what it leaves null is the terminal's.
    Exec(QStringLiteral(
        "INSERT INTO velta_pcp.parametro_balanca_item (id_parametro_balanca_item, id_parametro_balanca, id_balanca,"
        " padrao, comunicacao, porta, bits_segundos, paridade, controle_fluxo, bits_parada, detectar_porta_serial)"
        " VALUES (9, 1, 1, 0, 'S', 'com5', 4800, 'ímpar', 'XON', 2, 1)"));
    // Asking for item 9 by number returns its own row even though its padrao is 0.
    const TParametrizacaoPeriferico item = CarregarParametrosBalanca(1, QStringLiteral("ESTACAO01"), 9);
    // The port was stored as 'com5' and comes back in upper case.
    EXPECT_EQ(item.portaBalanca.porta, QStringLiteral("COM5"));
    EXPECT_EQ(item.portaBalanca.bitsSegundos, 4800);
    // The parity text matches although it is stored in lower case and with an accent.
    EXPECT_EQ(item.portaBalanca.paridade, ppImpar);
    // The stored text 'XON' ends up as no flow control instead of failing.
    EXPECT_EQ(item.portaBalanca.controleFluxo, cfNenhum);
    EXPECT_EQ(item.portaBalanca.bitsParada, 2.0);
    EXPECT_EQ(item.detectar_porta_serial, 1);
    // The insert names neither a wait time nor decimals, so these two values come from the
    // terminal's row.
    EXPECT_EQ(item.TempoEspera, 20);
    EXPECT_EQ(item.NumeroDecimais, 3);
    // Item 0 still picks the default item.
    EXPECT_EQ(CarregarParametrosBalanca(1, QStringLiteral("ESTACAO01"), 0).id_parametro_balanca_item.toDouble(), 1);
}

TEST_F(Parametros, TerminalSemItensESemLinha)
{
    Exec(QStringLiteral(
        "INSERT INTO velta_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao, porta, sleep,"
        " tamanho_string, paridade, terminal_sem_porta_serial) VALUES (5, 2, 'ESTACAO02', 'COM3', 40, 6, 'Par', 1)"));
    // This terminal has no item rows, so item 0 finds no default and the port, wait time, string
    // length and parity are taken from the terminal row itself.
    const TParametrizacaoPeriferico r = CarregarParametrosBalanca(2, QStringLiteral("ESTACAO02"), 0);
    EXPECT_TRUE(r.Parametrizado);
    EXPECT_EQ(r.portaBalanca.porta, QStringLiteral("COM3"));
    EXPECT_EQ(r.TempoEspera, 40);
    EXPECT_EQ(r.TamanhoString, 6);
    EXPECT_EQ(r.portaBalanca.paridade, ppPar);
    // The insert names no routine kind, yet the result is G, while the buffer size and the
    // communication kind stay at 0 and empty.
    EXPECT_EQ(r.TipoRotinaBalanca, QStringLiteral("G"));
    EXPECT_EQ(r.TamanhoBuffer, 0);
    EXPECT_EQ(r.balancaComunicacao, QString());
    EXPECT_EQ(r.UtilizaEstabilizacaoBalanca, 0);  // a null column of a row gives 0
    EXPECT_EQ(r.TerminalSemPortaSerial, 1);

    // A station without a row still returns a usable object: Parametrizado is false and both
    // stabilization flags are 1. That differs from the row above, where a null column gave 0, so a
    // change to either default must keep the two cases apart.
    const TParametrizacaoPeriferico nada = CarregarParametrosBalanca(2, QStringLiteral("OUTRA"), 0);
    EXPECT_FALSE(nada.Parametrizado);
    EXPECT_EQ(nada.UtilizaEstabilizacaoBalanca, 1);
    EXPECT_EQ(nada.UtilizaEstabilizacaoBalancao, 1);
    EXPECT_EQ(nada.portaBalanca.porta, QString());
}

TEST_F(Parametros, IndiceDasPortasEListaDeBalancas)
{
    // Station ESTACAO01 of company 1 gets three more items: a network scale, a serial scale on COM3
    // and an item on COM4 without a communication kind.
    Exec(QStringLiteral(
        "INSERT INTO velta_pcp.parametro_balanca_item (id_parametro_balanca_item, id_parametro_balanca, id_balanca,"
        " padrao, comunicacao, porta, ip, ip_porta) VALUES"
        " (11, 1, 2, 0, 'I', NULL, '10.0.0.5', 502),"
        " (12, 1, 1, 0, 'S', 'COM3', NULL, NULL),"
        " (13, 1, 1, 0, NULL, 'COM1', NULL, NULL)"));
    // Runs one of the two statements with the same company and station and folds each row into
    // INDICE:PORTA:ITEM, so "1:COM2:1" is index 1, port COM2, item 1.
    auto indices = [](const QString &sql) {
        db::Query q;
        q.setSQL(sql);
        q.paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsInteger(1);
        q.paramByName(QStringLiteral("NOME_ESTACAO")).setAsString(QStringLiteral("ESTACAO01"));
        q.open();
        QStringList r;
        // The loop ends on a failed move as well as at the end of the rows, so an empty result
        // gives an empty list.
        for (bool ok = q.first(); ok && !q.eof(); ok = q.next())
            r << QStringLiteral("%1:%2:%3").arg(q.fieldByName(QStringLiteral("INDICE")).asString(),
                                                 q.fieldByName(QStringLiteral("PORTA")).asString(),
                                                 q.fieldByName(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")).asString());
        return r;
    };
    // Indices start at 0 and follow the port, not the item number: item 13 on COM1 comes first,
    // and the network item 11, whose port is null, comes last.
    EXPECT_EQ(indices(kSqlListaBalanca), (QStringList{"0:COM1:13", "1:COM2:1", "2:COM3:12", "3::11"}));
    // The default item keeps the index it has in the whole list. It is 1 here, not 0, so the
    // numbering has to happen before the filter on the default.
    EXPECT_EQ(indices(kSqlBalanca), (QStringList{"1:COM2:1"}));
    // One statement sets item 11 as default and clears the others, so the terminal has exactly one
    // default when the query runs again.
    Exec(QStringLiteral("UPDATE velta_pcp.parametro_balanca_item SET padrao = CASE WHEN id_parametro_balanca_item = 11"
                            " THEN 1 ELSE 0 END WHERE id_parametro_balanca = 1"));
    EXPECT_EQ(indices(kSqlBalanca), (QStringList{"3::11"}));

    // The typed rows of the same statements, as the serial capture reads them.
    TConsultasDispositivosBanco consultas;
    // The items come in the same order as the list statement, so an item's position in this vector
    // equals its INDICE: item 11 stands at position 3, the value checked for the default scale
    // below.
    EXPECT_EQ(consultas.ItensBalancas(1, QStringLiteral("ESTACAO01")), (std::vector<qint32>{13, 1, 12, 11}));
    const std::optional<TBalancaPadrao> padrao = consultas.BalancaPadrao(1, QStringLiteral("ESTACAO01"));
    // Stops the test here if there is no default, because the next lines dereference the optional.
    ASSERT_TRUE(padrao);
    EXPECT_EQ(padrao->idItem, 11.0);
    EXPECT_EQ(padrao->indice, 3);
    // An unknown station gives an empty optional and an empty vector, not an error.
    EXPECT_FALSE(consultas.BalancaPadrao(1, QStringLiteral("OUTRA")));
    EXPECT_TRUE(consultas.ItensBalancas(1, QStringLiteral("OUTRA")).empty());
}

TEST_F(Parametros, PreEtiquetaELinhaDaCaptura)
{
    Exec(QStringLiteral("INSERT INTO velta_pcp.pre_etiqueta (id_pre_etiqueta, id_alfa, id_linha_producao, sequencial_produto)"
                        " VALUES (300001, 'SEMLINHA', NULL, 103), (300002, 'INATIVA', 6, 103)"));
    TConsultasDispositivosBanco consultas;
    struct Caso {
        std::optional<TPreEtiquetaCaptura> lida;
        bool existe;
        QString serial;
        std::optional<qint32> linha;
    };
    const Caso casos[] = {
        {consultas.PreEtiquetaPorSerial(100003), true, QStringLiteral("100003"), 1},
        {consultas.PreEtiquetaPorSerial(300001), true, QStringLiteral("300001"), std::nullopt},
        {consultas.PreEtiquetaPorSerial(999999), false, {}, std::nullopt},
        {consultas.PreEtiquetaPorAlfanumerico(QStringLiteral("INATIVA")), true, QStringLiteral("300002"), 6},
        {consultas.PreEtiquetaPorAlfanumerico(QStringLiteral("SEMLINHA")), true, QStringLiteral("300001"), std::nullopt},
        {consultas.PreEtiquetaPorAlfanumerico(QStringLiteral("0")), false, {}, std::nullopt},
    };
    for (const Caso &c : casos) {
        // Presence is checked first, so the fields are compared just for the pre-labels that were
        // found.
        ASSERT_EQ(c.lida.has_value(), c.existe) << c.serial.toStdString();
        if (c.lida) {
            EXPECT_EQ(c.lida->idPreEtiqueta, c.serial);
            // Both sides are optionals, so a pre-label without a line must give an empty value; a
            // 0 would fail.
            EXPECT_EQ(c.lida->idLinha, c.linha) << c.serial.toStdString();
        }
    }

    const std::optional<TLinhaCaptura> aplipack = consultas.LinhaProducao(3);
    ASSERT_TRUE(aplipack);
    EXPECT_EQ(aplipack->hostAutomatizacao, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(aplipack->portAutomatizacao, 9201);
    EXPECT_EQ(aplipack->timeoutPesagem, 3000);
    EXPECT_EQ(aplipack->imprimeEtiquetaErro, 1);
    EXPECT_EQ(consultas.LinhaProducao(4)->imprimeEtiquetaErro, 0);
    EXPECT_FALSE(consultas.LinhaProducao(6));  // inactive
    EXPECT_FALSE(consultas.LinhaProducao(0));  // the all-lines entry is no line
}
