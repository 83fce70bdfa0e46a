// The label job thread: copies, box numbers, main and secondary layouts, the operator's dialog,
// termination, and the process-wide lock of port jobs; labels reach a virtual label printer over TCP.
#include "apoio_etiquetas.h"

#include "apps/velta-labelprinter/impressora_virtual.h"
#include "labels/gera_etiqueta.h"
#include "labels/mensagem_padrao.h"
#include "platform/spooler.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace velta;
using namespace velta::teste;
using namespace std::chrono_literals;

namespace {

class JobEtiqueta : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(impressora.ouvir(QHostAddress::LocalHost, 0));
        planta.executar(QStringLiteral("insert into velta_pcp.parametro_numero_etiqueta values (1, '0000000', 1)"));
        planta.proximoNumeroCaixa(45);
        planta.layoutZpl(5, QStringLiteral("SELECT :NUMERO_CAIXA N, :CRACHA C FROM DUAL"), QStringLiteral("^XA^FD<<C>><<N>>^FS^XZ"));
        planta.layoutZpl(6, QStringLiteral("SELECT :NUMERO_CAIXA N FROM DUAL"), QStringLiteral("^XA^FDSEC<<N>>^FS^XZ"));
        planta.layoutZpl(7, QStringLiteral("SELECT :LOTE N FROM DUAL"), QStringLiteral("^XA^FD<<N>>^FS^XZ"));
    }

    TEtiqueta etiqueta(const QString &numero, qint32 copias)
    {
        TEtiqueta e = EtiquetaBasica(QStringLiteral("tcp://127.0.0.1:%1").arg(impressora.porta()), 5, numero);
        e.qtdEtiquetas = copias;
        e.idLinhaProducao = 10;
        return e;
    }
    std::unique_ptr<TGeraEtiquetaTesteira> criar(const TEtiqueta &e, std::chrono::milliseconds pausa = 1ms)
    {
        TOpcoesEtiqueta opcoes;
        opcoes.pausaAposCopia = pausa;
        opcoes.pastaEtiquetas = QDir(dir.path()).filePath(QStringLiteral("VELTA"));
        return TGeraEtiquetaTesteira::CriarEtq(e, opcoes);
    }
    static void terminar(TGeraEtiquetaTesteira &job) { ASSERT_TRUE(EsperarAte([&] { return job.processoTerminado(); })); }
    /// Labels received, once the printer has taken `n` of them (or time ran out).
    QList<QByteArray> recebidas(qsizetype n)
    {
        if (n > 0)
            EsperarAte([&] { return impressora.etiquetas().size() >= n; }, 5000);
        QTest::qWait(50);  // a label too many would show up here
        return impressora.etiquetas();
    }

    PlantaEtiquetas planta;
    QTemporaryDir dir;
    TImpressoraVirtual impressora;
    ColetorMensagens coletor;
};

TEST_F(JobEtiqueta, ZeroOuNegativoImprimeUmaCopia)
{
    for (qint32 copias : {0, -2}) {
        auto job = criar(etiqueta(QStringLiteral("ISENTO"), copias));
        terminar(*job);
        EXPECT_EQ(job->etiquetaDoJob().qtdEtiquetas, 1);
        EXPECT_EQ(job->etiquetaDoJob().iteracaoEtiquetas, 1);
    }
    EXPECT_EQ(recebidas(2), (QList<QByteArray>{"^XA^FDISENTO^FS^XZ", "^XA^FDISENTO^FS^XZ"}));
    EXPECT_TRUE(coletor.mensagens.isEmpty());
}

TEST_F(JobEtiqueta, NumerosDaCaixaPorCopia)
{
    struct Caso {
        const char *numero;
        QList<QByteArray> esperado;
    } casos[] = {
        {"isento", {"^XA^FDisento^FS^XZ", "^XA^FDisento^FS^XZ", "^XA^FDisento^FS^XZ"}},  // kept, nothing drawn
        {"345", {"^XA^FD345^FS^XZ", "^XA^FD0000045012^FS^XZ", "^XA^FD0000046012^FS^XZ"}},  // given, then drawn
        {"", {"^XA^FD0000047012^FS^XZ", "^XA^FD0000048012^FS^XZ", "^XA^FD0000049012^FS^XZ"}},  // all drawn
    };
    qsizetype total = 0;
    for (const Caso &c : casos) {
        TEtiqueta e = etiqueta(QString::fromLatin1(c.numero), 3);
        e.codigoFabricaCodBar = QStringLiteral("99");
        auto job = criar(e);
        terminar(*job);
        total += 3;
        EXPECT_EQ(recebidas(total).mid(total - 3), c.esperado) << c.numero;
    }
    EXPECT_TRUE(coletor.mensagens.isEmpty());
}

