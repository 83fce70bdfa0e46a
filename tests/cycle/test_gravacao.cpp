// Recording of a box on the demo plant: the stock row with every literal column, the event row,
// the order item's completion, the label job; and a database failure at each statement of the
// recording, after which the box is either wholly recorded or not at all, the thread's failure row
// names nothing of it, and the same pre-label is recorded when the box comes again.
#include "apoio_ciclo.h"
#include "core/catalogo_erros.h"
#include "labels/etiqueta.h"
#include "platform/erro.h"

#include <gtest/gtest.h>

using namespace velta;
using velta::teste::CicloTeste;
using velta::teste::RegistroCaptura;

namespace {

double Numero(CicloTeste &c, const QString &sql)
{
    return c.Valor(sql).toDouble();
}

} // namespace

TEST(Gravacao, CaixaInteiraGravadaEEtiquetada)
{
    CicloTeste c;
    c.NovoCiclo(RegistroCaptura(1001, 100003, 10, QStringLiteral("20700")));
    c.regras->ProcessarCaixa();
    ASSERT_EQ(c.dados.vERRO, QString());

    db::Query le;
    le.setSQL(QStringLiteral("select * from velta_pcp.lote_entrada where id_lote_entrada = :id"));
    le.paramByName(QStringLiteral("id")).setAsFloat(c.dados.vIdLoteEntrada);
    le.open();
    ASSERT_EQ(le.recordCount(), 1);
    auto f = [&le](const char *n) { return le.fieldByName(QString::fromLatin1(n)); };
    const QString numero = f("numero_caixa").asString();
    EXPECT_EQ(numero.size(), 11);  // eight digits of the sequence and the factory code 012
    EXPECT_TRUE(numero.endsWith(QStringLiteral("012"))) << qPrintable(numero);
    EXPECT_DOUBLE_EQ(f("peso").asFloat(), 20);
    EXPECT_DOUBLE_EQ(f("tara_total").asFloat(), 0.7);
    EXPECT_DOUBLE_EQ(f("quantidade").asFloat(), 10);
    EXPECT_EQ(f("producao").asInteger(), 1);
    EXPECT_EQ(f("liberado").asInteger(), 0);
    EXPECT_EQ(f("estorno").asInteger(), 0);
    EXPECT_EQ(f("segunda_via").asInteger(), 0);
    EXPECT_EQ(f("tipo_embalagem").asString(), QStringLiteral("1"));
    EXPECT_EQ(f("utiliza_processo_producao").asInteger(), 0);
    EXPECT_EQ(f("peso_recipiente").asFloat(), 0);
    EXPECT_EQ(f("qtde_vara").asFloat(), 0);
    EXPECT_EQ(f("tara_total_vara").asFloat(), 0);
    EXPECT_EQ(f("usuario_criacao").asString(), QStringLiteral("OPERADOR"));
    EXPECT_EQ(f("especie_movimento").asString(), QStringLiteral("PRD"));
    EXPECT_EQ(f("tipo_movimento").asFloat(), 1);
    EXPECT_EQ(f("id_tabela_pcp").asFloat(), 2001);
    EXPECT_EQ(f("id_item_tabela_pcp").asFloat(), 3001);
    EXPECT_EQ(f("id_linha_producao").asFloat(), 1);
    EXPECT_EQ(f("codigo_sif").asFloat(), 1234);
    EXPECT_EQ(f("nome_terminal").asString(), QStringLiteral("ESTACAO01"));
    EXPECT_EQ(f("origem").asString(), QStringLiteral("P"));
    EXPECT_EQ(f("codigo_almoxarifado").asFloat(), 10);
    EXPECT_TRUE(f("peso_padrao_real").isNull());
    EXPECT_EQ(f("id_processo").asFloat(), 2);
    EXPECT_EQ(f("data_validade").asDateTime(), SomenteData(AgoraLocal()) + 90);

    // the event row marks the pre-label as used
    EXPECT_EQ(c.Valor(QStringLiteral("select mensagem_erro from velta_pcp.producao_automatica where id_pre_etiqueta = 100003 "
                                     "and id_lote_entrada = %1").arg(c.dados.vIdLoteEntrada)).toString(),
              QStringLiteral("Gerado Lote Entrada"));
    // the label job printed the box's label with its number on the terminal's port
    EXPECT_TRUE(c.lerImpressora().contains(numero)) << qPrintable(c.lerImpressora());
    // the demo box label shows the box's own tare, and the gross weight net + tare, as the grid does
    EXPECT_TRUE(c.lerImpressora().contains(QStringLiteral("PESO BRUTO: 20,700 KG   TARA: 0,700 KG"))) << qPrintable(c.lerImpressora());
    EXPECT_TRUE(c.monitor.contains(QStringLiteral("Gerado Numero Caixa:") + numero));
    EXPECT_TRUE(c.monitor.contains(QStringLiteral("Fim TGeraEtiquetaTesteira.CriarEtq(etq)")));

    // the same pre-label again is refused as used
    c.NovoCiclo(RegistroCaptura(1001, 100003, 10, QStringLiteral("20700")));
    c.regras->ProcessarCaixa();
    EXPECT_EQ(c.dados.vERRO, MensagemErro(5));
}

