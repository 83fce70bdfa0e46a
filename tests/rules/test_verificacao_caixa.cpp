// The decisions of a box's checks over the values the checks read: codes of the record, the
// pre-label's state, weight and pieces of the record, the tare, the piece and weight limits, the
// warehouse, the piece control and the validity date.
#include "rules/verificacao_caixa.h"

#include <gtest/gtest.h>

using namespace velta;

TEST(VerificacaoCaixa, CodigosDoRegistro)
{
    const struct {
        const char *produto, *serial;
        qint32 produtoCodigo, serialCodigo;
    } casos[] = {
        {"1001", "0000100003", 0, 0},
        {"", "", 1, 1},
        {"0", "0000000000", 1, 1},
        {"10", "0000000001", 0, 0},
        {"00", "000000000", 0, 0},  // only the exact zero texts of the record's fields are refused
    };
    for (const auto &c : casos) {
        EXPECT_EQ(DecidirCodigoProduto(QString::fromLatin1(c.produto)), c.produtoCodigo) << c.produto;
        EXPECT_EQ(DecidirSerial(QString::fromLatin1(c.serial)), c.serialCodigo) << c.serial;
    }
}

TEST(VerificacaoCaixa, PreEtiqueta)
{
    const struct {
        const char *nome;
        TPreEtiquetaVerificada p;
        qint32 codigo;
    } casos[] = {
        {"nova, linha valida", {true, true, false}, 0},
        {"inexistente", {false, false, false}, 4},
        {"inexistente nao olha a amostra", {false, false, true}, 4},
        {"linha invalida", {true, false, false}, 14},
        {"amostra pendente", {true, true, true}, 18},
        {"amostra pendente vence a linha invalida", {true, false, true}, 18},
    };
    for (const auto &c : casos)
        EXPECT_EQ(DecidirPreEtiqueta(c.p), c.codigo) << c.nome;
}

TEST(VerificacaoCaixa, PesoEPecasDoRegistro)
{
    const struct {
        std::optional<double> gramas;
        qint32 codigo;
        double kg;
    } pesos[] = {{20700, 0, 20.7}, {1, 0, 0.001}, {0, 2, 0}, {-5, 2, -0.005}, {std::nullopt, 2, 0}};
    for (const auto &c : pesos) {
        const TPesoDoRegistro r = DecidirPesoDoRegistro(c.gramas);
        EXPECT_EQ(r.codigo, c.codigo) << c.gramas.value_or(-1);
        EXPECT_DOUBLE_EQ(r.kg, c.kg) << c.gramas.value_or(-1);
    }
    EXPECT_EQ(DecidirPecasDoRegistro(true, QStringLiteral("00")), 10);
    EXPECT_EQ(DecidirPecasDoRegistro(true, QString()), 10);
    EXPECT_EQ(DecidirPecasDoRegistro(true, QStringLiteral("01")), 0);
    EXPECT_EQ(DecidirPecasDoRegistro(false, QStringLiteral("00")), 0);
}

