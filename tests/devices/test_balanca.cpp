// Scale frames: weight and stability of a frame from its layout and the previous state, and the
// cutting of network-scale frames out of the received text.
#include "devices/balanca.h"

#include <gtest/gtest.h>

using namespace velta;

namespace {

TLayoutQuadroBalanca Campo(qint16 posicao, qint16 tamanho, qint16 decimais)
{
    TLayoutQuadroBalanca l;
    l.PosicaoInicioPeso = posicao;
    l.TamanhoPeso = tamanho;
    l.CasasDecimaisPeso = decimais;
    l.UtilizaEstabilizacaoBalanca = 1;
    l.PosicaoCaracterEstabilizacao = 1;
    l.CaracterPesoEstavel = QStringLiteral("E");
    return l;
}

struct CasoQuadro {
    const char *nome;
    TLayoutQuadroBalanca layout;
    QString quadro;
    double esperado;
    bool estavel;
};

constexpr double kAnterior = 7.5;

} // namespace

TEST(ProcessarQuadro, PesoEEstabilidadeDeCadaQuadro)
{
    TLayoutQuadroBalanca buffer18 = Campo(2, 7, 3);
    buffer18.TamanhoBuffer = 18;
    TLayoutQuadroBalanca cortado = Campo(16, 5, 0);  // the field runs past position 18
    cortado.TamanhoBuffer = 18;
    TLayoutQuadroBalanca prt1 = Campo(2, 7, 3);
    prt1.UtilizaProtocoloPrt1 = true;
    const std::vector<CasoQuadro> casos = {
        {"ponto decimal e zeros", Campo(2, 7, 2), QStringLiteral("E0012.34"), 12.34, true},
        {"milhar e virgula", Campo(2, 7, 1), QStringLiteral("E1.234,5"), 1234.5, true},
        {"sinal mantem anterior", Campo(2, 7, 3), QStringLiteral("E-012345"), kAnterior, true},
        {"branco no meio mantem anterior", Campo(2, 5, 2), QStringLiteral("E12 34"), kAnterior, true},
        {"branco a esquerda vale", Campo(2, 5, 2), QStringLiteral("E 1234"), 12.34, true},
        {"dois pontos nao convertem", Campo(2, 6, 0), QStringLiteral("E12.3.4"), kAnterior, true},
        {"quebras de linha removidas", Campo(2, 7, 3), QStringLiteral("\r\nE0020650\r\n"), 20.65, true},
        {"caractere instavel", Campo(2, 7, 3), QStringLiteral("I0020650"), 20.65, false},
        {"protocolo prt1 sempre estavel", prt1, QStringLiteral("I0020650"), 20.65, true},
        {"quadro curto mantem peso e estabilidade", buffer18, QStringLiteral("E0020650XXXXXXXXX"), kAnterior, false},
        {"quadro longo cortado", cortado, QStringLiteral("EXXXXXXXXXXXXXX1234567"), 123, true},
        {"nunca configurado", TLayoutQuadroBalanca{}, QStringLiteral("E0020650"), kAnterior, false},
    };
    const TEstadoBalanca anterior{kAnterior, false, 0};
    for (const auto &c : casos) {
        const TLeituraBalanca r = ProcessarQuadro(c.layout, c.quadro, anterior);
        EXPECT_DOUBLE_EQ(r.Peso, c.esperado) << c.nome;
        EXPECT_EQ(r.PesoEstavel, c.estavel) << c.nome;
        EXPECT_DOUBLE_EQ(r.Estado.PesoAnterior, r.Peso) << c.nome;
    }
}

TEST(ProcessarQuadro, EstabilidadePorLeiturasRepetidas)
{
    TLayoutQuadroBalanca l = Campo(2, 7, 3);
    l.UtilizaEstabilizacaoBalanca = 0;
    l.QuantidadeVerificacoesPeso = 3;
    TBalanca b;
    b.setPosicaoInicioPeso(l.PosicaoInicioPeso);
    b.setTamanhoPeso(l.TamanhoPeso);
    b.setCasasDecimaisPeso(l.CasasDecimaisPeso);
    b.setQuantidadeVerificacoesPeso(l.QuantidadeVerificacoesPeso);
    b.processarString(QStringLiteral("E0001000"));  // a different weight first
    std::vector<bool> estavel;
    for (int i = 0; i < 4; ++i) {
        b.processarString(QStringLiteral("E0020650"));
        estavel.push_back(b.PesoEstavel());
    }
    EXPECT_EQ(estavel, (std::vector<bool>{false, false, false, true}));
    EXPECT_DOUBLE_EQ(b.Peso(), 20.65);

    // Neither by character nor by readings: never stable, however often the weight repeats.
    TLayoutQuadroBalanca nunca = l;
    nunca.QuantidadeVerificacoesPeso = 0;
    TEstadoBalanca e;
    for (int i = 0; i < 5; ++i)
        e = ProcessarQuadro(nunca, QStringLiteral("E0020650"), e).Estado;
    EXPECT_FALSE(e.PesoEstavelAnterior);
    EXPECT_EQ(e.QuantidadeVezesPesoVerificado, 4);
}

TEST(GeraStringLeitura, CortaQuadrosDepoisDoCaractereDeInicio)
{
    TBalanca b;
    b.setTamanhoBuffer(10);
    b.setCaracterInicioString(2);
    QString leitura = QStringLiteral("anterior");

    b.geraStringLeitura(QStringLiteral("xx\x02"), leitura);  // less than one frame: unchanged
    EXPECT_EQ(leitura, QStringLiteral("anterior"));

    b.geraStringLeitura(QStringLiteral("0123456789zz"), leitura);
    EXPECT_EQ(leitura, QStringLiteral("0123456789"));
    EXPECT_EQ(b.bufferRede(), QStringLiteral("zz"));

    // Start character near the end: what lies before it goes, the reading is emptied.
    b.geraStringLeitura(QStringLiteral("abcdefgh\x02" "12"), leitura);
    EXPECT_EQ(leitura, QString());
    EXPECT_EQ(b.bufferRede(), QStringLiteral("\x02" "12"));
    b.geraStringLeitura(QStringLiteral("34567890"), leitura);
    EXPECT_EQ(leitura, QStringLiteral("1234567890"));

    // No start character at all: the reading is emptied and the buffer keeps at most 200.
    b.geraStringLeitura(QString(300, QLatin1Char('x')), leitura);
    EXPECT_EQ(leitura, QString());
    EXPECT_EQ(b.bufferRede().size(), 200);
}

TEST(GeraStringLeitura, SemCaractereDeInicioNuncaAchaQuadro)
{
    TBalanca b;  // buffer length 0 means frames of 25
    b.setCaracterInicioString(0);
    QString leitura = QStringLiteral("x");
    b.geraStringLeitura(QString(QChar(0)) + QString(30, QLatin1Char('1')), leitura);
    EXPECT_EQ(leitura, QString());
}
