// Event rows of refused boxes, general, label and start-up failures; the error label; the error table.
#include "apoio_ciclo.h"
#include "core/catalogo_erros.h"
#include "cycle/contexto_linha.h"
#include "cycle/eventos_producao.h"
#include "cycle/falha_caixa.h"
#include "cycle/thread_leitura.h"
#include "labels/etiqueta.h"
#include "platform/erro.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace velta;
using velta::teste::CicloTeste;
using velta::teste::ControladorDoTeste;
using velta::teste::RegrasDoTeste;
using velta::teste::RegistroCaptura;

namespace {

// Every column is kept as text, so a NULL compares equal to QString() and one comparison covers
// both numeric and text columns.
struct Evento {
    QString linha, preEtiqueta, loteEntrada, dataProducao, stringPlc, mensagem, ordem;
};

// Reads the row with the highest id, without filtering by line or pre-label. Call it right after
// the write under test, because any later event row would take its place.
Evento UltimoEvento()
{
    db::Query q;
    q.setSQL(QStringLiteral("select * from velta_pcp.producao_automatica order by id_producao_automatica desc"));
    q.open();
    auto t = [&q](const char *n) { return q.fieldByName(QString::fromLatin1(n)).asString(); };
    // The values are matched to the fields by position, so this order must follow the declaration
    // in Evento; id_tabela_pcp ends up in ordem.
    return Evento{t("id_linha_producao"), t("id_pre_etiqueta"), t("id_lote_entrada"), t("data_producao"),
                  t("string_plc"), t("mensagem_erro"), t("id_tabela_pcp")};
}

} // namespace

TEST(Eventos, LinhaDeEventoDaCaixaRecusada)
{
    // erro is the number given to MensagemErro; linha and preEtiqueta are the texts expected in
    // the row, empty for NULL. The last two cases share error 1 but differ in the row: a record
    // whose first value is 0 is refused before its pre-label is taken and leaves the column empty,
    // while serial 0 is stored as "0".
    struct Caso {
        const char *nome;
        qint32 linhaJanela;
        QString registro;
        int erro;
        const char *linha, *preEtiqueta;
    } casos[] = {
        {"pre-etiqueta inexistente sem serial", 4, RegistroCaptura(1001, 999999, 10, QStringLiteral("20700")), 4, "4", ""},
        {"pre-etiqueta utilizada com serial", 4, RegistroCaptura(1005, 100002, 10, QStringLiteral("20700")), 5, "4", "100002"},
        {"falha antes da pre-etiqueta na linha da janela", 4, RegistroCaptura(0, 100003, 10, QStringLiteral("20700")), 1, "4", ""},
        {"serial zerado guarda a pre-etiqueta 0", 4, RegistroCaptura(1001, 0, 10, QStringLiteral("20700")), 1, "4", "0"},
    };
    for (const auto &caso : casos) {
        // Each case builds its own fixture, so the error state of one refusal cannot reach the
        // next.
        CicloTeste c(caso.linhaJanela);  // line 4 prints no error label
        c.NovoCiclo(caso.registro);
        ProcessarCaixa(c.caixa);
        // The refusal is checked before its row is written: with another error in vERRO, the row
        // checks below would be about a different refusal.
        ASSERT_EQ(c.dados.vERRO, MensagemErro(caso.erro)) << caso.nome;
        GravarFalhaCiclo(c.caixa);
        const Evento e = UltimoEvento();
        EXPECT_EQ(e.linha, QString::fromLatin1(caso.linha)) << caso.nome;
        EXPECT_EQ(e.preEtiqueta, QString::fromLatin1(caso.preEtiqueta)) << caso.nome;
        EXPECT_EQ(e.mensagem, MensagemErro(caso.erro)) << caso.nome;
        EXPECT_EQ(e.stringPlc, caso.registro) << caso.nome;
        EXPECT_EQ(e.loteEntrada, QString()) << caso.nome;
    }
}

