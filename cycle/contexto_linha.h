// The station context of a line: the line list ("TODAS" and the operator's lines) and the line
// read from its row, the line's manual-output process, the company's production parameters and
// the terminal's printer port. The window fills its context with these as it shows and as the
// operator picks a line, keeping the list's statement itself; a test or an unattended station
// fills one for one line with AbrirContextoLinha. The reading thread reads each box's company
// parameters with LerParametrosEmpresa.
#pragma once

#include "core/contexto_estacao.h"
#include "platform/db/query.h"

#include <optional>

namespace velta {

/// Opens the line list ("TODAS" and the lines the operator may run) on `lista`, and reads the
/// controllers of the first lines of the two conveyor suppliers (the all-lines entry's) into `e`.
void AbrirListaLinhas(db::Query &lista, TContextoEstacao &e);
/// The line of the current row of a statement with the line list's columns; none without a row.
std::optional<TLinhaSelecionada> LinhaDaLista(const db::Query &lista);
/// The controller address of the current row of a statement with the line's columns.
TControladorLinha ControladorDaLinha(const db::Query &q);
/// Moves the line list to a line; false when the list does not hold it (it is then on its first row).
bool PosicionarLinha(db::Query &lista, double idLinha);
/// The first manual-output process of the context's selected line.
void AbrirProcessosLinha(TContextoEstacao &e);
/// The production parameters of a company; none when it has no row.
std::optional<TParametrosEmpresa> LerParametrosEmpresa(double empresa);
/// The production parameters of a company, and the label printer's port of the terminal parameters
/// of that company and the station `e.nomeEstacao`.
void AbrirParametrosEmpresa(TContextoEstacao &e, double empresa);
/// All of it for one line: the line, its processes and its company's parameters.
/// Throws velta::Erro when the operator may not run the line.
void AbrirContextoLinha(TContextoEstacao &e, double idLinha);

} // namespace velta
