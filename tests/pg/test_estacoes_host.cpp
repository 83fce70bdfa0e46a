// Complete stations on one PostgreSQL plant, as a plant runs them: velta-host processes with --pg,
// started at the same moment, each on a Torfresma line of its own company, fed box after box by a
// controller simulator, their labels to the virtual label printer. Once straight through, and once
// with the server stopped in immediate mode and started again in the middle of the run.
#include "tests/e2e/apoio_e2e.h"
#include "tests/pg/apoio_estacoes.h"
#include "tests/support/aplicacao_qt.h"

#include "apps/velta-labelprinter/impressora_virtual.h"
#include "apps/velta-linesim/simuladores.h"
#include "platform/erro.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTimer>
#include <map>

using namespace velta;
using namespace velta::teste;

namespace {

const auto *const kAplicacao = ::testing::AddGlobalTestEnvironment(new AmbienteQt);

constexpr int kCaixasPorEstacao = 150;
const QString kOk = QStringLiteral("200: Transação OK");

quint16 PortaLivre()
{
    QTcpServer s;
    return s.listen(QHostAddress::LocalHost, 0) ? s.serverPort() : 0;
}

/// A Torfresma line: its controller sends the station's records one at a time, each after the
/// reply to the one before, and keeps every record's reply with the moment it came. A reply has no
/// terminator: it ends where the next one begins, or, unless it is "200", once the line is quiet.
/// A recorded box whose label then failed is answered twice, "200" and right after it
/// "400: ERROR_9992": that second reply belongs to the box answered "200", not to the record
/// already sent after it.
class Linha {
public:
    Linha(const PlanoEstacao &plano, quint16 porta) : m_porta(porta)
    {
        for (const qint64 serial : plano.seriais)
            registros << RegistroCaptura(plano.codigoProduto, serial, plano.pecas, plano.gramas);
        m_silencio.setSingleShot(true);
        QObject::connect(&m_silencio, &QTimer::timeout, [this] { separar(true); });
        QObject::connect(&controlador, &sim::TControladorTorfresma::resposta, [this](const QString &t) {
            m_parcial += t;
            separar(false);
        });
    }
    /// Connects (again) while the station does not listen yet.
    bool conectar()
    {
        if (controlador.conectado())
            return true;
        if (controlador.desconectado())
            controlador.conectar(QStringLiteral("127.0.0.1"), m_porta);
        return false;
    }
    void comecar() { enviarProximo(); }
    bool terminou() const { return respostas.size() == static_cast<size_t>(registros.size()); }

    QStringList registros;
    std::vector<QString> respostas;  ///< the reply to each record, in the records' order
    std::vector<std::chrono::steady_clock::time_point> momentos;
    std::vector<size_t> semEtiqueta;  ///< records answered "200" and then "400: ERROR_9992"
    sim::TControladorTorfresma controlador;

private:
    /// Takes the whole replies out of what was received.
    void separar(bool quieto)
    {
        static const QRegularExpression inicio(QStringLiteral("(200|400|500): "));
        m_silencio.stop();
        for (;;) {
            auto proxima = inicio.match(m_parcial, 1);
            const bool inteira = proxima.hasMatch() || m_parcial == kOk || (quieto && !m_parcial.isEmpty());
            if (!inteira)
                break;
            const qsizetype fim = proxima.hasMatch() ? proxima.capturedStart() : m_parcial.size();
            const QString resposta = m_parcial.left(fim);
            m_parcial.remove(0, fim);
            tratar(resposta);
        }
        if (!m_parcial.isEmpty())
            m_silencio.start(150);
    }
    void tratar(const QString &resposta)
    {
        if (resposta.startsWith(QStringLiteral("400: ERROR_9992")) && !respostas.empty() && respostas.back() == kOk
            && (semEtiqueta.empty() || semEtiqueta.back() != respostas.size() - 1)) {
            semEtiqueta.push_back(respostas.size() - 1);
            return;
        }
        respostas.push_back(resposta);
        momentos.push_back(std::chrono::steady_clock::now());
        enviarProximo();
    }
    void enviarProximo()
    {
        if (m_proximo < registros.size())
            controlador.enviar(registros[m_proximo++]);
    }