// Error 12 is raised once the box's order is known, so the row carries the order and the
// production date, which the earlier refusals cannot fill.
TEST(Eventos, CaixaRecusadaDepoisDaOrdemLevaDataEOrdem)
{
    CicloTeste c(4);
    c.SelecionarLinha(1);
    c.dados.vImprimiEtiquetaErro = 0;
    c.NovoCiclo(RegistroCaptura(1001, 100003, 31, QStringLiteral("20700")));
    ProcessarCaixa(c.caixa);
    ASSERT_EQ(c.dados.vERRO, MensagemErro(12));
    // Cleared again just before the write, so that whatever the selection and the checks left in
    // the flag cannot start an error label here.
    c.dados.vImprimiEtiquetaErro = 0;
    GravarFalhaCiclo(c.caixa);
    const Evento e = UltimoEvento();
    EXPECT_EQ(e.ordem, QStringLiteral("2001"));
    EXPECT_EQ(e.dataProducao, FormatarData(SomenteData(AgoraLocal())));
}

TEST(Eventos, FalhaGeralGuardaAMensagemDoBanco)
{
    CicloTeste c(4);
    // With the table renamed, a query of the checks fails inside the database and raises an error
    // whose text names the table. That gives a real database message to follow into the row.
    c.Exec(QStringLiteral("alter table velta_fis.empresa rename to empresa_antiga"));
    c.NovoCiclo(RegistroCaptura(1001, 100003, 10, QStringLiteral("20700")));
    QString mensagem;
    try {
        ProcessarCaixa(c.caixa);
    } catch (const Erro &e) {
        mensagem = e.mensagem();
    }
    // mensagem is filled only by the catch, so an empty text means that ProcessarCaixa did not
    // throw and there is no general failure to record.
    ASSERT_FALSE(mensagem.isEmpty());
    GravarFalhaGeral(c.caixa, mensagem);
    const Evento e = UltimoEvento();
    EXPECT_EQ(e.mensagem, mensagem);
    // The row must hold the database's own text and not the fixed text of error 9999, which would
    // hide the cause.
    EXPECT_NE(e.mensagem, MensagemErro(9999));
    EXPECT_TRUE(e.mensagem.contains(QStringLiteral("empresa"))) << qPrintable(e.mensagem);
    // The pre-label had already been read when the query failed, so the row can still name it.
    EXPECT_EQ(e.preEtiqueta, QStringLiteral("100003"));
}

