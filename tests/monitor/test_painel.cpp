// The dashboard's statements on a plant built by the project's schema (compiled a second time
// against PostgreSQL): figures of a line after known event rows, refusals by code, boxes per
// minute, open items, last boxes; and the current shift of a time of day.
#include "apps/velta-monitor/painel.h"
#include "tests/support/planta_temporaria.h"

#include <QDateTime>
#include <QJsonArray>
#include <algorithm>
#include <gtest/gtest.h>

using namespace velta;
using velta::monitor::LerPainel;

namespace {

// Returns an empty object when no line has this id. Figures read from it then come out as 0, which
// is why the first lookup is asserted non-empty before its values serve as a baseline.
QJsonObject Linha(const QJsonObject &painel, int id)
{
    for (const QJsonValue &l : painel.value("linhas").toArray())
        if (l.toObject().value("id").toInt() == id)
            return l.toObject();
    return {};
}

// A code that is absent counts as 0, so a before-and-after difference also works when the plant
// had no refusal of that code yet.
double Recusas(const QJsonObject &linha, const QString &codigo)
{
    for (const QJsonValue &r : linha.value("recusas").toArray())
        if (r.toObject().value("codigo").toString() == codigo)
            return r.toObject().value("quantidade").toDouble();
    return 0;
}

double Soma(const QJsonArray &a)
{
    double s = 0;
    for (const QJsonValue &v : a)
        s += v.toDouble();
    return s;
}

// googletest builds a new fixture for each test, so the rows written here reach no other test.
// `planta` must stay declared before `s`, because members are initialised in that order and `s`
// refers to the plant's session.
class Painel : public ::testing::Test {
protected:
    teste::PlantaTemporaria planta;
    db::Session &s = *planta.sessao();
    int evento = 900000;

    // Writes a box as two rows, the box itself and the event that points to it, and returns the
    // box's id. `quando` dates the event only; the box row is given no date.
    int caixa(int linha, double peso, qint64 preEtiqueta, const QString &quando = "SYSDATE")
    {
        // Taken before evento_ raises the counter: the first box is 950000 and its event 900001.
        // Each call ends in evento_, so the next box gets a different id.
        const int lote = evento + 50000;
        // line 4's boxes are production boxes of item 3006
        s.executar(QStringLiteral("INSERT INTO velta_pcp.lote_entrada (id_lote_entrada, numero_caixa, peso, id_linha_producao, "
                                  "id_item_tabela_pcp, producao) VALUES (:l, :n, :p, :linha, :item, 1)"),
                   {{"l", Variante::Inteiro(lote)}, {"n", Variante::Texto(QStringLiteral("CX%1").arg(lote))},
                    {"p", Variante::Numero(peso)}, {"linha", Variante::Inteiro(linha)},
                    {"item", linha == 4 ? Variante::Inteiro(3006) : Variante::Nulo()}});
        evento_(linha, "Gerado Lote Entrada", preEtiqueta, lote, quando);
        return lote;
    }
    // A `preEtiqueta` or `lote` of 0 is stored as NULL. `quando` is pasted into the statement
    // because it is an SQL expression such as SYSDATE - 1.5, which a bound value could not carry;
    // pass it only text written in the test.
    void evento_(int linha, const QString &mensagem, qint64 preEtiqueta = 0, int lote = 0, const QString &quando = "SYSDATE")
    {
        s.executar(QStringLiteral("INSERT INTO velta_pcp.producao_automatica (id_producao_automatica, id_linha_producao, "
                                  "id_pre_etiqueta, id_lote_entrada, data_criacao, usuario_criacao, mensagem_erro) "
                                  "VALUES (:e, :linha, :pre, :lote, %1, USER, :m)").arg(quando),
                   {{"e", Variante::Inteiro(++evento)}, {"linha", Variante::Inteiro(linha)},
                    {"pre", preEtiqueta ? Variante::Inteiro64(preEtiqueta) : Variante::Nulo()},
                    {"lote", lote ? Variante::Inteiro(lote) : Variante::Nulo()}, {"m", Variante::Texto(mensagem)}});
    }
};

} // namespace

