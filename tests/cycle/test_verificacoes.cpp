// The checks a captured box passes before it is recorded, on the demo plant: pre-label, line,
// sample state, weights, pieces, order, tare.
#include "apoio_ciclo.h"
#include "core/catalogo_erros.h"
#include "cycle/tara_peso.h"
#include "cycle/verificacao_pre_etiqueta.h"
#include "platform/erro.h"

#include <gtest/gtest.h>

using namespace velta;
using velta::teste::CicloTeste;
using velta::teste::RegistroCaptura;

namespace {

struct CasoVerificacao {
    const char *nome;
    qint32 linha;
    const char *preparo;  // statements run before the box, separated by ';'
    qint64 produto, serial;
    int pecas;
    const char *gramas;
    int erro;  // 0: the box passes every check
};

void Preparar(CicloTeste &c, const char *preparo)
{
    for (const QString &s : QString::fromUtf8(preparo).split(QLatin1Char(';'), Qt::SkipEmptyParts))
        c.Exec(s);
}

} // namespace

TEST(Verificacoes, TabelaDeVerificacoesDaCaixa)
{
    const CasoVerificacao casos[] = {
        {"codigo de produto zerado", 1, "", 0, 100003, 10, "20700", 1},
        {"serial zerado", 1, "", 1001, 0, 10, "20700", 1},
        {"pre-etiqueta ja utilizada", 1, "", 1005, 100002, 10, "20700", 5},
        {"pre-etiqueta utilizada em linha inativa", 1,
         "insert into velta_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_pre_etiqueta, "
         "id_lote_entrada, data_criacao, usuario_criacao) values (90, 6, 100024, 77, sysdate, 'X')",
         1001, 100024, 10, "20700", 5},
        {"pre-etiqueta inexistente", 1, "", 1001, 999999, 10, "20700", 4},
        {"linha inativa", 1, "", 1001, 100024, 10, "20700", 14},
        {"amostra nao coletada", 1, "", 1005, 100001, 10, "20700", 18},
        {"amostra nao coletada em linha inativa", 1,
         "update velta_pcp.pre_etiqueta set amostra = 'S' where id_pre_etiqueta = 100024", 1001, 100024, 10, "20700", 18},
        {"amostra coletada segue", 1,
         "update velta_pcp.pre_etiqueta set amostra = 'S', data_coleta_amostra = sysdate where id_pre_etiqueta = 100003",
         1001, 100003, 10, "20700", 0},
        {"peso vazio", 1, "", 1001, 100003, 10, "", 2},
        {"peso zero", 1, "", 1001, 100003, 10, "0", 2},
        {"peso nao numerico", 1, "", 1001, 100003, 10, "12a45", 2},
        {"asuan sem pecas", 5, "", 1004, 100018, 0, "50000", 10},
        {"outra esteira com 0 pecas", 1, "", 1001, 100003, 0, "20600", 0},
        {"produto sem ordem na linha", 1, "", 1004, 100003, 10, "20700", 6},
        {"item sem limite de pecas recusa 1 peca", 1,
         "update velta_pcp.item_tabela_pcp set qtd_maxima_pecas = 0 where id_item_tabela_pcp = 3001",
         1001, 100003, 1, "20610", 12},
        {"pecas abaixo do minimo", 1,
         "update velta_pcp.item_tabela_pcp set qtd_minima_pecas = 5 where id_item_tabela_pcp = 3001",
         1001, 100003, 4, "20640", 11},
        {"pecas acima do maximo", 1, "", 1001, 100003, 31, "20910", 12},
        // product 1001: gross 20 kg gives limits 14 / 34 kg; tare 0.6 + 10 x 0.01 = 0.7
        {"liquido 13,9 abaixo do minimo", 1, "", 1001, 100003, 10, "14600", 8},
        {"liquido 14 no minimo", 1, "", 1001, 100003, 10, "14700", 0},
        {"liquido 34 no maximo", 1, "", 1001, 100003, 10, "34700", 0},
        {"liquido 34,01 acima do maximo", 1, "", 1001, 100003, 10, "34710", 9},
        {"limites do item", 2, "", 1003, 100008, 6, "11000", 8},
        // product 1002: standard weight 20 kg, band 19.5 to 20.5; tare 0.6 + 8 x 0.01
        {"peso padrao 19,4 fora da faixa", 1, "", 1002, 100006, 8, "20080", 15},
        {"peso padrao 20,6 fora da faixa", 1, "", 1002, 100006, 8, "21280", 15},
        {"peso padrao 19,5 na faixa", 1, "", 1002, 100006, 8, "20180", 0},
    };
    for (const auto &caso : casos) {
        CicloTeste c(caso.linha);
        Preparar(c, caso.preparo);
        c.NovoCiclo(RegistroCaptura(caso.produto, caso.serial, caso.pecas, QString::fromLatin1(caso.gramas)));
        VerificarCaixa(c.caixa);
        EXPECT_EQ(c.dados.vCodigoErro, caso.erro) << caso.nome;
        EXPECT_EQ(c.dados.vERRO, caso.erro ? MensagemErro(caso.erro) : QString()) << caso.nome;
    }
}

