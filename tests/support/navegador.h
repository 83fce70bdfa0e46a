// Headless Chromium through tests/support/navegador.js, for the dashboard's browser tests: one JSON
// command, one JSON answer.
#pragma once

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QCoreApplication>

namespace velta::teste {

// Drives a node child process over its standard streams: each command goes out as one line of JSON
// and the next line read back is taken as its answer, so commands run strictly one after another.
// Start failures don't throw; they leave a text in problema(), to be checked before the first
// command.
class TNavegador {
public:
    explicit TNavegador(const QString &perfil)
    {
        const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        if (chromium.isEmpty()) {
            m_problema = QStringLiteral("chromium não está instalado (scripts/setup)");
            return;
        }
        // Kept apart so that error output never mixes with the answer lines; comando quotes it
        // when the process ends.
        m_processo.setProcessChannelMode(QProcess::SeparateChannels);
        m_processo.start(QStringLiteral("node"),
                         {QStringLiteral(VELTA_SOURCE_DIR "/tests/support/navegador.js"), chromium, perfil});
        if (!m_processo.waitForStarted(10000))
            m_problema = QStringLiteral("node não iniciou");
    }
    ~TNavegador()
    {
        if (m_processo.state() != QProcess::NotRunning) {
            // End of input comes first, giving node 5 s to leave by itself before the kill.
            m_processo.closeWriteChannel();
            if (!m_processo.waitForFinished(5000))
                m_processo.kill();
            m_processo.waitForFinished(2000);
        }
    }
    QString problema() const { return m_problema; }
    /// Sends a command and waits for its answer, processing the caller's events meanwhile.
    QJsonObject comando(const QJsonObject &c, int ms = 20000)
    {
        // Compact JSON holds no raw line break, so the newline marks the command's end.
        m_processo.write(QJsonDocument(c).toJson(QJsonDocument::Compact) + '\n');
        QElapsedTimer t;
        t.start();
        // Short alternating waits keep the caller's event loop turning, so a server living in this
        // thread can still answer the page.
        while (!m_processo.canReadLine() && m_processo.state() != QProcess::NotRunning && t.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            m_processo.waitForReadyRead(10);
        }
        if (!m_processo.canReadLine() && m_processo.state() != QProcess::NotRunning)
            return {{"erro", "sem resposta do navegador"}};
        // A process that has ended may have left a full answer buffered; only an empty read counts
        // as failure.
        const QByteArray linha = m_processo.readLine();
        if (linha.isEmpty())
            return {{"erro", "navegador terminou: " + QString::fromLocal8Bit(m_processo.readAllStandardError().right(2000))}};
        return QJsonDocument::fromJson(linha).object();
    }
    // An error comes back as a string such as "<erro: sem resposta do navegador>", so a failed
    // comparison shows the reason.
    QJsonValue avaliar(const QString &expressao)
    {
        const QJsonObject r = comando({{"avaliar", expressao}});
        return r.contains("erro") ? QJsonValue(QStringLiteral("<erro: ") + r["erro"].toString() + '>') : r["valor"];
    }

private:
    QProcess m_processo;
    QString m_problema;
};

} // namespace velta::teste