    quint16 m_porta;
    qsizetype m_proximo = 0;
    QString m_parcial;
    QTimer m_silencio;
};

class EstacoesHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(impressora.ouvir(QHostAddress::LocalHost, 0)) << impressora.erro().toStdString();
        // two stations, each on a line and company of its own: line 1 (company 1) and line 2
        // (company 2), both driven by a Torfresma controller here, on ports of this test
        std::vector<PlanoEstacao> quatro = PlanoQuatroEstacoes(kCaixasPorEstacao);
        planos = {quatro[0], quatro[2]};
        PrepararPlanta(planta, planos, 12, pastas.path());
        // The window reads its terminal row once, for the company of the first line of its list
        // (company 1) whatever line it then runs: a station of company 2 has that row too.
        for (const PlanoEstacao &p : planos)
            planta.sessao()->executar(
                QStringLiteral("insert into velta_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao, balanca, "
                               "porta, porta_leitor, tipo_leitor, porta_impressora_1, resolucao_impressora_zebra, "
                               "usa_spool_impressao_etiqueta, terminal_sem_porta_serial)\n"
                               "select (select max(id_parametro_balanca) + 1 from velta_pcp.parametro_balanca), 1, estacao, "
                               "balanca, porta, porta_leitor, tipo_leitor, porta_impressora_1, resolucao_impressora_zebra, "
                               "usa_spool_impressao_etiqueta, terminal_sem_porta_serial\n"
                               "  from velta_pcp.parametro_balanca where estacao = :e and codigo_empresa <> 1"),
                {{QStringLiteral("e"), Variante::Texto(p.nome)}});
        for (const PlanoEstacao &p : planos) {
            const quint16 porta = PortaLivre();
            ASSERT_NE(porta, 0);
            planta.sessao()->executar(
                QStringLiteral("update velta_pcp.linha_producao set fornecedor_esteira_automat = 'Torfresma', "
                               "host_automatizacao = '127.0.0.1', port_automatizacao = :p, imprime_etiqueta_erro = 0 "
                               "where id_linha_producao = :l"),
                {{QStringLiteral("p"), Variante::Inteiro(porta)}, {QStringLiteral("l"), Variante::Inteiro(p.linha)}});
            planta.sessao()->executar(
                QStringLiteral("update velta_pcp.parametro_balanca set porta_impressora_1 = :i where estacao = :e"),
                {{QStringLiteral("i"), Variante::Texto(QStringLiteral("tcp://127.0.0.1:%1").arg(impressora.porta()))},
                 {QStringLiteral("e"), Variante::Texto(p.nome)}});
            linhas.push_back(std::make_unique<Linha>(p, porta));
        }
    }

    /// The stations started at the same moment, their controllers connected.
    void iniciarEstacoes()
    {
        for (const PlanoEstacao &p : planos) {
            const double empresa = p.linha == 1 ? 1 : 2;
            QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
            ambiente.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            const QString temp = pastas.filePath(p.nome);
            QDir().mkpath(temp);
            ambiente.insert(QStringLiteral("VELTA_TEMP_DIR"), temp);
            ambiente.insert(QStringLiteral("VELTA_PORT_DIR"), temp);
            estacoes.push_back(std::make_unique<TProcessoFilho>(
                Programa(QStringLiteral("velta-host")),
                QStringList{QStringLiteral("--pg"), planta.conninfo(), QStringLiteral("--station"), p.nome,
                            QStringLiteral("--start-line"), QString::number(p.linha), QStringLiteral("--company"),
                            QString::number(empresa), QStringLiteral("--no-modal")},
                ambiente));
        }
        for (auto &e : estacoes)
            ASSERT_TRUE(e->iniciou());
        const bool conectaram = Esperar([&] {
            bool todas = true;
            for (auto &l : linhas)
                todas = l->conectar() && todas;
            return todas;
        }, 30000);
        ASSERT_TRUE(conectaram) << saidas();
    }

    std::string saidas()
    {
        std::string r;
        for (size_t i = 0; i < estacoes.size(); ++i)
            r += planos[i].nome.toStdString() + ":\n" + estacoes[i]->saida().toStdString() + "\n";
        return r;
    }

    double numero(const QString &sql, const std::vector<db::Parametro> &p = {})
    {
        const auto r = planta.sessao()->executar(sql, p);
        return r.linhas.empty() ? -1 : r.linhas[0][0].toDouble();
    }

    /// What each box left, checked against the replies: a box answered 200 is recorded once, with
    /// its stock row on the station's line and terminal, and one label; line 1 also takes samples
    /// ("400: ERROR_0020"); any other answer is a refusal that left no stock row. Prints the count
    /// of each answer; returns how many boxes were refused other than as a sample.
    int verificarCaixas()
    {
        int recusadas = 0;
        QSet<QString> numeros;
        int gravadas = 0;
        std::map<QString, int> porResposta;
        for (size_t e = 0; e < planos.size(); ++e) {
            const PlanoEstacao &p = planos[e];
            const Linha &l = *linhas[e];
            EXPECT_EQ(l.respostas.size(), p.seriais.size()) << p.nome.toStdString();
            // a recorded box keeps its label, also when the database went away while it printed
            for (const size_t i : l.semEtiqueta)
                ADD_FAILURE() << p.seriais[i] << " gravada sem etiqueta (400: ERROR_9992)";
            int gravadasEstacao = 0;
            for (size_t i = 0; i < l.respostas.size(); ++i) {
                const QString &resposta = l.respostas[i];
                ++porResposta[p.nome + QStringLiteral(" ") + resposta.left(14)];
                const auto serial = Variante::Numero(static_cast<double>(p.seriais[i]));
                const auto linhasCaixa = planta.sessao()->executar(
                    QStringLiteral("select le.numero_caixa, le.id_linha_producao, le.nome_terminal "
                                   "from velta_pcp.producao_automatica pa "
                                   "join velta_pcp.lote_entrada le on le.id_lote_entrada = pa.id_lote_entrada "
                                   "where pa.id_pre_etiqueta = :s"),
                    {{QStringLiteral("s"), serial}});
                if (resposta != kOk) {
                    const bool amostra = p.linha == 1 && resposta.startsWith(QStringLiteral("400: ERROR_0020: "));
                    if (!amostra) {
                        ++recusadas;
                        EXPECT_TRUE(resposta.startsWith(QStringLiteral("500: ")) || resposta.startsWith(QStringLiteral("400: ")))
                            << resposta.toStdString();
                    }
                    EXPECT_TRUE(linhasCaixa.linhas.empty()) << p.seriais[i] << " recusada e gravada: " << resposta.toStdString();
                    continue;
                }
                ++gravadas;
                ++gravadasEstacao;
                EXPECT_EQ(linhasCaixa.linhas.size(), 1u) << p.seriais[i];
                if (linhasCaixa.linhas.size() != 1u)
                    continue;
                const QString numero = linhasCaixa.linhas[0][0].toString();
                EXPECT_FALSE(numeros.contains(numero)) << "número repetido " << numero.toStdString();
                numeros.insert(numero);
                EXPECT_EQ(linhasCaixa.linhas[0][1].toInt64(), p.linha);
                EXPECT_EQ(linhasCaixa.linhas[0][2].toString(), p.nome);
            }
            // nothing recorded beside the boxes answered 200 (no half-recorded box)
            EXPECT_EQ(numero(QStringLiteral("select count(*) from velta_pcp.lote_entrada le where le.id_lote_entrada in "
                                            "(select pa.id_lote_entrada from velta_pcp.producao_automatica pa "
                                            " where pa.id_pre_etiqueta between :a and :b)"),
                             {{QStringLiteral("a"), Variante::Numero(double(p.seriais.front()))},
                              {QStringLiteral("b"), Variante::Numero(double(p.seriais.back()))}}),
                      gravadasEstacao)
                << p.nome.toStdString();
        }
        for (const auto &[resposta, n] : porResposta)
            std::cout << "  " << resposta.toStdString() << ": " << n << std::endl;
        // each recorded box's label printed once (line 1 prints ZPL, line 2 records with "CAIXA n")
        EXPECT_TRUE(Esperar([&] { return impressora.etiquetas().size() >= gravadas; }, 20000));
        EXPECT_EQ(impressora.etiquetas().size(), gravadas);
        std::map<QString, int> porNumero;
        for (const QByteArray &etq : impressora.etiquetas())
            for (const QString &n : numeros)
                if (etq.contains(("^FD" + n + "^FS").toUtf8()) || etq.contains(("CAIXA " + n + "\r").toUtf8())
                    || etq.endsWith(("CAIXA " + n).toUtf8()))
                    ++porNumero[n];
        for (const QString &n : numeros)
            EXPECT_EQ(porNumero[n], 1) << n.toStdString();
        // the day's box numbers are unique over the whole plant
        EXPECT_EQ(numero(QStringLiteral("select count(*) from (select numero_caixa from velta_pcp.lote_entrada "
                                        "group by numero_caixa having count(*) > 1) d")),
                  0);
        // no dialog waited for somebody: the only one allowed is the message of a label that
        // waited for the database, which closes by itself (its label was counted above)
        for (size_t i = 0; i < estacoes.size(); ++i)
            for (const QString &linha : estacoes[i]->saida().split(QLatin1Char('\n')))
                EXPECT_TRUE(!linha.contains(QStringLiteral("diálogo aberto"))
                            || linha.contains(QStringLiteral("Banco de dados indisponível - a etiqueta da caixa")))
                    << linha.toStdString();
        return recusadas;
    }

    void pararEstacoes()
    {
        for (auto &e : estacoes) {
            EXPECT_TRUE(e->encerrar(20000)) << saidas();
            EXPECT_EQ(e->codigoSaida(), 0) << saidas();
        }
    }

    PlantaTemporaria planta;
    QTemporaryDir pastas;
    TImpressoraVirtual impressora;
    std::vector<PlanoEstacao> planos;
    std::vector<std::unique_ptr<Linha>> linhas;
    std::vector<std::unique_ptr<TProcessoFilho>> estacoes;
};

} // namespace

