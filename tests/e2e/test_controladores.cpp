// The conveyor controllers' bytes as a living station frames them: velta-host on the demo plant, the
// Torfresma controller connected to it and the Aplipack controller it connects to, both over TCP on
// 127.0.0.1. Garbage before a record, an ERRO mark with its text, Aplipack messages of other lengths
// than 25 and a flood of refusals, each with its replies and its rows.
#include "tests/support/aplicacao_qt_core.h"
#include "apoio_e2e.h"
#include "apps/velta-linesim/simuladores.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <ostream>

/// QStrings in test messages as text.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

using namespace velta;
using namespace velta::teste;

namespace {

[[maybe_unused]] auto *const g_ambiente = ::testing::AddGlobalTestEnvironment(new AmbienteQtCore);

const QString kGravada = QStringLiteral("Gerado Lote Entrada");

/// The replies in what the controller received (they carry no terminator).
QStringList Respostas(const QString &recebido)
{
    static const QRegularExpression inicio(QStringLiteral("(?=[245]00: )"));
    return recebido.split(inicio, Qt::SkipEmptyParts);
}

class Controladores : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!c.problema().isEmpty())
            GTEST_FAIL() << c.problema().toStdString();
    }

    QStringList codigos(int linha) const
    {
        QStringList l;
        for (const TEvento &e : c.eventos(linha))
            l << CodigoErro(e.mensagem);
        return l;
    }

    /// Connects (again) the Torfresma controller to the station of line 4.
    bool conectar(sim::TControladorTorfresma &controlador)
    {
        return Esperar([&] {
            if (controlador.conectado())
                return true;
            if (controlador.desconectado())
                controlador.conectar(QStringLiteral("127.0.0.1"), c.portas().torfresma);
            return false;
        }, 20000);
    }

    TCenario c;
};

} // namespace

TEST_F(Controladores, TorfresmaLixoMarcaComTextoEInundacao)
{
    c.executar(QStringLiteral("UPDATE velta_pcp.item_tabela_pcp SET quantidade_produzir = 100 WHERE id_item_tabela_pcp = 3006"));
    auto estacao = c.iniciarEstacao(4);
    ASSERT_TRUE(estacao->iniciou());
    sim::TControladorTorfresma controlador;
    ASSERT_TRUE(conectar(controlador)) << estacao->saida().toStdString();

    // What the controller sends, and the replies that it must get before it goes on.
    auto enviar = [&](const QString &texto, int respostas) {
        const qsizetype antes = Respostas(controlador.recebido()).size();
        controlador.enviar(texto);
        Esperar([&] { return Respostas(controlador.recebido()).size() >= antes + respostas; }, 20000);
        return Respostas(controlador.recebido()).mid(antes);
    };
    const QString semFim = QStringLiteral("400: ERROR_9999: Erro geral-registro sem fim após 64 caracteres");
    const QString gravada = QStringLiteral("200: Transação OK");

    // 80 zeros without an end, a pause of 3 s, then a good record: the record has its outcome
    EXPECT_EQ(enviar(QString(80, QLatin1Char('0')), 1), QStringList{semFim});
    Esperar([] { return false; }, 3000);
    EXPECT_EQ(enviar(QStringLiteral("0000010020000100015R1008%20700g"), 1), QStringList{gravada});

    // garbage joined with the next record in one write
    EXPECT_EQ(enviar(QString(80, QLatin1Char('X')) + QStringLiteral("0000010020000100016R1008%20600g"), 2),
              (QStringList{semFim, gravada}));

    // an ERRO mark with its text is one message: one reply, and none more after the pause
    const QString erro1 = QStringLiteral("400: ERROR_0024: Timeout do leitor (ERRO1) Torfresma");
    EXPECT_EQ(enviar(QStringLiteral("ERRO1 FALHA NA LEITURA"), 1), QStringList{erro1});
    Esperar([] { return false; }, 2500);
    EXPECT_EQ(Respostas(controlador.recebido()).size(), 5) << controlador.recebido().toStdString();
    ASSERT_TRUE(c.esperarEventos(4, 5)) << estacao->saida().toStdString();
    EXPECT_EQ(codigos(4), (QStringList{QStringLiteral("ERROR_9999"), kGravada, QStringLiteral("ERROR_9999"), kGravada,
                                       QStringLiteral("ERROR_0024")}));
    EXPECT_EQ(c.eventos(4)[4].stringPlc, QStringLiteral("ERRO1 FALHA NA LEITURA"));

    // 1 MB of ERRO marks in one burst: the refusals are rows up to the bound, then the station
    // closes the connection and says why in one row
    QString marcas;
    for (int i = 0; i < 1024 * 1024 / 5; ++i)
        marcas += QStringLiteral("ERRO1");
    controlador.enviar(marcas);
    ASSERT_TRUE(Esperar([&] { return controlador.desconectado(); }, 30000)) << "a conexão não foi fechada";
    ASSERT_TRUE(Esperar([&] {
        const QStringList l = codigos(4);
        return !l.isEmpty() && c.eventos(4).back().mensagem.contains(QStringLiteral("recusadas"));
    }, 30000)) << codigos(4).join(QLatin1Char(' ')).toStdString();
    // the connection's refusals of the last 10 s count: the marks are 31 at most, less those of the
    // three refusals above that were still in the window
    const auto eventos = c.eventos(4);
    ASSERT_GE(eventos.size(), 6u);
    const QStringList daInundacao = codigos(4).mid(5, static_cast<int>(eventos.size()) - 6);
    EXPECT_GE(daInundacao.size(), 31 - 3);
    EXPECT_LE(daInundacao.size(), 31);
    EXPECT_EQ(daInundacao.count(QStringLiteral("ERROR_0024")), daInundacao.size());
    EXPECT_TRUE(eventos.back().mensagem.startsWith(QStringLiteral("ERROR_9999: Erro geral-conexão do controlador fechada")))
        << eventos.back().mensagem.toStdString();

    // the controller connects again and its boxes are taken
    sim::TControladorTorfresma outro;
    ASSERT_TRUE(conectar(outro)) << estacao->saida().toStdString();
    outro.enviar(QStringLiteral("0000010020000100017R1008%20600g"));
    EXPECT_TRUE(Esperar([&] { return outro.recebido() == gravada; }, 20000)) << outro.recebido().toStdString();
    EXPECT_EQ(codigos(4).size(), static_cast<int>(eventos.size()) + 1);
    EXPECT_EQ(codigos(4).back(), kGravada);

    ASSERT_TRUE(estacao->encerrar(20000)) << estacao->saida().toStdString();
}