// A box whose record holds a field that is not a number, or whose checks meet a database error,
// ends in the general failure: the controller gets "500: " with the general-failure text and the
// failure's own message, the row keeps that message alone, and no error label is printed, also
// on a line that prints them for refused boxes. The reading thread goes on with the next box.
TEST(Eventos, FalhaGeralNaThreadDeLeitura)
{
    CicloTeste c(4);  // Torfresma
    c.Exec(QStringLiteral("update velta_pcp.linha_producao set imprime_etiqueta_erro = 1 where id_linha_producao = 4"));
    c.SelecionarLinha(4);
    TThreadLeitura thread(c.estacao, nullptr);
    thread.dados().vEsteira = c.dados.vEsteira;
    thread.dados().vImprimiEtiquetaErro = 1;
    // The rules are built on the thread's own dados and not on c.dados, so that the loop and the
    // checks work on the same box state.
    auto regras = std::make_unique<TCicloCaixa>(c.estacao, thread.dados());
    regras->estado().opcoesEtiqueta.pausaAposCopia = std::chrono::milliseconds(0);
    auto controlador = std::make_unique<ControladorDoTeste>();
    // The reference is taken before ownership moves to the thread. Moving the unique_ptr leaves
    // the object where it is, so the reference stays valid as long as the thread keeps its
    // controller.
    ControladorDoTeste &torfresma = *controlador;
    // The parts are handed over before start(), since the loop needs its controller and rules from
    // its first pass.
    thread.definirPartes(std::move(controlador), std::make_unique<RegrasDoTeste>(std::move(regras)));
    thread.start();

    const QString geral = MensagemErro(9999) + QStringLiteral("-");
    // The records are cut by position: the first nine characters give '00000X002', the next ten
    // '0000100X15', and the two before the percent sign 'X8'. The database error has to stay last,
    // because its rename is not undone and would make the boxes after it fail too.
    const struct {
        const char *nome;
        QString registro;
        QString mensagem;  // of the row; empty: the database's own (the rename below)
        bool recusada;     // a refused box (its reply "400: ", its error label)
    } casos[] = {
        {"produto nao numerico", QStringLiteral("00000X0020000100015R1008%20700g"),
         QStringLiteral("'00000X002' is not a valid floating point value"), false},
        {"serial nao numerico", QStringLiteral("0000010020000100X15R1008%20700g"),
         QStringLiteral("'0000100X15' is not a valid floating point value"), false},
        {"pecas nao numericas", QStringLiteral("0000010020000100015R10X8%20700g"),
         QStringLiteral("'X8' is not a valid floating point value"), false},
        {"pre-etiqueta inexistente", QStringLiteral("0000010020000999999R1008%20700g"), MensagemErro(4), true},
        {"erro do banco", QStringLiteral("0000010020000100015R1008%20700g"), QString(), false},
    };
    // One running thread takes all five records, so a failure that ended the loop would show as a
    // missing reply to the next record.
    for (const auto &caso : casos) {
        SCOPED_TRACE(caso.nome);
        if (caso.mensagem.isEmpty())
            c.Exec(QStringLiteral("alter table velta_fis.empresa rename to empresa_antiga"));
        // The printer port is a file here. Removing it before each box makes its existence
        // afterwards prove that this very box printed a label.
        QFile::remove(c.arquivoImpressora());
        const QStringList respostas = torfresma.caixa(caso.registro);
        ASSERT_EQ(respostas.size(), 1) << respostas.join(QLatin1Char('|')).toStdString();
        const Evento e = UltimoEvento();
        EXPECT_EQ(e.stringPlc, caso.registro);
        if (caso.recusada) {
            EXPECT_EQ(respostas[0], QStringLiteral("400: ") + caso.mensagem);
            EXPECT_EQ(e.mensagem, caso.mensagem);
            EXPECT_TRUE(QFile::exists(c.arquivoImpressora()));  // the line prints error labels
            continue;
        }
        if (caso.mensagem.isEmpty()) {
            // the database's message: not one of the station's texts, and naming what it missed
            EXPECT_FALSE(e.mensagem.startsWith(QStringLiteral("ERROR_"))) << e.mensagem.toStdString();
            EXPECT_TRUE(e.mensagem.contains(QStringLiteral("empresa"))) << e.mensagem.toStdString();
        } else {
            EXPECT_EQ(e.mensagem, caso.mensagem);
        }
        // The reply and the row are tied together: for the pieces case the reply is "500: ", the
        // text of error 9999, a hyphen and "'X8' is not a valid floating point value", and the row
        // holds only that last part.
        EXPECT_EQ(respostas[0], QStringLiteral("500: ") + geral + e.mensagem);
        EXPECT_FALSE(QFile::exists(c.arquivoImpressora()));
    }
    // The thread is stopped and joined before the flag is read, so no late failure of the loop can
    // be missed.
    thread.Terminate();
    thread.wait();
    EXPECT_FALSE(c.estacao.vErroThread.load());
}

TEST(Eventos, FalhaDeInicio)
{
    CicloTeste c(5);
    // A start-up failure has no box behind it: only the message and the line are passed, so the
    // row's other columns stay empty.
    GravarFalhaInicio(MensagemErro(9994), 5);
    const Evento e = UltimoEvento();
    EXPECT_EQ(e.linha, QStringLiteral("5"));
    EXPECT_EQ(e.mensagem, MensagemErro(9994));
    // The five texts are joined so that one comparison proves them all empty.
    EXPECT_EQ(e.preEtiqueta + e.loteEntrada + e.dataProducao + e.stringPlc + e.ordem, QString());
}