TEST(Gravacao, PesoPadraoEProcessoNaLinhaDeEstoque)
{
    CicloTeste c;
    c.NovoCiclo(RegistroCaptura(1002, 100006, 8, QStringLiteral("20980")));
    c.regras->ProcessarCaixa();
    ASSERT_EQ(c.dados.vERRO, QString());
    EXPECT_DOUBLE_EQ(Numero(c, QStringLiteral("select peso from velta_pcp.lote_entrada where id_lote_entrada = %1").arg(c.dados.vIdLoteEntrada)), 20);
    EXPECT_NEAR(Numero(c, QStringLiteral("select peso_padrao_real from velta_pcp.lote_entrada where id_lote_entrada = %1").arg(c.dados.vIdLoteEntrada)),
                20.3, 1e-9);
}

TEST(Gravacao, ConclusaoDoItem)
{
    struct Caso {
        const char *nome;
        const char *preparo;
        int caixasAnteriores;
        double pesoAnterior;
        qint64 produto, serial;
        int pecas;
        const char *gramas;
        const char *situacao;
    } casos[] = {
        {"decima caixa de 10", "update velta_pcp.item_tabela_pcp set quantidade_produzir = 10 where id_item_tabela_pcp = 3001",
         9, 20, 1001, 100003, 10, "20700", "C"},
        {"nona caixa de 10", "update velta_pcp.item_tabela_pcp set quantidade_produzir = 10 where id_item_tabela_pcp = 3001",
         8, 20, 1001, 100003, 10, "20700", "A"},
        {"item sem quantidade", "update velta_pcp.item_tabela_pcp set quantidade_produzir = null where id_item_tabela_pcp = 3001",
         0, 0, 1001, 100003, 10, "20700", "C"},
        {"quinta caixa de 20 kg em 100 kg", "update velta_pcp.item_tabela_pcp set quantidade_produzir = 100 where id_item_tabela_pcp = 3002",
         4, 20, 1002, 100006, 8, "20680", "C"},
        {"quinta caixa de 19,99 kg em 100 kg",
         "update velta_pcp.item_tabela_pcp set quantidade_produzir = 100 where id_item_tabela_pcp = 3002;"
         "update velta_ven.produto set permite_peso_padrao = 0 where sequencial_produto = 102",
         4, 20, 1002, 100006, 8, "20670", "A"},
    };
    for (const auto &caso : casos) {
        CicloTeste c;
        for (const QString &s : QString::fromLatin1(caso.preparo).split(QLatin1Char(';')))
            c.Exec(s);
        const double item = QString::fromLatin1(caso.nome).contains(QLatin1String("kg")) ? 3002 : 3001;
        // boxes recorded by another program count as well
        for (int i = 0; i < caso.caixasAnteriores; ++i)
            c.Exec(QStringLiteral("insert into velta_pcp.lote_entrada (id_lote_entrada, id_item_tabela_pcp, producao, peso) "
                                  "values (%1, %2, 1, %3)").arg(500 + i).arg(item).arg(caso.pesoAnterior));
        c.NovoCiclo(RegistroCaptura(caso.produto, caso.serial, caso.pecas, QString::fromLatin1(caso.gramas)));
        c.regras->ProcessarCaixa();
        ASSERT_EQ(c.dados.vERRO, QString()) << caso.nome;
        EXPECT_EQ(c.Valor(QStringLiteral("select situacao from velta_pcp.item_tabela_pcp where id_item_tabela_pcp = %1").arg(item)).toString(),
                  QString::fromLatin1(caso.situacao))
            << caso.nome;
    }
}

