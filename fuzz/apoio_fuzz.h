// What the fuzz harnesses share: the input bytes cut into parts at each 0xFF byte (a byte no
// text of these parsers carries), read as Latin-1 text like the station reads equipment bytes.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velta::fuzz {

class Entrada {
public:
    Entrada(const uint8_t *dados, size_t tamanho)
    {
        const QByteArray tudo(reinterpret_cast<const char *>(dados), static_cast<qsizetype>(tamanho));
        m_partes = tudo.split('\xFF');
    }
    QByteArray bytes(size_t i) const { return i < static_cast<size_t>(m_partes.size()) ? m_partes[i] : QByteArray(); }
    QString texto(size_t i) const { return QString::fromLatin1(bytes(i)); }
    QString utf8(size_t i) const { return QString::fromUtf8(bytes(i)); }
    /// A small whole number from the first byte of part i (0 without one).
    int numero(size_t i, int limite) const
    {
        const QByteArray b = bytes(i);
        return b.isEmpty() ? 0 : static_cast<unsigned char>(b[0]) % limite;
    }

private:
    QList<QByteArray> m_partes;
};

} // namespace velta::fuzz
