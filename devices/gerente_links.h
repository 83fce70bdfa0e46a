// The links of one station under one owner: the only place that retries a link that is down, and
// the status text and the state the window and the metrics show.
#pragma once

#include "devices/link.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

namespace velta {

/// The links of one station: the one place that retries a link that is down (in the background,
/// the pause doubling from kPausaInicial to kPausaMaxima, never a busy loop), and the state the
/// window and the metrics show. Lives on the main thread.
class TGerenteLinks : public QObject {
    Q_OBJECT
public:
    static constexpr int kPausaInicial = 250;
    static constexpr int kPausaMaxima = 5000;

    explicit TGerenteLinks(QObject *parent = nullptr);
    /// Takes the link into the manager (not its ownership).
    void adicionar(TLink *link);
    QList<TLink *> links() const;
    /// Main thread: stops all retries (the station is stopping).
    void suspender();
    /// The status line text while a link is down ("<link> sem conexão desde hh:mm:ss (<reason>)"),
    /// empty while every wanted link is up.
    QString textoStatus() const;
    /// Every link the station wants is connected.
    bool todosConectados() const;

signals:
    /// A link changed its state (main thread).
    void linkMudou(const QString &nome, velta::TEstadoLink estado, const QString &motivo, const QDateTime &desde);

private:
    void aoMudar(TLink *link, TEstadoLink estado);
    void tentar(TLink *link);
    struct Tentativa {
        QTimer *relogio = nullptr;
        int pausa = kPausaInicial;
    };
    QList<QPointer<TLink>> m_links;
    QHash<TLink *, Tentativa> m_tentativas;
    bool m_suspenso = false;
};

} // namespace velta