TEST_F(JobEtiqueta, PrincipalEDepoisSecundariaPorCopia)
{
    TEtiqueta e = etiqueta(QStringLiteral("ISENTO"), 2);
    e.idLayoutImpressaoSecundaria = 6;
    e.cracha = QStringLiteral("P");
    auto job = criar(e);
    terminar(*job);
    EXPECT_EQ(recebidas(4), (QList<QByteArray>{"^XA^FDPISENTO^FS^XZ", "^XA^FDSECISENTO^FS^XZ", "^XA^FDPISENTO^FS^XZ",
                                               "^XA^FDSECISENTO^FS^XZ"}));
}

TEST_F(JobEtiqueta, PrincipalQueFalhaPulaASecundariaETentaAProximaCopia)
{
    TEtiqueta e = etiqueta(QStringLiteral("ISENTO"), 2);
    e.idLayoutImpressao = 7;
    e.idLayoutImpressaoSecundaria = 6;
    auto job = criar(e);
    terminar(*job);
    const QString msg = QStringLiteral("Parâmetro (LOTE) informado no SQL do Layout de Etiqueta (7) não previsto na Rotina de Impressão");
    EXPECT_EQ(coletor.textos(), (QStringList{msg, msg}));
    EXPECT_TRUE(recebidas(0).isEmpty());
}

TEST_F(JobEtiqueta, LayoutInexistenteMostraUmDialogoEEncerra)
{
    TEtiqueta e = etiqueta(QStringLiteral("345"), 3);
    e.idLayoutImpressao = 404;
    auto job = criar(e);
    terminar(*job);
    ASSERT_EQ(coletor.mensagens.size(), 1);
    const auto &m = coletor.mensagens[0];
    EXPECT_EQ(m.texto, QStringLiteral("Verifique a existência do Layout Informado(404)!"));
    EXPECT_EQ(m.tamanhoFonte, 20);
    EXPECT_TRUE(m.som);
    EXPECT_TRUE(m.somenteOk);
    EXPECT_EQ(job->etiquetaDoJob().iteracaoEtiquetas, 1);
    EXPECT_TRUE(recebidas(0).isEmpty());
}

TEST_F(JobEtiqueta, PedidoDeTerminoTerminaACopiaENaoComecaOutra)
{
    auto job = criar(etiqueta(QStringLiteral("ISENTO"), 5), 1000ms);
    ASSERT_TRUE(EsperarAte([&] { return impressora.etiquetas().size() == 1; }, 5000));
    job->Terminate();  // during the pause after the first copy
    terminar(*job);
    EXPECT_EQ(job->etiquetaDoJob().iteracaoEtiquetas, 1);
    EXPECT_EQ(recebidas(1).size(), 1);
}

TEST_F(JobEtiqueta, CopiaDoRegistroEBancoDoJob)
{
    TEtiqueta e = etiqueta(QStringLiteral("ISENTO"), 1);
    e.cracha = QStringLiteral("ANTES");
    auto job = criar(e);
    e.cracha = QStringLiteral("DEPOIS");
    terminar(*job);
    EXPECT_EQ(recebidas(1), QList<QByteArray>{"^XA^FDANTESISENTO^FS^XZ"});
    EXPECT_EQ(job->dataBaseNameThread(), QStringLiteral("data_base"));

    e.dataBaseName = QStringLiteral("  Data_Base ");
    auto outro = criar(e);
    terminar(*outro);
    EXPECT_EQ(outro->dataBaseNameThread(), QStringLiteral("Data_Base"));
}

TEST_F(JobEtiqueta, DoisJobsDePortaNaoSeIntercalam)
{
    TEtiqueta a = etiqueta(QStringLiteral("ISENTO"), 3);
    a.cracha = QStringLiteral("A");
    TEtiqueta b = a;
    b.cracha = QStringLiteral("B");
    auto jobA = criar(a, 30ms);
    auto jobB = criar(b, 30ms);
    terminar(*jobA);
    terminar(*jobB);
    QByteArray ordem;
    for (const QByteArray &l : recebidas(6))
        ordem += l.mid(6, 1);
    EXPECT_TRUE(ordem == "AAABBB" || ordem == "BBBAAA") << ordem.toStdString();
}

