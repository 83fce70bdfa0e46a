// A Torfresma line fed as fast as the station answers. The station is velta-host on line 4 of a
// fresh demo plant (its own port for the controller and for the label printer, so that it runs
// beside anything else); the controller (the line simulator's) and the virtual label printer live
// in this program, all over TCP on 127.0.0.1. Each box is a good one: the station records it,
// prints its label with the mandated pause after the copy, and only then answers
// "200: Transação OK", upon which the next box is sent.
//
// One run of kCaixas boxes after one box that warms the station up (its first label layout, its
// first statements). Counters:
//  - caixas_min: boxes per minute over the run (its time is the benchmark's time);
//  - parede_ms: wall time per box, from sending the record to the answer (mean);
//  - pausa_ms: the mandated waits of a box (labels printed for it x the pause after a copy);
//  - estacao_ms / estacao_ms_mediana / estacao_ms_max: the station's own time per box, the wall
//    time less the mandated waits (target: 50 ms or less);
//  - primeira_ms: the station's own time for the warm-up box.
#include "tests/support/planta_temporaria.h"

#include "apps/velta-linesim/simuladores.h"
#include "impressora_virtual.h"
#include "labels/gera_etiqueta.h"

#include <QCoreApplication>
#include <QDir>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <numeric>

using namespace velta;
using velta::teste::PlantaTemporaria;