TEST_F(Painel, FigurasDeUmaLinhaAposEventosConhecidos)
{
    // The plant may already hold rows of today, so the figures are read once before the inserts
    // and most checks below compare differences.
    const QJsonObject antes = Linha(LerPainel(s), 4);
    ASSERT_FALSE(antes.isEmpty()) << "a linha 4 da planta de demonstração é automática";
    const double gravadasAntes = antes["dia"]["gravadas"].toDouble();
    const double recusadasAntes = antes["dia"]["recusadas"].toDouble();
    const double quilosAntes = antes["dia"]["quilos"].toDouble();
    const double e5Antes = Recusas(antes, "ERROR_0005");
    // Gives -1 when the item is not listed, which sets a missing item apart from an open one with
    // nothing produced.
    auto produzido = [](const QJsonObject &linha, int item) {
        for (const QJsonValue &i : linha["itens"].toArray())
            if (i["item"].toInt() == item)
                return i["produzido"].toDouble();
        return -1.0;
    };
    const double produzidoAntes = produzido(antes, 3006);
    const double ritmo5Antes = antes["ritmo"]["min5"].toDouble(), ritmo15Antes = antes["ritmo"]["min15"].toDouble();
    ASSERT_GE(produzidoAntes, 0) << "item 3006 of line 4 is open";

    caixa(4, 20.0, 100015);
    evento_(4, "ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)", 100015);
    evento_(4, "ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)", 100015);
    caixa(4, 19.5, 100016);
    evento_(4, "ERROR_0019: Layout de etiqueta com diferença no tamanho de caracteres permitidos.: 123");
    evento_(4, "conexão com o banco perdida");  // an unexpected failure's own text
    const int ultimoLote = caixa(4, 10.25, 100017);
    // yesterday's and another line's rows do not count for line 4 today
    caixa(4, 99, 100018, "SYSDATE - 1.5");
    evento_(4, "ERROR_0004: Código não gerado no encaixotamento (Caixa não existe)", 0, 0, "SYSDATE - 1.5");
    caixa(5, 50, 100019);
    s.executar("UPDATE velta_pcp.item_tabela_pcp SET quantidade_produzir = 20 WHERE id_item_tabela_pcp = 3006");

    const QJsonObject painel = LerPainel(s);
    const QJsonObject l = Linha(painel, 4);
    EXPECT_EQ(l["dia"]["gravadas"].toDouble() - gravadasAntes, 3);
    EXPECT_EQ(l["dia"]["recusadas"].toDouble() - recusadasAntes, 4);
    EXPECT_NEAR(l["dia"]["quilos"].toDouble() - quilosAntes, 49.75, 1e-9);
    EXPECT_EQ(Recusas(l, "ERROR_0005") - e5Antes, 2);
    // No baseline was taken for this code, so only a minimum can be checked.
    EXPECT_GE(Recusas(l, "ERROR_0019"), 1);
    EXPECT_GE(Recusas(l, "ERROR_9999"), 1) << "a text without a code counts as a general failure";
    for (const QJsonValue &r : l["recusas"].toArray())
        EXPECT_TRUE(r["codigo"].toString().startsWith("ERROR_")) << r["codigo"].toString().toStdString();
    EXPECT_EQ(l["recusas"].toArray().at(0)["descricao"].toString().isEmpty(), false);
    // the shift is within the day: the rows just written are in the current shift (or the day, off shift)
    EXPECT_GE(l["turno"]["gravadas"].toDouble(), 3);
    EXPECT_LE(l["turno"]["gravadas"].toDouble(), l["dia"]["gravadas"].toDouble());

    // the current rate: three more recorded boxes in the last 5 (and 15) minutes
    EXPECT_NEAR(l["ritmo"]["min5"].toDouble() - ritmo5Antes, 3.0 / 5, 0.1 + 1e-9);
    // Three boxes in 15 minutes make 0.2 a minute. The 0.1 allowed is what two readings, each off
    // by 0.05, can add up to; 1e-9 covers floating point.
    EXPECT_NEAR(l["ritmo"]["min15"].toDouble() - ritmo15Antes, 3.0 / 15, 0.1 + 1e-9);

    // boxes per minute: from the shift's start when it began more than 180 minutes ago, else the
    // last 180 minutes; the new rows among them
    const QJsonObject m = l["porMinuto"].toObject();
    const QDateTime agora = QDateTime::fromString(painel["agora"].toString(), "dd/MM/yyyy HH:mm:ss");
    const QDateTime inicioTurno = QDateTime::fromString(painel["inicioTurno"].toString(), Qt::ISODate);
    // Counts the minute in progress too: from 05:00:00 to 09:30:20 is 270 whole minutes plus one,
    // 271. Both times come from the same reading of the dashboard, so the test's own clock plays
    // no part.
    const qint64 minutosTurno = inicioTurno.secsTo(agora) / 60 + 1;
    // With a shift, 271 minutes give 271 entries and 61 minutes give 180.
    const qsizetype esperados = painel["turno"].isNull() ? 180 : std::max<qint64>(180, minutosTurno);
    ASSERT_EQ(m["minutos"].toArray().size(), esperados);
    ASSERT_EQ(m["gravadas"].toArray().size(), esperados);
    if (!painel["turno"].isNull() && minutosTurno >= 180) {
        EXPECT_EQ(m["minutos"].toArray().first().toString(), inicioTurno.toString("HH:mm"));
    }
    EXPECT_GE(Soma(m["gravadas"].toArray()), 3);
    EXPECT_GE(Soma(m["recusadas"].toArray()), 4);

    // the last boxes: newest first
    const QJsonArray u = l["ultimas"].toArray();
    // The three boxes and four refusals of today; the assertion also guards the indexing below.
    ASSERT_GE(u.size(), 7);
    EXPECT_EQ(u[0]["resultado"].toString(), "gravada");
    EXPECT_EQ(u[0]["preEtiqueta"].toString(), "100017");
    EXPECT_DOUBLE_EQ(u[0]["quilos"].toDouble(), 10.25);
    EXPECT_EQ(u[0]["caixa"].toString(), QStringLiteral("CX%1").arg(ultimoLote));
    EXPECT_EQ(u[1]["mensagem"].toString(), "conexão com o banco perdida");
    EXPECT_EQ(u[1]["resultado"].toString(), "recusada");
    // A refusal has no box row, so its weight is null and not 0.
    EXPECT_TRUE(u[1]["quilos"].isNull());

    // open items of line 4 with their progress; line 5's box is on line 5
    bool achou = false;
    for (const QJsonValue &i : l["itens"].toArray()) {
        if (i["item"].toInt() == 3006) {
            achou = true;
            EXPECT_EQ(i["planejado"].toDouble(), 20);
            // the four production boxes of line 4, whatever their day
            EXPECT_EQ(i["produzido"].toDouble(), produzidoAntes + 4);
            EXPECT_TRUE(i["produto"].toString().contains("PICANHA")) << i["produto"].toString().toStdString();
        }
    }
    // Without this the checks inside the loop would pass unseen if the item were missing.
    EXPECT_TRUE(achou);
    // Closed only after the checks above; the dashboard is read again because `painel` is a
    // snapshot.
    s.executar("UPDATE velta_pcp.item_tabela_pcp SET situacao = 'C' WHERE id_item_tabela_pcp = 3006");
    for (const QJsonValue &i : Linha(LerPainel(s), 4)["itens"].toArray())
        EXPECT_NE(i["item"].toInt(), 3006) << "a completed item is not open";
    EXPECT_FALSE(painel["dia"].toString().isEmpty());
}

