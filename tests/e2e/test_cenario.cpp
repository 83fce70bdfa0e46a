// The end-to-end scenario beside a demo on the same machine: with the demo plant's printer and line
// ports taken, a scenario still starts, and its plant names only end points of its own.
#include "tests/support/aplicacao_qt_core.h"
#include "apoio_e2e.h"

#include <QCoreApplication>
#include <QSet>
#include <QTcpServer>
#include <gtest/gtest.h>

using namespace velta;
using namespace velta::teste;

namespace {

[[maybe_unused]] auto *const g_ambiente = ::testing::AddGlobalTestEnvironment(new AmbienteQtCore);

QStringList Coluna(const TCenario &c, const QString &sql)
{
    QStringList valores;
    for (const QStringList &l : c.consultar(sql))
        valores << l.value(0);
    return valores;
}

} // namespace

TEST(Cenario, PortasPropriasComADemoRodando)
{
    // the demo's end points, held as a running demo holds them (or already held by one)
    std::vector<std::unique_ptr<QTcpServer>> demo;
    for (const quint16 p : std::initializer_list<quint16>{9100, 9201, 9202, 9203, 9204}) {
        demo.push_back(std::make_unique<QTcpServer>());
        demo.back()->listen(QHostAddress(QStringLiteral("127.0.0.1")), p);
    }

    TCenario c;
    ASSERT_EQ(c.problema(), QString());
    const PortasPlanta &p = c.portas();
    EXPECT_EQ(p.impressora, c.impressora().porta());
    const QSet<quint16> portas{p.impressora, p.aplipack, p.torfresma, p.balancaRede, p.clp};
    EXPECT_EQ(portas.size(), 5);
    for (const quint16 porta : portas)
        EXPECT_TRUE(porta < 9100 || porta > 9204) << porta;

    EXPECT_EQ(Coluna(c, QStringLiteral("SELECT DISTINCT porta_impressora_1 FROM velta_pcp.parametro_balanca")),
              QStringList{QStringLiteral("tcp://127.0.0.1:%1").arg(p.impressora)});
    EXPECT_EQ(Coluna(c, QStringLiteral("SELECT port_automatizacao FROM velta_pcp.linha_producao "
                                       "WHERE port_automatizacao IS NOT NULL ORDER BY id_linha_producao")),
              (QStringList{QString::number(p.aplipack), QString::number(p.torfresma)}));
    EXPECT_EQ(Coluna(c, QStringLiteral("SELECT ip_porta FROM velta_pcp.parametro_balanca_item WHERE ip_porta IS NOT NULL")),
              QStringList{QString::number(p.balancaRede)});
    EXPECT_EQ(Coluna(c, QStringLiteral("SELECT plc_tag_server FROM velta_pcp.parametro_balanca WHERE plc_tag_server IS NOT NULL")),
              QStringList{QStringLiteral("127.0.0.1:%1").arg(p.clp)});
}
