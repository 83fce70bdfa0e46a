// The statements of a workstation's terminal and scale parameters: the record of one scale item
// read from the terminal row, the item and the scale model (item values first, the terminal's as
// fallback), the station's scales with the index of their ports, the PLC tag names, and the stored
// routine that saves the port where the scale was found.
#pragma once

#include "devices/parametrizacao_periferico.h"

#include <QString>

namespace velta {

namespace db {
class Query;
}

/// The record filled from the current row of a statement with the parameter select list.
TParametrizacaoPeriferico ParametrizacaoDaLinha(const db::Query &q);

/// Parameters of one scale item of the station (item 0: the station's default item). Runs its own
/// statement on "Data_Base"; with no row the result is the reset record (Parametrizado false).
TParametrizacaoPeriferico CarregarParametrosBalanca(qint32 codigoEmpresa, const QString &nomeEstacao, qint32 item);

/// Statement of CarregarParametrosBalanca: :NOME_ESTACAO, :CODIGO_EMPRESA, :ITEM_BALANCA.
extern const QString kSqlParametrosBalanca;
/// The window's terminal parameters (default item): :NOME_ESTACAO, :CODIGO_EMPRESA.
extern const QString kSqlParametrosProducao;
/// Q_Balanca: the station's default scale items with the INDICE of their port. :CODIGO_EMPRESA, :NOME_ESTACAO.
extern const QString kSqlBalanca;
/// Q_ListaBalanca: one row per distinct port of the station's items. :CODIGO_EMPRESA, :NOME_ESTACAO.
extern const QString kSqlListaBalanca;
/// Q_ParametrosPLC: the PLC tag names of the terminal. :codigo_empresa, :estacao.
extern const QString kSqlParametrosPLC;
/// The scale item's serial port saved: :p_id_parametro_balanca_item, :p_porta.
extern const QString kSqlSetarPortaSerialBalanca;

} // namespace velta
