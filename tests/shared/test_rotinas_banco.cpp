// Shared database routines on a real stand-in database built by the project's own schema.
#include "tests/support/planta_temporaria.h"

#include "shared/rotinas_banco.h"
#include "platform/db/query.h"
#include "platform/erro.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

using namespace velta;
using velta::teste::PlantaTemporaria;

namespace {

class Rotinas : public ::testing::Test {
protected:
    PlantaTemporaria planta{PlantaTemporaria::Conteudo::Esquema};

    void executar(const QString &sql, std::vector<db::Parametro> p = {}) { planta.sessao()->executar(sql, p); }
    db::Resultado consultar(const QString &sql) { return planta.sessao()->executar(sql); }
};

} // namespace

TEST_F(Rotinas, DataHoraDoServidor)
{
    EXPECT_NEAR(DataHoraServidor(), AgoraLocal(), 2.0 / 86400);
}

TEST_F(Rotinas, ProximoValorSequencia)
{
    const double a = ProximoValorSequencia(QStringLiteral("  velta_pcp.sq_numero_caixa "));
    EXPECT_EQ(ProximoValorSequencia(QStringLiteral("VELTA_PCP.SQ_NUMERO_CAIXA")), a + 1);
    try {
        ProximoValorSequencia(QStringLiteral(" velta_pcp.sq_nada "));
        FAIL();
    } catch (const Erro &e) {
        EXPECT_EQ(e.mensagem(), QStringLiteral("Sequence velta_pcp.sq_nada não existe!"));
    }
}

TEST_F(Rotinas, BuscarValorCampoEConfiguracao)
{
    executar(QStringLiteral("insert into velta_fis.empresa (codigo_empresa, razao_social) values (7, 'Frigorífico Sete')"));
    executar(QStringLiteral("insert into velta_fis.empresa (codigo_empresa, razao_social) values (8, 'Frigorífico Sete')"));
    EXPECT_EQ(BuscarValorCampo(QStringLiteral("VELTA_FIS.EMPRESA"), QStringLiteral("RAZAO_SOCIAL"),
                               QStringLiteral("CODIGO_EMPRESA"), Variante::Numero(7))
                  .toString(),
              QStringLiteral("Frigorífico Sete"));
    EXPECT_TRUE(BuscarValorCampo(QStringLiteral("VELTA_FIS.EMPRESA"), QStringLiteral("RAZAO_SOCIAL"),
                                 QStringLiteral("CODIGO_EMPRESA"), Variante::Numero(99))
                    .isNull());
    // several matching rows: the first one's value
    EXPECT_EQ(BuscarValorCampo(QStringLiteral("VELTA_FIS.EMPRESA"), QStringLiteral("CODIGO_EMPRESA"),
                               QStringLiteral("RAZAO_SOCIAL"), Variante::Texto(QStringLiteral("Frigorífico Sete")),
                               QStringLiteral("CODIGO_EMPRESA > 7"))
                  .toDouble(),
              8);

    executar(QStringLiteral("delete from velta.config_velta"));
    EXPECT_TRUE(BuscarConfiguracaoSistema(QStringLiteral("utiliza_rendimento")).isNull());
    executar(QStringLiteral("insert into velta.config_velta (utiliza_rendimento) values (1)"));
    EXPECT_EQ(BuscarConfiguracaoSistema(QStringLiteral("utiliza_rendimento")).toDouble(), 1);
}

TEST_F(Rotinas, EmpresaAtualNomeELogotipo)
{
    executar(QStringLiteral("insert into velta_fis.empresa (codigo_empresa, razao_social) values (1, 'Frigorífico Um')"));
    QImage logo(4, 3, QImage::Format_RGB32);
    logo.fill(Qt::red);
    QByteArray bmp;
    QBuffer buf(&bmp);
    buf.open(QIODevice::WriteOnly);
    logo.save(&buf, "BMP");
    executar(QStringLiteral("insert into velta_fis.empresa (codigo_empresa, razao_social, logotipo) values (2, 'Dois', :l)"),
             {db::Parametro{QStringLiteral("l"), Variante::Binario(bmp)}});

    executar(QStringLiteral("BEGIN VELTA.PKG_VELTA.SET_EMPRESA(1); END;"));
    EXPECT_EQ(BuscarEmpresaAtual().tipo(), TipoVariante::Integer);
    EXPECT_EQ(BuscarEmpresaAtual().toDouble(), 1);
    EXPECT_TRUE(BuscarLogotipoEmpresa().isNull());  // company without a logo
    executar(QStringLiteral("BEGIN VELTA.PKG_VELTA.SET_EMPRESA(2); END;"));
    const QImage lido = BuscarLogotipoEmpresa();
    ASSERT_FALSE(lido.isNull());
    EXPECT_EQ(lido.size(), QSize(4, 3));
    executar(QStringLiteral("update velta_fis.empresa set logotipo = :l where codigo_empresa = 2"),
             {db::Parametro{QStringLiteral("l"), Variante::Binario(QByteArray("not an image"))}});
    EXPECT_TRUE(BuscarLogotipoEmpresa().isNull());

    EXPECT_EQ(BuscarNomeEmpresa(1), QStringLiteral("FRIGORÍFICO UM"));
    EXPECT_EQ(BuscarNomeEmpresa(55), QString());
    // no statement for 0 or less: still answered with the database gone
    db::RegistroBancos::Remover(QStringLiteral("Data_Base"));
    EXPECT_EQ(BuscarNomeEmpresa(0), QStringLiteral("<Todas>"));
    EXPECT_EQ(BuscarNomeEmpresa(-1), QStringLiteral("<Todas>"));
    EXPECT_THROW(BuscarNomeEmpresa(1), ErroBanco);
}