TEST(Gravacao, FalhaEmCadaComandoNaoDeixaCaixaPelaMetade)
{
    // Each case makes one statement of the recording fail with a real database error: a trigger
    // that aborts, or (PostgreSQL sequences have no triggers) a sequence at its maximum.
    struct Caso {
        const char *nome;
        const char *falha;
        const char *remocao;
        const char *mensagem;
    };
#ifdef VELTA_TESTE_PG
    const auto gatilho = [](const char *tabela, const char *quando = "") {
        return QStringLiteral("create function velta_pcp.tf() returns trigger language plpgsql as $$ "
                              "begin raise exception 'falha injetada'; end $$; "
                              "create trigger tf before %1 for each row %2 execute function velta_pcp.tf()")
            .arg(QLatin1String(tabela), QLatin1String(quando)).toStdString();
    };
    const std::string g[] = {gatilho("insert on velta_pcp.lote_entrada"), gatilho("update on velta_pcp.item_tabela_pcp"),
                             gatilho("insert on velta_pcp.producao_automatica", "when (new.id_lote_entrada is not null)"),
                             gatilho("update on velta_pcp.lote_separacao"), gatilho("update on velta_pcp.pre_etiqueta")};
    const char *semGatilho = "drop function velta_pcp.tf() cascade";
    const char *cheia = "reached maximum value of sequence";
    const Caso casos[] = {
        {"numero do lote de entrada",
         "do $$ begin execute format('alter sequence velta_pcp.sq_lote_entrada maxvalue %s', "
         "(select last_value from velta_pcp.sq_lote_entrada)); end $$",
         "alter sequence velta_pcp.sq_lote_entrada no maxvalue", cheia},
        {"linha de estoque", g[0].c_str(), semGatilho, "falha injetada"},
        {"conclusao do item", g[1].c_str(), semGatilho, "falha injetada"},
        {"numero do evento",
         "do $$ begin execute format('alter sequence velta_pcp.sq_producao_automatica maxvalue %s', "
         "(select last_value from velta_pcp.sq_producao_automatica)); end $$",
         "alter sequence velta_pcp.sq_producao_automatica no maxvalue", cheia},
        {"linha de evento", g[2].c_str(), semGatilho, "falha injetada"},
        {"lote de separacao", g[3].c_str(), semGatilho, "falha injetada"},
        {"pre-etiqueta no lote", g[4].c_str(), semGatilho, "falha injetada"},
    };
    const auto executar = [](CicloTeste &c, const char *sql) { c.planta.executarNativo(QString::fromUtf8(sql)); };
#else
    const char *semGatilho = "drop trigger velta_pcp.tf";
    const Caso casos[] = {
        {"numero do lote de entrada",
         "create trigger velta_pcp.tf before update on velta_sequence when old.sequence_name = 'SQ_LOTE_ENTRADA' "
         "begin select raise(abort, 'falha injetada'); end", semGatilho, "falha injetada"},
        {"linha de estoque",
         "create trigger velta_pcp.tf before insert on lote_entrada begin select raise(abort, 'falha injetada'); end",
         semGatilho, "falha injetada"},
        {"conclusao do item",
         "create trigger velta_pcp.tf before update on item_tabela_pcp begin select raise(abort, 'falha injetada'); end",
         semGatilho, "falha injetada"},
        {"numero do evento",
         "create trigger velta_pcp.tf before update on velta_sequence when old.sequence_name = 'SQ_PRODUCAO_AUTOMATICA' "
         "begin select raise(abort, 'falha injetada'); end", semGatilho, "falha injetada"},
        {"linha de evento",
         "create trigger velta_pcp.tf before insert on producao_automatica when new.id_lote_entrada is not null "
         "begin select raise(abort, 'falha injetada'); end", semGatilho, "falha injetada"},
        {"lote de separacao",
         "create trigger velta_pcp.tf before update on lote_separacao begin select raise(abort, 'falha injetada'); end",
         semGatilho, "falha injetada"},
        {"pre-etiqueta no lote",
         "create trigger velta_pcp.tf before update on pre_etiqueta begin select raise(abort, 'falha injetada'); end",
         semGatilho, "falha injetada"},
    };
    const auto executar = [](CicloTeste &c, const char *sql) { c.Exec(QString::fromUtf8(sql)); };
#endif
    for (const auto &caso : casos) {
        CicloTeste c;
        // the export order: lot step and recording; its item completes with this box
        c.Exec(QStringLiteral("update velta_pcp.item_tabela_pcp set quantidade_produzir = 2 where id_item_tabela_pcp = 3008"));
        c.Exec(QStringLiteral("update velta_pec.destino_abate set utiliza_coleta_lote = 0 where id_destino_abate = 2"));
        const QString registro = RegistroCaptura(1005, 100021, 10, QStringLiteral("20700"));
        auto estado = [&c] {
            return QStringList{
                c.Valor(QStringLiteral("select count(*) from velta_pcp.lote_entrada")).toString(),
                c.Valor(QStringLiteral("select count(*) from velta_pcp.producao_automatica where id_pre_etiqueta = 100021")).toString(),
                c.Valor(QStringLiteral("select situacao from velta_pcp.item_tabela_pcp where id_item_tabela_pcp = 3008")).toString(),
                c.Valor(QStringLiteral("select peso_produzido from velta_pcp.lote_separacao where id_lote_separacao = 1")).toString(),
                c.Valor(QStringLiteral("select nvl(id_lote_separacao, 0) from velta_pcp.pre_etiqueta where id_pre_etiqueta = 100021")).toString(),
            };
        };
        const QStringList antes = estado();
        executar(c, caso.falha);
        c.NovoCiclo(registro);
        QString mensagemFalha;
        try {
            c.regras->ProcessarCaixa();
            ADD_FAILURE() << caso.nome << ": no failure";
        } catch (const Erro &e) {
            mensagemFalha = e.mensagem();
            EXPECT_TRUE(e.mensagem().contains(QString::fromUtf8(caso.mensagem))) << caso.nome << ": " << qPrintable(e.mensagem());
        }
        EXPECT_EQ(estado(), antes) << caso.nome;

        // the reading thread's failure path: its general-failure row names no stock-entry number
        // of the undone recording (a failing event sequence keeps this row from being written too)
        c.dados.vERRO = MensagemErro(9999);
        int linhasFalha = 1;
        try {
            c.regras->GravarFalhaGeral(mensagemFalha);
        } catch (const Erro &) {
            linhasFalha = 0;
        }
        EXPECT_EQ(c.Valor(QStringLiteral("select count(*) from velta_pcp.producao_automatica where id_pre_etiqueta = 100021 "
                                         "and id_lote_entrada is not null")).toString(),
                  QStringLiteral("0"))
            << caso.nome;

        // the pre-label is still unused: once the fault is gone the box is recorded whole
        executar(c, caso.remocao);
        c.NovoCiclo(registro);
        c.regras->ProcessarCaixa();
        EXPECT_EQ(c.dados.vERRO, QString()) << caso.nome;
        const QStringList depois = estado();
        EXPECT_EQ(depois[0].toInt(), antes[0].toInt() + 1) << caso.nome;
        EXPECT_EQ(depois[1].toInt(), antes[1].toInt() + linhasFalha + 1) << caso.nome;
        EXPECT_EQ(depois[2], QStringLiteral("C")) << caso.nome;
    }
}

