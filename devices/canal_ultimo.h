// The last text of a scale, handed from the main thread (where its link delivers it) to the reading
// thread, which waits on it for a new one instead of polling.
#pragma once

#include <QMutex>
#include <QString>
#include <QWaitCondition>

namespace velta {

/// The last text of a device that streams (a scale), with a count of its replacements, so that a
/// reader can tell a new text from one it already took and can wait for the next.
class TCanalUltimo {
public:
    void gravar(const QString &texto);
    QString ler(quint64 *geracao = nullptr) const;
    /// Waits until the count differs from `geracao` or `ms` passed; true when it did.
    bool esperarNovo(quint64 geracao, int ms);
    void acordar();

private:
    mutable QMutex m_trava;
    QWaitCondition m_chegou;
    QString m_texto;
    quint64 m_geracao = 0;
};

} // namespace velta