TEST(Eventos, EtiquetaDeErroQuandoALinhaPede)
{
    for (const qint32 linha : {1, 4}) {  // line 1 prints error labels, line 4 does not
        CicloTeste c(linha);
        c.NovoCiclo(RegistroCaptura(1005, 100002, 10, QStringLiteral("20700")));
        ProcessarCaixa(c.caixa);
        ASSERT_EQ(c.dados.vERRO, MensagemErro(5));
        GravarFalhaCiclo(c.caixa);
        // the label job of the error layout ran and recorded the layout's use
        EXPECT_EQ(c.Valor(QStringLiteral("select data_utilizacao from velta_ven.layout_exp where id_layout_exp = 2")).isNull(), linha != 1)
            << linha;
    }
}

// A box refused because its pre-label's line is inactive: the line statement has no row and so no
// error layout. No error label is started (its dialog about a missing layout would halt the line);
// the monitor says why.
TEST(Eventos, LinhaSemLayoutDeErroNaoImprimeEtiquetaDeErro)
{
    // The list is static because a Qt message handler is a plain function pointer, so the lambda
    // cannot capture a local. A static outlives the test, hence the clear.
    static QStringList avisos;
    avisos.clear();
    const QtMessageHandler anterior = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) { avisos << m; });
    CicloTeste c(1);  // line 1 prints error labels
    c.Exec(QStringLiteral("update velta_pcp.pre_etiqueta set id_linha_producao = 6 where id_pre_etiqueta = 100003"));
    c.NovoCiclo(RegistroCaptura(1001, 100003, 10, QStringLiteral("20700")));
    ProcessarCaixa(c.caixa);
    ASSERT_EQ(c.dados.vERRO, MensagemErro(14));
    // The flag is still on at this point, so the label is held back by the missing layout and not
    // by the line's setting.
    ASSERT_EQ(c.dados.vImprimiEtiquetaErro, 1);
    GravarFalhaCiclo(c.caixa);
    // The handler is process-wide and is put back before the checks, so that later messages and
    // other tests do not write into this list.
    qInstallMessageHandler(anterior);

    EXPECT_EQ(UltimoEvento().mensagem, MensagemErro(14));
    EXPECT_TRUE(avisos.filter(QStringLiteral("Layout")).isEmpty()) << avisos.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(c.monitor.filter(QStringLiteral("não informa o layout de erro")).size(), 1) << c.monitor.join(QLatin1Char('|')).toStdString();
}

TEST(Eventos, RegistroDaEtiquetaDeErro)
{
    CicloTeste c;
    c.NovoCiclo(RegistroCaptura(1005, 100002, 10, QStringLiteral("20700")));
    ProcessarCaixa(c.caixa);
    // The last argument 0 makes idIdioma fall back to 14; the call at the end of the test passes 3
    // and gets 3.
    const TEtiqueta etq = MontarEtiquetaErro(c.caixa, 1, QStringLiteral("57"), 0);
    EXPECT_EQ(etq.numeroCaixa, QStringLiteral("57"));
    EXPECT_EQ(etq.idIdioma.toDouble(), 14);
    EXPECT_EQ(etq.idLayoutImpressao, 2);
    EXPECT_TRUE(etq.usaSpoolImpressora);
    EXPECT_TRUE(etq.imprimeTesteira);
    EXPECT_EQ(etq.dataBaseName, QStringLiteral("data_base"));
    EXPECT_EQ(etq.portaImpressora, c.arquivoImpressora());
    EXPECT_EQ(MontarEtiquetaErro(c.caixa, 1, QStringLiteral("57"), 3).idIdioma.toDouble(), 3);
}

