// A recorded box and its label when the printer cannot be reached: the real rules and label job in
// the real window on a demo plant, the boxes handed over by a scripted capture, the printer a file
// in a folder that is missing until the printer "comes back". The label's message stays on screen
// while the job keeps trying; it closes by itself when the label prints; dismissed, the box gets
// its label-failure rows and the controller its replies; closing the window gives up the wait.
#include "tests/station/apoio_thread_roteirizada.h"
#include "tests/support/aplicacao_qt.h"
#include "tests/support/planta_temporaria.h"

#include "core/catalogo_erros.h"
#include "cycle/ciclo_caixa.h"
#include "labels/mensagem_padrao.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

using namespace velta;
using namespace velta::teste;

namespace {

/// The real production rules, labels without the pause that paces a printer and tried again
/// every 200 ms while their printer is away.
class RegrasReais : public IRegrasCaixa {
public:
    RegrasReais(TContextoEstacao &e, TDadosCiclo &d) : m_r(e, d)
    {
        m_r.estado().opcoesEtiqueta.pausaAposCopia = std::chrono::milliseconds(0);
    }
    void SemearAleatorio() override { m_r.estado().aleatorio.seed(1u); }
    void ProcessarCaixa() override { m_r.ProcessarCaixa(); }
    void GravarFalhaCiclo() override { m_r.GravarFalhaCiclo(); }
    void GravarFalhaGeral(const QString &m) override { m_r.GravarFalhaGeral(m); }

private:
    TCicloCaixa m_r;
};

/// A 25-character capture record of the demo plant.
QString RegistroCaixa(qint64 produto, qint64 serial, int pecas, const QString &gramas)
{
    return QStringLiteral("%1%2R10%3%%4g").arg(produto, 9, 10, QLatin1Char('0')).arg(serial, 10, 10, QLatin1Char('0'))
        .arg(pecas, 2, 10, QLatin1Char('0')).arg(gramas);
}

/// The label message on screen, if any.
TF_MensagemPadrao *MensagemAberta()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *m = qobject_cast<TF_MensagemPadrao *>(w); m && m->isVisible())
            return m;
    return nullptr;
}

class EtiquetaEspera : public ::testing::Test {
protected:
    PlantaTemporaria planta;
    QTemporaryDir dir;
    std::shared_ptr<velta::teste::Registro> registro = std::make_shared<velta::teste::Registro>();
    std::deque<Captura> roteiro;
    TF_ProducaoAutomatizada *janela = nullptr;

    QString pastaImpressora() const { return dir.filePath(QStringLiteral("impressora")); }
    QString portaImpressora() const { return QDir(pastaImpressora()).filePath(QStringLiteral("etiquetas.zpl")); }
    QString impresso() const
    {
        QFile f(portaImpressora());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    void executar(const QString &sql) { planta.sessao()->executar(sql); }
    /// What the line's rows said, for a failure's message.
    std::string linhas()
    {
        QStringList m;
        const auto r = planta.sessao()->executar(QStringLiteral(
            "select id_pre_etiqueta, mensagem_erro from velta_pcp.producao_automatica order by id_producao_automatica"));
        for (const auto &l : r.linhas)
            m << l[0].toString() + QStringLiteral(": ") + l[1].toString();
        return m.join(QLatin1Char('\n')).toStdString();
    }
    QStringList mensagens(qint64 serial)
    {
        QStringList m;
        const auto r = planta.sessao()->executar(
            QStringLiteral("select mensagem_erro from velta_pcp.producao_automatica where id_pre_etiqueta = %1 "
                           "order by id_producao_automatica").arg(serial));
        for (const auto &l : r.linhas)
            m << l[0].toString();
        return m;
    }

    void abrir(double linha)
    {
        qputenv("ClientName", "ESTACAO01");
        executar(QStringLiteral("update velta_pcp.parametro_balanca set porta_impressora_1 = '%1'").arg(portaImpressora()));
        janela = new TF_ProducaoAutomatizada();
        auto r = registro;
        janela->setFabricaThread([this, r](TContextoEstacao &e, QLineEdit *status) {
            auto t = std::make_unique<TThreadLeitura>(e, status);
            t->dados().vEsteira = e.LinhaOuNula().fornecedorEsteira;
            auto lista = roteiro;
            roteiro.clear();
            t->definirPartes(std::make_unique<CapturaRoteirizada>(t->dados(), r, lista),
                             std::make_unique<RegrasReais>(e, t->dados()));
            return t;
        });
        janela->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(janela));
        ASSERT_TRUE(janela->SelecionarLinha(linha));
    }
    void TearDown() override
    {
        if (janela) {
            if (janela->executando())
                janela->btnInicioClick();
            janela->close();
            EsperarAte([&] { return !janela->isVisible(); }, 5000);
            delete janela;
        }
    }
};

} // namespace