TEST(Gravacao, FalhaAoMontarEtiquetaDaErro9992)
{
    CicloTeste c;
    c.NovoCiclo(RegistroCaptura(1001, 100003, 10, QStringLiteral("20700")));
    c.regras->VerificarPreEtiqueta();
    c.regras->LerPeso();
    c.regras->LerPecas();
    c.regras->DefinirProcessoEOrdem();
    c.regras->VerificarPecasEPeso();
    c.regras->ProcessarLoteSeparacao();
    const QString numero = c.regras->GravarRegistro();
    ASSERT_EQ(c.dados.vERRO, QString());
    // the layout lookup of the label fails with a database error
    c.Exec(QStringLiteral("drop table velta_ven.layout_exp"));
    c.regras->GravarCaixa(1, numero);
    EXPECT_EQ(c.dados.vERRO, MensagemErro(9992));
    EXPECT_TRUE(c.lerImpressora().isEmpty());
    // the box stays recorded; a label-failure row follows its event row
    EXPECT_EQ(Numero(c, QStringLiteral("select count(*) from velta_pcp.lote_entrada where id_lote_entrada = %1").arg(c.dados.vIdLoteEntrada)), 1);
    EXPECT_EQ(Numero(c, QStringLiteral("select count(*) from velta_pcp.producao_automatica where id_pre_etiqueta = 100003 "
                                       "and mensagem_erro = '%1' and id_lote_entrada = %2").arg(MensagemErro(9992)).arg(c.dados.vIdLoteEntrada)),
              1);
}

