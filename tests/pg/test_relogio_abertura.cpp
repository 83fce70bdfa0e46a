// The window's opening on a server whose clock is six hours away from this computer's. Only the
// modal opening compares the clocks: it warns and frees the window; the opening without the modal
// loop shows the window without a warning.
#include "tests/support/aplicacao_qt.h"
#include "tests/support/planta_temporaria.h"

#include "library/biblioteca.h"
#include "station/tf_producao_automatizada.h"

#include <QDateTime>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

using namespace velta;
using namespace velta::teste;

static ::testing::Environment *const g_ambiente = ::testing::AddGlobalTestEnvironment(new AmbienteQt);

namespace {

/// A server time zone six hours away from this computer's (Etc/GMT signs are inverted).
QString FusoDistante()
{
    const int local = QDateTime::currentDateTime().offsetFromUtc() / 3600;
    const int alvo = local >= 0 ? local - 6 : local + 6;
    return alvo == 0 ? QStringLiteral("UTC") : QStringLiteral("Etc/GMT%1%2").arg(alvo > 0 ? '-' : '+').arg(std::abs(alvo));
}

class RelogioAbertura : public ::testing::Test {
protected:
    void SetUp() override
    {
        db::RegistroBancos::Remover(QStringLiteral("Data_Base"));  // the library's Database1 takes the name
        sessao = erpdb::AbrirSessaoPostgres(planta.conninfo() + QStringLiteral(" options='-c TimeZone=%1'").arg(FusoDistante()),
                                           QStringLiteral("OPERADOR"));
        InicializarBiblioteca();
        ASSERT_NE(Biblioteca(), nullptr);
        DBSync(nullptr, sessao.get(), nullptr);
        // every message box that opens is noted and answered, as an operator would
        QObject::connect(&vigia, &QTimer::timeout, [this] {
            if (auto *caixa = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                avisos << caixa->text();
                caixa->accept();
            }
        });
        vigia.start(20);
    }
    void TearDown() override
    {
        vigia.stop();
        LibExit();
    }

    PlantaTemporaria planta;
    std::shared_ptr<db::Session> sessao;
    QTimer vigia;
    QStringList avisos;
};

} // namespace

TEST_F(RelogioAbertura, SoAAberturaModalComparaOsRelogios)
{
    // the server's clock is really that far away
    const double servidor = sessao->executar(QStringLiteral("select sysdate from dual")).linhas[0][0].toDouble();
    ASSERT_GT(std::abs(servidor - AgoraLocal()), 0.2);

    Ex_F_ProducaoAutomatizada(nullptr, true);
    EXPECT_EQ(avisos, QStringList{QStringLiteral("Data/hora do servidor é muito diferente do computador local.")});
    EXPECT_TRUE(F_ProducaoAutomatizada().isNull());

    avisos.clear();
    Ex_F_ProducaoAutomatizada(nullptr, false);
    QPointer<TF_ProducaoAutomatizada> janela = F_ProducaoAutomatizada();
    ASSERT_FALSE(janela.isNull());
    EXPECT_TRUE(EsperarAte([&] { return janela->isVisible(); }));
    EsperarAte([] { return false; }, 300);
    EXPECT_TRUE(avisos.isEmpty()) << avisos.join('|').toStdString();
    janela->close();
    EXPECT_TRUE(EsperarAte([&] { return janela.isNull(); }));
}
