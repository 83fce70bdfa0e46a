// The library's face towards the host on a real plant: the load step, DBSync with the session rows,
// the language, the data module's own connection, the clock check, the error dialog, LibExit; and
// velta-host's refusals.
#include "tests/support/aplicacao_qt.h"
#include "tests/support/planta_temporaria.h"

#include "library/biblioteca.h"
#include "shared/tf_inconsistencias.h"
#include "station/tf_producao_automatizada.h"
#include "shared/excecoes.h"
#include "platform/db/query.h"
#include "platform/erro.h"

#include <QClipboard>
#include <QProcess>
#include <QTemporaryDir>

using namespace velta;
using namespace velta::teste;

static ::testing::Environment *const g_ambiente = ::testing::AddGlobalTestEnvironment(new AmbienteQt);

namespace {

class Biblioteca_ : public ::testing::Test {
protected:
    PlantaTemporaria planta;
    void SetUp() override
    {
        db::RegistroBancos::Remover(QStringLiteral("Data_Base"));  // the library's Database1 takes the name
        InicializarBiblioteca();
        ASSERT_NE(Biblioteca(), nullptr);
    }
    void TearDown() override { LibExit(); }
    void linha(const QString &nome, const QString &valor, int ordem)
    {
        planta.sessao()->executar(QStringLiteral("insert into velta.velta_session (name, c_value, n_value) values (:n, :c, :o)"),
                                  {{QStringLiteral("n"), Variante::Texto(nome)},
                                   {QStringLiteral("c"), Variante::Texto(valor)},
                                   {QStringLiteral("o"), Variante::Inteiro(ordem)}});
    }
    double empresaDaSessao()
    {
        return planta.sessao()->executar(QStringLiteral("select VELTA.PKG_VELTA.GET_EMPRESA from dual")).linhas[0][0].toDouble();
    }
};

} // namespace

TEST_F(Biblioteca_, CriaOsObjetosEmOrdemELibExitLibera)
{
    auto *b = Biblioteca();
    EXPECT_NE(b->F_PesquisaGlobal, nullptr);
    EXPECT_NE(b->F_PesquisaGlobal5Report, nullptr);
    EXPECT_NE(b->F_Erro, nullptr);
    ASSERT_NE(b->DataModule_Library, nullptr);
    EXPECT_FALSE(b->DataModule_Library->traducaoAtiva());  // no translation file next to the program
    EXPECT_EQ(b->DataModule_Library->siLangDispatcher_Main()->ActiveLanguage(), 1);
    LibExit();
    EXPECT_EQ(Biblioteca(), nullptr);
}

TEST_F(Biblioteca_, DBSyncLeEConsomeAsLinhasDaSessao)
{
    linha(QStringLiteral("*BDE*SERVER NAME"), QStringLiteral("ABC"), 2);
    linha(QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("3"), 1);
    linha(QStringLiteral("*BDE*USER NAME"), QStringLiteral("OPERADOR"), 3);
    linha(QStringLiteral("OUTRA"), QStringLiteral("fica"), 4);
    DBSync(nullptr, planta.sessao().get(), nullptr);
    TDatabase *db = Biblioteca()->DataModule_Library->Database1();
    EXPECT_EQ(db->Params, (QStringList{QStringLiteral("LANGUAGE=3"), QStringLiteral("SERVER NAME=ABC"),
                                       QStringLiteral("USER NAME=OPERADOR")}));
    EXPECT_EQ(Biblioteca()->DataModule_Library->siLangDispatcher_Main()->ActiveLanguage(), 3);
    const auto r = planta.sessao()->executar(QStringLiteral("select name from velta.velta_session"));
    ASSERT_EQ(r.linhas.size(), 1u);
    EXPECT_EQ(r.linhas[0][0].toString(), QStringLiteral("OUTRA"));

    // a second DBSync finds no rows: empty list, language 1
    DBSync(nullptr, planta.sessao().get(), nullptr);
    EXPECT_TRUE(db->Params.isEmpty());
    EXPECT_EQ(Biblioteca()->DataModule_Library->siLangDispatcher_Main()->ActiveLanguage(), 1);
}