TEST_F(JobEtiqueta, JobDoSpoolerNaoEsperaATravaDosJobsDePorta)
{
    TImpressoraVirtual filaVirtual;
    ASSERT_TRUE(filaVirtual.ouvir(QHostAddress::LocalHost, 0));
    ServidorCupsPrivado cups;
    if (!cups.iniciar({{QStringLiteral("Zebra_Generic_Raw"), filaVirtual.porta(), true}}))
        GTEST_SKIP() << "servidor CUPS privado indisponível: " << cups.motivo().toStdString();
    spooler::SelecionarImpressora(QString());

    planta.layoutRegistros(8, QStringLiteral("SELECT :NUMERO_CAIXA CAIXA FROM DUAL"));
    planta.registro(81, 8, 1, 0);
    planta.campo(81, 1, QStringLiteral("C"), QVariant(), QVariant(), QStringLiteral("CAIXA "));
    planta.campo(81, 2, QStringLiteral("V"), QVariant(), QVariant(), QStringLiteral("CAIXA"));

    auto porta = criar(etiqueta(QStringLiteral("ISENTO"), 3), 700ms);
    ASSERT_TRUE(EsperarAte([&] { return impressora.etiquetas().size() == 1; }, 5000));
    TEtiqueta s = etiqueta(QStringLiteral("777"), 1);
    s.idLayoutImpressao = 8;
    s.usaSpoolImpressora = true;
    auto doSpooler = criar(s);
    terminar(*doSpooler);
    EXPECT_FALSE(porta->processoTerminado());  // the port job still holds the lock
    ASSERT_TRUE(EsperarAte([&] { return filaVirtual.etiquetas().size() == 1; }, 10000));
    EXPECT_EQ(filaVirtual.etiquetas().at(0), QByteArray("CAIXA 777\r\n"));
    terminar(*porta);
    EXPECT_TRUE(coletor.mensagens.isEmpty()) << coletor.textos().join(QLatin1Char('|')).toStdString();
}

/// The database cannot be reached while a recorded box's label is printed, and comes back: on
/// PostgreSQL the server is stopped and started again; on the embedded plant another program
/// holds the write lock of the layouts' file, past the job connection's short wait, so that the
/// layout's date of use, written before the label goes out, cannot be written.
class EtiquetaEsperaBanco : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(impressora.ouvir(QHostAddress::LocalHost, 0));
        planta.layoutRegistros(8, QStringLiteral("SELECT :NUMERO_CAIXA CAIXA FROM DUAL"));
        planta.registro(81, 8, 1, 1);
        planta.campo(81, 1, QStringLiteral("C"), QVariant(), 6, QStringLiteral("CAIXA "));
        planta.campo(81, 2, QStringLiteral("V"), QVariant(), 3, QStringLiteral("CAIXA"));
#ifndef VELTA_TESTE_PG
        db::RegistroBancos::Registrar(
            kBancoJob, std::make_shared<db::Session>(db::CriarBackendSqlite(planta.planta().pasta(), QStringLiteral("OPERADOR"),
                                                                            erpdb::Rotinas(), 200)));
#endif
    }
    void TearDown() override
    {
#ifdef VELTA_TESTE_PG
        if (auto *pg = PostgresTemporario::Instancia(); pg && !pg->rodando())
            pg->retomar();
#else
        if (dona)
            dona->desfazerTransacao();
        db::RegistroBancos::Remover(kBancoJob);
#endif
    }
    void derrubarBanco()
    {
#ifdef VELTA_TESTE_PG
        PostgresTemporario::Instancia()->parar();
#else
        dona = planta.planta().outraSessao();
        dona->iniciarTransacao();
        dona->executar(QStringLiteral("update velta_ven.layout_exp set descricao = descricao where id_layout_exp = 8"));
#endif
    }
    void devolverBanco()
    {
#ifdef VELTA_TESTE_PG
        PostgresTemporario::Instancia()->retomar();
#else
        dona->desfazerTransacao();
        dona.reset();
#endif
    }
    static TF_MensagemPadrao *mensagemNaTela()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *m = qobject_cast<TF_MensagemPadrao *>(w); m && m->isVisible())
                return m;
        return nullptr;
    }

