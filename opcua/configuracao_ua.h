// The station's settings of its OPC UA links: which security policies and modes each tag server
// may be reached with, and the user and password, from the station's settings file
// (producao.conf in the station's configuration folder, the same file as the database role's
// password). The password lives only there, in a file only its owner reads; it is never logged.
//
//   [opcua]                          defaults of every tag server
//   politica=None                    None, Basic256Sha256, Aes128_Sha256_RsaOaep, or several
//   modo=None                        None, Sign, SignAndEncrypt, or several (comma-separated)
//
//   [opcua:10.0.0.5:4840]            one tag server, as the line's TagServer names it
//   politica=Basic256Sha256, Aes128_Sha256_RsaOaep
//   modo=SignAndEncrypt
//   usuario=estacao05
//   senha=...
#pragma once

#include "opcua/seguranca.h"

#include <string>
#include <vector>

namespace velta::opcua {

/// What the settings allow for one tag server.
struct TSegurancaUA {
    std::vector<const TPoliticaSeguranca *> politicas{&kPoliticaSemSeguranca};
    std::vector<ModoSeguranca> modos{ModoSeguranca::None};
    std::string usuario;  ///< empty: anonymous
    std::string senha;
    std::string pastaPki;  ///< certificates (see seguranca.h); empty: PastaPkiPadrao()

    /// A policy and a mode go together when both are None or neither is.
    bool permite(const TPoliticaSeguranca &p, ModoSeguranca m) const;
    /// "Basic256Sha256/SignAndEncrypt, ..." for messages.
    std::string descricao() const;
};

/// The station's configuration folder: VELTA_CONFIG_DIR, else $XDG_CONFIG_HOME/velta, else
/// ~/.config/velta.
std::string PastaConfiguracao();
std::string ArquivoConfiguracao();  ///< producao.conf in that folder
std::string PastaPkiPadrao();       ///< pki/ in that folder

/// The settings of `servidor` (the TagServer text) in the INI text `conteudo`: the [opcua] section,
/// overridden by the section of that server (matched as written, or by its opc.tcp URL). Throws
/// ErroUA for an unknown policy or mode name.
TSegurancaUA SegurancaDoTexto(const std::string &conteudo, const std::string &servidor);
/// The same from the station's settings file; the defaults when there is none. Throws ErroUA when
/// the file holds a password and others than its owner can read it.
TSegurancaUA SegurancaDoServidor(const std::string &servidor);

/// Why the settings file `arquivo` with `conteudo` must not be used as it stands: it holds a
/// password (senha, senha_papel) and its group or others can read it. Empty when it may be used.
std::string PermissoesAbertasDoArquivo(const std::string &arquivo, const std::string &conteudo);

} // namespace velta::opcua
