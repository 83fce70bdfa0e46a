// Files that hold secrets (passwords, a conninfo with its password): taken only when no one but
// their owner can read them, as an SSH client takes a private key. A secret on a command line or
// in a file others can read is seen by every user of the machine.
#pragma once

#include <QString>

namespace velta {

/// Why `arquivo` must not hold a secret as it stands: "pode ser lido por outros usuários
/// (permissões 0644)...", with the fix. Empty when only its owner can read it or it does not exist.
QString PermissoesAbertas(const QString &arquivo);

/// The first line of `arquivo` without the line end. A relative name is looked for first in the
/// service's credentials ($CREDENTIALS_DIRECTORY, systemd's LoadCredential=). Throws Erro when it
/// cannot be read or others can read it.
QString LerSenhaDeArquivo(const QString &arquivo);

} // namespace velta