// The session rows through a database failure at each call of DBSync in turn: it fails, and the
// rows it did not consume stay for the next DBSync, which reads them whole.
TEST_F(Biblioteca_, DBSyncComFalhaEmCadaChamadaGuardaAsLinhas)
{
    LibExit();
    BackendFalho &falho = planta.injetarFalhas();
    db::RegistroBancos::Remover(QStringLiteral("Data_Base"));  // the library's Database1 takes the name
    InicializarBiblioteca();
    TDatabase *db = Biblioteca()->DataModule_Library->Database1();
    const QStringList parametros{QStringLiteral("LANGUAGE=3"), QStringLiteral("SERVER NAME=ABC")};
    const auto linhas = [this] {
        return planta.sessao()->executar(QStringLiteral("select count(*) from velta.velta_session")).linhas[0][0].toDouble();
    };
    int n = 1;
    for (; n < 100; ++n) {
        linha(QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("3"), 1);
        linha(QStringLiteral("*BDE*SERVER NAME"), QStringLiteral("ABC"), 2);
        falho.armar(n);
        bool falhou = false;
        try {
            DBSync(nullptr, planta.sessao().get(), nullptr);
        } catch (const ErroBanco &) {
            falhou = true;
        }
        falho.desarmar();
        if (falho.falhas().isEmpty()) {
            EXPECT_FALSE(falhou);
            EXPECT_EQ(db->Params, parametros);
            break;
        }
        const std::string onde = falho.falhas().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(falhou) << onde;
        EXPECT_EQ(linhas(), 2) << onde;
        DBSync(nullptr, planta.sessao().get(), nullptr);
        EXPECT_EQ(db->Params, parametros) << onde;
        EXPECT_EQ(linhas(), 0) << onde;
    }
    EXPECT_GE(n, 3);  // the read and the delete, at least, were failed
}

TEST(Idioma, ValoresDeLanguage)
{
    EXPECT_EQ(IdiomaDosParametros({QStringLiteral("LANGUAGE=2")}), 2);
    EXPECT_EQ(IdiomaDosParametros({QStringLiteral("LANGUAGE=abc")}), 1);
    EXPECT_EQ(IdiomaDosParametros({QStringLiteral("LANGUAGE=")}), 1);
    EXPECT_EQ(IdiomaDosParametros({QStringLiteral("SERVER NAME=x")}), 1);
}

TEST_F(Biblioteca_, SessaoAdotadaNaoRodaOPassoDeConexao)
{
    planta.sessao()->executar(QStringLiteral("BEGIN VELTA.PKG_VELTA.SET_EMPRESA(5); END;"));
    DBSync(nullptr, planta.sessao().get(), nullptr);
    db::Query q;
    q.setSQL(QStringLiteral("select VELTA.PKG_VELTA.GET_EMPRESA e from dual"));
    q.open();
    EXPECT_EQ(q.fieldByName(QStringLiteral("e")).asFloat(), 5);
}

TEST_F(Biblioteca_, ConexaoPropriaDefineEmpresaPadrao)
{
    TDatabase *db = Biblioteca()->DataModule_Library->Database1();
    for (const auto &[parametro, esperado] : {std::pair{QString(), 1.0}, std::pair{QStringLiteral("DEFAULT COMPANY=2"), 2.0},
                                              std::pair{QStringLiteral("DEFAULT COMPANY=x"), 1.0}}) {
        db->Close();
        db->Params = {QStringLiteral("SERVER NAME=") + planta.pasta(), QStringLiteral("USER NAME=OPERADOR")};
        if (!parametro.isEmpty())
            db->Params << parametro;
        db::Query q;
        q.setSQL(QStringLiteral("select VELTA.PKG_VELTA.GET_EMPRESA e from dual"));
        q.open();
        EXPECT_EQ(q.fieldByName(QStringLiteral("e")).asFloat(), esperado) << parametro.toStdString();
    }
    Biblioteca()->DataModule_Library->SetEmpresa(7);
    db::Query q;
    q.setSQL(QStringLiteral("select VELTA.PKG_VELTA.GET_EMPRESA e from dual"));
    q.open();
    EXPECT_EQ(q.fieldByName(QStringLiteral("e")).asFloat(), 7);
}