TEST(VerificacaoCaixa, Tara)
{
    const struct {
        const char *nome;
        TEntradaTara e;
        double tara, carretilha, gancheira, agregada, embalagemAgregada;
    } casos[] = {
        // packaging 0.6 of a total tare 0.7, no programmed tare
        {"tara total do produto", {0, 0, 0.6, 0, 0.1, 0.7, {}, 0, 0, 0, 0, 0}, 0.7, 0, 0, 0, 0},
        {"tara programada do item vence", {0, 0, 0.6, 0.9, 0.3, 0.7, {}, 0, 0, 0, 0, 0}, 0.9, 0, 0, 0, 0},
        // plastic packaging: the outer 0.6 less the plastic bag's 0.05 leaves the tare
        {"embalagem plastica", {1, 0.05, 0.6, 0, 0.1, 0.7, {}, 0, 0, 0, 0, 0}, 0.15, 0, 0, 0.6, 0.05},
        {"carcaca: carretilha da empresa", {0, 0, 0, 0, 0, 1, QStringLiteral("CCO"), 0, 0, 0, 2, 3}, 3, 2, 0, 0, 0},
        {"carcaca: carretilha e gancheira do produto",
         {0, 0, 0, 0, 0, 1, QStringLiteral("CCO"), 4, 1, 5, 2, 3}, 10, 4, 5, 0, 0},
        {"carcaca: gancheira da empresa", {0, 0, 0, 0, 0, 1, QStringLiteral("CCO"), 0, 1, 0, 2, 3}, 6, 2, 3, 0, 0},
        {"outra classificacao ignora carretilha", {0, 0, 0, 0, 0, 1, QStringLiteral("CSO"), 4, 1, 5, 2, 3}, 1, 0, 0, 0, 0},
    };
    for (const auto &c : casos) {
        const TTaraCaixa t = CalcularTaraCaixa(c.e);
        EXPECT_NEAR(t.tara, c.tara, 1e-9) << c.nome;
        EXPECT_EQ(t.carretilha, c.carretilha) << c.nome;
        EXPECT_EQ(t.gancheira, c.gancheira) << c.nome;
        EXPECT_EQ(t.taraAgregada, c.agregada) << c.nome;
        EXPECT_EQ(t.embalagemAgregada, c.embalagemAgregada) << c.nome;
        EXPECT_EQ(t.embalagemExterna, c.e.pesoEmbalagem) << c.nome;
        EXPECT_EQ(t.taraEmbalagem, c.e.taraEmbalagem) << c.nome;
    }
}

TEST(VerificacaoCaixa, PecasEPeso)
{
    // limits 14 / 34 kg, tare 0.7, pieces 1 to 30; standard weight 20 with band -0.5 / +0.5
    auto limites = [](double pecas, double bruto) {
        TEntradaPecasPeso e{pecas, 1, 30, bruto, 0.7, 14, 34, false, 0, 0, 0};
        return e;
    };
    auto padrao = [](double bruto) {
        TEntradaPecasPeso e{8, 1, 30, bruto, 0.68, 14, 34, true, 20, 0.5, 0.5};
        return e;
    };
    const struct {
        const char *nome;
        TEntradaPecasPeso e;
        qint32 codigo;
        bool calculado;
        double pesoGravar;
    } casos[] = {
        {"pecas abaixo do minimo", limites(0, 20.7), 11, false, 0},
        {"pecas acima do maximo", limites(31, 20.7), 12, false, 0},
        {"pecas nos limites", limites(30, 20.7), 0, true, 20},
        {"liquido 13,9 abaixo", limites(10, 14.6), 8, true, 13.9},
        {"liquido 14 no minimo", limites(10, 14.7), 0, true, 14},
        {"liquido 34 no maximo", limites(10, 34.7), 0, true, 34},
        {"liquido 34,001 acima", limites(10, 34.701), 9, true, 34.001},
        {"liquido arredondado ao grama", limites(10, 14.6996), 0, true, 14},
        {"padrao 19,4 fora da faixa", padrao(20.08), 15, true, 19.4},
        {"padrao 20,6 fora da faixa", padrao(21.28), 15, true, 20.6},
        {"padrao 19,5 na borda vira o padrao", padrao(20.18), 0, true, 20},
        {"padrao 20,5 na borda vira o padrao", padrao(21.18), 0, true, 20},
    };
    for (const auto &c : casos) {
        const TPecasPeso r = DecidirPecasEPeso(c.e);
        EXPECT_EQ(r.codigo, c.codigo) << c.nome;
        EXPECT_EQ(r.pesoCalculado, c.calculado) << c.nome;
        EXPECT_NEAR(r.pesoGravar, c.pesoGravar, 1e-9) << c.nome;
        if (c.e.pesoPadrao) {
            EXPECT_NEAR(r.pesoPadraoReal, c.e.pesoBruto - c.e.tara, 1e-9) << c.nome;
            EXPECT_NEAR(r.padraoMinimo, 19.5, 1e-9) << c.nome;
            EXPECT_NEAR(r.padraoMaximo, 20.5, 1e-9) << c.nome;
        }
    }
    EXPECT_EQ(DecidirPecasRestantes(10, 10), 0);
    EXPECT_EQ(DecidirPecasRestantes(10, 9.5), 17);
}

