// PNG previews of the ZPL labels a virtual label printer receives, so that an operator or a tester
// can look at labels without a printer. They are drawn by previa/previa.js (zpl-renderer-js under
// Node.js, 8 dots/mm), started once and fed label after label; each answer names the PNG written
// or why it was not. A preview that fails is reported on stderr and by previaFalhou(); it never
// touches the label itself, which the printer has already kept.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>

namespace velta {

class TPreviaEtiquetas : public QObject {
    Q_OBJECT
public:
    /// PNG files go to `pastaPng` (created when missing); `pastaRenderizador` holds previa.js and
    /// its node_modules.
    explicit TPreviaEtiquetas(QString pastaPng, QString pastaRenderizador = PastaRenderizadorPadrao(),
                              QObject *parent = nullptr);
    /// Stops the renderer; previews still on their way are not written.
    ~TPreviaEtiquetas() override;

    /// The folder of previa.js: $VELTA_PREVIA_DIR, the installed one (../../share/velta/previa from
    /// the program), or the one beside this program's source.
    static QString PastaRenderizadorPadrao();
    /// Why `pastaRenderizador` cannot draw here (Node.js or the npm packages missing); empty when it can.
    static QString MotivoIndisponivel(const QString &pastaRenderizador);

    /// Asks for the preview of label number `numero`: `<pastaPng>/etiqueta_<numero>.png` (six digits,
    /// as the label's own file). The outcome arrives by previaGravada or previaFalhou.
    void pedir(int numero, const QByteArray &zpl);
    /// Previews asked for and not answered yet.
    int pendentes() const { return static_cast<int>(m_pendentes.size()); }
    QString pastaPng() const { return m_pastaPng; }

    /// Time a preview may take before the renderer is taken for hung and started again.
    static constexpr int kLimiteMs = 30000;

signals:
    void previaGravada(int numero, const QString &arquivo, int largura, int altura);
    void previaFalhou(int numero, const QString &motivo);

private:
    void iniciar();
    void lerRespostas();
    void terminou();
    void falhar(int numero, const QString &motivo);
    void falharPendentes(const QString &motivo);

    QString m_pastaPng;
    QString m_pastaRenderizador;
    QProcess m_processo;
    QByteArray m_saida;
    struct Pedido {
        int numero;
        QString arquivo;
    };
    QMap<qint64, Pedido> m_pendentes;  // by request id, that is in order of request
    qint64 m_proximoId = 1;
    QTimer m_vigia;                 // fires when the renderer stops answering
};

} // namespace velta
