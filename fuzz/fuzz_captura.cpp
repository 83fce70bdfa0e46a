// Capture records and controller messages: Aplipack messages, Torfresma marks, reader codes with
// their weight, Asuan tag values, and the cutting of the capture record by the rules.
#include "apoio_fuzz.h"
#include "devices/validacao_captura.h"
#include "platform/erro.h"
#include "platform/formato.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

template <typename F>
void SemErroDaEstacao(F &&f)
{
    try {
        f();
    } catch (const velta::Erro &) {
        // a refusal of the station's own kind is an answer, not a fault
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho)
{
    const velta::fuzz::Entrada e(dados, tamanho);
    const QString mensagem = e.texto(0);

    const velta::TMensagemAplipack m = velta::CortarMensagemAplipack(mensagem);
    velta::IdAplipackVazio(m.id);
    SemErroDaEstacao([&] {
        const double gramas = velta::GramasAplipack(m.peso);
        velta::MontarRegistroAplipack(m.produto, m.id, m.extra, gramas);
    });
    velta::CodigoErroTorfresma(mensagem);
    SemErroDaEstacao([&] { velta::CaractereDeTag(e.texto(1)); });
    velta::SerialVazio(velta::SerialDoCodigo(mensagem));
    // the scale's reading reaches the record as the text of the weight the scale parser gave
    double kg = 0;
    const QByteArray b = e.bytes(2);
    std::memcpy(&kg, b.constData(), std::min<size_t>(sizeof kg, static_cast<size_t>(b.size())));
    if (std::isfinite(kg))  // the parser's weights are numbers read from digits
        velta::RegistroComPeso(mensagem, velta::FloatToStr(kg));

    const QString registro = e.texto(3);
    SemErroDaEstacao([&] { velta::TLeituraCaixa::DoRegistro(registro); });
    return 0;
}
