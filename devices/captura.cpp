/*
 * Picks a supplier's capture from a table and wraps its reads: LerDadosEsteira lets the subclass's
 * LerRegistro build the record and possibly refuse it, then returns both as one TLeituraCaixa.
 * Links are closed only after the manager that retries them is suspended. FecharDispositivos may
 * come from another thread and is queued to the object's own, while PararEstacao and
 * DesconectarThread act at once on the caller's.
 */
#include "captura.h"

#include "devices/captura_aplipack.h"
#include "devices/captura_asuan.h"
#include "devices/captura_serial.h"
#include "devices/captura_torfresma.h"
#include "devices/dispositivo.h"

#include <QThread>

namespace velta {

namespace {

template <typename C>
std::unique_ptr<TCaptura> Nova(const TAmbienteDispositivos &ambiente, TDadosCaptura &dados)
{
    return std::make_unique<C>(ambiente, dados);
}

/// The capture class of each supplier, one row each (what the rules know of a supplier, its line
/// text among it, is its row of kFornecedores).
struct TCapturaDoFornecedor {
    TFornecedor fornecedor;
    std::unique_ptr<TCaptura> (*criar)(const TAmbienteDispositivos &, TDadosCaptura &);
};
constexpr TCapturaDoFornecedor kCapturas[] = {
    {TFornecedor::Serial, &Nova<TCapturaSerial>},
    {TFornecedor::Aplipack, &Nova<TCapturaAplipack>},
    {TFornecedor::Torfresma, &Nova<TCapturaTorfresma>},
    {TFornecedor::Asuan, &Nova<TCapturaAsuan>},
};

} // namespace

std::unique_ptr<TCaptura> TCaptura::Criar(TFornecedor fornecedor, const TAmbienteDispositivos &ambiente, TDadosCaptura &dados)
{
    for (const TCapturaDoFornecedor &c : kCapturas)
        if (c.fornecedor == fornecedor)
            return c.criar(ambiente, dados);
    // A supplier without a row gets the serial capture.
    return kCapturas[0].criar(ambiente, dados);
}

TCaptura::TCaptura(TFornecedor fornecedor, const TAmbienteDispositivos &ambiente, TDadosCaptura &dados)
    : m_fornecedor(fornecedor), m_ambiente(ambiente), m_dados(dados)
{
}

TCaptura::~TCaptura()
{
    // The derived part is already gone here, so FecharTodos cannot be called; a subclass closes
    // its links in its own destructor.
    m_links.suspender();
}

void TCaptura::Monitor(const QString &linha) const
{
    if (m_ambiente.Monitoragem)
        m_ambiente.Monitoragem(linha);
}

QString TCaptura::TextoErro(int codigo) const
{
    // Without a catalogue the code is padded to four digits: 4 gives "ERROR_0004".
    return m_ambiente.MensagemErro ? m_ambiente.MensagemErro(codigo) : QStringLiteral("ERROR_%1").arg(codigo, 4, 10, QLatin1Char('0'));
}

TLeituraCaixa TCaptura::LerDadosEsteira(const std::atomic<bool> &parar)
{
    // Cleared first, or the previous read's refusal would be carried into this box.
    m_recusa = {};
    TLeituraCaixa leitura = TLeituraCaixa::DoRegistro(LerRegistro(parar), m_fornecedor);
    leitura.Recusar(m_recusa.codigo, m_recusa.texto);
    return leitura;
}

QString TCaptura::TextoFalha(const TFalhaCaptura &falha) const
{
    if (falha.codigo == 9999 && !falha.motivo.isEmpty())
        return TextoErro(9999) + QLatin1Char('-') + ParaColuna(falha.motivo);
    return TextoErro(falha.codigo);
}

void TCaptura::NaThreadPrincipal(std::function<void()> f)
{
    // On the object's own thread f has run by the return; a queued f is dropped if the capture is
    // destroyed first.
    if (QThread::currentThread() == thread())
        f();
    else
        QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
}

void TCaptura::FecharDispositivos()
{
    NaThreadPrincipal([this] {
        m_links.suspender();
        FecharTodos();
    });
}

void TCaptura::PararEstacao()
{
    m_links.suspender();
}

void TCaptura::DesconectarThread()
{
    m_links.suspender();
    FecharTodos();
}

} // namespace velta
