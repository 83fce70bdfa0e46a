// Scale frames: the weight and the stability of one frame at fixed positions (a pure rule of the
// frame layout, the frame and the previous state), and, for a scale reached over TCP, the cutting
// of frames out of the received text. TBalanca keeps the layout and the state from box to box.
#pragma once

#include <QString>

namespace velta {

/// Where a scale puts the weight and the stability mark in its frames.
struct TLayoutQuadroBalanca {
    qint16 PosicaoCaracterEstabilizacao = 0;  ///< 1-based
    QString CaracterPesoEstavel;
    qint16 PosicaoInicioPeso = 0;  ///< 1-based
    qint16 TamanhoPeso = 0;
    qint16 CasasDecimaisPeso = 0;
    qint16 UtilizaEstabilizacaoBalanca = 0;  ///< 1 by character, 0 by repeated readings, else never
    qint16 QuantidadeVerificacoesPeso = 0;
    bool UtilizaProtocoloPrt1 = false;  ///< every weight counts as stable
    qint16 TamanhoBuffer = 0;           ///< frame length; 0 = not fixed
};

/// What the parser remembers between frames.
struct TEstadoBalanca {
    double PesoAnterior = 0;
    bool PesoEstavelAnterior = false;
    qint32 QuantidadeVezesPesoVerificado = 0;
    bool operator==(const TEstadoBalanca &) const = default;
};

struct TLeituraBalanca {
    double Peso = 0;
    bool PesoEstavel = false;
    TEstadoBalanca Estado;
};

/// The digits 0 to 9 of the text, in order.
QString SomenteNumeros(const QString &texto);
/// Weight of a frame's weight field, or `pesoAnterior` when the field is not a plain number.
double PesoDoQuadro(const TLayoutQuadroBalanca &layout, const QString &quadro, double pesoAnterior);
/// Weight and stability of one frame.
TLeituraBalanca ProcessarQuadro(const TLayoutQuadroBalanca &layout, const QString &quadro, const TEstadoBalanca &estado);

class TBalanca {
public:
    qint16 PosicaoCaracterEstabilizacao() const { return m_layout.PosicaoCaracterEstabilizacao; }
    void setPosicaoCaracterEstabilizacao(qint16 v) { m_layout.PosicaoCaracterEstabilizacao = v; }
    QString CaracterPesoEstavel() const { return m_layout.CaracterPesoEstavel; }
    void setCaracterPesoEstavel(const QString &v) { m_layout.CaracterPesoEstavel = v; }
    qint16 PosicaoInicioPeso() const { return m_layout.PosicaoInicioPeso; }
    void setPosicaoInicioPeso(qint16 v) { m_layout.PosicaoInicioPeso = v; }
    qint16 TamanhoPeso() const { return m_layout.TamanhoPeso; }
    void setTamanhoPeso(qint16 v) { m_layout.TamanhoPeso = v; }
    qint16 CasasDecimaisPeso() const { return m_layout.CasasDecimaisPeso; }
    void setCasasDecimaisPeso(qint16 v) { m_layout.CasasDecimaisPeso = v; }
    qint16 UtilizaEstabilizacaoBalanca() const { return m_layout.UtilizaEstabilizacaoBalanca; }
    void setUtilizaEstabilizacaoBalanca(qint16 v) { m_layout.UtilizaEstabilizacaoBalanca = v; }
    qint16 QuantidadeVerificacoesPeso() const { return m_layout.QuantidadeVerificacoesPeso; }
    void setQuantidadeVerificacoesPeso(qint16 v) { m_layout.QuantidadeVerificacoesPeso = v; }
    bool UtilizaProtocoloPrt1() const { return m_layout.UtilizaProtocoloPrt1; }
    void setUtilizaProtocoloPrt1(bool v) { m_layout.UtilizaProtocoloPrt1 = v; }
    qint16 TamanhoBuffer() const { return m_layout.TamanhoBuffer; }
    void setTamanhoBuffer(qint16 v) { m_layout.TamanhoBuffer = v; }
    qint32 CaracterInicioString() const { return m_caracterInicioString; }
    void setCaracterInicioString(qint32 v) { m_caracterInicioString = v; }

    const TLayoutQuadroBalanca &layout() const { return m_layout; }
    double Peso() const { return m_peso; }
    bool PesoEstavel() const { return m_pesoEstavel; }
    const TEstadoBalanca &estado() const { return m_estado; }
    const QString &bufferRede() const { return m_stringSerial; }

    /// Updates Peso, PesoEstavel and the previous-value state from one frame.
    void processarString(const QString &stringBalanca);
    /// Network scale: appends the received text and, when a whole frame follows the start
    /// character, replaces `leitura` with it; empties `leitura` when no start character is there.
    void geraStringLeitura(const QString &recebido, QString &leitura);

private:
    TLayoutQuadroBalanca m_layout;
    qint32 m_caracterInicioString = 0;
    double m_peso = 0;
    bool m_pesoEstavel = false;
    TEstadoBalanca m_estado;
    QString m_stringSerial;
};

} // namespace velta