namespace {

constexpr int kCaixas = 40;
constexpr int kLinha = 4;
constexpr qint64 kPrimeiraPreEtiqueta = 400001;  // fresh pre-labels of line 4, product 1002 (order 2004)
const QString kResposta = QStringLiteral("200: Transação OK");

/// Ends a benchmark with a message (the library keeps only the pointer, so the text is kept here).
void Falhar(benchmark::State &estado, const QString &mensagem)
{
    static std::string guardada;
    guardada = mensagem.toStdString();
    estado.SkipWithError(guardada.c_str());
}

void GarantirAplicacao()
{
    static int argc = 1;
    static char nome[] = "bench_linha_torfresma";
    static char *argv[] = {nome, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

/// Keeps this program's events flowing (the printer and the controller live here) until
/// `condicao` holds. It sleeps until the next event rather than polling, so that it takes no
/// processor from the station and sees an answer as soon as its bytes arrive.
bool Aguardar(const std::function<bool()> &condicao, int ms)
{
    const QDeadlineTimer limite(ms);
    QTimer despertador;  // wakes the wait to look at the deadline
    despertador.start(20);
    while (!condicao()) {
        if (limite.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

quint16 PortaLivre()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

/// The controller's record of a box: product 1002, the pre-label, 8 pieces, 20.6 kg gross (net
/// 19.92 kg, inside the product's standard-weight band).
QString Registro(qint64 preEtiqueta)
{
    return QStringLiteral("000001002%1R1008%20600g").arg(preEtiqueta, 10, 10, QLatin1Char('0'));
}

/// The demo plant made ready for the run: line 4's controller port and company 1's printer moved
/// to free ports, fresh pre-labels, and an order item that does not complete.
void PrepararPlanta(db::Session &sessao, quint16 portaLinha, quint16 portaImpressora, int preEtiquetas)
{
    sessao.executar(QStringLiteral("UPDATE velta_pcp.linha_producao SET port_automatizacao = :p WHERE id_linha_producao = :l"),
                    {{QStringLiteral("p"), Variante::Inteiro(portaLinha)}, {QStringLiteral("l"), Variante::Inteiro(kLinha)}});
    sessao.executar(QStringLiteral("UPDATE velta_pcp.parametro_balanca SET porta_impressora_1 = :p WHERE codigo_empresa = 1"),
                    {{QStringLiteral("p"), Variante::Texto(QStringLiteral("tcp://127.0.0.1:%1").arg(portaImpressora))}});
    sessao.executar(QStringLiteral("UPDATE velta_pcp.item_tabela_pcp SET quantidade_produzir = 100000 "
                                   "WHERE id_item_tabela_pcp = 3006"));
    for (int i = 0; i < preEtiquetas; ++i)
        sessao.executar(QStringLiteral("INSERT INTO velta_pcp.pre_etiqueta (id_pre_etiqueta, id_alfa, id_linha_producao, "
                                       "sequencial_produto, id_tabela_pcp, pecas, data_criacao, amostra, amostra_automatica) "
                                       "VALUES (:id, :alfa, 4, 102, 2004, 8, SYSDATE, 'N', 0)"),
                        {{QStringLiteral("id"), Variante::Numero(double(kPrimeiraPreEtiqueta + i))},
                         {QStringLiteral("alfa"), Variante::Texto(QStringLiteral("PB%1").arg(i + 1, 5, 10, QLatin1Char('0')))}});
}

qint64 CaixasDaLinha(db::Session &sessao)
{
    const db::Resultado r = sessao.executar(
        QStringLiteral("SELECT COUNT(*) FROM velta_pcp.lote_entrada WHERE id_linha_producao = :l AND id_lote_entrada > 1"),
        {{QStringLiteral("l"), Variante::Inteiro(kLinha)}});
    return r.linhas.empty() ? -1 : r.linhas.front().front().toInt64();
}

/// velta-host on line 4 of the plant, offscreen; killed when still running at the end.
class Estacao {
public:
    /// `pasta`: the station's port and temporary folder.
    Estacao(const QString &planta, const QString &pasta)
    {
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        ambiente.insert(QStringLiteral("VELTA_PORT_DIR"), pasta);
        ambiente.insert(QStringLiteral("VELTA_TEMP_DIR"), pasta);
        m_processo.setProcessChannelMode(QProcess::MergedChannels);
        m_processo.setProcessEnvironment(ambiente);
        m_processo.start(QStringLiteral(VELTA_HOST),
                         {QStringLiteral("--db"), planta, QStringLiteral("--station"), QStringLiteral("ESTACAO01"),
                          QStringLiteral("--start-line"), QString::number(kLinha), QStringLiteral("--no-modal")});
        m_processo.waitForStarted(10000);
    }
    ~Estacao()
    {
        if (m_processo.state() == QProcess::NotRunning)
            return;
        m_processo.terminate();
        if (!m_processo.waitForFinished(20000)) {
            m_processo.kill();
            m_processo.waitForFinished(5000);
        }
    }
    bool rodando() const { return m_processo.state() == QProcess::Running; }
    /// The last lines the station printed, for a failure's message.
    QString saida() { return QString::fromLocal8Bit(m_processo.readAll()).right(2000); }

private:
    QProcess m_processo;
};

double Mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void LinhaTorfresma(benchmark::State &estado)
{
    GarantirAplicacao();
    const double pausaMs = double(TOpcoesEtiqueta{}.pausaAposCopia.count());
    for (auto _ : estado) {
        try {
            PlantaTemporaria planta(PlantaTemporaria::Conteudo::Demo);
            const quint16 portaLinha = PortaLivre();
            TImpressoraVirtual impressora;
            if (!impressora.ouvir(QHostAddress::LocalHost, 0)) {
                Falhar(estado, QStringLiteral("a impressora virtual não escuta: ") + impressora.erro());
                return;
            }
            PrepararPlanta(*planta.sessao(), portaLinha, impressora.porta(), kCaixas + 1);

            const QString pastaEstacao = QDir(planta.pasta()).filePath(QStringLiteral("estacao"));
            QDir().mkpath(pastaEstacao);
            Estacao estacao(planta.pasta(), pastaEstacao);
            sim::TControladorTorfresma controlador;
            // the station listens once its reading thread is up; the controller retries as a real one does
            const bool conectou = Aguardar([&] {
                if (controlador.conectado())
                    return true;
                if (controlador.desconectado())
                    controlador.conectar(QStringLiteral("127.0.0.1"), portaLinha);
                QThread::msleep(20);
                return false;
            }, 60000);
            if (!conectou || !estacao.rodando()) {
                Falhar(estado, QStringLiteral("o controlador não se conectou à estação:\n") + estacao.saida());
                return;
            }

            // One box: its wall time, and the station's own time once the mandated waits of the
            // labels printed for it are taken off.
            struct Medida {
                double parede = 0;
                double pausa = 0;
            };
            auto caixa = [&](qint64 preEtiqueta, Medida &m) -> bool {
                const qsizetype recebidas = controlador.recebido().size();
                const qsizetype etiquetas = impressora.etiquetas().size();
                QElapsedTimer relogio;
                relogio.start();
                controlador.enviar(Registro(preEtiqueta));
                const bool respondeu = Aguardar([&] { return controlador.recebido().size() > recebidas; }, 30000);
                m.parede = double(relogio.nsecsElapsed()) / 1e6;
                // a reply has no terminator: a second piece of the same reply would come at once
                Aguardar([&] { return controlador.recebido().mid(recebidas).size() >= kResposta.size(); }, 200);
                const QString resposta = controlador.recebido().mid(recebidas);
                m.pausa = double(impressora.etiquetas().size() - etiquetas) * pausaMs;
                if (!respondeu || resposta != kResposta) {
                    Falhar(estado, QStringLiteral("caixa %1: resposta \"%2\"\n%3")
                                       .arg(preEtiqueta).arg(resposta, estacao.saida()));
                    return false;
                }
                return true;
            };

            Medida primeira;
            if (!caixa(kPrimeiraPreEtiqueta, primeira))
                return;
            std::vector<double> estacaoMs;
            double paredeTotal = 0, pausaTotal = 0;
            QElapsedTimer corrida;
            corrida.start();
            for (int i = 1; i <= kCaixas; ++i) {
                Medida m;
                if (!caixa(kPrimeiraPreEtiqueta + i, m))
                    return;
                paredeTotal += m.parede;
                pausaTotal += m.pausa;
                estacaoMs.push_back(m.parede - m.pausa);
            }
            const double corridaMs = double(corrida.nsecsElapsed()) / 1e6;
            const qint64 gravadas = CaixasDaLinha(*planta.sessao());
            if (gravadas != kCaixas + 1 || impressora.etiquetas().size() != kCaixas + 1) {
                Falhar(estado, QStringLiteral("%1 caixas gravadas e %2 etiquetas para %3 caixas")
                                   .arg(gravadas).arg(impressora.etiquetas().size()).arg(kCaixas + 1));
                return;
            }
            estado.SetIterationTime(corridaMs / 1000);
            estado.counters["caixas"] = kCaixas;
            estado.counters["caixas_min"] = kCaixas * 60000.0 / corridaMs;
            estado.counters["parede_ms"] = paredeTotal / kCaixas;
            estado.counters["pausa_ms"] = pausaTotal / kCaixas;
            estado.counters["estacao_ms"] = std::accumulate(estacaoMs.begin(), estacaoMs.end(), 0.0) / kCaixas;
            estado.counters["estacao_ms_mediana"] = Mediana(estacaoMs);
            estado.counters["estacao_ms_max"] = *std::max_element(estacaoMs.begin(), estacaoMs.end());
            estado.counters["primeira_ms"] = primeira.parede - primeira.pausa;
        } catch (const std::exception &e) {
            Falhar(estado, QStringLiteral("falha: ") + QString::fromUtf8(e.what()));
            return;
        }
    }
}

} // namespace

BENCHMARK(LinhaTorfresma)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
