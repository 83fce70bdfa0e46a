// The separation-lot decision of one box, without a database: a table of lot states, destinations
// and boxes against the decision (refusal, new lot or continue, closing, sample, last label).
#include "core/catalogo_erros.h"
#include "rules/decisao_lote.h"

#include <gtest/gtest.h>

#include <functional>

using namespace velta;
using Acao = TDecisaoLote::Acao;

namespace {

// A fixed clock: the unit is one day and .5 is noon, so pauses are written as minutes over 1440.
constexpr TDateTime kAgora = 46000.5;

/// The export destination of the demo plant: lots of 200 kg, pause about one hour, first, last
/// and 2 random samples per lot; its lot holds 40.3 kg in two boxes of an average 20.15 kg.
TEntradaLote LoteDeExportacao()
{
    TEntradaLote e;
    e.destino.encontrado = true;
    e.destino.idDestino = 2;
    e.destino.utilizaSeparacao = true;
    e.destino.qtdeMaximaKgLote = 200;
    e.destino.tempoParadaLote = 0.0417;
    e.destino.coletaPrimeira = 1;
    e.destino.coletaUltima = 1;
    e.destino.utilizaColeta = true;
    e.destino.coletaAleatoria = true;
    e.destino.qtdeCaixaColeta = 2;
    e.destino.quantidadeProduzir = 1000;
    e.destino.pesoLiquidoProduto = 20;
    // Lot 1, limit 200 kg, 40.3 kg weighed, 4 samples planned and 1 marked. The box of 20 kg
    // brings it to 60.3 kg, the figure that the limits in the table below are set around.
    e.lote = {1, 200, 40.3, 4, 1};
    // Two boxes so far, so the next position is 3. The last one is 10 minutes old, well inside the
    // pause of 0.0417 day, which is about 60 minutes.
    e.ultimaCaixa = {20.15, 40.3, 2, kAgora - 10.0 / 1440};
    e.ordem = 2006;
    e.peso = 20;
    e.agora = kAgora;
    return e;
}

struct Caso {
    const char *nome;
    std::function<void(TEntradaLote &, TEstadoLotes &)> preparo;
    Acao acao;
    // Not a refusal in itself: 20 comes with each row that takes a sample and 18 with a box whose
    // action is Continuar; 21 and 22 come with Recusada.
    qint32 erro;
    double posicao;
    const char *situacao;  // of the lot after the box
    bool amostra;
    bool ultima;
};

} // namespace

