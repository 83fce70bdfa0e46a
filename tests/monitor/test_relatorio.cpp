// The shift report on a plant built by the project's schema (compiled a second time against
// PostgreSQL): known event rows on a past day, reported for the day and for a shift, per line,
// order item and refusal reason; the same figures in the CSV, and a PDF that Qt's writer draws
// (kept in the build's Testing/monitor for a look).
#include "apps/velta-monitor/painel.h"
#include "apps/velta-monitor/relatorio_turno.h"
#include "tests/support/aplicacao_qt.h"
#include "tests/support/planta_temporaria.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace velta;
using namespace velta::monitor;

namespace {

[[maybe_unused]] auto *const g_ambiente = ::testing::AddGlobalTestEnvironment(new teste::AmbienteQt);

class Relatorio : public ::testing::Test {
protected:
    teste::PlantaTemporaria planta;
    db::Session &s = *planta.sessao();
    int evento = 800000;

    /// An event row of `linha` at `quando` ("YYYY-MM-DD HH:MI") on the report's day; a recorded box
    /// when `mensagem` is empty.
    void linha(int linha, const QString &quando, const QString &mensagem = {}, double peso = 0, int item = 0)
    {
        ++evento;
        const QString data = QStringLiteral("TO_DATE('%1', 'YYYY-MM-DD HH24:MI')").arg(quando);
        if (mensagem.isEmpty()) {
            s.executar(QStringLiteral("INSERT INTO velta_pcp.lote_entrada (id_lote_entrada, numero_caixa, peso, id_linha_producao, "
                                      "id_item_tabela_pcp, producao) VALUES (:l, :n, :p, :linha, :item, 1)"),
                       {{"l", Variante::Inteiro(evento)}, {"n", Variante::Texto(QStringLiteral("CX%1").arg(evento))},
                        {"p", Variante::Numero(peso)}, {"linha", Variante::Inteiro(linha)},
                        {"item", item ? Variante::Inteiro(item) : Variante::Nulo()}});
        }
        s.executar(QStringLiteral("INSERT INTO velta_pcp.producao_automatica (id_producao_automatica, id_linha_producao, "
                                  "id_lote_entrada, data_criacao, usuario_criacao, mensagem_erro) "
                                  "VALUES (:e, :linha, :lote, %1, USER, :m)").arg(data),
                   {{"e", Variante::Inteiro(evento)}, {"linha", Variante::Inteiro(linha)},
                    {"lote", mensagem.isEmpty() ? Variante::Inteiro(evento) : Variante::Nulo()},
                    {"m", Variante::Texto(mensagem.isEmpty() ? QStringLiteral("Gerado Lote Entrada") : mensagem)}});
    }

    void SetUp() override
    {
        const QString e5 = QStringLiteral("ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)");
        // line 4, item 3006: two boxes in the first shift (05:00-14:00), one in the second
        linha(4, "2020-03-10 06:00", {}, 20.5, 3006);
        linha(4, "2020-03-10 13:59", {}, 19.25, 3006);
        linha(4, "2020-03-10 15:00", {}, 18, 3006);
        linha(4, "2020-03-10 07:00", e5);
        linha(4, "2020-03-10 08:00", QStringLiteral("conexão com o banco perdida"));  // no code: general failure
        linha(4, "2020-03-10 16:00", e5);
        linha(4, "2020-03-10 14:00", e5);  // the second shift's first minute
        // line 5: a box without an item in the second shift; line 3: a refusal late in the day
        linha(5, "2020-03-10 15:30", {}, 50);
        linha(3, "2020-03-10 23:30", QStringLiteral("ERROR_0004: Código não gerado no encaixotamento (Caixa não existe)"));
        // outside the day: the day before and the day after
        linha(4, "2020-03-09 23:59", {}, 99, 3006);
        linha(4, "2020-03-11 00:00", e5);
    }

    TRelatorioTurno ler(const QString &dia, const QString &turno)
    {
        TPeriodoRelatorio p;
        QString erro;
        EXPECT_TRUE(PeriodoRelatorio(s, dia, turno, p, erro)) << erro.toStdString();
        return LerRelatorio(s, p);
    }
};

const TRelatorioTurno::Linha *DaLinha(const TRelatorioTurno &r, qint64 id)
{
    for (const auto &l : r.linhas)
        if (l.id == id)
            return &l;
    return nullptr;
}

double Recusas(const TRelatorioTurno &r, qint64 linha, const QString &codigo)
{
    for (const auto &m : r.recusas)
        if (m.linha == linha && m.codigo == codigo)
            return m.quantidade;
    return 0;
}

} // namespace

