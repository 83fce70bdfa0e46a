// The fields of a capture record and the resend of a recorded box.
#include "cycle/campos_registro.h"
#include "platform/erro.h"

#include <gtest/gtest.h>

using namespace velta;

// The code is taken from the first nine characters: 000000012 gives 12, nine zeros still leave one
// 0, and nine blanks give an empty text rather than an error.
TEST(CamposRegistro, CodigoDoProdutoSemZerosAEsquerda)
{
    struct Caso {
        const char *registro;
        const char *codigo;
    } casos[] = {
        {"0000000120000100003R1010%20700g", "12"},
        {"0000000000000100003R1010%20700g", "0"},
        {"0000010050000100003R1010%20700g", "1005"},
        {"         0000100003R1010%20700g", ""},
    };
    for (const auto &c : casos)
        EXPECT_EQ(CodigoProdutoDoRegistro(QString::fromLatin1(c.registro)), QString::fromLatin1(c.codigo)) << c.registro;
    EXPECT_THROW(CodigoProdutoDoRegistro(QStringLiteral("00000A012")), Erro);
    // This text and the next are valid floating-point numbers, so a lenient number parser would
    // let them through; the code accepts digits and must throw Erro here.
    EXPECT_THROW(CodigoProdutoDoRegistro(QStringLiteral("1e99     0000100003R1010%20700g")), Erro);
    EXPECT_THROW(CodigoProdutoDoRegistro(QStringLiteral("-9e18")), Erro);
}

TEST(CamposRegistro, PartesDoRegistro)
{
    const QString r = QStringLiteral("0000010050000100003R1012%12345g");
    // The serial keeps its leading zeros, unlike the product code.
    EXPECT_EQ(SerialDoRegistro(r), QStringLiteral("0000100003"));
    EXPECT_EQ(PecasDoRegistro(r), QStringLiteral("12"));
    EXPECT_EQ(PesoDoRegistro(r), QStringLiteral("12345"));
    // With nothing between the percent sign and the g, the weight is an empty text, not zero and
    // not an error.
    EXPECT_EQ(PesoDoRegistro(QStringLiteral("0000010050000100003R1012%g")), QString());
}

// A controller's resend of a recorded box: the same product, pre-label, pieces and weight on the
// same line within the window; anything else is another box of a used pre-label.
TEST(CamposRegistro, ReenvioDaCaixaGravada)
{
    const TDateTime gravadaEm = 46000.5;  // noon
    const TCaixaGravada gravada{QStringLiteral("0000010020000100015R1008%20700g"), 4, gravadaEm};
    // TDateTime counts days, so one second is 1/86400 and the 600-second window is about 0.00694
    // of a day.
    const double segundo = 1.0 / 86400;
    const qint64 janela = 600;
    struct Caso {
        const char *descricao;
        QString registro;
        qint64 linha;
        // The current time is passed in, so the edges can be tested exactly: an age of 600 seconds
        // is still a resend, 601 is not, a negative age never is, and a window of 0 turns the
        // check off even one second after the recording.
        TDateTime agora;
        qint64 janela;
        bool reenvio;
    } casos[] = {
        {"idêntico, logo depois", gravada.registro, 4, gravadaEm + 5 * segundo, janela, true},
        {"idêntico, no fim da janela", gravada.registro, 4, gravadaEm + 600 * segundo, janela, true},
        {"idêntico, no mesmo segundo", gravada.registro, 4, gravadaEm, janela, true},
        {"marcas de temperatura e linha não contam", QStringLiteral("0000010020000100015C2X08%20700g"), 4,
         gravadaEm + segundo, janela, true},
        {"fora da janela", gravada.registro, 4, gravadaEm + 601 * segundo, janela, false},
        {"gravada no futuro", gravada.registro, 4, gravadaEm - 60 * segundo, janela, false},
        {"janela desligada", gravada.registro, 4, gravadaEm + segundo, 0, false},
        {"outro peso", QStringLiteral("0000010020000100015R1008%20650g"), 4, gravadaEm + segundo, janela, false},
        {"outro produto", QStringLiteral("0000010030000100015R1008%20700g"), 4, gravadaEm + segundo, janela, false},
        {"outras peças", QStringLiteral("0000010020000100015R1009%20700g"), 4, gravadaEm + segundo, janela, false},
        {"outra pré-etiqueta", QStringLiteral("0000010020000100016R1008%20700g"), 4, gravadaEm + segundo, janela, false},
        {"outra linha", gravada.registro, 3, gravadaEm + segundo, janela, false},
        {"produto que não é número", QStringLiteral("00000100X0000100015R1008%20700g"), 4, gravadaEm + segundo, janela, false},
        {"sem peso", QStringLiteral("0000010020000100015R1008%g"), 4, gravadaEm + segundo, janela, false},
    };
    // Each false row changes a single condition from a matching resend, so a failure named by its
    // description points at the comparison that broke.
    for (const Caso &c : casos)
        EXPECT_EQ(ReenvioDaCaixaGravada(gravada, c.registro, c.linha, c.agora, c.janela), c.reenvio) << c.descricao;
    // a recorded record that cannot be read is never resent
    const TCaixaGravada ilegivel{QStringLiteral("lixo"), 4, gravadaEm};
    // Both texts are equal, on the same line and one second apart, so this shows that plain
    // equality of the records is not enough.
    EXPECT_FALSE(ReenvioDaCaixaGravada(ilegivel, QStringLiteral("lixo"), 4, gravadaEm + segundo, janela));
}
