// What the station's own files say and keep: a trusted server certificate past its dates is
// refused as expired (with its dates, not with advice to trust it again), rejeitados/ keeps the
// newest refused certificates only, and the settings file with passwords is refused while others
// can read it.
#include "opcua/configuracao_ua.h"
#include "opcua/seguranca.h"

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <fcntl.h>
#include <sys/stat.h>

using namespace velta::opcua;

namespace {

/// A self-signed certificate valid from `inicio` to `fim` seconds from now.
TCertificado Certificado(long inicio, long fim)
{
    // The key and the certificate are raw OpenSSL objects owned here. Both are freed before the
    // return, once the DER bytes have been copied out.
    EVP_PKEY *chave = EVP_RSA_gen(2048);
    X509 *x = X509_new();
    // The version field counts from zero, so 2 means X.509 v3.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 7);
    // The offset is added to the current time, so a negative one lies in the past: -30L * 24 *
    // 3600 as `fim` gives a certificate that ended 30 days ago.
    X509_gmtime_adj(X509_getm_notBefore(x), inicio);
    X509_gmtime_adj(X509_getm_notAfter(x), fim);
    X509_set_pubkey(x, chave);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(x), "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char *>("plc vencido"), -1, -1, 0);
    // Issuer equal to subject, plus a signature by its own key, makes it self-signed. The subject
    // must be filled in before it is copied, and the signature comes last because it covers all
    // the fields set above.
    X509_set_issuer_name(x, X509_get_subject_name(x));
    X509_sign(x, chave, EVP_sha256());
    // Given a null pointer, i2d_X509 allocates the buffer itself and returns its length; that
    // buffer has to go back through OPENSSL_free.
    unsigned char *der = nullptr;
    const int n = i2d_X509(x, &der);
    TBytes bytes(der, der + n);
    OPENSSL_free(der);
    X509_free(x);
    EVP_PKEY_free(chave);
    return TCertificado(bytes);
}

// Counts the direct entries of a folder, without descending into subfolders. A folder that doesn't
// exist throws.
size_t Arquivos(const std::string &pasta)
{
    size_t n = 0;
    for ([[maybe_unused]] const auto &e : std::filesystem::directory_iterator(pasta))
        ++n;
    return n;
}

} // namespace

TEST(CertificadoDoServidor, ConfiavelForaDaValidadeDizQueExpirou)
{
    QTemporaryDir pasta;
    const std::string pki = pasta.path().toStdString() + "/pki";
    const struct {
        const char *nome;
        long inicio, fim;
        const char *palavra;
    } casos[] = {
        {"expirado", -400L * 24 * 3600, -30L * 24 * 3600, "expirado"},
        {"futuro", 30L * 24 * 3600, 400L * 24 * 3600, "ainda não é válido"},
    };
    for (const auto &c : casos) {
        const TCertificado cert = Certificado(c.inicio, c.fim);
        std::filesystem::create_directories(PastaConfiaveis(pki));
        // The stream is a temporary, closed at the end of this statement, so the whole file is on
        // disk before VerificarConfianca looks for it.
        std::ofstream(PastaConfiaveis(pki) + "/plc-" + c.nome + ".der", std::ios::binary)
            .write(reinterpret_cast<const char *>(cert.der().data()), static_cast<std::streamsize>(cert.der().size()));
        // Starts at the opposite of the expected value, so the check passes only if the call
        // really sets it.
        bool foraDaValidade = false;
        const std::string motivo = VerificarConfianca(cert, pki, &foraDaValidade);
        EXPECT_TRUE(foraDaValidade) << c.nome << ": " << motivo;
        const std::string msg = MensagemCertificadoRecusado(cert, "opc.tcp://plc:4840", pki, motivo, foraDaValidade);
        EXPECT_NE(msg.find(c.palavra), std::string::npos) << msg;
        EXPECT_NE(msg.find("válido de " + cert.validoDesde() + " a " + cert.validoAte()), std::string::npos) << msg;
        EXPECT_EQ(msg.find("copie"), std::string::npos) << msg;
        // Only the length is compared, 20 characters, since the dates themselves change with each
        // run.
        EXPECT_EQ(cert.validoAte().size(), std::string("31/12/2026 10:00 UTC").size()) << cert.validoAte();
        // A certificate that is trusted but out of date must not be filed among the refused ones.
        EXPECT_FALSE(std::filesystem::exists(PastaRejeitados(pki) + "/" + cert.impressaoDigitalHex() + ".der"));
    }
    // an untrusted one still gets the advice to trust it
    const TCertificado estranho = Certificado(-3600, 3600);
    bool foraDaValidade = true;
    const std::string motivo = VerificarConfianca(estranho, pki, &foraDaValidade);
    EXPECT_FALSE(foraDaValidade);
    const std::string msg = MensagemCertificadoRecusado(estranho, "opc.tcp://plc:4840", pki, motivo, false);
    EXPECT_NE(msg.find("não é confiável"), std::string::npos) << msg;
    EXPECT_NE(msg.find("copie " + PastaRejeitados(pki) + "/" + estranho.impressaoDigitalHex() + ".der"), std::string::npos)
        << msg;
}

