#include "apoio_plcsim.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTcpServer>

namespace velta::teste {

namespace {

QString PastaSimulador()
{
    return QStringLiteral(VELTA_SOURCE_DIR "/apps/velta-plcsim");
}

} // namespace

QString MotivoSemSimulador()
{
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
        return QStringLiteral("node não está instalado (scripts/setup instala nodejs)");
    if (!QFileInfo::exists(PastaSimulador() + QStringLiteral("/node_modules/node-opcua")))
        return QStringLiteral("apps/velta-plcsim/node_modules ausente (npm ci em apps/velta-plcsim)");
    return {};
}

quint16 PortaLivre()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

TSimuladorPLC::TSimuladorPLC(const QStringList &argumentos, quint16 porta)
    : m_processo(std::make_unique<QProcess>()), m_porta(porta ? porta : PortaLivre())
{
    m_processo->setProcessChannelMode(QProcess::MergedChannels);
    m_processo->setWorkingDirectory(PastaSimulador());
    m_processo->start(QStringLiteral("node"),
                      QStringList{QStringLiteral("plcsim.js"), QStringLiteral("--port"), QString::number(m_porta),
                                  QStringLiteral("--host"), QStringLiteral("127.0.0.1")}
                          + argumentos);
    m_iniciou = m_processo->waitForStarted(10000) && esperarLinha(QStringLiteral("escutando"), 120000);
}

TSimuladorPLC::~TSimuladorPLC()
{
    if (m_processo->state() != QProcess::NotRunning) {
        m_processo->terminate();
        if (!m_processo->waitForFinished(5000)) {
            m_processo->kill();
            m_processo->waitForFinished(2000);
        }
    }
}

void TSimuladorPLC::coletar()
{
    m_saida += QString::fromUtf8(m_processo->readAll());
}

QString TSimuladorPLC::saida()
{
    coletar();
    return m_saida;
}

bool TSimuladorPLC::esperarOcorrencias(const QString &trecho, int vezes, int ms)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        coletar();
        if (m_saida.count(trecho) >= vezes)
            return true;
        const qint64 resta = ms - t.elapsed();
        if (resta <= 0 || m_processo->state() == QProcess::NotRunning)
            return false;
        m_processo->waitForReadyRead(static_cast<int>(std::min<qint64>(resta, 200)));
    }
}

void TSimuladorPLC::matar()
{
    m_processo->kill();
    m_processo->waitForFinished(5000);
}

} // namespace velta::teste
