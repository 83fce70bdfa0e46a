// Recording of a box on the demo plant: the stock row with every literal column, the event row,
// the order item's completion, the label job. A database failure at each call of the recording is
// test_falhas_injetadas.cpp's.
#include "apoio_ciclo.h"
#include "core/catalogo_erros.h"
#include "cycle/gravacao_caixa.h"
#include "cycle/ordem_producao.h"
#include "cycle/tara_peso.h"
#include "cycle/verificacao_pre_etiqueta.h"
#include "labels/etiqueta.h"

#include <gtest/gtest.h>

using namespace velta;
using velta::teste::CicloTeste;
using velta::teste::RegistroCaptura;

namespace {

double Numero(CicloTeste &c, const QString &sql)
{
    return c.Valor(sql).toDouble();
}

} // namespace

TEST(Gravacao, CaixaInteiraGravadaEEtiquetada)
{
    CicloTeste c;
    c.NovoCiclo(RegistroCaptura(1001, 100003, 10, QStringLiteral("20700")));
    ProcessarCaixa(c.caixa);
    ASSERT_EQ(c.dados.vERRO, QString());

    db::Query le;
    le.setSQL(QStringLiteral("select * from velta_pcp.lote_entrada where id_lote_entrada = :id"));
    le.paramByName(QStringLiteral("id")).setAsFloat(c.dados.vIdLoteEntrada);
    le.open();
    ASSERT_EQ(le.recordCount(), 1);
    auto f = [&le](const char *n) { return le.fieldByName(QString::fromLatin1(n)); };
    const QString numero = f("numero_caixa").asString();
    EXPECT_EQ(numero.size(), 11);  // eight digits of the sequence and the factory code 012
    EXPECT_TRUE(numero.endsWith(QStringLiteral("012"))) << qPrintable(numero);
    EXPECT_DOUBLE_EQ(f("peso").asFloat(), 20);
    EXPECT_DOUBLE_EQ(f("tara_total").asFloat(), 0.7);
    EXPECT_DOUBLE_EQ(f("quantidade").asFloat(), 10);
    EXPECT_EQ(f("producao").asInteger(), 1);
    EXPECT_EQ(f("liberado").asInteger(), 0);
    EXPECT_EQ(f("estorno").asInteger(), 0);
    EXPECT_EQ(f("segunda_via").asInteger(), 0);
    EXPECT_EQ(f("tipo_embalagem").asString(), QStringLiteral("1"));
    EXPECT_EQ(f("utiliza_processo_producao").asInteger(), 0);
    EXPECT_EQ(f("peso_recipiente").asFloat(), 0);
    EXPECT_EQ(f("qtde_vara").asFloat(), 0);
    EXPECT_EQ(f("tara_total_vara").asFloat(), 0);
    EXPECT_EQ(f("usuario_criacao").asString(), QStringLiteral("OPERADOR"));
    EXPECT_EQ(f("especie_movimento").asString(), QStringLiteral("PRD"));
    EXPECT_EQ(f("tipo_movimento").asFloat(), 1);
    EXPECT_EQ(f("id_tabela_pcp").asFloat(), 2001);
    EXPECT_EQ(f("id_item_tabela_pcp").asFloat(), 3001);
    EXPECT_EQ(f("id_linha_producao").asFloat(), 1);
    EXPECT_EQ(f("codigo_sif").asFloat(), 1234);
    EXPECT_EQ(f("nome_terminal").asString(), QStringLiteral("ESTACAO01"));
    EXPECT_EQ(f("origem").asString(), QStringLiteral("P"));
    EXPECT_EQ(f("codigo_almoxarifado").asFloat(), 10);
    EXPECT_TRUE(f("peso_padrao_real").isNull());
    EXPECT_EQ(f("id_processo").asFloat(), 2);
    EXPECT_EQ(f("data_validade").asDateTime(), SomenteData(AgoraLocal()) + 90);

    // the event row marks the pre-label as used
    EXPECT_EQ(c.Valor(QStringLiteral("select mensagem_erro from velta_pcp.producao_automatica where id_pre_etiqueta = 100003 "
                                     "and id_lote_entrada = %1").arg(c.dados.vIdLoteEntrada)).toString(),
              QStringLiteral("Gerado Lote Entrada"));
    // the label job printed the box's label with its number on the terminal's port
    EXPECT_TRUE(c.lerImpressora().contains(numero)) << qPrintable(c.lerImpressora());
    // the demo box label shows the box's own tare, and the gross weight net + tare, as the grid does
    EXPECT_TRUE(c.lerImpressora().contains(QStringLiteral("PESO BRUTO: 20,700 KG   TARA: 0,700 KG"))) << qPrintable(c.lerImpressora());
    EXPECT_TRUE(c.monitor.contains(QStringLiteral("Gerado Numero Caixa:") + numero));
    EXPECT_TRUE(c.monitor.contains(QStringLiteral("Fim TGeraEtiquetaTesteira.CriarEtq(etq)")));

    // the same pre-label again is refused as used
    c.NovoCiclo(RegistroCaptura(1001, 100003, 10, QStringLiteral("20700")));
    ProcessarCaixa(c.caixa);
    EXPECT_EQ(c.dados.vERRO, MensagemErro(5));
}

