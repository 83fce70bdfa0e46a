#include "apoio_linha_torfresma.h"

#include "apps/velta-linesim/simuladores.h"
#include "impressora_virtual.h"

#include "platform/variante.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTimer>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace velta::bench {

void Falhar(benchmark::State &estado, const QString &mensagem)
{
    static std::string guardada;
    guardada = mensagem.toStdString();
    estado.SkipWithError(guardada.c_str());
}

void GarantirAplicacao(const char *nome)
{
    static int argc = 1;
    static std::string guardado;
    static char *argv[] = {nullptr, nullptr};
    if (QCoreApplication::instance())
        return;
    guardado = nome;
    argv[0] = guardado.data();
    new QCoreApplication(argc, argv);
}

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

double TempoProcessadorMs(qint64 pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string linha;
    if (pid <= 0 || !std::getline(f, linha))
        return std::nan("");
    // the command's name may hold spaces: the fields are counted after its closing parenthesis
    const auto fim = linha.rfind(')');
    if (fim == std::string::npos)
        return std::nan("");
    std::istringstream campos(linha.substr(fim + 2));
    std::string campo;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && campos >> campo; ++i) {
        if (i == 14)
            utime = std::stod(campo);
        else if (i == 15)
            stime = std::stod(campo);
    }
    return (utime + stime) * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

quint16 PortaLivre()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

QString Registro(qint64 preEtiqueta)
{
    return QStringLiteral("000001002%1R1008%20600g").arg(preEtiqueta, 10, 10, QLatin1Char('0'));
}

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

Estacao::Estacao(const QString &planta, const QString &pasta, const QStringList &extras)
{
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    ambiente.insert(QStringLiteral("VELTA_PORT_DIR"), pasta);
    ambiente.insert(QStringLiteral("VELTA_TEMP_DIR"), pasta);
    m_processo.setProcessChannelMode(QProcess::MergedChannels);
    m_processo.setProcessEnvironment(ambiente);
    m_processo.start(QStringLiteral(VELTA_HOST),
                     QStringList{QStringLiteral("--db"), planta, QStringLiteral("--station"), QStringLiteral("ESTACAO01"),
                                 QStringLiteral("--start-line"), QString::number(kLinha), QStringLiteral("--no-modal")}
                         + extras);
    m_processo.waitForStarted(10000);
}

Estacao::~Estacao()
{
    if (m_processo.state() == QProcess::NotRunning)
        return;
    m_processo.terminate();
    if (!m_processo.waitForFinished(20000)) {
        m_processo.kill();
        m_processo.waitForFinished(5000);
    }
}

double Estacao::processadorMs() const
{
    return TempoProcessadorMs(m_processo.processId());
}

QString Estacao::saida()
{
    return QString::fromLocal8Bit(m_processo.readAll()).right(2000);
}

QString MedirCaixa(sim::TControladorTorfresma &controlador, const TImpressoraVirtual &impressora, qint64 preEtiqueta,
                   double pausaMs, double &estacaoMs)
{
    const qsizetype recebidas = controlador.recebido().size();
    const qsizetype etiquetas = impressora.etiquetas().size();
    QElapsedTimer relogio;
    relogio.start();
    controlador.enviar(Registro(preEtiqueta));
    if (!Aguardar([&] { return controlador.recebido().size() > recebidas; }, 30000))
        return {};
    const double parede = double(relogio.nsecsElapsed()) / 1e6;
    Aguardar([&] { return controlador.recebido().mid(recebidas).size() >= kResposta.size(); }, 200);
    estacaoMs = parede - double(impressora.etiquetas().size() - etiquetas) * pausaMs;
    return controlador.recebido().mid(recebidas);
}

} // namespace velta::bench