TEST_F(EstacoesHost, DuasEstacoesJuntasGravamCadaCaixaUmaVez)
{
    iniciarEstacoes();
    for (auto &l : linhas)
        l->comecar();
    ASSERT_TRUE(Esperar([&] {
        return std::all_of(linhas.begin(), linhas.end(), [](const auto &l) { return l->terminou(); });
    }, 240000)) << saidas();
    EXPECT_EQ(verificarCaixas(), 0);
    pararEstacoes();
}

TEST_F(EstacoesHost, ServidorParadoNoMeioEVoltaSemAjuda)
{
    PostgresTemporario *pg = PostgresTemporario::Instancia();
    iniciarEstacoes();
    for (auto &l : linhas)
        l->comecar();
    // a third of the boxes, then the server goes away for 3 s
    ASSERT_TRUE(Esperar([&] {
        return std::all_of(linhas.begin(), linhas.end(), [](const auto &l) { return l->respostas.size() >= kCaixasPorEstacao / 3; });
    }, 120000)) << saidas();
    pg->parar();
    Esperar([] { return false; }, 3000);
    pg->retomar();
    const auto volta = std::chrono::steady_clock::now();
    // this program's own session lost its connection too: its first statement says so, and a later
    // one runs on a new connection
    ASSERT_TRUE(Esperar([&] {
        try {
            planta.sessao()->executar(QStringLiteral("select 1 from dual"));
            return true;
        } catch (const ErroConexaoBanco &) {
            return false;
        }
    }, 20000));
    ASSERT_TRUE(Esperar([&] {
        return std::all_of(linhas.begin(), linhas.end(), [](const auto &l) { return l->terminou(); });
    }, 240000)) << saidas();

    const int recusadas = verificarCaixas();
    std::cout << "caixas recusadas durante a queda: " << recusadas << std::endl;
    // every station takes boxes again within 10 s of the server being back
    for (size_t e = 0; e < linhas.size(); ++e) {
        const Linha &l = *linhas[e];
        double primeira = -1;
        for (size_t i = 0; i < l.respostas.size(); ++i)
            if (l.respostas[i] == kOk && l.momentos[i] > volta) {
                primeira = std::chrono::duration<double>(l.momentos[i] - volta).count();
                break;
            }
        std::cout << planos[e].nome.toStdString() << ": primeira caixa gravada " << primeira << " s após a volta" << std::endl;
        EXPECT_GE(primeira, 0);
        EXPECT_LT(primeira, 10);
    }
    pararEstacoes();
}
