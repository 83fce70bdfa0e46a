// The station ended abruptly (SIGKILL, as a crash or a power cut ends it) while a Torfresma box,
// just recorded, waits for its label, and started again: the controller, which never saw that box's reply, sends the
// same record again and is answered as recorded, with nothing recorded or printed again; another
// record of that pre-label is still refused as used, and the line goes on.
#include "tests/support/aplicacao_qt_core.h"
#include "apoio_e2e.h"
#include "apps/velta-linesim/simuladores.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace velta;
using namespace velta::teste;

namespace {

[[maybe_unused]] auto *const g_ambiente = ::testing::AddGlobalTestEnvironment(new AmbienteQtCore);

const std::string kOk = "200: Transação OK";
const std::string kUsada = "400: ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)";

/// A controller of line 4 that connects (again) to the station's port and sends one record at a time.
class Controlador {
public:
    explicit Controlador(quint16 porta) : m_porta(porta) {}
    bool conectar()
    {
        m_atual = std::make_unique<sim::TControladorTorfresma>();
        return Esperar([&] {
            if (m_atual->conectado())
                return true;
            if (m_atual->desconectado())
                m_atual->conectar(QStringLiteral("127.0.0.1"), m_porta);
            return false;
        }, 30000);
    }
    void enviar(const QString &registro)
    {
        m_antes = m_atual->recebido();
        m_atual->enviar(registro);
    }
    /// The reply to the record sent last; a reply has no terminator, so a second piece of it is
    /// given a moment to arrive.
    QString resposta()
    {
        if (!Esperar([&] { return m_atual->recebido().size() > m_antes.size(); }, 20000))
            return QStringLiteral("<sem resposta>");
        Esperar([] { return false; }, 150);
        return m_atual->recebido().mid(m_antes.size());
    }
    std::string trocar(const QString &registro)
    {
        enviar(registro);
        return resposta().toStdString();
    }
    /// What the controller received on its current connection.
    QString recebido() const { return m_atual->recebido(); }

private:
    quint16 m_porta;
    std::unique_ptr<sim::TControladorTorfresma> m_atual;
    QString m_antes;
};

} // namespace

TEST(Reinicio, CaixaReenviadaDepoisDaQuedaDaEstacaoRespondidaComoGravada)
{
    TCenario c;
    ASSERT_TRUE(c.problema().isEmpty()) << c.problema().toStdString();
    QProcessEnvironment ambiente;
    ambiente.insert(QStringLiteral("VELTA_PAUSA_ETIQUETA_MS"), QStringLiteral("0"));
    const QString caixa = QStringLiteral("0000010020000100015R1008%20700g");

    // the box comes while the printer is off, and the station is killed once the box is recorded
    // (its label waiting for the printer, its reply not sent)
    auto estacao = c.iniciarEstacao(4, ambiente);
    ASSERT_TRUE(estacao->iniciou());
    Controlador controlador(c.portas().torfresma);
    ASSERT_TRUE(controlador.conectar()) << estacao->saida().toStdString();
    c.desligarImpressora();
    controlador.enviar(caixa);
    ASSERT_TRUE(Esperar([&] { return !c.caixas(4).empty(); }, 20000)) << estacao->saida().toStdString();
    estacao->matar();
    EXPECT_EQ(controlador.recebido(), QString());
    const std::vector<TCaixa> gravadas = c.caixas(4);
    ASSERT_EQ(gravadas.size(), 1u);
    const QString numero = gravadas[0].numeroCaixa;
    const size_t eventosAntes = c.eventos(4).size();
    ASSERT_TRUE(c.ligarImpressora());

    // started again; the controller sends the box it has no reply for
    estacao = c.iniciarEstacao(4, ambiente);
    ASSERT_TRUE(estacao->iniciou());
    ASSERT_TRUE(controlador.conectar()) << estacao->saida().toStdString();
    EXPECT_EQ(controlador.trocar(caixa), kOk) << estacao->saida().toStdString();
    EXPECT_EQ(c.caixas(4).size(), 1u);
    EXPECT_EQ(c.eventos(4).size(), eventosAntes);  // nothing recorded for the resend

    // another weight for that pre-label is another box: refused as used; the line goes on
    EXPECT_EQ(controlador.trocar(QStringLiteral("0000010020000100015R1008%20650g")), kUsada);
    EXPECT_EQ(controlador.trocar(QStringLiteral("0000010020000100016R1008%20600g")), kOk);
    ASSERT_EQ(c.caixas(4).size(), 2u);
    const QString numeroSeguinte = c.caixas(4)[1].numeroCaixa;
    ASSERT_TRUE(Esperar([&] { return c.etiquetasCom(numeroSeguinte).size() == 1; }, 10000));
    QStringList codigos;
    for (const TEvento &e : c.eventos(4))
        codigos << CodigoErro(e.mensagem);
    EXPECT_EQ(codigos.join(QLatin1Char('|')).toStdString(), "Gerado Lote Entrada|ERROR_0005|Gerado Lote Entrada");
    // the resend printed nothing (the recorded box's label had not gone out before the end)
    EXPECT_TRUE(c.etiquetasCom(numero).isEmpty());
    ASSERT_TRUE(estacao->encerrar(20000)) << estacao->saida().toStdString();
    EXPECT_EQ(estacao->codigoSaida(), 0);
}
