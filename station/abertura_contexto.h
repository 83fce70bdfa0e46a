// The opening of the station context's statements: the line list, the processes of its current
// line, the company's production parameters and the station's terminal parameters. The window
// opens them as it shows and as the operator picks a line; a test or an unattended station opens
// them for one line with AbrirContextoLinha.
#pragma once

#include "core/contexto_estacao.h"

namespace velta {

/// The line list ("TODAS" and the lines the operator may run) and the controllers of the first
/// lines of the two conveyor suppliers (the all-lines entry's).
void AbrirListaLinhas(TContextoEstacao &e);
/// The controller address of the current row of a statement with the line's columns.
TControladorLinha ControladorDaLinha(const db::Query &q);
/// Moves the line list to a line; false when the list does not hold it.
bool PosicionarLinha(TContextoEstacao &e, double idLinha);
/// The first manual-output process of the line list's current line.
void AbrirProcessosLinha(TContextoEstacao &e);
/// The production parameters of a company, and the label printer's port of the terminal parameters
/// of that company and the station `e.nomeEstacao`.
void AbrirParametrosEmpresa(TContextoEstacao &e, double empresa);
/// All of it for one line: the list on that line, its processes and its company's parameters.
/// Throws velta::Erro when the operator may not run the line.
void AbrirContextoLinha(TContextoEstacao &e, double idLinha);

} // namespace velta
