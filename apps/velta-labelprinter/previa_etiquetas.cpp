#include "previa_etiquetas.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <cstdio>
#include <utility>

namespace velta {

namespace {

const QByteArray kPrefixoResposta = "@previa ";

QString Node()
{
    QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty())
        node = QStandardPaths::findExecutable(QStringLiteral("nodejs"));
    return node;
}

} // namespace

TPreviaEtiquetas::TPreviaEtiquetas(QString pastaPng, QString pastaRenderizador, QObject *parent)
    : QObject(parent), m_pastaPng(std::move(pastaPng)), m_pastaRenderizador(std::move(pastaRenderizador))
{
    QDir().mkpath(m_pastaPng);
    m_vigia.setSingleShot(true);
    m_vigia.setInterval(kLimiteMs);
    connect(&m_vigia, &QTimer::timeout, this, [this] {
        std::fprintf(stderr, "Renderizador de prévias sem resposta há %d s; reiniciando.\n", kLimiteMs / 1000);
        m_processo.kill();  // finished() fails what was pending
    });
    connect(&m_processo, &QProcess::readyReadStandardOutput, this, &TPreviaEtiquetas::lerRespostas);
    connect(&m_processo, &QProcess::readyReadStandardError, this, [this] {
        // the renderer's own complaints, passed on as they are
        const QByteArray texto = m_processo.readAllStandardError();
        std::fwrite(texto.constData(), 1, static_cast<size_t>(texto.size()), stderr);
    });
    connect(&m_processo, &QProcess::finished, this, &TPreviaEtiquetas::terminou);
    connect(&m_processo, &QProcess::errorOccurred, this, [this](QProcess::ProcessError erro) {
        if (erro == QProcess::FailedToStart)  // no finished() follows
            falharPendentes(QStringLiteral("o renderizador não iniciou: ") + m_processo.errorString());
    });
    // loads the renderer now, so that the first label does not wait for it
    if (MotivoIndisponivel(m_pastaRenderizador).isEmpty())
        iniciar();
}

TPreviaEtiquetas::~TPreviaEtiquetas()
{
    m_processo.disconnect(this);
    m_vigia.stop();
    if (m_processo.state() != QProcess::NotRunning) {
        m_processo.closeWriteChannel();  // the renderer ends after the previews it has taken
        if (!m_processo.waitForFinished(3000)) {
            m_processo.kill();
            m_processo.waitForFinished(1000);
        }
    }
}

QString TPreviaEtiquetas::PastaRenderizadorPadrao()
{
    const QString env = qEnvironmentVariable("VELTA_PREVIA_DIR");
    if (!env.isEmpty())
        return env;
    // installed: the program in /usr/lib/velta, the renderer in /usr/share/velta/previa
    if (QCoreApplication::instance()) {
        const QString instalada = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../../share/velta/previa"));
        if (QFileInfo::exists(instalada + QStringLiteral("/previa.js")))
            return QDir::cleanPath(instalada);
    }
    return QStringLiteral(VELTA_PREVIA_DIR);
}

QString TPreviaEtiquetas::MotivoIndisponivel(const QString &pastaRenderizador)
{
    if (Node().isEmpty())
        return QStringLiteral("Node.js não está instalado (scripts/setup instala nodejs)");
    const QDir dir(pastaRenderizador);
    if (!QFileInfo::exists(dir.filePath(QStringLiteral("previa.js"))))
        return QStringLiteral("%1 não existe").arg(dir.filePath(QStringLiteral("previa.js")));
    if (!QFileInfo::exists(dir.filePath(QStringLiteral("node_modules/zpl-renderer-js/package.json"))))
        return QStringLiteral("%1 ausente (npm ci em %2; scripts/setup o faz)")
            .arg(dir.filePath(QStringLiteral("node_modules")), dir.path());
    return {};
}

void TPreviaEtiquetas::iniciar()
{
    if (m_processo.state() != QProcess::NotRunning)
        return;
    m_saida.clear();
    m_processo.setWorkingDirectory(m_pastaRenderizador);
    // writes made before the start completes are kept and sent; a start that fails comes by errorOccurred
    m_processo.start(Node(), {QStringLiteral("previa.js")});
}

void TPreviaEtiquetas::pedir(int numero, const QByteArray &zpl)
{
    const QString motivo = MotivoIndisponivel(m_pastaRenderizador);
    if (!motivo.isEmpty()) {
        falhar(numero, motivo);
        return;
    }
    iniciar();
    const QString arquivo =
        QDir(m_pastaPng).absoluteFilePath(QStringLiteral("etiqueta_%1.png").arg(numero, 6, 10, QLatin1Char('0')));
    const qint64 id = m_proximoId++;
    m_pendentes.insert(id, Pedido{numero, arquivo});
    const QJsonObject pedido{{QStringLiteral("id"), id},
                             {QStringLiteral("zpl"), QString::fromLatin1(zpl.toBase64())},
                             {QStringLiteral("saida"), arquivo}};
    m_processo.write(QJsonDocument(pedido).toJson(QJsonDocument::Compact) + '\n');
    if (!m_vigia.isActive())
        m_vigia.start();
}

void TPreviaEtiquetas::lerRespostas()
{
    m_saida += m_processo.readAllStandardOutput();
    qsizetype fimLinha;
    while ((fimLinha = m_saida.indexOf('\n')) >= 0) {
        const QByteArray linha = m_saida.left(fimLinha).trimmed();
        m_saida.remove(0, fimLinha + 1);
        if (!linha.startsWith(kPrefixoResposta)) {
            if (!linha.isEmpty())
                std::fprintf(stderr, "%s\n", linha.constData());
            continue;
        }
        const QJsonObject resposta = QJsonDocument::fromJson(linha.mid(kPrefixoResposta.size())).object();
        const auto it = m_pendentes.constFind(resposta.value(QStringLiteral("id")).toInteger(-1));
        if (it == m_pendentes.cend()) {
            // not ours: an answer to a line the renderer could not read
            std::fprintf(stderr, "Resposta inesperada do renderizador de prévias: %s\n", linha.constData());
            continue;
        }
        const Pedido pedido = *it;
        m_pendentes.erase(it);
        if (resposta.contains(QStringLiteral("erro")))
            falhar(pedido.numero, resposta.value(QStringLiteral("erro")).toString());
        else
            emit previaGravada(pedido.numero, pedido.arquivo, resposta.value(QStringLiteral("largura")).toInt(),
                               resposta.value(QStringLiteral("altura")).toInt());
    }
    if (m_pendentes.isEmpty())
        m_vigia.stop();
    else
        m_vigia.start();  // the next one gets its own time
}

void TPreviaEtiquetas::terminou()
{
    lerRespostas();
    m_vigia.stop();
    if (!m_pendentes.isEmpty())
        falharPendentes(m_processo.exitStatus() == QProcess::CrashExit
                            ? QStringLiteral("o renderizador foi interrompido")
                            : QStringLiteral("o renderizador terminou com o código %1").arg(m_processo.exitCode()));
}

void TPreviaEtiquetas::falharPendentes(const QString &motivo)
{
    const QMap<qint64, Pedido> pendentes = std::exchange(m_pendentes, {});
    m_vigia.stop();
    for (const Pedido &p : pendentes)
        falhar(p.numero, motivo);
}

void TPreviaEtiquetas::falhar(int numero, const QString &motivo)
{
    std::fprintf(stderr, "Prévia da etiqueta %d não gerada: %s\n", numero, qUtf8Printable(motivo));
    std::fflush(stderr);
    emit previaFalhou(numero, motivo);
}

} // namespace velta
