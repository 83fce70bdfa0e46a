// Stored routines of the database stand-in that the cycle's statements call.
#include "platform/db/query.h"
#include "tests/support/planta_temporaria.h"

#include <gtest/gtest.h>

using namespace velta;

namespace {

Variante Valor(const QString &sql)
{
    db::Query q;
    q.setSQL(sql);
    q.open();
    return q.fields(0).valor();
}

void Exec(const QString &sql)
{
    db::Query q;
    q.setSQL(sql);
    q.execSQL();
}

} // namespace

TEST(RotinasProducao, TurnoDaOrdem)
{
    teste::PlantaTemporaria planta;
    const QString agora = Valor(QStringLiteral("select to_char(sysdate, 'HH24:MI') from dual")).toString();
    const QTime t = QTime::fromString(agora, QStringLiteral("HH:mm"));
    auto hhmi = [](QTime x) { return x.toString(QStringLiteral("HH:mm")); };
    // a shift around now, one that ended an hour ago, and a night shift over midnight around now
    Exec(QStringLiteral("insert into velta_pcp.turno (id_turno, hora_inicio, hora_fim) values (10, '%1', '%2')")
             .arg(hhmi(t.addSecs(-600)), hhmi(t.addSecs(600))));
    Exec(QStringLiteral("insert into velta_pcp.turno (id_turno, hora_inicio, hora_fim) values (11, '%1', '%2')")
             .arg(hhmi(t.addSecs(-7200)), hhmi(t.addSecs(-3600))));
    struct Caso {
        const char *turno;
        double esperado;
    } casos[] = {{"null", 1}, {"10", 1}, {"11", 0}};
    for (const auto &c : casos) {
        if (QString::fromLatin1(c.turno) != QLatin1String("null") && (t.hour() < 2 || t.hour() >= 22))
            continue;  // the fixed shifts above would cross midnight
        Exec(QStringLiteral("update velta_pcp.tabela_pcp set id_turno = %1 where id_tabela_pcp = 2001").arg(QString::fromLatin1(c.turno)));
        EXPECT_EQ(Valor(QStringLiteral("select velta_pcp.pkg_linha_producao.visualizaOpTurno(2001, 1, 'I') from dual")).toDouble(), c.esperado)
            << c.turno;
    }
    EXPECT_TRUE(Valor(QStringLiteral("select velta_pcp.pkg_linha_producao.visualizaOpTurno(9999, 1, 'I') from dual")).isNull());
}

TEST(RotinasProducao, SituacaoDoControleDeProducao)
{
    teste::PlantaTemporaria planta;
    auto situacao = [] {
        return Valor(QStringLiteral("select velta_pcp.pkg_historico_horas_tabela_pcp.situacao_tabela_pcp(2001) || '/' || "
                                    "nvl(velta_pcp.pkg_historico_horas_tabela_pcp.situacao_historico(2001), '-') from dual"))
            .toString();
    };
    EXPECT_EQ(situacao(), QStringLiteral("Não Iniciada/-"));
    Exec(QStringLiteral("insert into velta_pcp.historico_horas_tabela_pcp values (1, 2001, sysdate - 1, sysdate - 0.5, 'A')"));
    EXPECT_EQ(situacao(), QStringLiteral("Parada/A"));
    Exec(QStringLiteral("insert into velta_pcp.historico_horas_tabela_pcp values (2, 2001, sysdate - 0.1, null, 'S')"));
    EXPECT_EQ(situacao(), QStringLiteral("Iniciada/S"));
}

TEST(RotinasProducao, TaraDoProdutoEEtiquetaDoLote)
{
    teste::PlantaTemporaria planta;
    // product 101: packaging 0.6 and 0.01 per piece; an order tare replaces the packaging
    EXPECT_NEAR(Valor(QStringLiteral("select velta_ven.peso_bruto_produto(101, 0, 10, 1, 0) from dual")).toDouble(), 0.7, 1e-9);
    EXPECT_NEAR(Valor(QStringLiteral("select velta_ven.peso_bruto_produto(101, 0, 10, 1, 0.9) from dual")).toDouble(), 1.0, 1e-9);
    EXPECT_NEAR(Valor(QStringLiteral("select velta_ven.peso_bruto_produto(101, 0, null, 1, 0) from dual")).toDouble(), 0.6, 1e-9);
    EXPECT_TRUE(Valor(QStringLiteral("select velta_ven.peso_bruto_produto(999, 0, 1, 1, 0) from dual")).isNull());
    const QString data = Valor(QStringLiteral("select to_char(data_lote, 'DDMMYY') from velta_pcp.lote_separacao where id_lote_separacao = 1")).toString();
    EXPECT_EQ(Valor(QStringLiteral("select velta_pcp.pkg_lote_separacao.etiqueta_lote(1) from dual")).toString(), data + QStringLiteral("001"));
}

TEST(RotinasProducao, InconsistenciasContabeis)
{
    teste::PlantaTemporaria planta;
    Exec(QStringLiteral("insert into velta_fis.inconsistencia_contabil_pendente (codigo_empresa, chave, descricao_erro) values (1, 'K1', 'sem conta')"));
    Exec(QStringLiteral("BEGIN  VELTA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;END;"));
    EXPECT_EQ(Valor(QStringLiteral("select count(*) from velta_fis.inconsistencia_contabilizacao where chave = 'K1'")).toDouble(), 1);
    EXPECT_EQ(Valor(QStringLiteral("select count(*) from velta_fis.inconsistencia_contabil_pendente")).toDouble(), 0);
    Exec(QStringLiteral("insert into velta_fis.inconsistencia_contabil_pendente (codigo_empresa, chave) values (1, 'K2')"));
    Exec(QStringLiteral("BEGIN  VELTA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;  DELETE VELTA_FIS.INCONSISTENCIA_CONTABILIZACAO;END;"));
    EXPECT_EQ(Valor(QStringLiteral("select count(*) from velta_fis.inconsistencia_contabil_pendente")).toDouble(), 0);
    EXPECT_EQ(Valor(QStringLiteral("select count(*) from velta_fis.inconsistencia_contabilizacao")).toDouble(), 0);
}