TEST(Gravacao, PesoPadraoEProcessoNaLinhaDeEstoque)
{
    CicloTeste c;
    c.NovoCiclo(RegistroCaptura(1002, 100006, 8, QStringLiteral("20980")));
    ProcessarCaixa(c.caixa);
    ASSERT_EQ(c.dados.vERRO, QString());
    EXPECT_DOUBLE_EQ(Numero(c, QStringLiteral("select peso from velta_pcp.lote_entrada where id_lote_entrada = %1").arg(c.dados.vIdLoteEntrada)), 20);
    EXPECT_NEAR(Numero(c, QStringLiteral("select peso_padrao_real from velta_pcp.lote_entrada where id_lote_entrada = %1").arg(c.dados.vIdLoteEntrada)),
                20.3, 1e-9);
}

TEST(Gravacao, ConclusaoDoItem)
{
    struct Caso {
        const char *nome;
        const char *preparo;
        int caixasAnteriores;
        double pesoAnterior;
        qint64 produto, serial;
        int pecas;
        const char *gramas;
        const char *situacao;
    } casos[] = {
        {"decima caixa de 10", "update velta_pcp.item_tabela_pcp set quantidade_produzir = 10 where id_item_tabela_pcp = 3001",
         9, 20, 1001, 100003, 10, "20700", "C"},
        {"nona caixa de 10", "update velta_pcp.item_tabela_pcp set quantidade_produzir = 10 where id_item_tabela_pcp = 3001",
         8, 20, 1001, 100003, 10, "20700", "A"},
        {"item sem quantidade", "update velta_pcp.item_tabela_pcp set quantidade_produzir = null where id_item_tabela_pcp = 3001",
         0, 0, 1001, 100003, 10, "20700", "C"},
        {"quinta caixa de 20 kg em 100 kg", "update velta_pcp.item_tabela_pcp set quantidade_produzir = 100 where id_item_tabela_pcp = 3002",
         4, 20, 1002, 100006, 8, "20680", "C"},
        {"quinta caixa de 19,99 kg em 100 kg",
         "update velta_pcp.item_tabela_pcp set quantidade_produzir = 100 where id_item_tabela_pcp = 3002;"
         "update velta_ven.produto set permite_peso_padrao = 0 where sequencial_produto = 102",
         4, 20, 1002, 100006, 8, "20670", "A"},
    };
    for (const auto &caso : casos) {
        CicloTeste c;
        for (const QString &s : QString::fromLatin1(caso.preparo).split(QLatin1Char(';')))
            c.Exec(s);
        const double item = QString::fromLatin1(caso.nome).contains(QLatin1String("kg")) ? 3002 : 3001;
        // boxes recorded by another program count as well
        for (int i = 0; i < caso.caixasAnteriores; ++i)
            c.Exec(QStringLiteral("insert into velta_pcp.lote_entrada (id_lote_entrada, id_item_tabela_pcp, producao, peso) "
                                  "values (%1, %2, 1, %3)").arg(500 + i).arg(item).arg(caso.pesoAnterior));
        c.NovoCiclo(RegistroCaptura(caso.produto, caso.serial, caso.pecas, QString::fromLatin1(caso.gramas)));
        ProcessarCaixa(c.caixa);
        ASSERT_EQ(c.dados.vERRO, QString()) << caso.nome;
        EXPECT_EQ(c.Valor(QStringLiteral("select situacao from velta_pcp.item_tabela_pcp where id_item_tabela_pcp = %1").arg(item)).toString(),
                  QString::fromLatin1(caso.situacao))
            << caso.nome;
    }
}

