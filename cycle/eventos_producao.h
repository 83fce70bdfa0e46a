// Production event rows of velta_pcp.producao_automatica (one per recorded box, refused box,
// label failure, general failure and PLC start-up failure) and the error-code table that the
// station prints for the line staff.
#pragma once

#include "platform/datahora.h"
#include "platform/variante.h"

#include <QString>

namespace velta {

struct TDadosCiclo;

/// Draws the next event number.
inline const QString kSqlProximoEvento =
    QStringLiteral("select velta_pcp.sq_producao_automatica.nextval id_producao_automatica from dual");

/// One event row; the time and user are the database's.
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

/// One event row; a null value is bound as a null.
struct TLinhaEvento {
    Variante idLinha = Variante::Nulo();
    Variante idPreEtiqueta = Variante::Nulo();
    Variante idLoteEntrada = Variante::Nulo();
    Variante dataProducao = Variante::Nulo();
    Variante stringPlc = Variante::Nulo();  ///< the capture record, fitted to its column when written
    QString mensagem;
    Variante idTabelaPcp = Variante::Nulo();
};

/// Draws the next event number.
double ProximoEvento();
/// Inserts an event row under that number, its texts fitted to their columns.
void InserirEvento(double idEvento, const TLinhaEvento &linha);
/// The stock-entry row of that number is in the database (a recording undone has none).
bool LoteEntradaExiste(double idLoteEntrada);

/// The row of a recorded box: it marks the pre-label as used.
TLinhaEvento EventoCaixaGravada(qint32 idLinha, double idPreEtiqueta, double idLoteEntrada, TDateTime dataProducao,
                                const QString &registro, const QString &numeroOrdem);

/// What the failure row of a box says of it.
struct TCaixaDaFalha {
    QString serial;              ///< the pre-label serial as captured
    qint32 codigoErro = 0;       ///< the box's error code (4: the pre-label does not exist)
    double idLoteEntrada = 0;    ///< the box's stock-entry number, when its row exists
    Variante dataProducao = Variante::Nulo();
    QString numeroOrdem;
    QString registro;            ///< the capture record
};
/// The row of a refused box, a label failure or a general failure: the serial as a number written
/// as text (none when it is empty, not a number, or its pre-label does not exist), the stock-entry
/// number only when given, the production date as text.
TLinhaEvento EventoFalha(qint32 idLinha, const QString &mensagem, const TCaixaDaFalha &caixa);
/// The row of a PLC link that did not start: the line and the message only.
TLinhaEvento EventoFalhaInicio(qint32 idLinha, const QString &mensagem);
/// The failure row of the box in hand on `idLinha`: draws its number, looks up whether the box's
/// stock-entry row exists (a recording that was undone leaves none, so that its pre-label is not
/// taken for used when the box comes again), inserts it; returns the number.
double GravarEventoFalha(qint32 idLinha, const QString &mensagem, const TDadosCiclo &dados);

/// The start-up failure row of a PLC link that did not start.
void GravarFalhaInicio(const QString &mensagem, qint32 idLinha);

/// Q_ListError: the error table, one constant row per listed code (ERROR_0001 to ERROR_0022 and
/// ERROR_9992 to ERROR_9999) with its description and what the reader and the scale deliver.
QString TextoListError();

} // namespace velta