TEST(Eventos, TabelaDeErros)
{
    CicloTeste c;
    db::Query q;
    q.setSQL(TextoListError());
    q.open();
    // The 30 rows are codes 0001 to 0022, at positions 0 to 21, followed by the eight codes 9992
    // to 9999; the checks below pin both ends of the gap.
    ASSERT_EQ(q.recordCount(), 30);
    QStringList codigos;
    for (q.first(); !q.eof(); q.next())
        codigos << q.fieldByName(QStringLiteral("CODIGO")).asString();
    EXPECT_EQ(codigos.first(), QStringLiteral("ERROR_0001"));
    EXPECT_EQ(codigos[21], QStringLiteral("ERROR_0022"));
    EXPECT_EQ(codigos[22], QStringLiteral("ERROR_9992"));
    EXPECT_EQ(codigos.last(), QStringLiteral("ERROR_9999"));
    EXPECT_FALSE(codigos.contains(QStringLiteral("ERROR_0023")));
    // The loop above left the cursor past the last row, so it must go back before a field is read.
    q.first();
    EXPECT_EQ(q.fieldByName(QStringLiteral("LABEL2")).asString(), QStringLiteral("0000000000000000000000%12345g"));
    for (q.first(); !q.eof(); q.next()) {
        const QString codigo = q.fieldByName(QStringLiteral("CODIGO")).asString();
        if (codigo == QLatin1String("ERROR_0010")) {
            EXPECT_TRUE(q.fieldByName(QStringLiteral("DESCRICAO")).asString().startsWith(QStringLiteral("ERROR_0010")));
            EXPECT_EQ(q.fieldByName(QStringLiteral("LABEL2")).asString(), QStringLiteral("CCCCCCCCCSSSSSSSSSST00%12345g"));
        }
        if (codigo == QLatin1String("ERROR_9994")) {
            EXPECT_EQ(q.fieldByName(QStringLiteral("DESCRICAO")).asString(), QStringLiteral("Erro ao buscar nomes da tag's na tabela de parâmetros"));
        }
        if (codigo == QLatin1String("ERROR_0020")) {
            EXPECT_EQ(q.fieldByName(QStringLiteral("DESCRICAO")).asString(), QStringLiteral("Caixa selecionada para Coleta de Amostra."));
        }
    }
}

TEST(Eventos, ErrosComTextoComposto)
{
    EXPECT_EQ(MensagemErro0019(QStringLiteral("123")),
              QStringLiteral("ERROR_0019: Layout de etiqueta com diferença no tamanho de caracteres permitidos.: 123"));
    // The weight is written with a dot for thousands, a comma for decimals and two decimal places:
    // 1234.5 becomes 1.234,50.
    EXPECT_EQ(MensagemErro0022(QStringLiteral("2007"), 1234.5),
              QStringLiteral("ERROR_0022: Operação não permitida! A O.P ( 2007 ), falta pesar 1.234,50 Kg, é necessário concluir a mesma!"));
}

TEST(Eventos, CicloFicaNaLinhaComQueFoiIniciado)
{
    // the window's context moves to another line while a cycle runs: the cycle keeps its own, so a
    // read refused before its pre-label is read still goes to the line the thread was started on
    CicloTeste c(4);
    // The cycle must be built before the context moves, since it takes its line when it is
    // created. It shares c.dados with the fixture, so the record given to c.NovoCiclo is the one
    // it processes.
    TCicloCaixa ciclo(c.estacao, c.dados);
    AbrirContextoLinha(c.estacao, 1);
    c.NovoCiclo(RegistroCaptura(0, 100003, 10, QStringLiteral("20700")));
    ciclo.ProcessarCaixa();
    ASSERT_EQ(c.dados.vERRO, MensagemErro(1));
    c.dados.vImprimiEtiquetaErro = 0;
    ciclo.GravarFalhaCiclo();
    // A cycle that looked at the station only when writing the row would give "1" here.
    EXPECT_EQ(UltimoEvento().linha, QStringLiteral("4"));
}