TEST(Gravacao, FalhaAoMontarEtiquetaDaErro9992)
{
    CicloTeste c;
    c.NovoCiclo(RegistroCaptura(1001, 100003, 10, QStringLiteral("20700")));
    VerificarPreEtiqueta(c.caixa);
    LerPeso(c.caixa);
    LerPecas(c.caixa);
    DefinirProcessoEOrdem(c.caixa);
    VerificarPecasEPeso(c.caixa);
    QString numero;
    ASSERT_TRUE(GravarCaixaPlanejada(c.caixa, numero));
    ASSERT_EQ(c.dados.vERRO, QString());
    // the layout lookup of the label fails with a database error
    c.Exec(QStringLiteral("drop table velta_ven.layout_exp"));
    ImprimirEtiquetaCaixa(c.caixa, 1, numero);
    EXPECT_EQ(c.dados.vERRO, MensagemErro(9992));
    EXPECT_TRUE(c.lerImpressora().isEmpty());
    // the box stays recorded; a label-failure row follows its event row
    EXPECT_EQ(Numero(c, QStringLiteral("select count(*) from velta_pcp.lote_entrada where id_lote_entrada = %1").arg(c.dados.vIdLoteEntrada)), 1);
    EXPECT_EQ(Numero(c, QStringLiteral("select count(*) from velta_pcp.producao_automatica where id_pre_etiqueta = 100003 "
                                       "and mensagem_erro = '%1' and id_lote_entrada = %2").arg(MensagemErro(9992)).arg(c.dados.vIdLoteEntrada)),
              1);
}

TEST(Gravacao, EtiquetaDaCaixa)
{
    CicloTeste c;
    // classification CCO with a trolley of 0.3 on a packaging tare of 0.5
    c.Exec(QStringLiteral("update velta_ven.produto set tipo_classificacao = 'CCO', utiliza_gancheira = 0, tara_carretilha = 0.3, "
                          "tara_embalagem_peca = 0 where sequencial_produto = 101"));
    c.Exec(QStringLiteral("update velta_ven.embalagem set peso = 0.5 where id_embalagem = 1"));
    c.Exec(QStringLiteral("insert into velta_pcp.parametro_lote (id_parametro_lote, operacao_lote, numero_lote) values (1, 'RP', '77')"));
    c.Exec(QStringLiteral("update velta_pcp.item_tabela_pcp set id_parametro_lote = 1, sexo = 'M', dias_congelamento = 3 where id_item_tabela_pcp = 3001"));
    c.NovoCiclo(RegistroCaptura(1001, 100003, 10, QStringLiteral("20800")));
    ProcessarCaixa(c.caixa);
    ASSERT_EQ(c.dados.vERRO, QString());
    EXPECT_DOUBLE_EQ(Numero(c, QStringLiteral("select tara_total from velta_pcp.lote_entrada where id_lote_entrada = %1").arg(c.dados.vIdLoteEntrada)), 0.8);
    EXPECT_EQ(c.Valor(QStringLiteral("select especie_movimento from velta_pcp.lote_entrada where id_lote_entrada = %1").arg(c.dados.vIdLoteEntrada)).toString(),
              QStringLiteral("PRD"));

    const TEtiqueta etq = MontarEtiquetaCaixa(c.caixa, 1, QStringLiteral("00000099012"));
    EXPECT_DOUBLE_EQ(static_cast<double>(etq.tara), 0.5);
    EXPECT_EQ(etq.especieMovimento, QStringLiteral("REP"));
    EXPECT_EQ(etq.tipoMovimento, 3);
    EXPECT_EQ(etq.numeroLote, 77);
    EXPECT_EQ(etq.qtdEtiquetas, 1);
    EXPECT_EQ(etq.qtdPC, 10);  // the box's pieces: the label's QUANTIDADE
    EXPECT_FALSE(etq.usaSpoolImpressora);
    EXPECT_EQ(etq.idLayoutImpressao, 1);
    EXPECT_EQ(etq.portaImpressora, c.arquivoImpressora());
    EXPECT_EQ(etq.sexo.toString(), QStringLiteral("M"));
    EXPECT_EQ(etq.dataCongelamento.toDateTime(), c.dados.p_data + 3);
    EXPECT_EQ(etq.idTabelaPcp.toDouble(), 2001);
    EXPECT_EQ(etq.codigoFabricaCodBar, QStringLiteral("12"));
    EXPECT_TRUE(etq.imprimeCodigoFabricaCodBar);
    EXPECT_EQ(etq.codigoSif, QStringLiteral("1234"));
    EXPECT_TRUE(etq.codigoCliente.isNull());
}

