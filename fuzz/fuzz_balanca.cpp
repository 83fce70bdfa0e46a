// Scale frames and the serial packet splitter: any frame under any frame layout.
#include "apoio_fuzz.h"
#include "devices/balanca.h"
#include "devices/divisor_pacotes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho)
{
    const velta::fuzz::Entrada e(dados, tamanho);
    velta::TLayoutQuadroBalanca layout;
    const QByteArray c = e.bytes(0);
    auto campo = [&c](int i) -> qint16 { return i < c.size() ? static_cast<qint16>(static_cast<signed char>(c[i])) : 0; };
    layout.PosicaoCaracterEstabilizacao = campo(0);
    layout.PosicaoInicioPeso = campo(1);
    layout.TamanhoPeso = campo(2);
    layout.CasasDecimaisPeso = campo(3);
    layout.UtilizaEstabilizacaoBalanca = campo(4);
    layout.QuantidadeVerificacoesPeso = campo(5);
    layout.UtilizaProtocoloPrt1 = campo(6) & 1;
    layout.TamanhoBuffer = campo(7);
    layout.CaracterPesoEstavel = e.texto(1);
    velta::TEstadoBalanca estado;
    for (size_t i = 2; i < 6; ++i) {
        const QString quadro = e.texto(i);
        velta::SomenteNumeros(quadro);
        velta::PesoDoQuadro(layout, quadro, estado.PesoAnterior);
        estado = velta::ProcessarQuadro(layout, quadro, estado).Estado;
    }

    // the packets of a serial reader between a start and a stop string
    velta::TDivisorPacotes divisor;
    divisor.setInicio(e.texto(6));
    divisor.setFim(e.texto(7));
    for (size_t i = 8; i < 12; ++i)
        divisor.receber(e.texto(i));
    return 0;
}