TEST_F(Relatorio, DiaETurnoPorLinhaItemEMotivo)
{
    const TRelatorioTurno dia = ler("2020-03-10", "");
    ASSERT_EQ(dia.linhas.size(), 3u);
    const auto *l4 = DaLinha(dia, 4);
    ASSERT_TRUE(l4);
    EXPECT_EQ(l4->descricao, "LINHA 04 - TORFRESMA");
    EXPECT_EQ(l4->gravadas, 3);
    EXPECT_EQ(l4->recusadas, 4);
    EXPECT_NEAR(l4->quilos, 57.75, 1e-9);
    EXPECT_EQ(DaLinha(dia, 5)->gravadas, 1);
    EXPECT_EQ(DaLinha(dia, 3)->recusadas, 1);
    EXPECT_EQ(Recusas(dia, 4, "ERROR_0005"), 3);
    EXPECT_EQ(Recusas(dia, 4, "ERROR_9999"), 1);
    EXPECT_EQ(Recusas(dia, 3, "ERROR_0004"), 1);
    for (const auto &m : dia.recusas)
        EXPECT_FALSE(m.descricao.isEmpty()) << m.codigo.toStdString() << ": a reason has its text";
    // items: line 4's three boxes of item 3006 (its order and product); line 5's box without an item
    ASSERT_EQ(dia.itens.size(), 2u);
    const auto &item = dia.itens[0];
    EXPECT_EQ(item.linha, 4);
    EXPECT_EQ(item.item, 3006);
    EXPECT_GT(item.ordem, 0);
    EXPECT_TRUE(item.produto.contains("PICANHA")) << item.produto.toStdString();
    EXPECT_EQ(item.caixas, 3);
    EXPECT_NEAR(item.quilos, 57.75, 1e-9);
    EXPECT_EQ(dia.itens[1].linha, 5);
    EXPECT_EQ(dia.itens[1].item, 0);

    // the first shift by its id, the second by its description: the 14:00 row is the second's
    const TRelatorioTurno t1 = ler("10/03/2020", "1");
    EXPECT_TRUE(t1.periodo.titulo.contains("1º TURNO (05:00 - 14:00)")) << t1.periodo.titulo.toStdString();
    ASSERT_EQ(t1.linhas.size(), 1u);
    EXPECT_EQ(t1.linhas[0].gravadas, 2);
    EXPECT_EQ(t1.linhas[0].recusadas, 2);
    EXPECT_NEAR(t1.linhas[0].quilos, 39.75, 1e-9);
    EXPECT_EQ(Recusas(t1, 4, "ERROR_0005"), 1);
    const TRelatorioTurno t2 = ler("2020-03-10", "2º turno");
    ASSERT_EQ(t2.linhas.size(), 2u);
    EXPECT_EQ(DaLinha(t2, 4)->gravadas, 1);
    EXPECT_EQ(DaLinha(t2, 4)->recusadas, 2);
    EXPECT_EQ(DaLinha(t2, 5)->gravadas, 1);
    EXPECT_EQ(DaLinha(t2, 3), nullptr) << "23:30 is after the second shift's end";

    // what is refused
    TPeriodoRelatorio p;
    QString erro;
    EXPECT_FALSE(PeriodoRelatorio(s, "2020-13-40", "", p, erro));
    EXPECT_TRUE(erro.contains("dia inválido"));
    EXPECT_FALSE(PeriodoRelatorio(s, "2020-03-10", "9", p, erro));
    EXPECT_TRUE(erro.contains("turno desconhecido"));
}

TEST_F(Relatorio, CsvEPdf)
{
    // a description a spreadsheet would take for a formula, with the separator and quotes
    s.executar("UPDATE velta_pcp.linha_producao SET descricao = '=LINHA;05 \"X\"' WHERE id_linha_producao = 5");
    const TRelatorioTurno r = ler("2020-03-10", "");
    const QString csv = QString::fromUtf8(RelatorioCsv(r));
    const QStringList linhas = csv.split("\r\n");
    EXPECT_TRUE(linhas.contains("4;LINHA 04 - TORFRESMA;3;4;57,750")) << csv.toStdString();
    EXPECT_TRUE(linhas.contains("5;\"'=LINHA;05 \"\"X\"\"\";1;0;50,000")) << csv.toStdString();
    EXPECT_TRUE(linhas.contains(QStringLiteral("4;ERROR_0005;%1;3").arg(DescricaoErro("ERROR_0005")))) << csv.toStdString();
    EXPECT_TRUE(csv.contains(";3006;") && csv.contains("PICANHA")) << csv.toStdString();

    QByteArray pdf;
    QBuffer buffer(&pdf);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(RelatorioPdf(r, &buffer));
    EXPECT_TRUE(pdf.startsWith("%PDF-")) << pdf.left(20).toStdString();
    EXPECT_GT(pdf.size(), 2000);
#ifndef VELTA_TESTE_PG
    const QString arquivo = QStringLiteral(VELTA_BINARY_DIR "/Testing/monitor/relatorio.pdf");
    QDir().mkpath(QFileInfo(arquivo).path());
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pdf);
    std::printf("relatório: %s\n", qPrintable(arquivo));
#endif
}
