// What a running station tells whoever watches it: the outcome of each box, each label job, the
// state of its links and whether it runs. The reading thread and the station call it from their
// own threads; an implementation must be thread-safe and must never block them for long.
// Header only, so that the station library needs nothing else to report.
#pragma once

#include <QString>

namespace velta::metricas {

class IObservadorEstacao {
public:
    virtual ~IObservadorEstacao() = default;
    /// The station started (true) or ended (false) the reading thread of a line.
    virtual void estacaoRodando(qint32 linha, bool rodando) = 0;
    /// A box recorded in stock with its net weight; `segundos` from its record's arrival.
    virtual void caixaGravada(qint32 linha, double pesoLiquidoKg, double segundos) = 0;
    /// A box refused with its error code ("ERROR_nnnn").
    virtual void caixaRecusada(qint32 linha, const QString &codigo, double segundos) = 0;
    /// A label job ended: printed or not.
    virtual void etiquetaImpressa(qint32 linha, bool impressa) = 0;
    /// A link of the line ("controller", "scale", "reader", "printer", "plc", "database") went up or down.
    virtual void enlace(qint32 linha, const QString &nome, bool ativo) = 0;
    /// An attempt of a label job: printed (the printer answers) or not, with the labels still
    /// waiting and the failure's text. Called on the job's thread.
    virtual void impressora(qint32 linha, bool respondeu, int etiquetasAguardando, const QString &motivo)
    {
        (void)linha, (void)respondeu, (void)etiquetasAguardando, (void)motivo;
    }
    /// A fault of the station began (true) or ended (false): `tipo` is "printer", "database",
    /// "controller", "scale", "reader", "plc" or "stalled".
    virtual void alarme(qint32 linha, const QString &tipo, bool ativo) { (void)linha, (void)tipo, (void)ativo; }
};

/// "ERROR_nnnn" from the start of an error text; "ERROR_9999" for a text without a code (an
/// exception's own message).
inline QString CodigoDoErro(const QString &texto)
{
    if (texto.size() >= 10 && texto.startsWith(QLatin1String("ERROR_"))) {
        bool digitos = true;
        for (int i = 6; i < 10; ++i)
            digitos = digitos && texto.at(i).isDigit();
        if (digitos)
            return texto.left(10);
    }
    return QStringLiteral("ERROR_9999");
}

/// The metrics name of an equipment link from the name the station gives it ("Leitor", "Balança",
/// "Controlador Torfresma", "CLP"): reader, scale, controller, plc, printer, database; else the
/// name in lower case.
inline QString NomeEnlace(const QString &nomeLink)
{
    const QString n = nomeLink.trimmed().toLower();
    if (n.startsWith(QLatin1String("leitor")))
        return QStringLiteral("reader");
    if (n.startsWith(QStringLiteral("balança")) || n.startsWith(QLatin1String("balanca")))
        return QStringLiteral("scale");
    if (n.startsWith(QLatin1String("controlador")))
        return QStringLiteral("controller");
    if (n.startsWith(QLatin1String("clp")) || n.contains(QLatin1String("opc")) || n.contains(QLatin1String("plc")))
        return QStringLiteral("plc");
    if (n.startsWith(QLatin1String("impressora")))
        return QStringLiteral("printer");
    if (n.startsWith(QLatin1String("banco")))
        return QStringLiteral("database");
    return n;
}

} // namespace velta::metricas