// On a Torfresma line, a record identical to the box recorded for its pre-label a short while ago
// is the controller's resend (its reply was lost): answered as recorded, with nothing recorded or
// printed again and a monitor line; another weight, an old recording or the setting turned off
// keep the used pre-label's refusal.
TEST(Gravacao, ReenvioDaCaixaGravadaNaLinhaTorfresma)
{
    CicloTeste c(4);
    ASSERT_EQ(c.dados.vEsteira, QStringLiteral("Torfresma"));
    EXPECT_EQ(c.ciclo.janelaReenvioSegundos, 600);  // the default: 10 minutes
    const QString registro = QStringLiteral("0000010020000100015R1008%20700g");
    c.NovoCiclo(registro);
    ProcessarCaixa(c.caixa);
    ASSERT_EQ(c.dados.vERRO, QString());
    ASSERT_FALSE(c.dados.caixaReenviada);
    const double lote = c.dados.vIdLoteEntrada;
    const auto linhas = [&] {
        return std::make_pair(Numero(c, QStringLiteral("select count(*) from velta_pcp.producao_automatica")),
                              Numero(c, QStringLiteral("select count(*) from velta_pcp.lote_entrada")));
    };
    const auto antes = linhas();
    ASSERT_FALSE(c.lerImpressora().isEmpty());

    c.monitor.clear();
    c.NovoCiclo(registro);
    ProcessarCaixa(c.caixa);
    EXPECT_EQ(c.dados.vERRO, QString());
    EXPECT_TRUE(c.dados.caixaReenviada);
    EXPECT_EQ(c.dados.vIdLoteEntrada, 0);
    EXPECT_EQ(linhas(), antes);
    EXPECT_EQ(c.lerImpressora(), QString());  // no label (a new cycle starts with no printer file)
    ASSERT_EQ(c.monitor.filter(QStringLiteral("Reenvio da caixa já gravada")).size(), 1) << c.monitor.join('\n').toStdString();
    EXPECT_TRUE(c.monitor.filter(QStringLiteral("Reenvio da caixa já gravada"))[0].startsWith(
        QStringLiteral("Reenvio da caixa já gravada (pré-etiqueta 0000100015, lote de entrada %1, gravada em ")
            .arg(static_cast<qint64>(lote))));
    EXPECT_FALSE(c.monitor.contains(QStringLiteral("Inicio TGeraEtiquetaTesteira.CriarEtq(etq)")));

    // another weight is another box of the used pre-label
    c.NovoCiclo(QStringLiteral("0000010020000100015R1008%20650g"));
    ProcessarCaixa(c.caixa);
    EXPECT_EQ(c.dados.vERRO, MensagemErro(5));
    EXPECT_FALSE(c.dados.caixaReenviada);
    // the same record once the setting is off
    c.ciclo.janelaReenvioSegundos = 0;
    c.NovoCiclo(registro);
    ProcessarCaixa(c.caixa);
    EXPECT_EQ(c.dados.vERRO, MensagemErro(5));
    // the same record 11 minutes after the recording
    c.ciclo.janelaReenvioSegundos = 600;
    c.Exec(QStringLiteral("update velta_pcp.producao_automatica set data_criacao = data_criacao - 11 / 1440.0 "
                          "where id_lote_entrada = %1").arg(lote));
    c.NovoCiclo(registro);
    ProcessarCaixa(c.caixa);
    EXPECT_EQ(c.dados.vERRO, MensagemErro(5));
    EXPECT_FALSE(c.dados.caixaReenviada);
    EXPECT_EQ(linhas(), antes);
}