TEST(Verificacoes, SerialZeradoNaoConsultaOBanco)
{
    CicloTeste c;
    // without the pre-label table any statement would fail
    c.Exec(QStringLiteral("drop table velta_pcp.pre_etiqueta"));
    c.NovoCiclo(RegistroCaptura(1001, 0, 10, QStringLiteral("20700")));
    EXPECT_NO_THROW(VerificarPreEtiqueta(c.caixa));
    EXPECT_EQ(c.dados.vERRO, MensagemErro(1));
}

TEST(Verificacoes, CodigoDeProdutoNaoNumericoEFalhaGeral)
{
    CicloTeste c;
    c.NovoCiclo(QStringLiteral("00000X0010000100003R1010%20700g"));
    EXPECT_THROW(ProcessarCaixa(c.caixa), Erro);
}

TEST(Verificacoes, DadosDaCaixaAposAOrdem)
{
    CicloTeste c;
    c.NovoCiclo(RegistroCaptura(1001, 100003, 10, QStringLiteral("20700")));
    VerificarCaixa(c.caixa);
    ASSERT_EQ(c.dados.vERRO, QString());
    const TDadosCiclo &d = c.dados;
    EXPECT_EQ(d.FCodigoProduto, QStringLiteral("1001"));
    EXPECT_EQ(d.vLinhaProducao, 1);
    EXPECT_EQ(d.vEmpresa, 1);
    EXPECT_EQ(c.estacao.codigoSIF.load(), 1234);
    EXPECT_EQ(d.numero_op, QStringLiteral("2001"));
    EXPECT_EQ(d.FSequencialProduto, QStringLiteral("101"));
    EXPECT_EQ(d.Origem, QStringLiteral("P"));
    EXPECT_EQ(d.codigo_almoxarifado, 10);  // the window's process
    EXPECT_EQ(d.vIdProcesso, 2);
    EXPECT_DOUBLE_EQ(d.peso_minimo, 14);
    EXPECT_DOUBLE_EQ(d.peso_maximo, 34);
    EXPECT_DOUBLE_EQ(d.p_tara, 0.7);
    EXPECT_DOUBLE_EQ(d.idioma_padrao, 14);  // the material layout's language
    const TDateTime hoje = SomenteData(AgoraLocal());
    EXPECT_EQ(d.data_producao.toDateTime(), hoje);
    EXPECT_EQ(d.data_Validade.toDateTime(), hoje + 90);  // the product's 90 days
    EXPECT_EQ(c.ciclo.diaProducao, hoje);
}

TEST(Verificacoes, DatasDoItemEValidade)
{
    struct Caso {
        const char *nome;
        const char *preparo;
        double diasEsperados;  // validity minus the production date; < 0: null
        bool dataDoItem;
    } casos[] = {
        {"data de producao do item", "update velta_pcp.item_tabela_pcp set data_producao = trunc(sysdate) - 5 where id_item_tabela_pcp = 3001", 90, true},
        {"validade do item", "update velta_pcp.item_tabela_pcp set dias_validade = 10 where id_item_tabela_pcp = 3001", 10, false},
        {"produto sem validade", "update velta_ven.produto set dias_validade = null where sequencial_produto = 101", -1, false},
        {"validade pela data de etiqueta", "update velta_pcp.item_tabela_pcp set data_etiqueta = trunc(sysdate) + 2 where id_item_tabela_pcp = 3001", 92, false},
    };
    for (const auto &caso : casos) {
        CicloTeste c;
        c.Exec(QString::fromLatin1(caso.preparo));
        c.NovoCiclo(RegistroCaptura(1001, 100003, 10, QStringLiteral("20700")));
        VerificarCaixa(c.caixa);
        ASSERT_EQ(c.dados.vERRO, QString()) << caso.nome;
        const TDateTime hoje = SomenteData(AgoraLocal());
        EXPECT_EQ(c.dados.data_producao.toDateTime(), caso.dataDoItem ? hoje - 5 : hoje) << caso.nome;
        if (caso.diasEsperados < 0)
            EXPECT_TRUE(c.dados.data_Validade.isNull()) << caso.nome;
        else
            EXPECT_EQ(c.dados.data_Validade.toDateTime() - c.dados.p_data, caso.diasEsperados) << caso.nome;
    }
}

