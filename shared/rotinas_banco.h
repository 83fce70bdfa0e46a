// Small recurring questions to the database and about the workstation, shared by every window
// and thread. Each call runs one statement on a statement object of its own and keeps no state,
// so any thread may call them.
#pragma once

#include "platform/datahora.h"
#include "platform/variante.h"

#include <QImage>
#include <optional>
#include <QString>

namespace velta {

/// The database server's current date and time.
TDateTime DataHoraServidor();
/// Next value of a sequence (the name may carry a schema); any failure becomes
/// "Sequence <name> não existe!".
double ProximoValorSequencia(const QString &nomeSequencia);
/// Value of `coluna` in the first row of `tabela` whose `colunaChave` equals the key (bound as
/// text), with an optional extra condition; null when no row matches. Table and column names
/// come from the code, never from operator input.
Variante BuscarValorCampo(const QString &tabela, const QString &coluna, const QString &colunaChave,
                          const Variante &valorChave, const QString &condicaoExtra = QString());
/// A column of the first row of the system settings table; null when there is no row.
Variante BuscarConfiguracaoSistema(const QString &coluna);
/// The session's current company, as a 32-bit integer.
Variante BuscarEmpresaAtual();
/// The company's name in upper case; "<Todas>" for a code of 0 or less; empty when unknown.
QString BuscarNomeEmpresa(double codigoEmpresa);
/// The current company's logo; a null image when there is none or it cannot be read.
QImage BuscarLogotipoEmpresa();
/// The session's database user.
QString BuscarUsuarioBanco();
/// Removes the temporary key list under `chave`.
void LimparClausulaIn(qint32 chave);
/// Adds a value to the temporary key list under `chave`: numbers, dates and texts go to their
/// own columns; any other kind raises "Tipo de dado inválido!" before anything is written.
void InserirClausulaIn(qint32 chave, const Variante &valor);
/// The station name: the remote client's name ("ClientName") when it is usable, otherwise this
/// computer's name (15 characters at most), in upper case.
QString NomeEstacao();
/// Records that a label layout was used.
void SetarDataUtilizacaoLayout(const QString &nomeBanco, double idLayout);
/// Text stored as hexadecimal UTF-16 (low byte first); odd leftovers are dropped.
QString HexParaTextoUnicode(const QByteArray &hex);

/// The station-name rule on given inputs (environment value or none, computer name).
QString EscolherNomeEstacao(const std::optional<QString> &clientName, const QString &nomeComputador);

} // namespace velta
