#include "enquadrador.h"

#include "devices/validacao_captura.h"

namespace velta {

namespace {

bool FimDeLinha(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

bool Branco(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

/// True when `t` ends with an ERRO mark ("ERRO1" to "ERRO4").
bool TerminaEmMarca(const QString &t)
{
    const qsizetype n = t.size();
    if (n < 5 || t[n - 1] < QLatin1Char('1') || t[n - 1] > QLatin1Char('4'))
        return false;
    return QStringView(t).mid(n - 5, 4) == QLatin1String("ERRO");
}

const QString kFalhaSemFim = QStringLiteral("registro sem fim após %1 caracteres").arg(TLayoutRegistro::kTamanhoMaximo);

bool SoDigitos(QStringView t, bool brancos = false)
{
    bool algum = false;
    for (const QChar c : t) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            algum = true;
        else if (!(brancos && c == QLatin1Char(' ')))
            return false;
    }
    return algum;
}

/// True when `r` has the shape of a capture record: numeric product, serial and pieces and a
/// weight part the check takes. Only the framing asks this, to find a record at the end of other
/// text; a record received whole is judged by the box's rules, whatever its fields hold.
bool FormaDeRegistro(const QString &r)
{
    using L = TLayoutRegistro;
    return !ValidarRegistroCaptura(r) && SoDigitos(L::Produto(r), true) && SoDigitos(L::Serial(r))
           && SoDigitos(L::Pecas(r));
}

} // namespace

qsizetype InicioRegistroNoFim(QStringView texto)
{
    const qsizetype fim = texto.size() - 1;
    if (fim < 0 || texto[fim] != QLatin1Char('g'))
        return -1;
    qsizetype j = fim - 1;
    while (j >= 0 && ((texto[j] >= QLatin1Char('0') && texto[j] <= QLatin1Char('9')) || texto[j] == QLatin1Char(',')
                      || texto[j] == QLatin1Char('.')))
        --j;
    const qsizetype inicioPeso = j + 1;
    const qsizetype inicio = inicioPeso - TLayoutRegistro::kInicioPeso;
    if (inicioPeso == fim || inicio < 0 || texto.size() - inicio > TLayoutRegistro::kTamanhoMaximo)
        return -1;
    return FormaDeRegistro(texto.mid(inicio).toString()) ? inicio : -1;
}

std::vector<TMensagemRecebida> TEnquadrador::receber(const QString &texto)
{
    std::vector<TMensagemRecebida> saida;
    receber(QStringView(texto), saida);
    return saida;
}

void TEnquadrador::emitir(const QString &texto, std::vector<TMensagemRecebida> &saida)
{
    if (!texto.trimmed().isEmpty())
        saida.push_back({texto, {}});
}

void TEnquadrador::fimDeRegistro(std::vector<TMensagemRecebida> &saida)
{
    // m_atual ends with "g". A valid record is taken whole; otherwise a valid record at its end is
    // taken apart from the text before it (garbage, or an ERRO message, joined with the record).
    if (m_descartando) {
        const qsizetype inicio = InicioRegistroNoFim(m_atual);
        if (inicio < 0)
            return;
        saida.push_back({m_atual.mid(inicio), {}});
        m_atual.clear();
        m_descartando = false;
        return;
    }
    if (ValidarRegistroCaptura(m_atual)) {
        if (const qsizetype inicio = InicioRegistroNoFim(m_atual); inicio > 0) {
            emitir(m_atual.left(inicio), saida);
            saida.push_back({m_atual.mid(inicio), {}});
            m_atual.clear();
            return;
        }
        // the text of an ERRO message may hold a "g" of its own
        if (CodigoErroTorfresma(m_atual.left(5)))
            return;
    }
    saida.push_back({m_atual, {}});
    m_atual.clear();
}

void TEnquadrador::receber(QStringView texto, std::vector<TMensagemRecebida> &saida)
{
    constexpr qsizetype kMaximo = TLayoutRegistro::kTamanhoMaximo;
    const bool torfresma = m_formato == Formato::Torfresma;
    for (const QChar c : texto) {
        if (FimDeLinha(c)) {
            if (!m_descartando)
                emitir(m_atual, saida);
            m_atual.clear();
            m_descartando = false;
            continue;
        }
        if (m_atual.isEmpty() && Branco(c))
            continue;
        if (m_descartando && !torfresma)
            continue;  // an Aplipack message ends only at its line end or a pause
        m_atual += c;
        if (torfresma && TerminaEmMarca(m_atual)) {
            // a mark starts a message of its own; what came before it is one too
            if (m_atual.size() > 5 && !m_descartando)
                emitir(m_atual.chopped(5), saida);
            m_atual = m_atual.right(5);
            m_descartando = false;
            continue;
        }
        if (torfresma && c == QLatin1Char('g'))
            fimDeRegistro(saida);
        if (!m_descartando && m_atual.size() > kMaximo) {
            // too long for any message: refused once, the rest dropped. An ERRO message keeps its mark
            // and is taken as such.
            if (torfresma && CodigoErroTorfresma(m_atual.left(5)))
                saida.push_back({m_atual.left(kMaximo), {}});
            else
                saida.push_back({m_atual.left(kMaximo), torfresma ? kFalhaSemFim
                                                                   : QStringLiteral("mensagem sem fim após %1 caracteres").arg(kMaximo)});
            m_descartando = true;
            if (!torfresma)
                m_atual.clear();
        }
        // while dropping, only the last characters are kept (a record may end in them)
        if (m_descartando && m_atual.size() > 2 * kMaximo)
            m_atual.remove(0, m_atual.size() - kMaximo);
    }
}

std::vector<TMensagemRecebida> TEnquadrador::expirar()
{
    std::vector<TMensagemRecebida> saida;
    if (!m_descartando && !m_atual.isEmpty()) {
        if (m_formato == Formato::Aplipack || CodigoErroTorfresma(m_atual))
            saida.push_back({m_atual, {}});
        else
            saida.push_back({m_atual, QStringLiteral("registro incompleto: nada chegou para completá-lo")});
    }
    m_atual.clear();
    m_descartando = false;
    return saida;
}

} // namespace velta
