// A virtual label printer: listens on TCP as a networked label printer does on its raw port
// (9100) and keeps every label it receives as a file in a folder. A ZPL label is one ^XA..^XZ
// block; any other data is one label per connection, up to its close. With previews on, each ZPL
// label is also drawn as a PNG file (previa_etiquetas.h). The commissioning tool of a plant without
// its printers, and the printer of the tests and the demo.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <memory>

class QTcpSocket;

namespace velta {

class TPreviaEtiquetas;

class TImpressoraVirtual : public QObject {
    Q_OBJECT
public:
    /// Labels are kept in memory and, when `pasta` is not empty, as files in that folder.
    explicit TImpressoraVirtual(QString pasta = QString(), QObject *parent = nullptr);
    /// Drops the open connections without keeping their unfinished data.
    ~TImpressoraVirtual() override;

    /// From now on each ZPL label received is also drawn as `<pastaPng>/etiqueta_<number>.png`
    /// (the number of the label's own file; numbers go on after the highest preview already there). A preview that fails is reported on stderr and by
    /// previas()'s signals; the label is kept all the same.
    void gerarPrevias(const QString &pastaPng, const QString &pastaRenderizador);
    void gerarPrevias(const QString &pastaPng);
    /// The previews' renderer, null while previews are off.
    TPreviaEtiquetas *previas() const { return m_previas.get(); }

    /// Starts listening; port 0 takes a free one. False (see erro()) when the port is taken. Label
    /// files are numbered on from the highest "etiqueta_NNNNNN.prn" already in the folder, so that a
    /// printer started again never overwrites the labels it kept before.
    bool ouvir(const QHostAddress &endereco, quint16 porta);
    quint16 porta() const { return m_servidor.serverPort(); }
    QString erro() const { return m_servidor.errorString(); }

    /// Labels received so far, in order of arrival.
    const QList<QByteArray> &etiquetas() const { return m_etiquetas; }
    /// Files written so far, in order of arrival.
    const QStringList &arquivos() const { return m_arquivos; }
    /// Connections accepted so far.
    int conexoes() const { return m_conexoes; }

    /// Takes the complete labels off the front of a connection's data: each ^XA..^XZ block (blanks
    /// before it dropped) and, when the connection has ended (`fim`), whatever non-blank data remain.
    static QList<QByteArray> SepararEtiquetas(QByteArray &dados, bool fim);

signals:
    void etiquetaRecebida(const QString &arquivo, const QByteArray &dados);

private:
    void aceitar();
    void ler(QTcpSocket *socket, bool fim);
    void guardar(const QByteArray &etiqueta);

    QTcpServer m_servidor;
    QString m_pasta;
    QHash<QTcpSocket *, QByteArray> m_dados;
    QList<QByteArray> m_etiquetas;
    QStringList m_arquivos;
    int m_conexoes = 0;
    int m_ultimoNumero = 0;  // number of the last label file (or preview) in the folders
    std::unique_ptr<TPreviaEtiquetas> m_previas;
};

} // namespace velta