TEST(DecisaoLote, TabelaDeDecisoes)
{
    // The limits probe both sides of 60.3 kg: a lot that the box would fill exactly (60.3) is left
    // for a new one, while 60.31 still takes the box and closes. With 80 the box leaves 19.7 kg,
    // less than another 20 kg box, and the lot closes as well.
    const Caso casos[] = {
        {"destino sem lotes", [](TEntradaLote &e, TEstadoLotes &) { e.destino.utilizaSeparacao = false; },
         Acao::Nenhuma, 0, 0, "", false, false},
        {"item sem destino", [](TEntradaLote &e, TEstadoLotes &) { e.destino = {}; }, Acao::Nenhuma, 0, 0, "", false, false},
        {"continua o lote", [](TEntradaLote &, TEstadoLotes &) {}, Acao::Continuar, 0, 3, "A", false, false},
        {"lote cheio exatamente no limite", [](TEntradaLote &e, TEstadoLotes &) { e.lote.limite = 60.3; },
         Acao::NovoLote, 20, 1, "A", true, false},
        {"lote com espaco de 0,01", [](TEntradaLote &e, TEstadoLotes &) { e.lote.limite = 60.31; e.destino.coletaUltima = 0; },
         Acao::Continuar, 0, 3, "F", false, false},
        {"pausa de 40 minutos com limite de 30",
         [](TEntradaLote &e, TEstadoLotes &) {
             // 0.0208 day is just under 30 minutes: a pause of 40 minutes opens a new lot although
             // the weight would still fit, and one of 20 minutes, in the next row, does not.
             e.destino.tempoParadaLote = 0.0208;
             e.ultimaCaixa.dataCriacao = kAgora - 40.0 / 1440;
         },
         Acao::NovoLote, 20, 1, "A", true, false},
        {"pausa de 20 minutos com limite de 30",
         [](TEntradaLote &e, TEstadoLotes &) {
             e.destino.tempoParadaLote = 0.0208;
             e.ultimaCaixa.dataCriacao = kAgora - 20.0 / 1440;
         },
         Acao::Continuar, 0, 3, "A", false, false},
        {"primeiro lote do produto", [](TEntradaLote &e, TEstadoLotes &) { e.lote = {}; e.ultimaCaixa = {}; },
         Acao::NovoLote, 20, 1, "A", true, false},
        {"ultima caixa do lote e amostra", [](TEntradaLote &e, TEstadoLotes &) { e.lote.limite = 80; },
         Acao::Continuar, 20, 3, "F", true, false},
        {"posicao sorteada", [](TEntradaLote &, TEstadoLotes &s) { s.amostrasAleatorias = {3, 7}; },
         Acao::Continuar, 20, 3, "A", true, false},
        {"coleta sem sorteio recusa a caixa", [](TEntradaLote &e, TEstadoLotes &) { e.destino.coletaAleatoria = false; },
         Acao::Continuar, 18, 3, "A", false, false},
        {"sem coleta de amostras", [](TEntradaLote &e, TEstadoLotes &) { e.destino.utilizaColeta = false; e.lote.limite = 80; },
         Acao::Continuar, 0, 3, "F", false, false},
        {"caixa que conclui a ordem", [](TEntradaLote &e, TEstadoLotes &) { e.destino.quantidadeProduzir = 60; },
         Acao::Continuar, 20, 3, "A", true, true},
        {"amostras previstas ja marcadas", [](TEntradaLote &e, TEstadoLotes &) { e.lote.amostrasMarcadas = 4; },
         Acao::Continuar, 0, 3, "A", false, true},
        {"pre-etiqueta ja num lote que estoura", [](TEntradaLote &e, TEstadoLotes &) { e.propria.totalPesoLiquido = 190; },
         Acao::Continuar, 0, 3, "A", false, true},
        // lot control per order: 40.3 kg of the order in lots
        {"ordem: lote acima da quantidade da ordem",
         [](TEntradaLote &e, TEstadoLotes &) { e.destino.controlePorOrdem = true; e.destino.quantidadeProduzir = 60; },
         Acao::Recusada, 21, 0, "", false, false},
        {"ordem: sem peso restante para a caixa",
         [](TEntradaLote &e, TEstadoLotes &) {
             // The three numbers are the order, the weight done and the weight still to do: 5 kg
             // are left and the box has 20.
             e.destino.controlePorOrdem = true;
             e.ordensAtivas = {{2006, 40.3, 5}};
         },
         Acao::Recusada, 21, 0, "", false, false},
        {"ordem: outra ordem do destino por concluir",
         [](TEntradaLote &e, TEstadoLotes &) {
             // The average box is lowered to 10 kg so that the 15.5 kg order 2007 still lacks are
             // more than one box; against the 20.15 kg of the base lot they would be less.
             e.destino.controlePorOrdem = true;
             e.ultimaCaixa.mediaPesoLiquido = 10;
             e.ordensAtivas = {{2006, 40.3, 159.7}, {2007, 84.5, 15.5}};
         },
         Acao::Recusada, 22, 0, "", false, false},
        {"ordem: outra ordem sem peso pesado nao impede",
         [](TEntradaLote &e, TEstadoLotes &) {
             // Order 2007 lacks 200 kg but has nothing weighed yet, so it does not block the box
             // of order 2006.
             e.destino.controlePorOrdem = true;
             e.ordensAtivas = {{2006, 40.3, 159.7}, {2007, 0, 200}};
         },
         Acao::Continuar, 0, 3, "A", false, false},
        {"ordem: novo lote tem o limite da ordem",
         [](TEntradaLote &e, TEstadoLotes &) {
             e.destino.controlePorOrdem = true;
             e.lote = {};
             e.ultimaCaixa = {};
         },
         Acao::NovoLote, 20, 1, "A", true, false},
    };
    for (const Caso &caso : casos) {
        // Input, state and generator are made anew for each row, since the call writes to the
        // state and can advance the generator; the fixed seed repeats the same draws on each run.
        TEntradaLote e = LoteDeExportacao();
        TEstadoLotes estado;
        caso.preparo(e, estado);
        std::mt19937 gerador(1234u);
        const TDecisaoLote r = DecidirLoteSeparacao(e, estado, gerador);
        EXPECT_EQ(r.acao, caso.acao) << caso.nome;
        EXPECT_EQ(r.erro.codigo, caso.erro) << caso.nome;
        EXPECT_EQ(r.erro.texto.isEmpty(), caso.erro == 0) << caso.nome;
        if (caso.acao == Acao::Nenhuma || caso.acao == Acao::Recusada)
            continue;
        EXPECT_EQ(r.posicao, caso.posicao) << caso.nome;
        EXPECT_EQ(r.situacao, QString::fromLatin1(caso.situacao)) << caso.nome;
        EXPECT_EQ(r.amostra, caso.amostra) << caso.nome;
        EXPECT_EQ(r.amostraAutomatica, caso.amostra ? 1 : 0) << caso.nome;
        EXPECT_EQ(r.dataSeparacao.isNull(), !caso.amostra) << caso.nome;
        EXPECT_EQ(r.ultimaEtiqueta, caso.ultima) << caso.nome;
        EXPECT_EQ(estado.fechamentoLote, QString::fromLatin1(caso.situacao) == QLatin1String("F")) << caso.nome;
    }
}

