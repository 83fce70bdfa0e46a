// The catalogue of the production cycle's error codes: "ERROR_" and four digits, a colon, a blank
// and a Portuguese text. The message is what a failing step puts into the cycle's error text and
// what the event row stores; the description is the code's line in the printed error table.
#pragma once

#include "platform/formato.h"

#include <QString>
#include <vector>

namespace velta {

struct TErroCatalogo {
    int codigo;
    QString mensagem;
    QString descricao;  ///< empty for codes that the error table does not list
};

inline const std::vector<TErroCatalogo> &CatalogoErros()
{
    static const std::vector<TErroCatalogo> catalogo = {
        {1, QStringLiteral("ERROR_0001: Não leitura de pré-etiqueta na balança"), QStringLiteral("Não leitura de pré-etiqueta na balança")},
        {2, QStringLiteral("ERROR_0002: Não leitura de peso na balança"), QStringLiteral("Não leitura de peso na balança")},
        {3, QStringLiteral("ERROR_0003: Peso fora do range ou diferente com o primário"), QStringLiteral("Peso fora do range ou diferente com o primário")},
        {4, QStringLiteral("ERROR_0004: Código não gerado no encaixotamento (Caixa não existe)"), QStringLiteral("Código não gerado no encaixotamento (Caixa não existe)")},
        {5, QStringLiteral("ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)"), QStringLiteral("Código com etiqueta de caixa gerada (Caixa já utilizada)")},
        {6, QStringLiteral("ERROR_0006: Código sem ordem de produção"), QStringLiteral("Código sem ordem de produção")},
        {7, QStringLiteral("ERROR_0007: Peso médio não coincide com pesagem"), QStringLiteral("Peso médio não coincide com pesagem")},
        {8, QStringLiteral("ERROR_0008: Peso abaixo do permitido"), QStringLiteral("Peso abaixo do permitido")},
        {9, QStringLiteral("ERROR_0009: Peso acima do permitido"), QStringLiteral("Peso acima do permitido")},
        {10, QStringLiteral("ERROR_0010: Não leitura de quantidade de peças"), QStringLiteral("ERROR_0010: Não leitura de quantidade de peças")},
        {11, QStringLiteral("ERROR_0011: Quantidade de peças abaixo do permitido"), QStringLiteral("Quantidade de peças abaixo do permitido")},
        {12, QStringLiteral("ERROR_0012: Quantidade de peças acima do permitido"), QStringLiteral("Quantidade de peças acima do permitido")},
        {13, QStringLiteral("ERROR_0013: Quantidade de OP acima do permitido"), QStringLiteral("Quantidade de OP acima do permitido")},
        {14, QStringLiteral("ERROR_0014: Linha de produção não está ativa ou não pertence a linha automática"), QStringLiteral("Linha de produção não está ativa ou não pertence a linha automática")},
        {15, QStringLiteral("ERROR_0015: Utilização de peso padrão fora do limite mínimo e máximo permitidos"), QStringLiteral("Utilização de peso padrão fora do limite mínimo e máximo permitidos")},
        {16, QStringLiteral("ERROR_0016: Item já concluído!"), QStringLiteral("Item já concluído!")},
        {17, QStringLiteral("ERROR_0017: Quantidade de peça informada ultrapassou a quantidade restante possível em relação a matéria prima que entrou na produção!"), QStringLiteral("Quantidade de peça informada ultrapassou a quantidade restante possível em relação a matéria prima que entrou na produção!")},
        {18, QStringLiteral("ERROR_0018: Coleta de amostra não realizada!"), QStringLiteral("Coleta de amostra não realizada!")},
        {19, QStringLiteral("ERROR_0019: Layout de etiqueta com diferença no tamanho de caracteres permitidos."), QStringLiteral("Layout de etiqueta com diferença no tamanho de caracteres permitidos.")},
        {20, QStringLiteral("ERROR_0020: Caixa selecionada para amostra."), QStringLiteral("Caixa selecionada para Coleta de Amostra.")},
        {21, QStringLiteral("ERROR_0021: Esta O.P já atingiu a quantidade de peso programada para este produto!"), QStringLiteral("O.P já atingiu a quantidade de peso programada para este produto.")},
        {22, QStringLiteral("ERROR_0022: Falta pesar o restante da O.P"), QStringLiteral("Falta pesar o restante da O.P")},
        {23, QStringLiteral("ERROR_0023: Não leitura de pré-etiqueta na Aplipack"), QString()},
        {24, QStringLiteral("ERROR_0024: Timeout do leitor (ERRO1) Torfresma"), QString()},
        {25, QStringLiteral("ERROR_0025: Falha na leitura (ERRO2) Torfresma"), QString()},
        {26, QStringLiteral("ERROR_0026: Falha comunicaçõa balança (ERRO3) Torfresma"), QString()},
        {27, QStringLiteral("ERROR_0027: Falha balança (ERRO4) Torfresma"), QString()},
        {9992, QStringLiteral("ERROR_9992: Erro na impressão da etiqueta testeira"), QStringLiteral("Erro na impressão da etiqueta testeira")},
        {9993, QStringLiteral("ERROR_9993: Erro ao montar estrutura de leitura: Quantidade de tag's divergente"), QStringLiteral("Erro ao montar estrutura de leitura: Quantidade de tag's divergente")},
        {9994, QStringLiteral("ERROR_9994: Erro ao buscar nomes da tag's na tabela de parâmetros"), QStringLiteral("Erro ao buscar nomes da tag's na tabela de parâmetros")},
        {9995, QStringLiteral("ERROR_9995: Tag referente ao servidor divergente ou não parametrizada"), QStringLiteral("Tag referente ao servidor divergente ou não parametrizada")},
        {9996, QStringLiteral("ERROR_9996: Tag referente ao identificador de leitura divergente ou não parametrizada"), QStringLiteral("Tag referente ao identificador de leitura divergente ou não parametrizada")},
        {9997, QStringLiteral("ERROR_9997: Tag referente aos dados da balança divergente ou não parametrizada"), QStringLiteral("Tag referente aos dados da balança divergente ou não parametrizada")},
        {9998, QStringLiteral("ERROR_9998: Tag referente a confirmação de leitura divergente ou não parametrizada"), QStringLiteral("Tag referente a confirmação de leitura divergente ou não parametrizada")},
        {9999, QStringLiteral("ERROR_9999: Erro geral"), QStringLiteral("Erro geral")},
    };
    return catalogo;
}

/// The fixed message of a code ("ERROR_0005: ..."); empty for an unknown code.
inline QString MensagemErro(int codigo)
{
    for (const auto &e : CatalogoErros())
        if (e.codigo == codigo)
            return e.mensagem;
    return {};
}

/// A failure of the production cycle: its code, on which decisions are made, and its text, which
/// the event row stores and the controller is answered with. Code 0 and no text: no failure.
struct TErroCiclo {
    qint32 codigo = 0;
    QString texto;
    explicit operator bool() const { return codigo != 0 || !texto.isEmpty(); }
};

/// The failure of a code with its fixed message.
inline TErroCiclo ErroCiclo(qint32 codigo)
{
    return {codigo, MensagemErro(codigo)};
}

/// ERROR_0019 with the code that was read: the message, ": " and the code.
inline QString MensagemErro0019(const QString &codigoLido)
{
    return MensagemErro(19) + QStringLiteral(": ") + codigoLido;
}

/// ERROR_0022 naming the order that still lacks weight and that weight (kg, "#,##0.00").
inline QString MensagemErro0022(const QString &ordem, double pesoFaltante)
{
    return QStringLiteral("ERROR_0022: Operação não permitida! A O.P ( ") + ordem + QStringLiteral(" ), falta pesar ")
           + FormatFloat(QStringLiteral("#,##0.00"), pesoFaltante) + QStringLiteral(" Kg, é necessário concluir a mesma!");
}

} // namespace velta