TEST(TurnoAtual, DiaNoiteEForaDeTurno)
{
    // The shifts leave gaps at 22:00-22:30 and 04:30-05:00, and NOITE crosses midnight.
    const std::vector<monitor::TTurno> turnos = {{"1º TURNO", "05:00", "14:00", "1"}, {"2º TURNO", "14:00", "22:00", "2"},
                                                 {"NOITE", "22:30", "04:30", "3"}};
    const TDateTime dia = CodificarData(2026, 12, 15);
    struct Caso {
        const char *hora;
        const char *turno;  // nullptr: no shift
        double inicio;      // from the day, in hours
        double fim;
    };
    // A shift includes its start and excludes its end, so 14:00 belongs to the second. Hours count
    // from midnight of `dia`: at 23:00 the night runs from 22.5 to 28.5 (04:30 tomorrow), while at
    // 03:00 it is the one begun yesterday, from -1.5 to 4.5.
    const Caso casos[] = {
        {"05:00", "1º TURNO", 5, 14}, {"13:59", "1º TURNO", 5, 14}, {"14:00", "2º TURNO", 14, 22},
        {"22:10", nullptr, 0, 0},     {"23:00", "NOITE", 22.5, 28.5}, {"03:00", "NOITE", -1.5, 4.5},
        {"04:45", nullptr, 0, 0},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.hora);
        const QTime t = QTime::fromString(c.hora, "HH:mm");
        monitor::TTurno turno;
        TDateTime inicio = 0, fim = 0;
        // The time is added as a fraction of a day: 14:00 is 840 / 1440.0 = 0.5833. Dividing by
        // the integer 1440 would turn each case into midnight.
        const bool achou = monitor::TurnoAtual(turnos, dia + (t.hour() * 60 + t.minute()) / 1440.0, turno, inicio, fim);
        ASSERT_EQ(achou, c.turno != nullptr);
        if (!achou)
            continue;
        EXPECT_EQ(turno.descricao, QString::fromUtf8(c.turno));
        EXPECT_NEAR((inicio - dia) * 24, c.inicio, 1e-6);
        EXPECT_NEAR((fim - dia) * 24, c.fim, 1e-6);
    }
}
