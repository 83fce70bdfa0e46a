// The reading thread's data of one production cycle: the supplier mode, the capture's read of the
// box, the cycle's error text, the box's fields the checks took from it and the values of the
// current box.
// The capture step and the rule steps work on it; the main loop resets it before every cycle.
// An empty vERRO means no error; otherwise it holds the first failure's text, and vCodigoErro its
// code: a step fails the box with Falhar, which sets both, and decisions read the code.
#pragma once

#include "core/captura_caixa.h"
#include "core/catalogo_erros.h"
#include "platform/datahora.h"
#include "platform/variante.h"

#include <QString>

namespace velta {

/// vERRO, vCodigoErro, vLinhaProducao, vImprimiEtiquetaErro, pesagemAtiva and vLimite are the
/// capture's (TDadosCaptura).
struct TDadosCiclo : TDadosCaptura {
    // --- cycle control ---------------------------------------------------------------------
    QString vEsteira;         ///< "Asuan", "Aplipack", "Torfresma" or another value (serial devices)
    /// The supplier of vEsteira; decisions use it, never the text.
    TFornecedor Fornecedor() const { return FornecedorDeTexto(vEsteira); }
    TLeituraCaixa leitura;    ///< the capture's read of the current cycle
    QString FStringAnterior;  ///< previous captured record (Asuan and Torfresma)
    double vEmpresa = 0;
    bool parametrizado = false;
    bool vHabilitado_UE = false;

    // --- the box's fields, as the checks took them from the read -----------------------------
    QString FCodigoProduto, FSequencialProduto, FNumeroCaixa, FPecas;

    // --- values of the current box ---------------------------------------------------------
    double Peso_Gravar = 0, p_tara = 0, peso_minimo = 0, peso_maximo = 0, peca_minima = 0, peca_maxima = 0;
    double vPesoPadraoReal = 0, pesopadraoMinimo = 0, pesopadraoMaximo = 0;
    double tara_embalagem = 0, peso_embalagem_externa = 0, peso_embalagem_agregado = 0, taraAgregada = 0;
    double p_pesoCarretilha = 0, p_pesoGancheira = 0, vUtilizaEmbalagemPlastica = 0;
    double vIdLoteEntrada = 0, vIdProcesso = 0, codigo_almoxarifado = 0, parametro_lote = 0;
    double layout_impressao = 0, idioma = 0, idioma_padrao = 0, tipo_movimento = 0, generica = 0;
    QString numero_op, numero_lote, operacao_lote, Operacao, v_origem, Origem, sexo, v_especieMovimento;
    Variante data_producao = Variante::Nulo(), data_Validade = Variante::Nulo(), data_abate = Variante::Nulo(),
             data_impressa = Variante::Nulo(), utiliza_rendimento = Variante::Nulo();
    TDateTime p_data = 0;
    bool layout_padrao = false, producao = false, reprocessa = false, reimpressao = false, reclassifica = false,
         utilizaControlePC = false;
    /// The record in hand is its controller's resend of a box already recorded: it is answered as
    /// recorded, and nothing is recorded or printed again.
    bool caixaReenviada = false;

    /// The box fails: the code and its text.
    void Falhar(const TErroCiclo &erro) { Recusar(erro.codigo, erro.texto); }
    void Falhar(qint32 codigo) { Falhar(ErroCiclo(codigo)); }
    void LimparErro() { Falhar(TErroCiclo{}); }

    /// Clears what one cycle leaves behind, before the next box is captured: the error, the
    /// read and its fields, and the box values that a step sets only when it applies.
    /// The line's settings (supplier mode, line, error-label flag, weighing time-out) and the
    /// previous record stay.
    void LimparCiclo()
    {
        LimparErro();
        leitura = TLeituraCaixa{};
        FCodigoProduto.clear();
        FSequencialProduto.clear();
        FNumeroCaixa.clear();
        FPecas.clear();
        numero_op.clear();
        layout_padrao = true;
        data_producao = Variante::Nulo();
        data_Validade = Variante::Nulo();
        data_abate = Variante::Nulo();
        vIdLoteEntrada = 0;
        vPesoPadraoReal = 0;
        vIdProcesso = 0;
        vEmpresa = 0;
        caixaReenviada = false;
    }
};

} // namespace velta