TEST(Relogio, LimitesEstritos)
{
    const TDateTime s = CodificarData(2026, 12, 15) + CodificarHora(10, 0, 0);
    const double umSegundo = 1.0 / 86400;
    EXPECT_FALSE(RelogiosDivergentes(s, s + 0.125));
    EXPECT_FALSE(RelogiosDivergentes(s, s - 0.125));
    EXPECT_TRUE(RelogiosDivergentes(s, s + 0.125 + umSegundo));
    EXPECT_TRUE(RelogiosDivergentes(s, s - 0.125 - umSegundo));
}

TEST_F(Biblioteca_, JanelaNaoModalAbreEFechaSozinha)
{
    DBSync(nullptr, planta.sessao().get(), nullptr);
    Ex_F_ProducaoAutomatizada(nullptr, false);
    QPointer<TF_ProducaoAutomatizada> janela = F_ProducaoAutomatizada();
    ASSERT_FALSE(janela.isNull());
    EXPECT_TRUE(EsperarAte([&] { return janela->isVisible(); }));
    janela->close();
    EXPECT_TRUE(EsperarAte([&] { return janela.isNull(); }));  // it frees itself
}

// The modal opening reads the server clock; when that read fails (here: no DBSync, so the library's
// connection is not attached) the error reaches the host and the window it created is freed.
TEST_F(Biblioteca_, RelogioIlegivelNaAberturaModalLiberaAJanela)
{
    EXPECT_THROW(Ex_F_ProducaoAutomatizada(nullptr, true), std::exception);
    EXPECT_TRUE(F_ProducaoAutomatizada().isNull());
}

TEST_F(Biblioteca_, DialogoDeErroTraduzECopia)
{
    DBSync(nullptr, planta.sessao().get(), nullptr);
    TF_Erro &erro = *Biblioteca()->F_Erro;
    QString exibida;
    erro.exibirModal = [&](QDialog &d) { exibida = d.findChild<QPlainTextEdit *>()->toPlainText(); };
    // the installed handler: a known database error shows its operator message
    TratarExcecao(nullptr, ErroBanco(QStringLiteral("UNIQUE constraint failed: lote_entrada.numero_caixa")));
    EXPECT_FALSE(exibida.isEmpty());
    EXPECT_NE(exibida, QStringLiteral("UNIQUE constraint failed: lote_entrada.numero_caixa"));
    EXPECT_EQ(erro.sMensagemTecnica, QStringLiteral("UNIQUE constraint failed: lote_entrada.numero_caixa"));
    // an unknown text is shown as it is
    TratarExcecao(nullptr, Erro(QStringLiteral("falha qualquer")));
    EXPECT_EQ(exibida, QStringLiteral("falha qualquer"));

    erro.Memo1->setPlainText(QStringLiteral("X"));
    erro.sMensagemTecnica = QStringLiteral("Y");
    erro.Copiarinformaestcnicas1Click();
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("****** Mensagem Exibida ******\r\nX\r\n\r\n****** Mensagem Técnica ******\r\nY\r\n"));
}