TEST_F(Controladores, AplipackMensagensDeOutrosTamanhos)
{
    sim::TControladorAplipack controlador;
    ASSERT_TRUE(controlador.escutar(c.portas().aplipack));
    auto estacao = c.iniciarEstacao(3);
    ASSERT_TRUE(estacao->iniciou());
    ASSERT_TRUE(Esperar([&] { return controlador.clientes() == 1; }, 20000)) << estacao->saida().toStdString();

    struct Mensagem {
        QString texto;
        QString codigo;    ///< empty: any outcome but the general failure
        QString registro;  ///< the capture record of its row
    };
    const std::vector<Mensagem> mensagens = {
        // 24 characters, no line end: taken at the pause, the weight field "20.5"
        {QStringLiteral("01PE00011;001001010;20.5"), kGravada, QStringLiteral("0000010010000100011R1010%20500g")},
        // and "5.50": 5,500 g (whatever the item's rules make of it, weighed as such)
        {QStringLiteral("01PE00012;001001010;5.50"), QString(), QStringLiteral("0000010010000100012R1010%5500g")},
        // more than 25 characters on the line: one message
        {QStringLiteral("01PE00014;001003006;15.80 FIM\r\n"), kGravada, QStringLiteral("0000010030000100014R1006%15800g")},
        {QStringLiteral("01NO LEIDO 0000000000\r\n"), QStringLiteral("ERROR_0023"), QString()},
    };
    for (size_t i = 0; i < mensagens.size(); ++i) {
        controlador.enviar(mensagens[i].texto);
        ASSERT_TRUE(c.esperarEventos(3, i + 1)) << mensagens[i].texto.toStdString() << "\n" << estacao->saida().toStdString();
    }
    // nothing further comes of them after the pause
    Esperar([] { return false; }, 2500);
    const auto eventos = c.eventos(3);
    ASSERT_EQ(eventos.size(), mensagens.size()) << codigos(3).join(QLatin1Char(' ')).toStdString();
    for (size_t i = 0; i < mensagens.size(); ++i) {
        if (mensagens[i].codigo.isEmpty()) {
            EXPECT_NE(CodigoErro(eventos[i].mensagem), QStringLiteral("ERROR_9999")) << eventos[i].mensagem.toStdString();
        } else {
            EXPECT_EQ(CodigoErro(eventos[i].mensagem), mensagens[i].codigo) << mensagens[i].texto.toStdString();
        }
        if (!mensagens[i].registro.isEmpty()) {
            EXPECT_EQ(eventos[i].stringPlc, mensagens[i].registro) << mensagens[i].texto.toStdString();
        }
    }
    ASSERT_TRUE(estacao->encerrar(20000)) << estacao->saida().toStdString();
}
