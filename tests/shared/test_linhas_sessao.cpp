// The host's session rows on a real plant: each database session sees, reads and deletes only the
// rows it wrote itself, also when two stations start at the same moment on one plant.
#include "tests/support/planta_temporaria.h"

#include "platform/erro.h"

#include <gtest/gtest.h>

#include <barrier>
#include <thread>

using namespace velta;
using namespace velta::teste;

namespace {

const QString kInserir = QStringLiteral("insert into velta.velta_session (name, c_value, n_value) values (:n, :c, :o)");
const QString kLer = QStringLiteral("select * from velta.velta_session where name like '*BDE*%' order by n_value");
const QString kApagar = QStringLiteral("delete velta.velta_session where name like '*BDE*%'");

void Escrever(db::Session &s, const QString &estacao)
{
    const QStringList nomes{QStringLiteral("LANGUAGE"), QStringLiteral("DEFAULT COMPANY"), QStringLiteral("START LINE")};
    for (int i = 0; i < nomes.size(); ++i)
        s.executar(kInserir, {{QStringLiteral("n"), Variante::Texto(QStringLiteral("*BDE*") + nomes[i])},
                              {QStringLiteral("c"), Variante::Texto(estacao + QLatin1Char('-') + nomes[i])},
                              {QStringLiteral("o"), Variante::Inteiro(i + 1)}});
}

/// NAME=VALUE lines of the rows the session sees, in their order.
QStringList Ler(db::Session &s)
{
    QStringList r;
    const auto res = s.executar(kLer);
    for (const auto &l : res.linhas)
        r << l[0].toString() + QLatin1Char('=') + l[1].toString();
    return r;
}

QStringList Esperadas(const QString &estacao)
{
    return {QStringLiteral("*BDE*LANGUAGE=%1-LANGUAGE").arg(estacao),
            QStringLiteral("*BDE*DEFAULT COMPANY=%1-DEFAULT COMPANY").arg(estacao),
            QStringLiteral("*BDE*START LINE=%1-START LINE").arg(estacao)};
}

} // namespace

TEST(LinhasDaSessao, DeleteDeUmaSessaoNaoLevaAsLinhasDaOutra)
{
    PlantaTemporaria planta(PlantaTemporaria::Conteudo::Esquema);
    auto a = planta.sessao();
    auto b = planta.outraSessao();
    Escrever(*a, QStringLiteral("A"));
    Escrever(*b, QStringLiteral("B"));
    EXPECT_EQ(Ler(*a), Esperadas(QStringLiteral("A")));
    EXPECT_EQ(Ler(*b), Esperadas(QStringLiteral("B")));

    b->executar(kApagar);
    EXPECT_TRUE(Ler(*b).isEmpty());
    EXPECT_EQ(Ler(*a), Esperadas(QStringLiteral("A")));
    a->executar(kApagar);
    EXPECT_TRUE(Ler(*a).isEmpty());
}

TEST(LinhasDaSessao, EstacoesQueComecamJuntasLeemSoAsSuas)
{
    PlantaTemporaria planta(PlantaTemporaria::Conteudo::Esquema);
    constexpr int kEstacoes = 4, kRodadas = 25;
    std::vector<std::shared_ptr<db::Session>> sessoes;
    for (int e = 0; e < kEstacoes; ++e)
        sessoes.push_back(e == 0 ? planta.sessao() : planta.outraSessao());
    std::barrier juntas(kEstacoes);
    std::vector<QStringList> falhas(kEstacoes);
    std::vector<std::thread> threads;
    for (int e = 0; e < kEstacoes; ++e) {
        threads.emplace_back([&, e] {
            db::Session &s = *sessoes[static_cast<size_t>(e)];
            for (int r = 0; r < kRodadas; ++r) {
                const QString estacao = QStringLiteral("E%1R%2").arg(e).arg(r);
                juntas.arrive_and_wait();  // every round, all write, read and delete at the same moment
                try {
                    Escrever(s, estacao);
                    const QStringList lidas = Ler(s);
                    if (lidas != Esperadas(estacao))
                        falhas[static_cast<size_t>(e)] << lidas.join(QLatin1Char(';'));
                    s.executar(kApagar);
                    if (!Ler(s).isEmpty())
                        falhas[static_cast<size_t>(e)] << QStringLiteral("linhas ficaram após o delete");
                } catch (const Erro &x) {
                    falhas[static_cast<size_t>(e)] << x.mensagem();
                }
            }
        });
    }
    for (auto &t : threads)
        t.join();
    for (int e = 0; e < kEstacoes; ++e)
        EXPECT_TRUE(falhas[static_cast<size_t>(e)].isEmpty()) << e << ": " << falhas[static_cast<size_t>(e)].join(QStringLiteral(" | ")).toStdString();
    // nothing left behind by any of them
    for (auto &s : sessoes)
        EXPECT_TRUE(Ler(*s).isEmpty());
}