// With kMaxRejeitados + 10 old files and one new refusal there are 11 too many: antigo0 to
// antigo10 must go, and antigo11 is the oldest one kept.
TEST(CertificadoDoServidor, RejeitadosGuardaOsMaisNovos)
{
    QTemporaryDir pasta;
    const std::string pki = pasta.path().toStdString() + "/pki";
    const std::string rejeitados = PastaRejeitados(pki);
    std::filesystem::create_directories(rejeitados);
    // earlier refusals, the first the oldest
    for (size_t i = 0; i < kMaxRejeitados + 10; ++i) {
        const std::string arquivo = rejeitados + "/antigo" + std::to_string(i) + ".der";
        std::ofstream(arquivo) << i;
        // Access and modification times are set one second apart per file, because files written
        // in a quick loop could share a time and leave their age order unclear.
        const timespec quando[2] = {{static_cast<time_t>(1000000 + i), 0}, {static_cast<time_t>(1000000 + i), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, arquivo.c_str(), quando, 0), 0);
    }
    const TCertificado cert = Certificado(-3600, 3600);
    // A non-empty reason means refused. This same call stores the certificate in the folder and
    // removes the excess.
    EXPECT_FALSE(VerificarConfianca(cert, pki).empty());
    EXPECT_EQ(Arquivos(rejeitados), kMaxRejeitados);
    EXPECT_TRUE(std::filesystem::exists(rejeitados + "/" + cert.impressaoDigitalHex() + ".der"));
    for (size_t i = 0; i <= 10; ++i)
        EXPECT_FALSE(std::filesystem::exists(rejeitados + "/antigo" + std::to_string(i) + ".der")) << i;
    EXPECT_TRUE(std::filesystem::exists(rejeitados + "/antigo11.der"));
}

TEST(ConfiguracaoUA, ArquivoComSenhaQueOutrosLeemEhRecusado)
{
    QTemporaryDir pasta;
    // Set before ArquivoConfiguracao is called, so that the path falls inside the temporary
    // folder.
    qputenv("VELTA_CONFIG_DIR", pasta.path().toUtf8());
    const std::string arquivo = ArquivoConfiguracao();
    const struct {
        const char *conteudo;
        mode_t modo;
        bool recusado;
    } casos[] = {
        {"[opcua:plc:4840]\nusuario=estacao\nsenha=segredo\n", 0644, true},
        {"[opcua:plc:4840]\nusuario=estacao\nsenha=segredo\n", 0640, true},
        {"[banco]\nsenha_papel=segredo\n", 0604, true},
        {"[opcua:plc:4840]\nusuario=estacao\nsenha=segredo\n", 0600, false},
        {"[opcua]\npolitica=None\n", 0644, false},  // nothing secret in it
    };
    for (const auto &c : casos) {
        std::ofstream(arquivo, std::ios::trunc) << c.conteudo;
        // Truncating keeps the mode left by the previous case, and a new file's mode depends on
        // the umask, so each case sets its own explicitly.
        ASSERT_EQ(::chmod(arquivo.c_str(), c.modo), 0);
        std::string erro;
        try {
            SegurancaDoServidor("plc:4840");
        } catch (const ErroUA &e) {
            erro = e.what();
        }
        // An empty `erro` means that nothing was thrown and the file was accepted.
        EXPECT_EQ(!erro.empty(), c.recusado) << c.conteudo << erro;
        if (c.recusado) {
            EXPECT_NE(erro.find("chmod 600 " + arquivo), std::string::npos) << erro;
            // The message may name the file and the command to run, but must not repeat the
            // password.
            EXPECT_EQ(erro.find("segredo"), std::string::npos) << erro;
        }
    }
    // The temporary folder is deleted when the test ends, so later tests in this process must not
    // be pointed at it.
    qunsetenv("VELTA_CONFIG_DIR");
}
