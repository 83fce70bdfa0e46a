// The framing of the conveyor controllers' connections: the same bytes given whole or one byte at a
// time give the same messages (TCP may split or join them anywhere), and no message is longer than
// a record may be. The first byte chooses the format; the parts after it (cut at 0xFF) are what the
// connection delivers, with a pause between two parts.
#include "apoio_fuzz.h"
#include "devices/enquadrador.h"
#include "devices/validacao_captura.h"

#include <cstdio>
#include <cstdlib>

namespace {

using velta::TEnquadrador;
using velta::TMensagemRecebida;

void Conferir(bool condicao, const char *o_que)
{
    if (!condicao) {
        std::fprintf(stderr, "enquadramento: %s\n", o_que);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho)
{
    const velta::fuzz::Entrada e(dados, tamanho);
    const auto formato = e.numero(0, 2) ? TEnquadrador::Formato::Aplipack : TEnquadrador::Formato::Torfresma;
    TEnquadrador inteiro(formato), partido(formato);
    std::vector<TMensagemRecebida> a, b;
    for (size_t i = 1;; ++i) {
        const QByteArray parte = e.bytes(i);
        if (parte.isEmpty() && e.bytes(i + 1).isEmpty())
            break;
        const QString texto = QString::fromLatin1(parte);
        if (i > 1) {
            for (auto &m : inteiro.expirar())
                a.push_back(std::move(m));
            for (auto &m : partido.expirar())
                b.push_back(std::move(m));
        }
        inteiro.receber(QStringView(texto), a);
        for (qsizetype j = 0; j < texto.size(); ++j)
            partido.receber(QStringView(texto).mid(j, 1), b);
    }
    for (auto &m : inteiro.expirar())
        a.push_back(std::move(m));
    for (auto &m : partido.expirar())
        b.push_back(std::move(m));
    Conferir(a == b, "a entrada inteira e a partida byte a byte deram mensagens diferentes");
    for (const TMensagemRecebida &m : a) {
        if (m.texto.size() > velta::TLayoutRegistro::kTamanhoMaximo + 1)
            std::fprintf(stderr, "%d: %s\n", int(m.texto.size()), qPrintable(m.texto));
        Conferir(!m.texto.isEmpty(), "mensagem vazia");
        Conferir(m.texto.size() <= velta::TLayoutRegistro::kTamanhoMaximo + 1, "mensagem mais longa que um registro");
    }
    Conferir(!inteiro.pendente() && !partido.pendente(), "algo pendente depois da pausa");
    return 0;
}
