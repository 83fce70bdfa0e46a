// The box a capture record gives: its fields read once by the record's layout, and what a field
// that is no number leaves for the checks.
#include "core/captura_caixa.h"
#include "core/leitura_caixa.h"

#include <gtest/gtest.h>

using namespace velta;

TEST(LeituraCaixa, CamposDoRegistro)
{
    const TLeituraCaixa l = TLeituraCaixa::DoRegistro(QStringLiteral("0000010050000100003R1012%12345g"), TFornecedor::Torfresma);
    EXPECT_EQ(l.registro, QStringLiteral("0000010050000100003R1012%12345g"));
    EXPECT_EQ(l.fornecedor, TFornecedor::Torfresma);
    EXPECT_EQ(l.produto, QStringLiteral("1005"));
    EXPECT_EQ(l.serial, QStringLiteral("0000100003"));
    EXPECT_EQ(l.idPreEtiqueta, 100003.0);
    EXPECT_EQ(l.pecas, QStringLiteral("12"));
    EXPECT_EQ(l.peso, QStringLiteral("12345"));
    EXPECT_EQ(l.gramas, 12345.0);
    EXPECT_FALSE(l.Recusada());
    EXPECT_TRUE(l.falhaProduto.isEmpty() && l.falhaSerial.isEmpty());
}

TEST(LeituraCaixa, CodigoDoProdutoSemZerosAEsquerda)
{
    struct Caso {
        const char *registro;
        const char *codigo;
        bool numero;
    } casos[] = {
        {"0000000120000100003R1010%20700g", "12", true},
        {"0000000000000100003R1010%20700g", "0", true},
        {"0000010050000100003R1010%20700g", "1005", true},
        {"         0000100003R1010%20700g", "", true},
        {"00000A012", "", false},
        // nine characters can spell a number beyond any code
        {"1e99     0000100003R1010%20700g", "", false},
        {"-9e18", "", false},
    };
    for (const auto &c : casos) {
        const TLeituraCaixa l = TLeituraCaixa::DoRegistro(QString::fromLatin1(c.registro));
        EXPECT_EQ(l.produto, QString::fromLatin1(c.codigo)) << c.registro;
        EXPECT_EQ(l.falhaProduto.isEmpty(), c.numero) << c.registro;
    }
    EXPECT_EQ(TLeituraCaixa::DoRegistro(QStringLiteral("00000A012")).falhaProduto,
              QStringLiteral("'00000A012' is not a valid floating point value"));
    EXPECT_EQ(TLeituraCaixa::DoRegistro(QStringLiteral("1e99     ")).falhaProduto,
              QStringLiteral("'1e99' is not a valid product code"));
}

TEST(LeituraCaixa, CamposQueNaoSaoNumeros)
{
    // a serial that is no number has no id, and says why; a weight that is none has no grams
    const TLeituraCaixa l = TLeituraCaixa::DoRegistro(QStringLiteral("00000100500001000A3R10AB%12x45g"));
    EXPECT_EQ(l.serial, QStringLiteral("00001000A3"));
    EXPECT_FALSE(l.idPreEtiqueta);
    EXPECT_EQ(l.falhaSerial, QStringLiteral("'00001000A3' is not a valid floating point value"));
    EXPECT_EQ(l.pecas, QStringLiteral("AB"));
    EXPECT_EQ(l.peso, QStringLiteral("12x45"));
    EXPECT_FALSE(l.gramas);
    // a weight part that is "g" alone, and a record that ends before it
    EXPECT_FALSE(TLeituraCaixa::DoRegistro(QStringLiteral("0000010050000100003R1012%g")).gramas);
    const TLeituraCaixa curto = TLeituraCaixa::DoRegistro(QStringLiteral("000001005"));
    EXPECT_TRUE(curto.serial.isEmpty() && curto.pecas.isEmpty() && curto.peso.isEmpty());
    EXPECT_FALSE(curto.idPreEtiqueta);
    EXPECT_FALSE(curto.gramas);
}

TEST(LeituraCaixa, RecusaENada)
{
    TLeituraCaixa l = TLeituraCaixa::DoRegistro(QString());
    EXPECT_TRUE(l.Vazia());
    l.Recusar(23, QStringLiteral("ERROR_0023"));
    EXPECT_TRUE(l.Recusada());
    EXPECT_FALSE(l.Vazia());
    // the refusal of a read comes with its catalogue code and text to the cycle
    TDadosCaptura dados;
    dados.ReceberLeitura(l);
    EXPECT_EQ(dados.vCodigoErro, 23);
    EXPECT_EQ(dados.vERRO, QStringLiteral("ERROR_0023"));
    dados.ReceberLeitura(TLeituraCaixa{});
    EXPECT_EQ(dados.vCodigoErro, 0);
    EXPECT_TRUE(dados.vERRO.isEmpty());
}
