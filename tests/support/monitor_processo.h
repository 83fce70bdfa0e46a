// velta-monitor from the build, started by a test on 127.0.0.1 and a free port; the port it took is
// read from its first line. Ended (killed if it must) with the object.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>

namespace velta::teste {

class TMonitor {
public:
    explicit TMonitor(const QStringList &argumentos)
    {
        m_processo.setProcessChannelMode(QProcess::MergedChannels);
        m_processo.start(QStringLiteral(VELTA_BINARY_DIR "/bin/velta-monitor"),
                         argumentos + QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
        QElapsedTimer t;
        t.start();
        while (!m_saida.contains("painel em http://") && m_processo.state() != QProcess::NotRunning && t.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            m_processo.waitForReadyRead(20);
            m_saida += m_processo.readAll();
        }
        const auto m = QRegularExpression(QStringLiteral("painel em http://127.0.0.1:(\\d+)/")).match(QString::fromUtf8(m_saida));
        porta = static_cast<quint16>(m.captured(1).toUInt());
    }
    ~TMonitor()
    {
        m_processo.terminate();
        if (!m_processo.waitForFinished(10000))
            m_processo.kill();
        m_processo.waitForFinished(2000);
    }
    TMonitor(const TMonitor &) = delete;
    TMonitor &operator=(const TMonitor &) = delete;

    /// Everything it printed so far.
    QString saida()
    {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        m_processo.waitForReadyRead(200);
        m_saida += m_processo.readAll();
        return QString::fromUtf8(m_saida);
    }
    bool rodando() const { return m_processo.state() == QProcess::Running; }
    QString origem() const { return QStringLiteral("http://127.0.0.1:%1/").arg(porta); }
    /// 0 when it did not start or printed no address.
    quint16 porta = 0;

private:
    QProcess m_processo;
    QByteArray m_saida;
};

} // namespace velta::teste