TEST_F(Biblioteca_, CaminhoContabil)
{
    DBSync(nullptr, planta.sessao().get(), nullptr);
    TF_Erro &erro = *Biblioteca()->F_Erro;
    int mostradas = 0;
    int linhas = -1;
    erro.exibirModal = [&](QDialog &d) {
        ++mostradas;
        if (auto *j = qobject_cast<TF_ProcessarContabilizacaoInconsistencia *>(&d))
            linhas = j->modelo().rowCount();
    };
    auto contar = [&](const char *tabela) {
        return planta.sessao()->executar(QStringLiteral("select count(*) from ") + QString::fromLatin1(tabela)).linhas[0][0].toDouble();
    };
    // nothing pending: no window at all, both blocks still run
    planta.sessao()->executar(QStringLiteral("delete from velta_fis.inconsistencia_contabil_pendente"));
    erro.TranslateMensagem(QStringLiteral("ORA-20001: CTB_ONLINE rejeitou"));
    EXPECT_EQ(mostradas, 0);
    // two pending inconsistencies: the list is shown, then emptied
    planta.sessao()->executar(QStringLiteral(
        "insert into velta_fis.inconsistencia_contabil_pendente (codigo_empresa, data, chave, especie, documento, descricao_erro) "
        "values (1, sysdate, 'K1', 'NF', '123', 'conta inexistente'), (1, sysdate, 'K2', 'NF', '124', 'centro de custo')"));
    erro.TranslateMensagem(QStringLiteral("ORA-20001: CTB_ONLINE rejeitou"));
    EXPECT_EQ(mostradas, 1);
    EXPECT_EQ(linhas, 2);
    EXPECT_EQ(contar("velta_fis.inconsistencia_contabilizacao"), 0);
}

TEST(VeltaHost, RecusaOpcoesEBancoInvalidos)
{
    const QString programa = QStringLiteral(VELTA_BINARY_DIR "/bin/velta-host");
    PlantaTemporaria planta;
    struct Caso {
        QStringList args;
        int saida;
        const char *mensagem;  // in the error output, or in the standard output for help
        bool semTela = false;  // no display configured at all
    };
    const Caso casos[] = {
        {{QStringLiteral("--nada")}, 2, "nada"},
        {{QStringLiteral("--language"), QStringLiteral("7")}, 2, "--language"},
        {{QStringLiteral("--start-line"), QStringLiteral("x")}, 2, "--start-line"},
        {{QStringLiteral("--db"), QStringLiteral("/nao/existe/velta")}, 1, "/nao/existe/velta"},
        // help and option errors need no display
        {{QStringLiteral("--help")}, 0, "--company", true},
        {{QStringLiteral("--help-all")}, 0, "--company", true},
        {{QStringLiteral("--nada")}, 2, "nada", true},
        // a company the plant does not have, a picture into a folder that does not exist
        {{QStringLiteral("--company"), QStringLiteral("x")}, 2, "--company"},
        {{QStringLiteral("--db"), planta.pasta(), QStringLiteral("--company"), QStringLiteral("99")}, 2, "empresa 99"},
        {{QStringLiteral("--db"), planta.pasta(), QStringLiteral("--no-modal"), QStringLiteral("--screenshot"),
          QStringLiteral("/nao/existe/janela.png")},
         2, "/nao/existe"},
    };
    for (const auto &c : casos) {
        QProcess p;
        auto e = QProcessEnvironment::systemEnvironment();
        if (c.semTela) {
            for (const char *v : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
                e.remove(QString::fromLatin1(v));
        } else {
            e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        }
        p.setProcessEnvironment(e);
        p.start(programa, c.args);
        ASSERT_TRUE(p.waitForFinished(20000)) << c.args.join(' ').toStdString();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << c.args.join(' ').toStdString();
        EXPECT_EQ(p.exitCode(), c.saida) << c.args.join(' ').toStdString();
        const QString texto = QString::fromUtf8(c.saida == 0 ? p.readAllStandardOutput() : p.readAllStandardError());
        EXPECT_TRUE(texto.contains(QString::fromUtf8(c.mensagem))) << c.args.join(' ').toStdString() << ": " << texto.toStdString();
    }
}
