// A station whose metrics port is attacked from the plant's network (here 127.0.0.1): 1,100
// connections opened and held, each trickling a byte now and then and opened again whenever the
// station closes it, while the station runs with 1,024 file handles (soft and hard limit, so it
// cannot raise them). The station keeps answering its controller, recording boxes and printing
// their labels, takes a new controller connection, and its /metrics answers once the attack ends.
#include "tests/support/aplicacao_qt_core.h"
#include "tests/e2e/apoio_e2e.h"
#include "apps/velta-linesim/simuladores.h"
#include "metrics/servidor_http.h"
#include "tests/support/conexoes_presas.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace velta;
using namespace velta::teste;

namespace {

[[maybe_unused]] auto *const g_ambiente = ::testing::AddGlobalTestEnvironment(new AmbienteQtCore);

/// The held connections, a turn every 50 ms at most.
class Ataque {
public:
    Ataque(quint16 porta, int quantas) : m_presas(porta, quantas) {}
    void turno(int reabrir)
    {
        if (m_ultimo.isValid() && m_ultimo.elapsed() < 50)
            return;
        m_ultimo.start();
        m_presas.turno(reabrir);
    }
    int fechadas() const { return m_presas.fechadas; }
    int abertas() const { return m_presas.abertas; }

private:
    TConexoesPresas m_presas;
    QElapsedTimer m_ultimo;
};

QByteArray Obter(quint16 porta, const QString &caminho)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, porta);
    if (!s.waitForConnected(3000))
        return {};
    s.write("GET " + caminho.toUtf8() + " HTTP/1.1\r\nHost: teste\r\nConnection: close\r\n\r\n");
    QByteArray r;
    while (s.state() == QAbstractSocket::ConnectedState && s.waitForReadyRead(5000))
        r += s.readAll();
    return r + s.readAll();
}

} // namespace

TEST(EstacaoSobAtaque, MilECemConexoesPresasComMilEVinteEQuatroArquivos)
{
    metricas::ElevarLimiteArquivos();  // this test's own 1,100 connections
    TCenario c;
    ASSERT_TRUE(c.problema().isEmpty()) << c.problema().toStdString();
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    ambiente.insert(QStringLiteral("VELTA_PORT_DIR"), c.pastaPortas());
    ambiente.insert(QStringLiteral("VELTA_TEMP_DIR"), c.pastaTemp());
    // the limit set before the station's program starts, as a desktop session gives it
    TProcessoFilho estacao(QStringLiteral("prlimit"),
                           {QStringLiteral("--nofile=1024:1024"), Programa(QStringLiteral("velta-host")),
                            QStringLiteral("--db"), c.pastaPlanta(), QStringLiteral("--station"),
                            QStringLiteral("ESTACAO01"), QStringLiteral("--start-line"), QStringLiteral("4"),
                            QStringLiteral("--no-modal"), QStringLiteral("--metrics"), QStringLiteral("127.0.0.1:0")},
                           ambiente);
    ASSERT_TRUE(estacao.iniciou());
    ASSERT_TRUE(estacao.esperarTexto(QStringLiteral("métricas em http://127.0.0.1"), 1, 20000)) << estacao.saida().toStdString();
    const quint16 porta = static_cast<quint16>(
        QRegularExpression(QStringLiteral("métricas em http://127.0.0.1:(\\d+)")).match(estacao.saida()).captured(1).toUInt());
    ASSERT_NE(porta, 0);

    auto controlador = std::make_unique<sim::TControladorTorfresma>();
    auto conectar = [&] {
        return Esperar([&] {
            if (controlador->conectado())
                return true;
            if (controlador->desconectado())
                controlador->conectar(QStringLiteral("127.0.0.1"), c.portas().torfresma);
            return false;
        }, 20000);
    };
    ASSERT_TRUE(conectar()) << estacao.saida().toStdString();

    auto ataque = std::make_unique<Ataque>(porta, 1100);
    // every turn of the event loop while a box is waited for is an attacker's turn too
    auto enviar = [&](const QString &registro) {
        const QString antes = controlador->recebido();
        controlador->enviar(registro);
        Esperar([&] {
            ataque->turno(200);
            return controlador->recebido().size() > antes.size();
        }, 30000);
        Esperar([&] {
            ataque->turno(200);
            return false;
        }, 150);
        return controlador->recebido().mid(antes.size());
    };
    // the attack builds up: all 1,100 open, each trickling
    for (int i = 0; i < 20; ++i)
        Esperar([&] {
            ataque->turno(200);
            return false;
        }, 100);
    ASSERT_GE(ataque->abertas(), 1100);

    EXPECT_EQ(enviar(QStringLiteral("0000010020000100015R1008%20700g")), QStringLiteral("200: Transação OK"))
        << estacao.saida().toStdString();
    EXPECT_EQ(enviar(QStringLiteral("0000010020000100016R1008%20600g")), QStringLiteral("200: Transação OK"))
        << estacao.saida().toStdString();
    // a controller that comes back is taken while the attack goes on
    controlador->desconectar();
    controlador = std::make_unique<sim::TControladorTorfresma>();
    ASSERT_TRUE(conectar()) << estacao.saida().toStdString();
    EXPECT_EQ(enviar(QStringLiteral("0000010020000100017R1008%20600g")), QStringLiteral("200: Transação OK"))
        << estacao.saida().toStdString();
    EXPECT_TRUE(Esperar([&] {
        ataque->turno(200);
        return c.impressora().etiquetas().size() >= 3;
    }, 20000)) << estacao.saida().toStdString();
    EXPECT_EQ(c.caixas(4).size(), 3u);
    EXPECT_TRUE(estacao.rodando()) << estacao.saida().toStdString();
    std::fprintf(stderr, "conexões do ataque: %d abertas, %d fechadas pela estação\n", ataque->abertas(), ataque->fechadas());
    EXPECT_GT(ataque->fechadas(), 1000);

    // the attacker leaves: the metrics answer again
    ataque.reset();
    EXPECT_TRUE(Esperar([&] { return Obter(porta, QStringLiteral("/metrics")).startsWith("HTTP/1.1 200"); }, 20000));
    EXPECT_FALSE(estacao.saida().contains(QStringLiteral("Too many open files"))) << estacao.saida().toStdString();
    EXPECT_TRUE(estacao.encerrar(20000)) << estacao.saida().toStdString();
}
