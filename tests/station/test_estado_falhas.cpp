// The station's fault state as plain values: links down and up with their since-when, the printer
// from the label jobs' attempts, the database from the session's signals, the stall from the
// clock; and the banner's sentences.
#include "station/estado_falhas.h"

#include <gtest/gtest.h>

using namespace velta;
using namespace std::chrono_literals;

namespace {

// Fixed start for the tests here, so the banner sentences can be compared as whole strings.
// Expected clock times are offsets from it: Mais(1) reads 14:08:05 and Mais(4) reads 14:08:08.
const QDateTime t0(QDate(2026, 12, 17), QTime(14, 8, 4));

QDateTime Mais(int segundos)
{
    return t0.addSecs(segundos);
}

} // namespace

TEST(EstadoFalhas, EnlaceCaiMantemDesdeEVolta)
{
    // Each transition takes the state and returns the new one, so its result has to be assigned
    // back to e before the next step.
    TEstadoFalhas e = IniciarEstacao(t0);
    e = Enlace(e, TTipoFalha::Controlador, QStringLiteral("Controlador Torfresma"), false, Mais(1),
               QStringLiteral("The remote host closed the connection"));
    // a new reason later keeps the first since-when
    e = Enlace(e, TTipoFalha::Controlador, QStringLiteral("Controlador Torfresma"), false, Mais(5),
               QStringLiteral("Connection refused"));
    auto f = FalhasAtivas(e);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].desde, Mais(1));
    // The sentence mixes both calls: 14:08:05 comes from the first, while the reason comes from
    // the second, translated for the operator.
    EXPECT_EQ(TextoFalha(f[0], Mais(6)), QStringLiteral("Controlador Torfresma sem conexão desde 14:08:05 (conexão recusada)"));
    e = Enlace(e, TTipoFalha::Controlador, QStringLiteral("Controlador Torfresma"), true, Mais(7), {});
    EXPECT_TRUE(FalhasAtivas(e).empty());
    // A link that comes back keeps its entry, now marked up; it only leaves the active faults.
    ASSERT_EQ(e.enlaces.size(), 1u);
    EXPECT_TRUE(e.enlaces[0].ativo);
}

TEST(EstadoFalhas, ImpressoraDaPrimeiraFalhaAteUmaEtiqueta)
{
    TEstadoFalhas e = IniciarEstacao(t0);
    e = Impressora(e, false, 1, QStringLiteral("Connection refused"), Mais(0));
    e = Impressora(e, false, 3, QStringLiteral("Connection refused"), Mais(9));
    auto f = FalhasAtivas(e);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(TextoFalha(f[0], Mais(10)),
              QStringLiteral("Impressora sem resposta desde 14:08:04 - 3 etiquetas aguardando (conexão recusada)"));
    // The waiting count follows the latest attempt, down as well as up, while the since-when stays
    // at the first failure. With one label the noun is singular, and an empty reason drops the
    // parentheses.
    e = Impressora(e, false, 1, {}, Mais(11));
    EXPECT_EQ(TextoFalha(FalhasAtivas(e)[0], Mais(11)), QStringLiteral("Impressora sem resposta desde 14:08:04 - 1 etiqueta aguardando"));
    e = Impressora(e, true, 0, {}, Mais(12));
    EXPECT_FALSE(FalhaAtiva(e, TTipoFalha::Impressora));
}

