#include "impressora_virtual.h"

#include "previa_etiquetas.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTcpSocket>
#include <algorithm>

namespace velta {

namespace {

/// The highest NNNNNN of the files "etiqueta_NNNNNN<extensao>" in `pasta`; 0 when there is none.
int MaiorNumero(const QString &pasta, const QString &extensao)
{
    if (pasta.isEmpty())
        return 0;
    const QRegularExpression nome(QStringLiteral("^etiqueta_(\\d{1,9})") + QRegularExpression::escape(extensao) + QLatin1Char('$'));
    int maior = 0;
    for (const QString &arquivo : QDir(pasta).entryList({QStringLiteral("etiqueta_*") + extensao}, QDir::Files)) {
        const auto m = nome.match(arquivo);
        if (m.hasMatch())
            maior = std::max(maior, m.captured(1).toInt());
    }
    return maior;
}

} // namespace

TImpressoraVirtual::TImpressoraVirtual(QString pasta, QObject *parent) : QObject(parent), m_pasta(std::move(pasta))
{
    connect(&m_servidor, &QTcpServer::newConnection, this, &TImpressoraVirtual::aceitar);
}

TImpressoraVirtual::~TImpressoraVirtual()
{
    const QList<QTcpSocket *> abertas = m_dados.keys();
    m_dados.clear();
    for (QTcpSocket *socket : abertas) {
        socket->disconnect(this);
        delete socket;
    }
}

void TImpressoraVirtual::gerarPrevias(const QString &pastaPng, const QString &pastaRenderizador)
{
    m_previas = std::make_unique<TPreviaEtiquetas>(pastaPng, pastaRenderizador);
    m_ultimoNumero = std::max(m_ultimoNumero, MaiorNumero(pastaPng, QStringLiteral(".png")));
}

void TImpressoraVirtual::gerarPrevias(const QString &pastaPng)
{
    gerarPrevias(pastaPng, TPreviaEtiquetas::PastaRenderizadorPadrao());
}

bool TImpressoraVirtual::ouvir(const QHostAddress &endereco, quint16 porta)
{
    if (!m_pasta.isEmpty())
        QDir().mkpath(m_pasta);
    m_ultimoNumero = std::max(m_ultimoNumero, MaiorNumero(m_pasta, QStringLiteral(".prn")));
    return m_servidor.listen(endereco, porta);
}

QList<QByteArray> TImpressoraVirtual::SepararEtiquetas(QByteArray &dados, bool fim)
{
    QList<QByteArray> etiquetas;
    for (;;) {
        const QByteArray maiusculas = dados.toUpper();
        const qsizetype inicio = maiusculas.indexOf("^XA");
        if (inicio < 0)
            break;
        const qsizetype fimBloco = maiusculas.indexOf("^XZ", inicio + 3);
        if (fimBloco < 0)
            break;
        const qsizetype depois = fimBloco + 3;
        const QByteArray antes = dados.left(inicio);
        etiquetas << (antes.trimmed().isEmpty() ? dados.mid(inicio, depois - inicio) : dados.left(depois));
        dados.remove(0, depois);
    }
    if (fim) {
        if (!dados.trimmed().isEmpty())
            etiquetas << dados;
        dados.clear();
    }
    return etiquetas;
}

void TImpressoraVirtual::aceitar()
{
    while (QTcpSocket *socket = m_servidor.nextPendingConnection()) {
        ++m_conexoes;
        m_dados.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { ler(socket, false); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            ler(socket, true);
            m_dados.remove(socket);
            socket->deleteLater();
        });
        if (socket->bytesAvailable() > 0)
            ler(socket, false);
    }
}

void TImpressoraVirtual::ler(QTcpSocket *socket, bool fim)
{
    auto it = m_dados.find(socket);
    if (it == m_dados.end())
        return;
    it.value() += socket->readAll();
    for (const QByteArray &etiqueta : SepararEtiquetas(it.value(), fim))
        guardar(etiqueta);
}

void TImpressoraVirtual::guardar(const QByteArray &etiqueta)
{
    m_etiquetas << etiqueta;
    const int numero = ++m_ultimoNumero;
    QString arquivo;
    if (!m_pasta.isEmpty()) {
        arquivo = QDir(m_pasta).filePath(QStringLiteral("etiqueta_%1.prn").arg(numero, 6, 10, QLatin1Char('0')));
        QFile f(arquivo);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(etiqueta);
        else
            qWarning("Não foi possível gravar %s: %s", qUtf8Printable(arquivo), qUtf8Printable(f.errorString()));
        m_arquivos << arquivo;
    }
    emit etiquetaRecebida(arquivo, etiqueta);
    // the preview comes after the label is kept, so that its failure cannot touch the label
    if (m_previas && etiqueta.toUpper().contains("^XA"))
        m_previas->pedir(numero, etiqueta);
}

} // namespace velta
