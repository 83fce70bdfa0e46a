// Rules of a box that need no database: the resend of a recorded box, production day, origin,
// limits, printed tare and the random sample positions of a lot.
#include "rules/regras_puras.h"
#include "platform/erro.h"

#include <gtest/gtest.h>

using namespace velta;

// Times before the start of the day count for the day before: with 06:00, 5:59 on 10 March gives 9
// March and 6:00 gives the 10th. An empty start means the calendar day, so there 5:59 stays on the
// 10th.
TEST(RegrasPuras, DiaDeProducaoComHoraDeInicioDoDia)
{
    const TDateTime dia10 = CodificarData(2024, 3, 10);
    struct Caso {
        int hora, minuto;
        const char *inicio;
        TDateTime esperado;
    } casos[] = {
        {5, 59, "06:00", CodificarData(2024, 3, 9)},
        {6, 0, "06:00", dia10},
        {23, 10, "06:00", dia10},
        {0, 5, "", dia10},
        {5, 59, "", dia10},
    };
    for (const auto &c : casos) {
        const TDateTime agora = dia10 + CodificarHora(c.hora, c.minuto, 0);
        const QString hhmi = QStringLiteral("%1:%2").arg(c.hora, 2, 10, QLatin1Char('0')).arg(c.minuto, 2, 10, QLatin1Char('0'));
        EXPECT_EQ(DiaProducao(agora, hhmi, QString::fromLatin1(c.inicio)), c.esperado) << qPrintable(hhmi) << " " << c.inicio;
    }
}

TEST(RegrasPuras, OrigemDoTipoDeProcesso)
{
    // D is translated to P and the four letters below come back unchanged, the second argument
    // being ignored; with RE or an empty type the second argument is the result.
    EXPECT_EQ(OrigemDoProcesso(QStringLiteral("D"), QStringLiteral("X")), QStringLiteral("P"));
    for (const char *t : {"E", "M", "I", "T"})
        EXPECT_EQ(OrigemDoProcesso(QString::fromLatin1(t), QStringLiteral("X")), QString::fromLatin1(t));
    EXPECT_EQ(OrigemDoProcesso(QStringLiteral("RE"), QStringLiteral("E")), QStringLiteral("E"));
    EXPECT_EQ(OrigemDoProcesso(QString(), QStringLiteral("M")), QStringLiteral("M"));
}

TEST(RegrasPuras, LimitesDePeso)
{
    // Zero limits mean none set for the item, and the range is then derived from the product
    // weight: 14 to 34 for 20 kg. Limits of the item are taken as they are, even with 17 below
    // that weight.
    const TLimitesPeso padrao = LimitesPeso(0, 0, 20);
    EXPECT_DOUBLE_EQ(padrao.minimo, 14);
    EXPECT_DOUBLE_EQ(padrao.maximo, 34);
    const TLimitesPeso item = LimitesPeso(12, 17, 20);
    EXPECT_DOUBLE_EQ(item.minimo, 12);
    EXPECT_DOUBLE_EQ(item.maximo, 17);
}

TEST(RegrasPuras, TaraImpressaSemCarretilhaNemGancheira)
{
    // box tare 0.8 = packaging 0.5 + trolley 0.3: the label shows 0.5
    EXPECT_DOUBLE_EQ(TaraImpressa(0.8, 0.3, 0, 0, 0), 0.5);
    // plastic packaging: tare 0.5 = 1.0 - (0.6 - 0.1); the label shows 0.5 - 0.1 + 0.6
    EXPECT_DOUBLE_EQ(TaraImpressa(0.5, 0, 0, 0.1, 0.6), 1.0);
    // Three decimals, with halves rounded away from zero on both sides.
    EXPECT_DOUBLE_EQ(ArredondarPeso(0.0005), 0.001);
    EXPECT_DOUBLE_EQ(ArredondarPeso(-0.0005), -0.001);
}

TEST(RegrasPuras, AmostrasAleatoriasDeUmLote)
{
    // lot of 1000 kg of a 20 kg product: 50 boxes; 5 samples: gap 10; first-box sample on
    for (quint32 semente = 1; semente <= 200; ++semente) {
        std::mt19937 g(semente);
        const std::vector<qint32> lista = SortearAmostras(1, 5, 1000, 20, g);
        ASSERT_EQ(lista.size(), 5u);
        // Box 1 is taken by the first-box sample, so the draws start at 2; each further one lies
        // two to eleven boxes after the draw before it.
        EXPECT_GE(lista[0], 2);
        EXPECT_LE(lista[0], 11);
        for (size_t i = 1; i < lista.size(); ++i) {
            EXPECT_GE(lista[i] - lista[i - 1], 2) << semente;
            EXPECT_LE(lista[i] - lista[i - 1], 11) << semente;
        }
    }
    std::mt19937 g(7);
    // No samples wanted gives an empty list, and so does a product weight of 0, from which no box
    // count could be divided out.
    EXPECT_TRUE(SortearAmostras(1, 0, 1000, 20, g).empty());
    EXPECT_TRUE(SortearAmostras(1, 5, 1000, 0, g).empty());
    // more samples than boxes: no gap, every draw is its lower bound
    EXPECT_EQ(SortearAmostras(0, 3, 40, 20, g), (std::vector<qint32>{1, 3, 5}));
}

TEST(RegrasPuras, IntervaloAleatorio)
{
    std::mt19937 g(3);
    // The upper bound is left out: 2 and 5 give 2 to 4. Equal bounds return that value, and
    // reversed ones are swapped, so 9 and 6 give 6 to 8.
    EXPECT_EQ(IntervaloAleatorio(4, 4, g), 4);
    for (int i = 0; i < 100; ++i) {
        const qint32 a = IntervaloAleatorio(2, 5, g);
        EXPECT_TRUE(a >= 2 && a < 5);
        const qint32 b = IntervaloAleatorio(9, 6, g);
        EXPECT_TRUE(b >= 6 && b < 9);
    }
}

// A controller's resend of a recorded box: the same product, pre-label, pieces and weight on the
// same line within the window; anything else is another box of a used pre-label.
TEST(RegrasPuras, ReenvioDaCaixaGravada)
{
    const TDateTime gravadaEm = 46000.5;  // noon
    const TCaixaGravada gravada{QStringLiteral("0000010020000100015R1008%20700g"), 4, gravadaEm};
    const double segundo = 1.0 / 86400;
    // In seconds, 600 being ten minutes; the rows turn seconds into day fractions with segundo.
    // The end belongs to the window (600 s is a resend, 601 s is not), a recording later than
    // agora is refused, and a window of 0 turns the rule off.
    const qint64 janela = 600;
    struct Caso {
        const char *descricao;
        QString registro;
        qint64 linha;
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
    // The records are compared by their parsed fields, not as whole texts, which is why the row
    // with other temperature and line marks still counts as a resend.
    for (const Caso &c : casos)
        EXPECT_EQ(ReenvioDaCaixaGravada(gravada, TLeituraCaixa::DoRegistro(c.registro), c.linha, c.agora, c.janela), c.reenvio)
            << c.descricao;
    // a recorded record that cannot be read is never resent
    const TCaixaGravada ilegivel{QStringLiteral("lixo"), 4, gravadaEm};
    // Both sides hold the same text, on the same line and in time; equal text is not enough when
    // it cannot be parsed.
    EXPECT_FALSE(ReenvioDaCaixaGravada(ilegivel, TLeituraCaixa::DoRegistro(QStringLiteral("lixo")), 4, gravadaEm + segundo, janela));
}