TEST(EstadoFalhas, BancoFalhandoOuEsperandoDemais)
{
    struct Caso {
        const char *nome;
        TSinalBanco sinal;
        bool falha;
        QString texto;
    };
    TSinalBanco falhando;
    falhando.falhaDesde = Mais(2);
    falhando.motivoFalha = QStringLiteral("database is locked");
    TSinalBanco esperando;
    // Judged at Mais(10), this statement has waited 6 s, past the 5 s limit; the one started at
    // Mais(9) has waited 1 s and raises nothing.
    esperando.instrucaoDesde = Mais(4);
    TSinalBanco esperaCurta;
    esperaCurta.instrucaoDesde = Mais(9);
    TSinalBanco semServidor;
    semServidor.disponivel = false;
    semServidor.falhaDesde = Mais(3);
    // The reason is recognised inside the longer server text, so the banner shows the short phrase
    // without the address and port.
    semServidor.motivoFalha = QStringLiteral("connection to server at \"127.0.0.1\", port 5 failed: Connection refused");
    const std::vector<Caso> casos = {
        {"bom", TSinalBanco{}, false, {}},
        {"falhando", falhando, true,
         QStringLiteral("Banco de dados sem resposta desde 14:08:06 (banco de dados bloqueado por outra conexão)")},
        {"esperando 6 s com limite de 5", esperando, true,
         QStringLiteral("Banco de dados sem resposta desde 14:08:08 (aguardando resposta há 6 s)")},
        {"esperando 1 s", esperaCurta, false, {}},
        {"servidor parado", semServidor, true, QStringLiteral("Banco de dados sem resposta desde 14:08:07 (conexão recusada)")},
    };
    for (const Caso &c : casos) {
        const TEstadoFalhas e = Banco(IniciarEstacao(t0), c.sinal, Mais(10), 5000ms);
        const auto f = FalhasAtivas(e);
        // Stops the test on a mismatch, so f[0] below is never read from an empty list.
        ASSERT_EQ(!f.empty(), c.falha) << c.nome;
        if (c.falha) {
            EXPECT_EQ(TextoFalha(f[0], Mais(10)), c.texto) << c.nome;
        }
    }
    // back: a good signal clears it
    TEstadoFalhas e = Banco(IniciarEstacao(t0), falhando, Mais(10), 5000ms);
    e = Banco(e, TSinalBanco{}, Mais(11), 5000ms);
    EXPECT_FALSE(FalhaAtiva(e, TTipoFalha::Banco));
}

TEST(EstadoFalhas, ParadaSemCaixaAlemDoLimite)
{
    TEstadoFalhas e = IniciarEstacao(t0);
    // With no box yet, the wait counts from the station's start: 299 s is just under the 300 s
    // limit, 301 s just over.
    e = Verificar(e, Mais(299), 5min);
    EXPECT_FALSE(FalhaAtiva(e, TTipoFalha::Parada));
    e = Verificar(e, Mais(301), 5min);
    ASSERT_TRUE(FalhaAtiva(e, TTipoFalha::Parada));
    EXPECT_EQ(TextoFalha(FalhasAtivas(e)[0], Mais(301)), QStringLiteral("Linha parada desde 14:08:04 - nenhuma caixa há 5 min"));
    // a box clears it; the threshold counts again from that box
    e = Caixa(e, Mais(302));
    EXPECT_FALSE(FalhaAtiva(e, TTipoFalha::Parada));
    // Only 198 s after the box at 302, though 500 s after the start; at 603 the wait is 301 s and
    // the stall returns.
    e = Verificar(e, Mais(500), 5min);
    EXPECT_FALSE(FalhaAtiva(e, TTipoFalha::Parada));
    e = Verificar(e, Mais(603), 5min);
    ASSERT_TRUE(FalhaAtiva(e, TTipoFalha::Parada));
    // The stall is dated from the last box, not from the check that noticed it.
    EXPECT_EQ(FalhasAtivas(e)[0].desde, Mais(302));
    // a stopped station is never stalled, and shows no fault
    EXPECT_TRUE(FalhasAtivas(Verificar(PararEstacao(), Mais(9999), 5min)).empty());
}

TEST(EstadoFalhas, OrdemENomesDosAlarmes)
{
    TEstadoFalhas e = IniciarEstacao(t0);
    e = Impressora(e, false, 1, {}, Mais(1));
    e = Enlace(e, TTipoFalha::Balanca, QStringLiteral("Balança"), false, Mais(2), {});
    e = Banco(e, TSinalBanco{true, Mais(3), QStringLiteral("x"), std::nullopt}, Mais(3), 5000ms);
    e = Verificar(e, Mais(400), 5min);
    std::vector<QString> nomes;
    for (const TFalha &f : FalhasAtivas(e))
        nomes.push_back(NomeAlarme(f.tipo));
    // The printer failed before the scale, yet the scale is listed first: the order follows the
    // kind of fault, not when it was raised.
    EXPECT_EQ(nomes, (std::vector<QString>{"scale", "printer", "database", "stalled"}));
    EXPECT_EQ(TipoDoEnlace(QStringLiteral("controller")), TTipoFalha::Controlador);
    EXPECT_EQ(TipoDoEnlace(QStringLiteral("plc")), TTipoFalha::Clp);
    // An unknown link name gives an empty optional rather than a default kind.
    EXPECT_FALSE(TipoDoEnlace(QStringLiteral("outro")).has_value());
}