TEST(Gravacao, EtiquetaDaCaixa)
{
    CicloTeste c;
    // classification CCO with a trolley of 0.3 on a packaging tare of 0.5
    c.Exec(QStringLiteral("update velta_ven.produto set tipo_classificacao = 'CCO', utiliza_gancheira = 0, tara_carretilha = 0.3, "
                          "tara_embalagem_peca = 0 where sequencial_produto = 101"));
    c.Exec(QStringLiteral("update velta_ven.embalagem set peso = 0.5 where id_embalagem = 1"));
    c.Exec(QStringLiteral("insert into velta_pcp.parametro_lote (id_parametro_lote, operacao_lote, numero_lote) values (1, 'RP', '77')"));
    c.Exec(QStringLiteral("update velta_pcp.item_tabela_pcp set id_parametro_lote = 1, sexo = 'M', dias_congelamento = 3 where id_item_tabela_pcp = 3001"));
    c.NovoCiclo(RegistroCaptura(1001, 100003, 10, QStringLiteral("20800")));
    c.regras->ProcessarCaixa();
    ASSERT_EQ(c.dados.vERRO, QString());
    EXPECT_DOUBLE_EQ(Numero(c, QStringLiteral("select tara_total from velta_pcp.lote_entrada where id_lote_entrada = %1").arg(c.dados.vIdLoteEntrada)), 0.8);
    EXPECT_EQ(c.Valor(QStringLiteral("select especie_movimento from velta_pcp.lote_entrada where id_lote_entrada = %1").arg(c.dados.vIdLoteEntrada)).toString(),
              QStringLiteral("PRD"));

    const TEtiqueta etq = c.regras->MontarEtiquetaCaixa(1, QStringLiteral("00000099012"));
    EXPECT_DOUBLE_EQ(static_cast<double>(etq.tara), 0.5);
    EXPECT_EQ(etq.especieMovimento, QStringLiteral("REP"));
    EXPECT_EQ(etq.tipoMovimento, 3);
    EXPECT_EQ(etq.numeroLote, 77);
    EXPECT_EQ(etq.qtdEtiquetas, 1);
    EXPECT_EQ(etq.qtdPC, 10);  // the box's pieces: the label's QUANTIDADE
    EXPECT_FALSE(etq.usaSpoolImpressora);
    EXPECT_EQ(etq.idLayoutImpressao, 1);
    EXPECT_EQ(etq.portaImpressora, c.arquivoImpressora());
    EXPECT_EQ(etq.sexo.toString(), QStringLiteral("M"));
    EXPECT_EQ(etq.dataCongelamento.toDateTime(), c.dados.p_data + 3);
    EXPECT_EQ(etq.idTabelaPcp.toDouble(), 2001);
    EXPECT_EQ(etq.codigoFabricaCodBar, QStringLiteral("12"));
    EXPECT_TRUE(etq.imprimeCodigoFabricaCodBar);
    EXPECT_EQ(etq.codigoSif, QStringLiteral("1234"));
    EXPECT_TRUE(etq.codigoCliente.isNull());
}

