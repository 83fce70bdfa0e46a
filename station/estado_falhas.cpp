/*
 * Keeps the faults of a station as a plain value and turns them into sentences. Each update takes
 * the state by copy and returns the changed one, so the caller must store the result. Enlace,
 * Impressora and Banco go through Obter to find or create a link and through Marcar to set it up
 * or down; Caixa and Verificar handle the stall apart from the links. FalhasAtivas gathers both
 * into one ordered list of faults, which TextoFalha can word one by one.
 */
#include "estado_falhas.h"

#include "devices/link_motivo.h"

#include <algorithm>

namespace velta {

namespace {

// An empty name matches the first link of the kind. The pointer is into the vector and may dangle
// once a link is added.
TEnlaceEstacao *Achar(TEstadoFalhas &e, TTipoFalha tipo, const QString &nome)
{
    for (auto &l : e.enlaces)
        if (l.tipo == tipo && (nome.isEmpty() || l.nome == nome))
            return &l;
    return nullptr;
}

// A link seen for the first time is added as up, so a first report of down counts as a fresh fall
// in Marcar.
TEnlaceEstacao &Obter(TEstadoFalhas &e, TTipoFalha tipo, const QString &nome)
{
    if (TEnlaceEstacao *l = Achar(e, tipo, nome))
        return *l;
    e.enlaces.push_back(TEnlaceEstacao{tipo, nome, true, false, {}, {}, 0});
    return e.enlaces.back();
}

/// Down (keeping the first since-when) or up (forgetting it).
void Marcar(TEnlaceEstacao &l, bool ativo, const QDateTime &desde, const QString &motivo)
{
    if (ativo) {
        l.ativo = true;
        l.desde = {};
        l.motivo.clear();
        l.etiquetasAguardando = 0;
        return;
    }
    // Tested before ativo is cleared, since the old value tells a fresh fall from a repeated one:
    // down at 14:08:04 and again at 14:08:30 keeps 14:08:04, while the reason becomes the newer
    // one.
    if (l.ativo || !l.desde.isValid())
        l.desde = desde;
    l.ativo = false;
    l.motivo = MotivoEmPortugues(motivo);
}

QString Hora(const QDateTime &t)
{
    return t.toString(QStringLiteral("HH:mm:ss"));
}

// Seconds below two minutes, then whole minutes rounded down: 119 gives "119 s", 150 gives "2
// min", and a negative span gives "0 s".
QString Duracao(qint64 segundos)
{
    if (segundos < 120)
        return QStringLiteral("%1 s").arg(std::max<qint64>(segundos, 0));
    return QStringLiteral("%1 min").arg(segundos / 60);
}

} // namespace

QString NomeAlarme(TTipoFalha tipo)
{
    switch (tipo) {
    case TTipoFalha::Impressora: return QStringLiteral("printer");
    case TTipoFalha::Banco: return QStringLiteral("database");
    case TTipoFalha::Controlador: return QStringLiteral("controller");
    case TTipoFalha::Balanca: return QStringLiteral("scale");
    case TTipoFalha::Leitor: return QStringLiteral("reader");
    case TTipoFalha::Clp: return QStringLiteral("plc");
    case TTipoFalha::Parada: return QStringLiteral("stalled");
    }
    return {};
}

// FalhasAtivas walks this list, so a kind left out would never be reported.
const std::vector<TTipoFalha> &TiposFalha()
{
    static const std::vector<TTipoFalha> tipos = {TTipoFalha::Controlador, TTipoFalha::Clp, TTipoFalha::Leitor,
                                                  TTipoFalha::Balanca, TTipoFalha::Impressora, TTipoFalha::Banco,
                                                  TTipoFalha::Parada};
    return tipos;
}

std::optional<TTipoFalha> TipoDoEnlace(const QString &nomeMetrica)
{
    for (TTipoFalha t : {TTipoFalha::Controlador, TTipoFalha::Balanca, TTipoFalha::Leitor, TTipoFalha::Clp,
                         TTipoFalha::Impressora, TTipoFalha::Banco})
        if (NomeAlarme(t) == nomeMetrica)
            return t;
    return std::nullopt;
}

TEstadoFalhas IniciarEstacao(const QDateTime &agora)
{
    TEstadoFalhas e;
    e.rodando = true;
    e.inicio = agora;
    return e;
}

// The default state has rodando false and no links, so FalhasAtivas is empty and Verificar cannot
// raise a stall.
TEstadoFalhas PararEstacao()
{
    return TEstadoFalhas{};
}

TEstadoFalhas Enlace(TEstadoFalhas e, TTipoFalha tipo, const QString &nome, bool ativo, const QDateTime &desde,
                     const QString &motivo, bool conectando)
{
    TEnlaceEstacao &l = Obter(e, tipo, nome);
    Marcar(l, ativo, desde, motivo);
    l.conectando = ativo && conectando;
    return e;
}

TEstadoFalhas Impressora(TEstadoFalhas e, bool impressa, int aguardando, const QString &motivo, const QDateTime &agora)
{
    TEnlaceEstacao &l = Obter(e, TTipoFalha::Impressora, QStringLiteral("Impressora"));
    Marcar(l, impressa, agora, motivo);
    // A failed attempt means at least one label waiting, even when the caller reports 0.
    if (!impressa)
        l.etiquetasAguardando = std::max(aguardando, 1);
    return e;
}

TEstadoFalhas Banco(TEstadoFalhas e, const TSinalBanco &sinal, const QDateTime &agora, std::chrono::milliseconds limite)
{
    TEnlaceEstacao &l = Obter(e, TTipoFalha::Banco, QStringLiteral("Banco de dados"));
    const bool esperaLonga =
        sinal.instrucaoDesde && sinal.instrucaoDesde->msecsTo(agora) > static_cast<qint64>(limite.count());
    // A failure takes precedence over a long wait. Without a known start it is dated agora, and
    // Marcar holds on to that first time over later calls.
    if (!sinal.disponivel || sinal.falhaDesde) {
        const QString motivo = sinal.motivoFalha.isEmpty() ? QStringLiteral("sem conexão com o servidor de banco de dados")
                                                           : sinal.motivoFalha;
        Marcar(l, false, sinal.falhaDesde.value_or(agora), motivo);
    } else if (esperaLonga) {
        Marcar(l, false, *sinal.instrucaoDesde,
               QStringLiteral("aguardando resposta há %1").arg(Duracao(sinal.instrucaoDesde->secsTo(agora))));
    } else {
        Marcar(l, true, agora, {});
    }
    return e;
}

TEstadoFalhas Caixa(TEstadoFalhas e, const QDateTime &agora)
{
    e.ultimaCaixa = agora;
    e.paradaDesde.reset();
    return e;
}

// Worked out anew at each call from the last box, or from the start when there was none. With a
// limit of 10 minutes and a start at 08:00, a check at 08:11 gives a stall since 08:00; a box at
// 08:05 would leave only 6 minutes and no stall.
TEstadoFalhas Verificar(TEstadoFalhas e, const QDateTime &agora, std::chrono::milliseconds limite)
{
    if (!e.rodando) {
        e.paradaDesde.reset();
        return e;
    }
    const QDateTime referencia = e.ultimaCaixa.value_or(e.inicio);
    if (referencia.isValid() && referencia.msecsTo(agora) > static_cast<qint64>(limite.count()))
        e.paradaDesde = referencia;
    else
        e.paradaDesde.reset();
    return e;
}

std::vector<TFalha> FalhasAtivas(const TEstadoFalhas &e)
{
    std::vector<TFalha> r;
    for (TTipoFalha tipo : TiposFalha()) {
        if (tipo == TTipoFalha::Parada) {
            if (e.paradaDesde)
                r.push_back(TFalha{tipo, QStringLiteral("Linha"), *e.paradaDesde, {}, 0});
            continue;
        }
        for (const auto &l : e.enlaces)
            if (l.tipo == tipo && !l.ativo)
                r.push_back(TFalha{tipo, l.nome, l.desde, l.motivo, l.etiquetasAguardando});
    }
    return r;
}

bool FalhaAtiva(const TEstadoFalhas &e, TTipoFalha tipo)
{
    const auto f = FalhasAtivas(e);
    return std::any_of(f.begin(), f.end(), [tipo](const TFalha &x) { return x.tipo == tipo; });
}

QString TextoFalha(const TFalha &f, const QDateTime &agora)
{
    const QString motivo = f.motivo.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(f.motivo);
    switch (f.tipo) {
    case TTipoFalha::Impressora:
        // The last arg call fills %3 and %4 together, so a percent sign in the reason is not taken
        // for a place marker.
        return QStringLiteral("Impressora sem resposta desde %1 - %2 %3%4")
            .arg(Hora(f.desde))
            .arg(f.etiquetasAguardando)
            .arg(f.etiquetasAguardando == 1 ? QStringLiteral("etiqueta aguardando") : QStringLiteral("etiquetas aguardando"),
                 motivo);
    case TTipoFalha::Banco:
        return QStringLiteral("Banco de dados sem resposta desde %1%2").arg(Hora(f.desde), motivo);
    case TTipoFalha::Parada:
        return QStringLiteral("Linha parada desde %1 - nenhuma caixa há %2")
            .arg(Hora(f.desde), Duracao(f.desde.secsTo(agora)));
    default:
        return QStringLiteral("%1 sem conexão desde %2%3").arg(f.nome, Hora(f.desde), motivo);
    }
}

} // namespace velta