TEST_F(Rotinas, UsuarioDoBanco)
{
    EXPECT_EQ(BuscarUsuarioBanco(), QStringLiteral("OPERADOR"));
}

TEST_F(Rotinas, ClausulaInPorTipoDeValor)
{
    LimparClausulaIn(9);
    InserirClausulaIn(9, Variante::Numero(12.5));
    InserirClausulaIn(9, Variante::Inteiro(40));
    InserirClausulaIn(9, Variante::Data(CodificarData(2026, 12, 15)));
    InserirClausulaIn(9, Variante::Data(CodificarData(2026, 12, 15) + CodificarHora(6, 30, 0)));
    InserirClausulaIn(9, Variante::Texto(QStringLiteral("abc")));
    InserirClausulaIn(8, Variante::Inteiro(1));
    for (const Variante &v : {Variante::Logico(true), Variante::Nulo(), Variante(), Variante::Inteiro64(5)}) {
        try {
            InserirClausulaIn(9, v);
            ADD_FAILURE() << "accepted kind " << static_cast<int>(v.tipo());
        } catch (const Erro &e) {
            EXPECT_EQ(e.mensagem(), QStringLiteral("Tipo de dado inválido!"));
        }
    }
    const auto r = consultar(QStringLiteral(
        "select numero, data, caracter from velta.clausula_in where chave = 9 order by numero, data, caracter"));
    ASSERT_EQ(r.linhas.size(), 5u);
    // numbers and dates went in as text and were converted as the session's formats say
    std::vector<double> numeros;
    std::vector<double> datas;
    QStringList textos;
    for (const auto &l : r.linhas) {
        if (!l[0].isNull())
            numeros.push_back(l[0].toDouble());
        if (!l[1].isNull())
            datas.push_back(l[1].toDateTime());
        if (!l[2].isNull())
            textos << l[2].toString();
    }
    EXPECT_EQ(numeros, (std::vector<double>{12.5, 40}));
    ASSERT_EQ(datas.size(), 2u);
    EXPECT_DOUBLE_EQ(datas[0], CodificarData(2026, 12, 15));
    EXPECT_NEAR(datas[1], CodificarData(2026, 12, 15) + CodificarHora(6, 30, 0), 1e-6);
    EXPECT_EQ(textos, QStringList{QStringLiteral("abc")});
    LimparClausulaIn(9);
    EXPECT_EQ(consultar(QStringLiteral("select count(*) from velta.clausula_in")).linhas[0][0].toDouble(), 1);
}

TEST(NomeEstacao, RegraDoNomeDoCliente)
{
    const QString pc = QStringLiteral("maquina-de-embalagem-01");
    struct Caso {
        std::optional<QString> cliente;
        QString esperado;
    };
    const Caso casos[] = {
        {std::nullopt, QStringLiteral("MAQUINA-DE-EMBA")},
        {QStringLiteral("Console"), QStringLiteral("MAQUINA-DE-EMBA")},
        {QStringLiteral("MS Sans Serif"), QStringLiteral("MAQUINA-DE-EMBA")},
        {QStringLiteral("abc"), QStringLiteral("MAQUINA-DE-EMBA")},
        {QStringLiteral("   "), QStringLiteral("MAQUINA-DE-EMBA")},
        {QStringLiteral("esta?cao"), QStringLiteral("MAQUINA-DE-EMBA")},
        {QStringLiteral("esta") + QChar(0x00FF), QStringLiteral("MAQUINA-DE-EMBA")},
        {QStringLiteral("estacao01"), QStringLiteral("ESTACAO01")},
        {QStringLiteral(" ab "), QStringLiteral("MAQUINA-DE-EMBA")},
        {QStringLiteral(" abcd "), QStringLiteral(" ABCD ")},  // returned as read, untrimmed
    };
    for (const auto &c : casos)
        EXPECT_EQ(EscolherNomeEstacao(c.cliente, pc), c.esperado) << c.cliente.value_or(QStringLiteral("<none>")).toStdString();
    qputenv("ClientName", "terminal7");
    EXPECT_EQ(NomeEstacao(), QStringLiteral("TERMINAL7"));
    qunsetenv("ClientName");
}

TEST(HexParaTextoUnicode, ParesDeDigitosEmUtf16)
{
    EXPECT_EQ(HexParaTextoUnicode("410042"), QStringLiteral("A"));
    EXPECT_EQ(HexParaTextoUnicode("4100420"), QStringLiteral("A"));
    EXPECT_EQ(HexParaTextoUnicode("41004200E700"), QStringLiteral("ABç"));
    EXPECT_EQ(HexParaTextoUnicode(""), QString());
}