#ifdef VELTA_TESTE_PG
    const QString kBancoJob = QString();  // the session's own connection
#else
    const QString kBancoJob = QStringLiteral("Etiquetas");
    std::shared_ptr<db::Session> dona;
#endif
    PlantaEtiquetas planta;
    QTemporaryDir dir;
    TImpressoraVirtual impressora;
};

TEST_F(EtiquetaEsperaBanco, MensagemNaTelaEAEtiquetaSaiQuandoOBancoVolta)
{
    TEtiqueta e = EtiquetaBasica(QStringLiteral("tcp://127.0.0.1:%1").arg(impressora.porta()), 8, QStringLiteral("345"));
    e.dataBaseName = kBancoJob;
    TOpcoesEtiqueta opcoes;
    opcoes.pausaAposCopia = std::chrono::milliseconds(1);
    opcoes.pastaEtiquetas = QDir(dir.path()).filePath(QStringLiteral("VELTA"));

    derrubarBanco();
    auto job = TGeraEtiquetaTesteira::CriarEtq(e, opcoes);
    // the job waits with its message on screen instead of ending without the label
    ASSERT_TRUE(EsperarAte([] { return mensagemNaTela() != nullptr; }, 20000)) << job->processoTerminado();
    EXPECT_TRUE(mensagemNaTela()->lblMsg->text().startsWith(
        QStringLiteral("Banco de dados indisponível - a etiqueta da caixa 345 será impressa quando ele voltar.")))
        << mensagemNaTela()->lblMsg->text().toStdString();
    EsperarAte([] { return false; }, 1500);  // tried again meanwhile, with the one message
    EXPECT_FALSE(job->processoTerminado());
    EXPECT_NE(mensagemNaTela(), nullptr);
    EXPECT_TRUE(impressora.etiquetas().isEmpty());

    // the database is back: the label goes out once and the message closes by itself
    devolverBanco();
    ASSERT_TRUE(EsperarAte([&] { return job->processoTerminado(); }, 30000));
    EXPECT_TRUE(job->etiquetasImpressas());
    EXPECT_TRUE(EsperarAte([] { return mensagemNaTela() == nullptr; }, 5000));
    EsperarAte([] { return false; }, 200);  // a label too many would show up here
    ASSERT_EQ(impressora.etiquetas().size(), 1);
    EXPECT_TRUE(impressora.etiquetas().at(0).startsWith("CAIXA 345")) << impressora.etiquetas().at(0).toStdString();
}

#ifndef VELTA_TESTE_PG
// A ZPL label is at the printer before its layout's date of use is written: that write failing
// for the lock does not make the copy fail and print again.
TEST_F(EtiquetaEsperaBanco, ZplImpressaSaiUmaVezMesmoSemADataDeUso)
{
    planta.layoutZpl(9, QStringLiteral("SELECT :NUMERO_CAIXA N FROM DUAL"), QStringLiteral("^XA^FD<<N>>^FS^XZ"));
    TEtiqueta e = EtiquetaBasica(QStringLiteral("tcp://127.0.0.1:%1").arg(impressora.porta()), 9, QStringLiteral("346"));
    TOpcoesEtiqueta opcoes;
    opcoes.pausaAposCopia = std::chrono::milliseconds(1);
    // the date of use goes through the station's own connection: it waits 200 ms here
    db::RegistroBancos::Registrar(QStringLiteral("Data_Base"), db::RegistroBancos::Buscar(kBancoJob));
    derrubarBanco();
    auto job = TGeraEtiquetaTesteira::CriarEtq(e, opcoes);
    const bool terminou = EsperarAte([&] { return job->processoTerminado(); }, 10000);
    devolverBanco();
    db::RegistroBancos::Registrar(QStringLiteral("Data_Base"), planta.planta().sessao());
    ASSERT_TRUE(terminou) << (mensagemNaTela() ? mensagemNaTela()->lblMsg->text().toStdString() : std::string());
    EXPECT_TRUE(job->etiquetasImpressas());
    EsperarAte([] { return false; }, 200);
    EXPECT_EQ(impressora.etiquetas(), QList<QByteArray>{"^XA^FD346^FS^XZ"});
    EXPECT_EQ(mensagemNaTela(), nullptr);
}
#endif

} // namespace