// On a Torfresma line, a record identical to the box recorded for its pre-label a short while ago
// is the controller's resend (its reply was lost): answered as recorded, with nothing recorded or
// printed again and a monitor line; another weight, an old recording or the setting turned off
// keep the used pre-label's refusal.
TEST(Gravacao, ReenvioDaCaixaGravadaNaLinhaTorfresma)
{
    CicloTeste c(4);
    ASSERT_EQ(c.dados.vEsteira, QStringLiteral("Torfresma"));
    EXPECT_EQ(c.regras->janelaReenvioSegundos, 600);  // the default: 10 minutes
    const QString registro = QStringLiteral("0000010020000100015R1008%20700g");
    c.NovoCiclo(registro);
    c.regras->ProcessarCaixa();
    ASSERT_EQ(c.dados.vERRO, QString());
    ASSERT_FALSE(c.dados.caixaReenviada);
    const double lote = c.dados.vIdLoteEntrada;
    const auto linhas = [&] {
        return std::make_pair(Numero(c, QStringLiteral("select count(*) from velta_pcp.producao_automatica")),
                              Numero(c, QStringLiteral("select count(*) from velta_pcp.lote_entrada")));
    };
    const auto antes = linhas();
    ASSERT_FALSE(c.lerImpressora().isEmpty());

    c.monitor.clear();
    c.NovoCiclo(registro);
    c.regras->ProcessarCaixa();
    EXPECT_EQ(c.dados.vERRO, QString());
    EXPECT_TRUE(c.dados.caixaReenviada);
    EXPECT_EQ(c.dados.vIdLoteEntrada, 0);
    EXPECT_EQ(linhas(), antes);
    EXPECT_EQ(c.lerImpressora(), QString());  // no label (a new cycle starts with no printer file)
    ASSERT_EQ(c.monitor.filter(QStringLiteral("Reenvio da caixa já gravada")).size(), 1) << c.monitor.join('\n').toStdString();
    EXPECT_TRUE(c.monitor.filter(QStringLiteral("Reenvio da caixa já gravada"))[0].startsWith(
        QStringLiteral("Reenvio da caixa já gravada (pré-etiqueta 0000100015, lote de entrada %1, gravada em ")
            .arg(static_cast<qint64>(lote))));
    EXPECT_FALSE(c.monitor.contains(QStringLiteral("Inicio TGeraEtiquetaTesteira.CriarEtq(etq)")));

    // another weight is another box of the used pre-label
    c.NovoCiclo(QStringLiteral("0000010020000100015R1008%20650g"));
    c.regras->ProcessarCaixa();
    EXPECT_EQ(c.dados.vERRO, MensagemErro(5));
    EXPECT_FALSE(c.dados.caixaReenviada);
    // the same record once the setting is off
    c.regras->janelaReenvioSegundos = 0;
    c.NovoCiclo(registro);
    c.regras->ProcessarCaixa();
    EXPECT_EQ(c.dados.vERRO, MensagemErro(5));
    // the same record 11 minutes after the recording
    c.regras->janelaReenvioSegundos = 600;
    c.Exec(QStringLiteral("update velta_pcp.producao_automatica set data_criacao = data_criacao - 11 / 1440.0 "
                          "where id_lote_entrada = %1").arg(lote));
    c.NovoCiclo(registro);
    c.regras->ProcessarCaixa();
    EXPECT_EQ(c.dados.vERRO, MensagemErro(5));
    EXPECT_FALSE(c.dados.caixaReenviada);
    EXPECT_EQ(linhas(), antes);
}