TEST(DecisaoLote, ValoresDoNovoLoteEDoLoteContinuado)
{
    TEntradaLote e = LoteDeExportacao();
    TEstadoLotes estado;
    std::mt19937 gerador(1u);
    TDecisaoLote r = DecidirLoteSeparacao(e, estado, gerador);
    EXPECT_EQ(r.loteAtual, 1);
    EXPECT_NEAR(r.pesoProduzido, 60.3, 1e-9);

    e.lote.limite = 50;  // full: the new lot closes lot 1
    r = DecidirLoteSeparacao(e, estado, gerador);
    ASSERT_EQ(r.acao, Acao::NovoLote);
    // loteAtual still names the lot being left, not the new one; the produced weight starts again
    // with this box, and the limit comes from the destination, not from the 50 set above.
    EXPECT_EQ(r.loteAtual, 1);
    EXPECT_EQ(r.pesoLimite, 200);
    EXPECT_EQ(r.pesoProduzido, 20);
    EXPECT_EQ(r.totalAmostras, 4);  // first + last + 2 random

    // Under order control the limit of the new lot is the order quantity, 500, and no longer the
    // destination's 200.
    e.destino.controlePorOrdem = true;
    e.destino.quantidadeProduzir = 500;
    r = DecidirLoteSeparacao(e, estado, gerador);
    EXPECT_EQ(r.pesoLimite, 500);
}

TEST(DecisaoLote, NovoLoteSorteiaAsAmostras)
{
    // limit 1000 kg of 20 kg boxes: 50 boxes, 5 random samples, a gap of 10 after the first box
    TEntradaLote e = LoteDeExportacao();
    e.lote = {};
    e.ultimaCaixa = {};
    e.destino.qtdeMaximaKgLote = 1000;
    e.destino.qtdeCaixaColeta = 5;
    for (quint32 semente = 1; semente <= 50; ++semente) {
        TEstadoLotes estado;
        std::mt19937 gerador(semente);
        ASSERT_EQ(DecidirLoteSeparacao(e, estado, gerador).acao, Acao::NovoLote);
        ASSERT_EQ(estado.amostrasAleatorias.size(), 5u);
        // Starting from 0 gives the first sample the range 2 to 11, which leaves box 1 to the
        // first-box sample. The lower bound of two further on keeps two samples from falling on
        // neighbouring boxes.
        qint32 anterior = 0;
        for (qint32 p : estado.amostrasAleatorias) {
            EXPECT_GE(p, anterior + 2) << semente;
            EXPECT_LE(p, anterior + 11) << semente;
            anterior = p;
        }
    }
}

// A pre-label already marked as an automatic sample is not sampled again: amostra is false, yet
// the mark, date and user go through. The date is one day before kAgora, so a fresh stamp would
// show.
TEST(DecisaoLote, AmostraAnteriorDaPreEtiquetaSeMantem)
{
    TEntradaLote e = LoteDeExportacao();
    e.destino.coletaAleatoria = true;
    e.propria.amostraAutomatica = 1;
    e.propria.dataSeparacao = Variante::Data(kAgora - 1);
    e.propria.usuarioSeparacao = QStringLiteral("INSPETOR");
    TEstadoLotes estado;
    std::mt19937 gerador(1u);
    const TDecisaoLote r = DecidirLoteSeparacao(e, estado, gerador);
    EXPECT_FALSE(r.amostra);
    EXPECT_EQ(r.amostraAutomatica, 1);
    EXPECT_EQ(r.dataSeparacao.toDateTime(), kAgora - 1);
    EXPECT_EQ(r.usuarioSeparacao, QStringLiteral("INSPETOR"));
}