TEST_F(EtiquetaEspera, ImpressoraVoltaEAEtiquetaSaiSemNinguemTocar)
{
    const QString primeira = RegistroCaixa(1001, 100003, 10, QStringLiteral("20700"));
    const QString segunda = RegistroCaixa(1001, 100004, 10, QStringLiteral("20700"));
    roteiro = {{primeira, {}}, {segunda, {}}};
    abrir(1);
    janela->btnInicioClick();

    // the box is recorded; its label waits with the printer's message on screen
    ASSERT_TRUE(EsperarAte([] { return MensagemAberta() != nullptr; }, 10000)) << linhas();
    EXPECT_EQ(MensagemAberta()->lblMsg->text(),
              QStringLiteral("Problemas ao abrir conexão com a porta ") + portaImpressora() + QStringLiteral(" da impressora !"));
    EXPECT_EQ(mensagens(100003), QStringList{QStringLiteral("Gerado Lote Entrada")});
    QTest::qWait(1000);  // the job keeps trying meanwhile, with the one message
    EXPECT_NE(MensagemAberta(), nullptr);
    EXPECT_TRUE(mensagens(100004).isEmpty());  // the next box waits for this label

    // the printer is back: the message closes by itself and the waiting label prints
    ASSERT_TRUE(QDir().mkpath(pastaImpressora()));
    ASSERT_TRUE(EsperarAte([] { return MensagemAberta() == nullptr; }, 5000));
    ASSERT_TRUE(EsperarAte([&] { return mensagens(100004).size() == 1; }, 10000));
    const auto numeros = planta.sessao()->executar(QStringLiteral(
        "select le.numero_caixa from velta_pcp.lote_entrada le join velta_pcp.producao_automatica pa "
        "on pa.id_lote_entrada = le.id_lote_entrada where pa.id_pre_etiqueta in (100003, 100004) order by le.id_lote_entrada"));
    ASSERT_EQ(numeros.linhas.size(), 2u);
    ASSERT_TRUE(EsperarAte([&] { return impresso().contains(numeros.linhas[1][0].toString()); }, 5000));
    // the file port keeps the last label written; both boxes have only their recorded row
    EXPECT_EQ(mensagens(100003), QStringList{QStringLiteral("Gerado Lote Entrada")});
    EXPECT_EQ(mensagens(100004), QStringList{QStringLiteral("Gerado Lote Entrada")});
}

TEST_F(EtiquetaEspera, MensagemDispensadaDaFalhaDeEtiqueta)
{
    // a Torfresma line: the controller is answered for the recorded box and for its label failure
    const QString caixa = RegistroCaixa(1002, 100015, 8, QStringLiteral("20700"));
    roteiro = {{caixa, {}}};
    abrir(4);
    janela->btnInicioClick();
    ASSERT_TRUE(EsperarAte([] { return MensagemAberta() != nullptr; }, 10000)) << linhas();
    MensagemAberta()->btnOk->click();

    ASSERT_TRUE(EsperarAte([&] { return mensagens(100015).size() == 3; }, 10000));
    EXPECT_EQ(mensagens(100015), (QStringList{QStringLiteral("Gerado Lote Entrada"), MensagemErro(9992), MensagemErro(9992)}));
    ASSERT_TRUE(EsperarAte([&] { return registro->copia().filter(QStringLiteral("resposta:")).size() == 2; }));
    EXPECT_EQ(registro->copia().filter(QStringLiteral("resposta:")),
              (QStringList{QStringLiteral("resposta:200: Transação OK"), QStringLiteral("resposta:400: ") + MensagemErro(9992)}));
    // the grid shows the label failure on top of the line's rows
    ASSERT_TRUE(EsperarAte([&] {
        const QModelIndex i = janela->modeloGrade().index(0, janela->modeloGrade().columnCount() - 1);
        return janela->modeloGrade().data(i, Qt::DisplayRole).toString() == MensagemErro(9992);
    }));
    EXPECT_TRUE(impresso().isEmpty());
}

TEST_F(EtiquetaEspera, FecharAJanelaComAEtiquetaEsperandoTerminaLogo)
{
    roteiro = {{RegistroCaixa(1001, 100003, 10, QStringLiteral("20700")), {}}};
    abrir(1);
    janela->btnInicioClick();
    ASSERT_TRUE(EsperarAte([] { return MensagemAberta() != nullptr; }, 10000)) << linhas();

    bool fechou = false;
    QObject::connect(janela, &TF_ProducaoAutomatizada::fechada, [&fechou] { fechou = true; });
    QElapsedTimer relogio;
    relogio.start();
    janela->close();
    ASSERT_TRUE(EsperarAte([&] { return fechou; }, 5000)) << "a janela não fechou";
    EXPECT_LT(relogio.elapsed(), 5000);
    EXPECT_EQ(MensagemAberta(), nullptr);
    // the box keeps its record and says that it has no label
    EXPECT_EQ(mensagens(100003), (QStringList{QStringLiteral("Gerado Lote Entrada"), MensagemErro(9992), MensagemErro(9992)}));
    delete janela;
    janela = nullptr;
}
