// Production event rows of velta_pcp.producao_automatica (one per recorded box, refused box,
// label failure, general failure and PLC start-up failure) and the error-code table that the
// station prints for the line staff.
#pragma once

#include <QString>

namespace velta {

/// Draws the next event number.
inline const QString kSqlProximoEvento =
    QStringLiteral("select velta_pcp.sq_producao_automatica.nextval id_producao_automatica from dual");

/// Q_InsereProducao_Automatica: one event row; the time and user are the database's.
inline const QString kSqlInsereProducaoAutomatica = QStringLiteral(
    "insert into velta_pcp.producao_automatica\n"
    "  (id_producao_automatica, id_linha_producao, id_pre_etiqueta, id_lote_entrada, data_producao,\n"
    "   data_criacao, usuario_criacao, string_plc, mensagem_erro, id_tabela_pcp)\n"
    "values\n"
    "  (:id_producao_automatica, :id_linha_producao, :id_pre_etiqueta, :id_lote_entrada, :data_producao,\n"
    "   sysdate, user, :string_plc, :mensagem_erro, :id_tabela_pcp)");

/// Widths of the event row's text columns.
inline constexpr int kLarguraStringPlc = 200;
inline constexpr int kLarguraMensagemErro = 4000;

/// Why a read with control bytes was refused.
inline const QString kMotivoControle = QStringLiteral("registro com caracteres de controle");

/// A record holds a control byte (below 0x20, or 0x7F..0x9F).
bool RegistroComControle(const QString &registro);
/// The record with every control byte written as "\xNN", for storing and showing.
QString RegistroVisivel(const QString &registro);

/// The texts of an event row fitted to their columns: a capture record longer than its column is
/// cut, and the message then says so (itself cut to its own column).
struct TTextosEvento {
    QString stringPlc;
    QString mensagem;
};
TTextosEvento AjustarTextosEvento(const QString &stringPlc, const QString &mensagem);

/// The message of a successfully recorded box.
inline const QString kMensagemLoteGerado = QStringLiteral("Gerado Lote Entrada");

/// Q_ListError: the error table, one constant row per listed code (ERROR_0001 to ERROR_0022 and
/// ERROR_9992 to ERROR_9999) with its description and what the reader and the scale deliver.
QString TextoListError();

} // namespace velta
