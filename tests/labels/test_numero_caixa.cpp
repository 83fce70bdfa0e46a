// Box numbers: the printed form as a table of cases, and the draw on a real plant.
#include "apoio_etiquetas.h"

#include "labels/numero_caixa.h"
#include "platform/erro.h"

#include <gtest/gtest.h>

using namespace velta;
using namespace velta::teste;

namespace {

struct CasoFormato {
    double valor;
    const char *formato;
    bool imprimeEmpresa;
    const char *codigoFabrica;
    const char *esperado;
};

class FormatoNumeroCaixa : public ::testing::TestWithParam<CasoFormato> {};

TEST_P(FormatoNumeroCaixa, Imprime)
{
    const CasoFormato &c = GetParam();
    EXPECT_EQ(FormatarNumeroCaixa(c.valor, QString::fromUtf8(c.formato), c.imprimeEmpresa, QString::fromUtf8(c.codigoFabrica)),
              QString::fromUtf8(c.esperado));
}

INSTANTIATE_TEST_SUITE_P(Casos, FormatoNumeroCaixa,
                         ::testing::Values(CasoFormato{45, "", false, "", "00000045"},
                                           CasoFormato{45, "0000000", true, "12", "0000045012"},
                                           CasoFormato{45, "00000000", true, "7", "00000045007"},
                                           CasoFormato{45, "00000000", true, "1234", "000000451234"},
                                           CasoFormato{123456789, "", false, "", "123456789"},
                                           CasoFormato{45, "####", false, "", "45"},
                                           CasoFormato{45, "##0000", false, "99", "0045"}));

TEST(FormatoNumeroCaixaFalhas, CodigoDeFabricaQueNaoENumero)
{
    EXPECT_THROW(FormatarNumeroCaixa(45, QString(), true, QString()), Erro);
    EXPECT_THROW(FormatarNumeroCaixa(45, QString(), true, QStringLiteral("F1")), Erro);
}

class GeracaoNumeroCaixa : public ::testing::Test {
protected:
    PlantaEtiquetas planta;
    double proximaSequencia()
    {
        return planta.consultar(QStringLiteral("select last_value from velta_pcp.velta_sequence where sequence_name = 'SQ_NUMERO_CAIXA'"))
                   .linhas.at(0)
                   .at(0)
                   .toDouble()
               + 1;
    }
};

TEST_F(GeracaoNumeroCaixa, FormatoDaEmpresaComCodigoDaFabrica)
{
    planta.executar(QStringLiteral("insert into velta_pcp.parametro_numero_etiqueta values (1, '0000000', 1)"));
    planta.proximoNumeroCaixa(45);
    QString fabrica = QStringLiteral("antigo");
    EXPECT_EQ(GerarNumeroCaixa(10, fabrica), QStringLiteral("0000045012"));
    EXPECT_EQ(fabrica, QStringLiteral("12"));
    EXPECT_EQ(GerarNumeroCaixa(10, fabrica, QStringLiteral("data_base")), QStringLiteral("0000046012"));
}

TEST_F(GeracaoNumeroCaixa, SemParametrosDaEmpresaUsaOPadraoSemSufixo)
{
    planta.proximoNumeroCaixa(45);
    QString fabrica;
    EXPECT_EQ(GerarNumeroCaixa(10, fabrica), QStringLiteral("00000045"));
}

TEST_F(GeracaoNumeroCaixa, SemCodigoDeFabricaDaNumeroVazioEGastaUmValor)
{
    planta.executar(QStringLiteral("insert into velta_pcp.parametro_numero_etiqueta values (1, NULL, 1)"));
    planta.executar(QStringLiteral("update velta_pcp.linha_producao set codigo_fabrica = NULL"));
    planta.proximoNumeroCaixa(45);
    QString fabrica = QStringLiteral("12");
    EXPECT_EQ(GerarNumeroCaixa(10, fabrica), QString());
    EXPECT_EQ(fabrica, QString());
    EXPECT_EQ(proximaSequencia(), 46);
}

TEST_F(GeracaoNumeroCaixa, LinhaInexistenteMantemOCodigoDoCriador)
{
    planta.proximoNumeroCaixa(7);
    QString fabrica = QStringLiteral("33");
    EXPECT_EQ(GerarNumeroCaixa(999, fabrica), QStringLiteral("00000007"));
    EXPECT_EQ(fabrica, QStringLiteral("33"));
}

TEST_F(GeracaoNumeroCaixa, FalhaNaSequenciaDaNumeroVazio)
{
    planta.executar(QStringLiteral("delete from velta_pcp.velta_sequence where sequence_name = 'SQ_NUMERO_CAIXA'"));
    QString fabrica;
    EXPECT_EQ(GerarNumeroCaixa(10, fabrica), QString());
}

} // namespace
