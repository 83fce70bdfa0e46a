// The write plan of a box from its lot decision: what the lot step writes and whether the box is
// then recorded (a refusal by the order control writes nothing; a sample keeps its lot writes).
#include "cycle/plano_gravacao.h"

#include <gtest/gtest.h>

using namespace velta;

TEST(PlanoGravacao, DecisaoDoLoteDizOQueSeGrava)
{
    using Acao = TDecisaoLote::Acao;
    struct Caso {
        const char *nome;
        bool comLote;  ///< the destination keeps lots
        Acao acao;
        qint32 erro;
        bool escreveLote, grava;
    } casos[] = {
        {"destino sem lotes", false, Acao::Nenhuma, 0, false, true},
        {"lote sem decisao", true, Acao::Nenhuma, 0, false, true},
        {"continua o lote", true, Acao::Continuar, 0, true, true},
        {"abre um lote", true, Acao::NovoLote, 0, true, true},
        {"controle da ordem", true, Acao::Recusada, 21, false, false},
        {"amostra de lote novo", true, Acao::NovoLote, 20, true, false},
        {"coleta sem aleatorias", true, Acao::Continuar, 18, true, false},
    };
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.nome);
        std::optional<TEscritaLote> lote;
        if (caso.comLote) {
            lote.emplace();
            lote->caixa.idPreEtiqueta = 100021;
            lote->decisao.acao = caso.acao;
            if (caso.erro)
                lote->decisao.erro = ErroCiclo(caso.erro);
        }
        TRegistroCaixa registro;
        registro.idPreEtiqueta = 100021;
        const TPlanoGravacao plano = PlanejarGravacao(lote, registro);
        EXPECT_EQ(plano.lote.has_value(), caso.escreveLote);
        if (plano.lote) {
            EXPECT_EQ(plano.lote->caixa.idPreEtiqueta, 100021);
        }
        EXPECT_EQ(plano.registro.has_value(), caso.grava);
        EXPECT_EQ(plano.recusa.codigo, caso.erro);
    }
}