TEST(VerificacaoCaixa, DatasDaCaixa)
{
    const TDateTime dia = CodificarData(2024, 3, 10) + 0.75;  // the production day at 18:00
    const TDateTime producao = CodificarData(2024, 3, 8), etiqueta = CodificarData(2024, 3, 9);
    const struct {
        const char *nome;
        std::optional<TDateTime> producaoItem, etiquetaItem;
        TDateTime producao, impressa;
    } casos[] = {
        {"sem datas do item: o dia, sem hora", std::nullopt, std::nullopt, CodificarData(2024, 3, 10), CodificarData(2024, 3, 10)},
        {"producao do item", producao, std::nullopt, producao, producao},
        {"etiqueta do item", std::nullopt, etiqueta, CodificarData(2024, 3, 10), etiqueta},
        {"ambas", producao, etiqueta, producao, etiqueta},
    };
    for (const auto &c : casos) {
        const TDatasCaixa d = DatasDaCaixa(dia, c.producaoItem, c.etiquetaItem);
        EXPECT_EQ(d.producao, c.producao) << c.nome;
        EXPECT_EQ(d.impressa, c.impressa) << c.nome;
    }
}

TEST(VerificacaoCaixa, AlmoxarifadoDaCaixa)
{
    const struct {
        const char *nome;
        double processo;
        std::optional<double> linha, ordem;
        double almoxarifado;
    } casos[] = {
        {"o do processo vence", 7, 3, 5, 7},
        {"processo 0: o da linha", 0, 3, 5, 3},
        {"linha com almoxarifado 0 ainda vence a ordem", 0, 0, 5, 0},
        {"sem processo nem linha: o do item da ordem", 0, std::nullopt, 5, 5},
        {"nenhum: 0", 0, std::nullopt, std::nullopt, 0},
        {"processo negativo nao conta", -1, std::nullopt, 5, 5},
    };
    for (const auto &c : casos)
        EXPECT_DOUBLE_EQ(AlmoxarifadoDaCaixa(c.processo, c.linha, c.ordem), c.almoxarifado) << c.nome;
}

TEST(VerificacaoCaixa, ControleDePecas)
{
    const struct {
        const char *operacao;
        std::optional<double> destino;
        double desativado;
        bool controla;
    } casos[] = {
        {"P", 1, 0, true},          {"P", 1, 1, false},  // the line turns it off
        {"P", 0, 0, false},         {"P", 2, 0, false},  {"P", std::nullopt, 0, false},  // no answer
        {"S", 1, 0, false},         {"", 1, 0, false},
    };
    for (const auto &c : casos)
        EXPECT_EQ(ControlaPecas(QString::fromLatin1(c.operacao), c.destino, c.desativado), c.controla)
            << c.operacao << " " << c.destino.value_or(-1) << " " << c.desativado;
}

TEST(VerificacaoCaixa, ValidadeDaCaixa)
{
    constexpr TDateTime producao = 46000;
    const struct {
        const char *nome;
        TEntradaValidade e;
        bool pedeDiasProduto;
        std::optional<TDateTime> validade;
    } casos[] = {
        {"data do item", {true, 46100, 30, 90, producao}, false, 46100},
        {"dias do item", {true, std::nullopt, 30, 90, producao}, false, producao + 30},
        {"dias do produto", {true, std::nullopt, 0, 90, producao}, true, producao + 90},
        {"produto sem dias: sem validade", {true, std::nullopt, 0, std::nullopt, producao}, true, std::nullopt},
        {"dias negativos do item contam como nenhum", {true, std::nullopt, -5, 10, producao}, true, producao + 10},
        {"reprocesso: dias do item mesmo 0", {false, 46100, 0, 90, producao}, false, producao},
        {"reprocesso: dias do item", {false, std::nullopt, 12, 90, producao}, false, producao + 12},
    };
    for (const auto &c : casos) {
        EXPECT_EQ(ValidadePedeDiasDoProduto(c.e), c.pedeDiasProduto) << c.nome;
        EXPECT_EQ(ValidadeDaCaixa(c.e), c.validade) << c.nome;
    }
}