TEST(Verificacoes, TaraDaCaixa)
{
    struct Caso {
        const char *nome;
        qint32 linha;
        const char *preparo;
        qint64 produto, serial;
        int pecas;
        const char *gramas;  // within the box's weight limits
        double tara;
    } casos[] = {
        // packaging 0.6, plastic 0.1, no order tare, product tare 0.6 + 10 x 0.04 = 1.0: 1.0 - (0.6 - 0.1)
        {"embalagem plastica", 2,
         "update velta_ven.embalagem set peso = 0.6 where id_embalagem = 2;"
         "update velta_ven.produto set tara_embalagem_peca = 0.04 where sequencial_produto = 103",
         1003, 100008, 10, "14500", 0.5},
        {"tara da ordem", 1, "update velta_pcp.item_tabela_pcp set tara_ordem_producao = 0.9 where id_item_tabela_pcp = 3001",
         1001, 100003, 10, "20700", 0.9},
        // carcass on trolley and hook rack: company trolley 2.0 and hook rack 1.5
        {"carretilha e gancheira da empresa", 5, "", 1004, 100018, 1, "40000", 3.5},
        {"carretilha do produto", 5, "update velta_ven.produto set tara_carretilha = 1.5 where sequencial_produto = 104",
         1004, 100018, 1, "40000", 3.0},
        {"sem gancheira", 5, "update velta_ven.produto set utiliza_gancheira = 0 where sequencial_produto = 104",
         1004, 100018, 1, "40000", 2.0},
    };
    for (const auto &caso : casos) {
        CicloTeste c(caso.linha);
        Preparar(c, caso.preparo);
        c.NovoCiclo(RegistroCaptura(caso.produto, caso.serial, caso.pecas, QString::fromLatin1(caso.gramas)));
        VerificarCaixa(c.caixa);
        ASSERT_EQ(c.dados.vERRO, QString()) << caso.nome;
        EXPECT_NEAR(c.dados.p_tara, caso.tara, 1e-9) << caso.nome;
    }
}

TEST(Verificacoes, PesoPadraoGravaOPesoDoProduto)
{
    CicloTeste c;
    // gross 20.98, tare 0.68: real 20.3, recorded 20
    c.NovoCiclo(RegistroCaptura(1002, 100006, 8, QStringLiteral("20980")));
    VerificarCaixa(c.caixa);
    ASSERT_EQ(c.dados.vERRO, QString());
    EXPECT_DOUBLE_EQ(c.dados.Peso_Gravar, 20);
    EXPECT_NEAR(c.dados.vPesoPadraoReal, 20.3, 1e-9);
}

TEST(Verificacoes, ControleDePecasPeloDestino)
{
    struct Caso {
        const char *nome;
        const char *preparo;
        int pecas;
        int erro;
        bool controle;
    } casos[] = {
        // deboning order 2001 received 3 weighings, factor 2: 6 pieces may be produced
        {"pecas dentro do restante", "", 6, 0, true},
        {"pecas acima do restante", "", 7, 17, true},
        {"linha desativa o controle", "update velta_pcp.linha_producao set desativar_controle_pc_produz = 1 where id_linha_producao = 1",
         7, 0, false},
    };
    for (const auto &caso : casos) {
        CicloTeste c;
        c.Exec(QStringLiteral("update velta_pec.destino_abate set utiliza_controle_peca = 1 where id_destino_abate = 1"));
        c.Exec(QStringLiteral("update velta_pcp.item_tabela_pcp set fator_rastreabilidade_desossa = 2 where id_item_tabela_pcp = 3001"));
        for (int i = 1; i <= 3; ++i)
            c.Exec(QStringLiteral("insert into velta_pec.pesagem_desossa (id_pesagem_desossa, id_tabela_pcp, sequencial_produto, peso) "
                                  "values (%1, 2001, 104, 100)").arg(i));
        Preparar(c, caso.preparo);
        c.NovoCiclo(RegistroCaptura(1001, 100003, caso.pecas, QStringLiteral("20700")));
        VerificarCaixa(c.caixa);
        EXPECT_EQ(c.dados.utilizaControlePC, caso.controle) << caso.nome;
        EXPECT_EQ(c.dados.vERRO, caso.erro ? MensagemErro(caso.erro) : QString()) << caso.nome;
    }
}

TEST(Verificacoes, ProcessoSelecionadoFiltraOsItens)
{
    CicloTeste c;
    // the item belongs to process 1; the window's process is 2
    c.Exec(QStringLiteral("update velta_pcp.item_tabela_pcp set id_processo = 1 where id_item_tabela_pcp = 3001"));
    c.NovoCiclo(RegistroCaptura(1001, 100003, 10, QStringLiteral("20700")));
    VerificarCaixa(c.caixa);
    EXPECT_EQ(c.dados.vERRO, MensagemErro(6));
}

TEST(Verificacoes, SugerePesoPadrao)
{
    CicloTeste c;
    EXPECT_DOUBLE_EQ(SugerePesoPadrao(Variante::Texto(QStringLiteral("1002"))), 20);
    EXPECT_DOUBLE_EQ(SugerePesoPadrao(Variante::Texto(QStringLiteral("987654"))), 0);
}
