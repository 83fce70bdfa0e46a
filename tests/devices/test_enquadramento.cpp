// The controllers' messages framed by their own format, and the checks that refuse a malformed
// capture record, as tables of cases.
#include "apoio_devices.h"

#include "devices/captura.h"

#include <gtest/gtest.h>

using namespace velta;
using namespace velta::teste;

namespace {

QStringList Textos(const std::vector<TMensagemRecebida> &m, QStringList *falhas = nullptr)
{
    QStringList r;
    for (const auto &x : m) {
        r << x.texto;
        if (falhas)
            *falhas << x.falha;
    }
    return r;
}

const QString kRegistro = QStringLiteral("0000001010000100003R1A10%20650g");
const QString kOutro = QStringLiteral("0000001010000100004R1A10%20480g");

} // namespace

TEST(Enquadramento, TorfresmaPorRegistroENaoPorSegmento)
{
    struct Caso {
        const char *nome;
        QStringList pedacos;
        QStringList esperado;
    };
    const std::vector<Caso> casos = {
        {"inteiro", {kRegistro}, {kRegistro}},
        {"partido em dois", {kRegistro.left(12), kRegistro.mid(12)}, {kRegistro}},
        {"partido em tres", {kRegistro.left(3), kRegistro.mid(3, 25), kRegistro.mid(28)}, {kRegistro}},
        {"dois num envio", {kRegistro + kOutro}, {kRegistro, kOutro}},
        {"um e meio", {kRegistro + kOutro.left(10), kOutro.mid(10)}, {kRegistro, kOutro}},
        {"com fim de linha", {kRegistro + QStringLiteral("\r\n") + kOutro + QStringLiteral("\r\n")}, {kRegistro, kOutro}},
        {"marca de erro e registro", {QStringLiteral("ERRO3") + kRegistro}, {QStringLiteral("ERRO3"), kRegistro}},
    };
    for (const auto &c : casos) {
        TEnquadrador e(TEnquadrador::Formato::Torfresma);
        QStringList saida;
        for (const QString &p : c.pedacos)
            saida += Textos(e.receber(p));
        EXPECT_EQ(saida, c.esperado) << c.nome;
        EXPECT_FALSE(e.pendente()) << c.nome;
    }
}

TEST(Enquadramento, TorfresmaSemFimRecusadoUmaVez)
{
    // 10 000 zeros, then a good record: one refusal (cut to the record's maximum), the rest of the
    // run dropped up to its end, and the good record taken.
    TEnquadrador e(TEnquadrador::Formato::Torfresma);
    QStringList falhas;
    QStringList saida;
    for (int i = 0; i < 10; ++i)
        saida += Textos(e.receber(QString(1000, QLatin1Char('0'))), &falhas);
    saida += Textos(e.receber(QStringLiteral("0g") + kRegistro), &falhas);
    ASSERT_EQ(saida.size(), 2);
    EXPECT_EQ(saida[0].size(), TLayoutRegistro::kTamanhoMaximo);
    EXPECT_FALSE(falhas[0].isEmpty());
    EXPECT_EQ(saida[1], kRegistro);
    EXPECT_TRUE(falhas[1].isEmpty());

    // A rest that nothing completes is refused when it expires.
    EXPECT_TRUE(e.receber(kRegistro.left(20)).empty());
    EXPECT_TRUE(e.pendente());
    QStringList expiradas;
    EXPECT_EQ(Textos(e.expirar(), &expiradas), QStringList{kRegistro.left(20)});
    EXPECT_FALSE(expiradas[0].isEmpty());
    EXPECT_FALSE(e.pendente());
}

TEST(Enquadramento, AplipackPorTamanhoOuNaoLido)
{
    const QString m1 = QStringLiteral("01PE00011;001001010;20.50");
    const QString m2 = QStringLiteral("01PE00012;001001010;20.35");
    const QString naoLido = QStringLiteral("01NO LEIDO");
    struct Caso {
        const char *nome;
        QStringList pedacos;
        QStringList esperado;
    };
    const std::vector<Caso> casos = {
        {"inteira", {m1}, {m1}},
        {"partida", {m1.left(7), m1.mid(7)}, {m1}},
        {"duas num envio", {m1 + m2}, {m1, m2}},
        {"nao lido e outra", {naoLido + m1}, {naoLido, m1}},
        {"com fim de linha", {m1 + QStringLiteral("\r\n") + naoLido + QStringLiteral("\r\n")}, {m1, naoLido}},
    };
    for (const auto &c : casos) {
        TEnquadrador e(TEnquadrador::Formato::Aplipack);
        QStringList saida;
        for (const QString &p : c.pedacos)
            saida += Textos(e.receber(p));
        EXPECT_EQ(saida, c.esperado) << c.nome;
    }
}

TEST(Enquadramento, RegistroMalFormadoRecusado)
{
    struct Caso {
        QString registro;
        int codigo;
    };
    const std::vector<Caso> casos = {
        {kRegistro, 0},
        {QStringLiteral("   101   0000100003R1A10%20650g"), 0},  // product padded with blanks
        {QStringLiteral("0000001010000100003R1A10%20650,5g"), 0},
        // a product, serial or pieces that are not numbers are taken: the box's rules fail it
        // as a general failure when they read them as numbers
        {QStringLiteral("ABCDEFGHI0000100003R1A10%20650g"), 0},
        {QStringLiteral("1E19     0000100003R1A10%20650g"), 0},
        {QStringLiteral("000000101000010000XR1A10%20650g"), 0},
        {QStringLiteral("0000001010000100003R1AX0%20650g"), 0},
        {QStringLiteral("0000001010000100003R1A10%2x650g"), 2},     // weight
        {QStringLiteral("0000001010000100003R1A10%20650"), 2},      // no "g"
        {QStringLiteral("0000001010000100003R1A10%1,2,3g"), 2},
        {QStringLiteral("0000001010000100003R1A10%1234567890123g"), 2},
        // a weight part of "g" alone, or none at all, is a weight that was not read
        {QStringLiteral("0000001010000100003R1A10%g"), 2},
        {QStringLiteral("0000001010000100003R1A10%"), 2},
        {QStringLiteral("0000001010000100003R1A10%0g"), 0},         // zero grams: the weight rule's
        {QStringLiteral("0000001010000100003R1A10"), 9999},         // too short for its fields
        {QStringLiteral("00000010100001\x01\x02" "0003R1A10%20650g"), 9999},
        {kRegistro + QString(60, QLatin1Char('0')), 9999},           // too long
    };
    for (const auto &c : casos)
        EXPECT_EQ(ValidarRegistroCaptura(c.registro).codigo, c.codigo) << c.registro.toStdString();
    EXPECT_FALSE(ValidarRegistroCaptura(QStringLiteral("0000001010000100003R1A10")).motivo.isEmpty());

    EXPECT_EQ(ValidarCodigoLeitor(CodigoLeitor(100003)).codigo, 0);
    // a serial that is not a number is read as one when the pre-label is looked up (a general failure)
    EXPECT_EQ(ValidarCodigoLeitor(QStringLiteral("000000101ABCDEFGHIJR1A10%")).codigo, 0);
    EXPECT_EQ(ValidarCodigoLeitor(QStringLiteral("000000101000010\x01" "003R1A10%")).codigo, 1);
    EXPECT_EQ(ParaColuna(QString(500, QLatin1Char('0')) + QChar(0)).size(), TLayoutRegistro::kTamanhoColuna);
    EXPECT_EQ(ParaColuna(QStringLiteral("a\x01" "b\nc")), QStringLiteral("a?b?c"));
}
