#include "opcua/seguranca.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace velta::opcua {

const TPoliticaSeguranca kPoliticaSemSeguranca{"None", "http://opcfoundation.org/UA/SecurityPolicy#None", 0, 0, 0, 0, 0, 0};
const TPoliticaSeguranca kPoliticaBasic256Sha256{"Basic256Sha256",
                                                 "http://opcfoundation.org/UA/SecurityPolicy#Basic256Sha256",
                                                 32, 32, 16, 32, 2048, 4096};
const TPoliticaSeguranca kPoliticaAes128Sha256RsaOaep{"Aes128_Sha256_RsaOaep",
                                                      "http://opcfoundation.org/UA/SecurityPolicy#Aes128_Sha256_RsaOaep",
                                                      32, 16, 16, 32, 2048, 4096};

namespace {

const TPoliticaSeguranca *const kPoliticas[] = {&kPoliticaSemSeguranca, &kPoliticaBasic256Sha256,
                                                &kPoliticaAes128Sha256RsaOaep};

bool IguaisSemCaixa(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
           && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

/// The reason OpenSSL gives for its last failure (emptying its queue).
std::string MotivoOpenSsl()
{
    std::string s;
    unsigned long e = 0;
    while ((e = ERR_get_error()) != 0) {
        char b[256];
        ERR_error_string_n(e, b, sizeof b);
        s = b;  // the last one is the outermost
    }
    return s.empty() ? std::string("falha de criptografia") : s;
}

[[noreturn]] void Falhar(const std::string &o_que, uint32_t s = status::BadSecurityChecksFailed)
{
    throw ErroUA(o_que + ": " + MotivoOpenSsl(), s);
}

template <typename T, void (*Liberar)(T *)>
struct Liberador {
    void operator()(T *p) const { Liberar(p); }
};
using PtrCtxCifra = std::unique_ptr<EVP_CIPHER_CTX, Liberador<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>>;
using PtrCtxChave = std::unique_ptr<EVP_PKEY_CTX, Liberador<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using PtrCtxDigest = std::unique_ptr<EVP_MD_CTX, Liberador<EVP_MD_CTX, EVP_MD_CTX_free>>;
using PtrBio = std::unique_ptr<BIO, Liberador<BIO, BIO_free_all>>;
using PtrStore = std::unique_ptr<X509_STORE, Liberador<X509_STORE, X509_STORE_free>>;
using PtrStoreCtx = std::unique_ptr<X509_STORE_CTX, Liberador<X509_STORE_CTX, X509_STORE_CTX_free>>;
using PtrKdf = std::unique_ptr<EVP_KDF, Liberador<EVP_KDF, EVP_KDF_free>>;
using PtrKdfCtx = std::unique_ptr<EVP_KDF_CTX, Liberador<EVP_KDF_CTX, EVP_KDF_CTX_free>>;

/// P_SHA256(segredo, semente) of `n` bytes: the TLS 1.2 PRF of OpenSSL with SHA-256 and no label.
TBytes PSha256(const TBytes &segredo, const TBytes &semente, size_t n)
{
    PtrKdf kdf(EVP_KDF_fetch(nullptr, "TLS1-PRF", nullptr));
    if (!kdf)
        Falhar("derivação de chaves indisponível");
    PtrKdfCtx ctx(EVP_KDF_CTX_new(kdf.get()));
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SECRET, const_cast<uint8_t *>(segredo.data()), segredo.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SEED, const_cast<uint8_t *>(semente.data()), semente.size()),
        OSSL_PARAM_construct_end(),
    };
    TBytes saida(n);
    if (!ctx || EVP_KDF_derive(ctx.get(), saida.data(), n, params) != 1)
        Falhar("derivação de chaves");
    return saida;
}

TChavesSimetricas Fatiar(const TPoliticaSeguranca &p, const TBytes &material)
{
    TChavesSimetricas c;
    auto it = material.begin();
    c.assinatura.assign(it, it + static_cast<std::ptrdiff_t>(p.chaveAssinatura));
    it += static_cast<std::ptrdiff_t>(p.chaveAssinatura);
    c.cifra.assign(it, it + static_cast<std::ptrdiff_t>(p.chaveCifra));
    it += static_cast<std::ptrdiff_t>(p.chaveCifra);
    c.iv.assign(it, it + static_cast<std::ptrdiff_t>(p.bloco));
    return c;
}

bool CriarPasta(const std::string &caminho, mode_t modo)
{
    if (caminho.empty())
        return false;
    std::string parcial;
    size_t i = 0;
    while (i != std::string::npos) {
        i = caminho.find('/', i + 1);
        parcial = caminho.substr(0, i);
        if (::mkdir(parcial.c_str(), modo) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st{};
    return ::stat(caminho.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool LerArquivo(const std::string &caminho, TBytes &saida)
{
    std::ifstream in(caminho, std::ios::binary);
    if (!in)
        return false;
    saida.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

/// Writes a new file readable by its owner only (the key) or by everyone (certificates).
bool GravarArquivo(const std::string &caminho, const TBytes &dados, mode_t modo)
{
    const std::string temporario = caminho + ".tmp";
    ::unlink(temporario.c_str());
    const int fd = ::open(temporario.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, modo);
    if (fd < 0)
        return false;
    size_t feito = 0;
    while (feito < dados.size()) {
        const ssize_t n = ::write(fd, dados.data() + feito, dados.size() - feito);
        if (n <= 0) {
            ::close(fd);
            ::unlink(temporario.c_str());
            return false;
        }
        feito += static_cast<size_t>(n);
    }
    const bool ok = ::fsync(fd) == 0 && ::close(fd) == 0;
    return ok && ::rename(temporario.c_str(), caminho.c_str()) == 0;
}

/// Every certificate of a DER or PEM file.
std::vector<X509 *> CertificadosDoArquivo(const TBytes &bytes)
{
    std::vector<X509 *> certs;
    PtrBio bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    while (X509 *c = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr))
        certs.push_back(c);
    ERR_clear_error();
    if (certs.empty()) {
        const unsigned char *p = bytes.data();
        const unsigned char *fim = bytes.data() + bytes.size();
        while (p < fim) {
            X509 *c = d2i_X509(nullptr, &p, fim - p);
            if (!c)
                break;
            certs.push_back(c);
        }
        ERR_clear_error();
    }
    return certs;
}

bool AdicionarExtensao(X509 *cert, int nid, const char *valor)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, valor);
    if (!ext)
        return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

std::string SemBarraFinal(std::string s)
{
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

} // namespace

struct TCertificado::Impl {
    X509 *x509 = nullptr;
    ~Impl() { X509_free(x509); }
};

struct TChavePrivada::Impl {
    EVP_PKEY *chave = nullptr;
    ~Impl() { EVP_PKEY_free(chave); }
};

// ---- policies and modes ------------------------------------------------------------------------------

const char *NomeModo(ModoSeguranca m)
{
    switch (m) {
    case ModoSeguranca::None: return "None";
    case ModoSeguranca::Sign: return "Sign";
    case ModoSeguranca::SignAndEncrypt: return "SignAndEncrypt";
    default: return "Invalid";
    }
}

ModoSeguranca ModoPorNome(std::string_view nome)
{
    for (const auto m : {ModoSeguranca::None, ModoSeguranca::Sign, ModoSeguranca::SignAndEncrypt})
        if (IguaisSemCaixa(nome, NomeModo(m)))
            return m;
    return ModoSeguranca::Invalido;
}

const TPoliticaSeguranca *PoliticaPorUri(std::string_view uri)
{
    for (const auto *p : kPoliticas)
        if (uri == p->uri)
            return p;
    return nullptr;
}

const TPoliticaSeguranca *PoliticaPorNome(std::string_view nome)
{
    for (const auto *p : kPoliticas)
        if (IguaisSemCaixa(nome, p->nome) || nome == p->uri)
            return p;
    return nullptr;
}

// ---- symmetric -----------------------------------------------------------------------------------------

TChavesCanal DerivarChaves(const TPoliticaSeguranca &p, const TBytes &nonceCliente, const TBytes &nonceServidor)
{
    const size_t n = p.chaveAssinatura + p.chaveCifra + p.bloco;
    TChavesCanal c;
    c.cliente = Fatiar(p, PSha256(nonceServidor, nonceCliente, n));
    c.servidor = Fatiar(p, PSha256(nonceCliente, nonceServidor, n));
    return c;
}

TBytes Aleatorios(size_t n)
{
    TBytes b(n);
    if (n > 0 && RAND_bytes(b.data(), static_cast<int>(n)) != 1)
        Falhar("gerador aleatório");
    return b;
}

TBytes HmacSha256(const TBytes &chave, const uint8_t *dados, size_t n)
{
    TBytes saida(32);
    size_t tamanho = 0;
    if (!EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, chave.data(), chave.size(), dados, n, saida.data(),
                   saida.size(), &tamanho)
        || tamanho != saida.size())
        Falhar("HMAC-SHA256");
    return saida;
}

void Aes(const TChavesSimetricas &chaves, uint8_t *dados, size_t n, bool cifrar)
{
    if (n % 16 != 0)
        throw ErroUA("bloco cifrado de tamanho inválido", status::BadSecurityChecksFailed);
    const EVP_CIPHER *tipo = chaves.cifra.size() == 32 ? EVP_aes_256_cbc() : EVP_aes_128_cbc();
    PtrCtxCifra ctx(EVP_CIPHER_CTX_new());
    int feito = 0, fim = 0;
    if (!ctx || EVP_CipherInit_ex(ctx.get(), tipo, nullptr, chaves.cifra.data(), chaves.iv.data(), cifrar ? 1 : 0) != 1
        || EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1
        || EVP_CipherUpdate(ctx.get(), dados, &feito, dados, static_cast<int>(n)) != 1
        || EVP_CipherFinal_ex(ctx.get(), dados + feito, &fim) != 1 || static_cast<size_t>(feito + fim) != n)
        Falhar(cifrar ? "cifragem AES" : "decifragem AES");
}

bool IguaisSemVazarTempo(const uint8_t *a, const uint8_t *b, size_t n)
{
    return CRYPTO_memcmp(a, b, n) == 0;
}

TBytes Sha1(const uint8_t *dados, size_t n)
{
    TBytes saida(20);
    unsigned int tamanho = 0;
    if (EVP_Digest(dados, n, saida.data(), &tamanho, EVP_sha1(), nullptr) != 1)
        Falhar("SHA-1");
    return saida;
}

std::string Hex(const TBytes &b)
{
    static const char digitos[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(b.size() * 2);
    for (const uint8_t x : b) {
        s += digitos[x >> 4];
        s += digitos[x & 0x0F];
    }
    return s;
}

// ---- certificates --------------------------------------------------------------------------------------

TCertificado::TCertificado(const TBytes &der) : impl(std::make_shared<Impl>())
{
    const unsigned char *p = der.data();
    impl->x509 = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    if (!impl->x509)
        Falhar("certificado inválido", status::BadCertificateInvalid);
    // A chain: the first certificate is the application's.
    m_der.assign(der.data(), p);
}

TCertificado TCertificado::DoArquivo(const std::string &caminho)
{
    TBytes bytes;
    if (!LerArquivo(caminho, bytes))
        throw ErroUA("certificado ilegível: " + caminho, status::BadCertificateInvalid);
    auto certs = CertificadosDoArquivo(bytes);
    if (certs.empty())
        throw ErroUA("certificado inválido: " + caminho, status::BadCertificateInvalid);
    unsigned char *der = nullptr;
    const int n = i2d_X509(certs[0], &der);
    for (X509 *c : certs)
        X509_free(c);
    if (n <= 0)
        Falhar("certificado inválido: " + caminho, status::BadCertificateInvalid);
    TBytes b(der, der + n);
    OPENSSL_free(der);
    return TCertificado(b);
}

std::string TCertificado::assunto() const
{
    char b[512];
    X509_NAME_oneline(X509_get_subject_name(impl->x509), b, sizeof b);
    return b;
}

namespace {
std::string DataCertificado(const ASN1_TIME *t)
{
    tm d{};
    if (!t || ASN1_TIME_to_tm(t, &d) != 1)
        return "?";
    char b[32];
    std::strftime(b, sizeof b, "%d/%m/%Y %H:%M UTC", &d);
    return b;
}
} // namespace

std::string TCertificado::validoDesde() const { return DataCertificado(X509_get0_notBefore(impl->x509)); }
std::string TCertificado::validoAte() const { return DataCertificado(X509_get0_notAfter(impl->x509)); }

std::string TCertificado::uriAplicacao() const
{
    std::string uri;
    auto *nomes = static_cast<GENERAL_NAMES *>(X509_get_ext_d2i(impl->x509, NID_subject_alt_name, nullptr, nullptr));
    if (!nomes)
        return uri;
    for (int i = 0; i < sk_GENERAL_NAME_num(nomes) && uri.empty(); ++i) {
        const GENERAL_NAME *g = sk_GENERAL_NAME_value(nomes, i);
        if (g->type == GEN_URI) {
            const ASN1_IA5STRING *s = g->d.uniformResourceIdentifier;
            uri.assign(reinterpret_cast<const char *>(ASN1_STRING_get0_data(s)), static_cast<size_t>(ASN1_STRING_length(s)));
        }
    }
    GENERAL_NAMES_free(nomes);
    return uri;
}

int TCertificado::bits() const
{
    const EVP_PKEY *k = X509_get0_pubkey(impl->x509);
    return k ? EVP_PKEY_get_bits(k) : 0;
}

TBytes TCertificado::cifrarOaep(const TBytes &claro) const
{
    EVP_PKEY *k = X509_get0_pubkey(impl->x509);
    if (!k || EVP_PKEY_get_base_id(k) != EVP_PKEY_RSA)
        throw ErroUA("certificado do servidor sem chave RSA", status::BadCertificateInvalid);
    const size_t bloco = bytesChave();
    const size_t porBloco = bloco - 42;
    PtrCtxChave ctx(EVP_PKEY_CTX_new(k, nullptr));
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1
        || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) != 1)
        Falhar("cifragem RSA-OAEP");
    TBytes saida;
    saida.reserve((claro.size() + porBloco - 1) / porBloco * bloco);
    for (size_t i = 0; i < claro.size(); i += porBloco) {
        const size_t n = std::min(porBloco, claro.size() - i);
        size_t tamanho = bloco;
        const size_t antes = saida.size();
        saida.resize(antes + bloco);
        if (EVP_PKEY_encrypt(ctx.get(), saida.data() + antes, &tamanho, claro.data() + i, n) != 1 || tamanho != bloco)
            Falhar("cifragem RSA-OAEP");
    }
    return saida;
}

bool TCertificado::verificarRsaSha256(const uint8_t *dados, size_t n, const uint8_t *assinatura, size_t tamanho) const
{
    EVP_PKEY *k = X509_get0_pubkey(impl->x509);
    PtrCtxDigest ctx(EVP_MD_CTX_new());
    if (!k || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, k) != 1) {
        ERR_clear_error();
        return false;
    }
    const bool ok = EVP_DigestVerify(ctx.get(), assinatura, tamanho, dados, n) == 1;
    ERR_clear_error();
    return ok;
}

// ---- private key ---------------------------------------------------------------------------------------

TChavePrivada TChavePrivada::DoArquivoPem(const std::string &caminho)
{
    TChavePrivada c;
    c.impl = std::make_shared<Impl>();
    FILE *f = std::fopen(caminho.c_str(), "rb");
    if (!f)
        throw ErroUA("chave privada da estação ilegível: " + caminho, status::BadSecurityChecksFailed);
    c.impl->chave = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    if (!c.impl->chave || EVP_PKEY_get_base_id(c.impl->chave) != EVP_PKEY_RSA)
        Falhar("chave privada da estação inválida: " + caminho);
    return c;
}

size_t TChavePrivada::bytesChave() const
{
    return static_cast<size_t>(EVP_PKEY_get_size(impl->chave));
}

TBytes TChavePrivada::assinarRsaSha256(const uint8_t *dados, size_t n) const
{
    PtrCtxDigest ctx(EVP_MD_CTX_new());
    size_t tamanho = 0;
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, impl->chave) != 1
        || EVP_DigestSign(ctx.get(), nullptr, &tamanho, dados, n) != 1)
        Falhar("assinatura RSA-SHA256");
    TBytes saida(tamanho);
    if (EVP_DigestSign(ctx.get(), saida.data(), &tamanho, dados, n) != 1)
        Falhar("assinatura RSA-SHA256");
    saida.resize(tamanho);
    return saida;
}

TBytes TChavePrivada::decifrarOaep(const uint8_t *cifrado, size_t n) const
{
    const size_t bloco = bytesChave();
    if (bloco == 0 || n % bloco != 0)
        throw ErroUA("mensagem cifrada de tamanho inválido", status::BadSecurityChecksFailed);
    PtrCtxChave ctx(EVP_PKEY_CTX_new(impl->chave, nullptr));
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1
        || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) != 1)
        Falhar("decifragem RSA-OAEP");
    TBytes saida;
    saida.reserve(n);
    for (size_t i = 0; i < n; i += bloco) {
        const size_t antes = saida.size();
        saida.resize(antes + bloco);
        size_t tamanho = bloco;
        if (EVP_PKEY_decrypt(ctx.get(), saida.data() + antes, &tamanho, cifrado + i, bloco) != 1) {
            ERR_clear_error();
            throw ErroUA("mensagem cifrada que não decifra com a chave da estação", status::BadSecurityChecksFailed);
        }
        saida.resize(antes + tamanho);
    }
    return saida;
}

// ---- the station's application instance -----------------------------------------------------------------

std::string PastaProprio(const std::string &pastaPki) { return SemBarraFinal(pastaPki) + "/proprio"; }
std::string PastaConfiaveis(const std::string &pastaPki) { return SemBarraFinal(pastaPki) + "/confiaveis"; }
std::string PastaRejeitados(const std::string &pastaPki) { return SemBarraFinal(pastaPki) + "/rejeitados"; }

std::string UriAplicacaoEstacao(const std::string &maquina)
{
    return "urn:" + (maquina.empty() ? std::string("localhost") : maquina) + ":velta:producao-automatizada";
}

TIdentidadeAplicacao CarregarOuCriarIdentidade(const std::string &pastaPki, const std::string &uri)
{
    const std::string pasta = PastaProprio(pastaPki);
    const std::string arquivoCert = pasta + "/estacao.der";
    const std::string arquivoChave = pasta + "/estacao.key";
    if (::access(arquivoCert.c_str(), F_OK) == 0 || ::access(arquivoChave.c_str(), F_OK) == 0) {
        TCertificado cert = TCertificado::DoArquivo(arquivoCert);
        TChavePrivada chave = TChavePrivada::DoArquivoPem(arquivoChave);
        std::string uriCert = cert.uriAplicacao();
        return {std::move(cert), std::move(chave), uriCert.empty() ? uri : uriCert};
    }

    if (!CriarPasta(pasta, 0700) || ::chmod(pasta.c_str(), 0700) != 0)
        throw ErroUA("não foi possível criar a pasta do certificado da estação: " + pasta, status::BadCertificateInvalid);

    EVP_PKEY *chave = EVP_RSA_gen(2048);
    if (!chave)
        Falhar("geração da chave da estação");
    std::unique_ptr<EVP_PKEY, Liberador<EVP_PKEY, EVP_PKEY_free>> guardaChave(chave);
    std::unique_ptr<X509, Liberador<X509, X509_free>> cert(X509_new());
    X509_set_version(cert.get(), 2);
    const TBytes serie = Aleatorios(16);
    BIGNUM *bn = BN_bin2bn(serie.data(), static_cast<int>(serie.size()), nullptr);
    BN_set_bit(bn, 0);
    BN_clear_bit(bn, 127);  // positive, 16 bytes
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24 * 3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 20L * 365 * 24 * 3600);
    X509_set_pubkey(cert.get(), chave);
    X509_NAME *nome = X509_get_subject_name(cert.get());
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    X509_NAME_add_entry_by_txt(nome, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>("Velta Produção Automatizada"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(nome, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>("Velta"), -1, -1, 0);
    if (host[0])
        X509_NAME_add_entry_by_txt(nome, "DC", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(host), -1, -1, 0);
    X509_set_issuer_name(cert.get(), nome);
    const std::string alternativo = "URI:" + uri + (host[0] ? std::string(",DNS:") + host : std::string());
    if (!AdicionarExtensao(cert.get(), NID_basic_constraints, "critical,CA:FALSE")
        || !AdicionarExtensao(cert.get(), NID_subject_key_identifier, "hash")
        || !AdicionarExtensao(cert.get(), NID_authority_key_identifier, "keyid:always")
        || !AdicionarExtensao(cert.get(), NID_key_usage,
                              "critical,digitalSignature,nonRepudiation,keyEncipherment,dataEncipherment,keyCertSign")
        || !AdicionarExtensao(cert.get(), NID_ext_key_usage, "serverAuth,clientAuth")
        || !AdicionarExtensao(cert.get(), NID_subject_alt_name, alternativo.c_str())
        || X509_sign(cert.get(), chave, EVP_sha256()) <= 0)
        Falhar("criação do certificado da estação", status::BadCertificateInvalid);

    unsigned char *der = nullptr;
    const int n = i2d_X509(cert.get(), &der);
    if (n <= 0)
        Falhar("criação do certificado da estação", status::BadCertificateInvalid);
    const TBytes bytesCert(der, der + n);
    OPENSSL_free(der);

    PtrBio bio(BIO_new(BIO_s_mem()));
    if (!PEM_write_bio_PrivateKey(bio.get(), chave, nullptr, nullptr, 0, nullptr, nullptr))
        Falhar("criação da chave da estação");
    char *dadosPem = nullptr;
    const long tamanhoPem = BIO_get_mem_data(bio.get(), &dadosPem);
    TBytes pem(dadosPem, dadosPem + tamanhoPem);
    const bool gravou = GravarArquivo(arquivoChave, pem, 0600) && GravarArquivo(arquivoCert, bytesCert, 0644);
    OPENSSL_cleanse(pem.data(), pem.size());
    if (!gravou)
        throw ErroUA("não foi possível gravar o certificado da estação em " + pasta, status::BadCertificateInvalid);
    return {TCertificado::DoArquivo(arquivoCert), TChavePrivada::DoArquivoPem(arquivoChave), uri};
}

namespace {
/// Leaves at most `maximo` files in `pasta`, the oldest removed first.
void PodarPasta(const std::string &pasta, size_t maximo)
{
    std::vector<std::pair<timespec, std::string>> arquivos;
    if (DIR *d = ::opendir(pasta.c_str())) {
        while (const dirent *e = ::readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            const std::string caminho = pasta + "/" + e->d_name;
            struct stat st{};
            if (::stat(caminho.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                arquivos.emplace_back(st.st_mtim, caminho);
        }
        ::closedir(d);
    }
    if (arquivos.size() <= maximo)
        return;
    std::sort(arquivos.begin(), arquivos.end(), [](const auto &a, const auto &b) {
        return a.first.tv_sec != b.first.tv_sec ? a.first.tv_sec < b.first.tv_sec : a.first.tv_nsec < b.first.tv_nsec;
    });
    for (size_t i = 0; i + maximo < arquivos.size(); ++i)
        ::unlink(arquivos[i].second.c_str());
}
} // namespace

std::string MensagemCertificadoRecusado(const TCertificado &servidor, const std::string &url,
                                        const std::string &pastaPki, const std::string &motivo, bool foraDaValidade)
{
    const std::string identificacao = servidor.assunto() + ", impressão digital SHA-1 " + servidor.impressaoDigitalHex();
    if (foraDaValidade)
        return "certificado do servidor OPC UA " + url + " "
               + (motivo.find("ainda não") != std::string::npos ? "ainda não é válido" : "expirado") + " (válido de "
               + servidor.validoDesde() + " a " + servidor.validoAte() + "): " + identificacao
               + ". Ele está entre os confiáveis; o servidor precisa de um certificado novo, que então é copiado para "
               + PastaConfiaveis(pastaPki) + "/";
    return "certificado do servidor OPC UA " + url + " não é confiável (" + motivo + "): " + identificacao
           + ". Para confiar nele, copie " + PastaRejeitados(pastaPki) + "/" + servidor.impressaoDigitalHex()
           + ".der para " + PastaConfiaveis(pastaPki) + "/";
}

std::string VerificarConfianca(const TCertificado &servidor, const std::string &pastaPki, bool *foraDaValidade)
{
    if (foraDaValidade)
        *foraDaValidade = false;
    const std::string pasta = PastaConfiaveis(pastaPki);
    CriarPasta(pasta, 0700);
    PtrStore store(X509_STORE_new());
    int confiaveis = 0;
    if (DIR *d = ::opendir(pasta.c_str())) {
        while (const dirent *e = ::readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            TBytes bytes;
            if (!LerArquivo(pasta + "/" + e->d_name, bytes))
                continue;
            for (X509 *c : CertificadosDoArquivo(bytes)) {
                confiaveis += X509_STORE_add_cert(store.get(), c) == 1;
                X509_free(c);
            }
        }
        ::closedir(d);
    }
    ERR_clear_error();

    std::string motivo;
    if (confiaveis == 0) {
        motivo = "nenhum certificado confiável";
    } else {
        PtrStoreCtx ctx(X509_STORE_CTX_new());
        X509_STORE_CTX_init(ctx.get(), store.get(), servidor.impl->x509, nullptr);
        // A trusted server certificate is trusted itself, self-signed or not.
        X509_STORE_CTX_set_flags(ctx.get(), X509_V_FLAG_PARTIAL_CHAIN);
        if (X509_verify_cert(ctx.get()) == 1)
            return {};
        const int erro = X509_STORE_CTX_get_error(ctx.get());
        ERR_clear_error();
        // the chain is trusted but out of its dates: copying it again would change nothing
        if (erro == X509_V_ERR_CERT_HAS_EXPIRED || erro == X509_V_ERR_CERT_NOT_YET_VALID) {
            if (foraDaValidade)
                *foraDaValidade = true;
            return erro == X509_V_ERR_CERT_HAS_EXPIRED ? "expirado em " + servidor.validoAte()
                                                       : "ainda não é válido, só a partir de " + servidor.validoDesde();
        }
        motivo = X509_verify_cert_error_string(erro);
    }
    const std::string rejeitados = PastaRejeitados(pastaPki);
    if (CriarPasta(rejeitados, 0700)) {
        GravarArquivo(rejeitados + "/" + servidor.impressaoDigitalHex() + ".der", servidor.der(), 0644);
        PodarPasta(rejeitados, kMaxRejeitados);
    }
    return motivo;
}

} // namespace velta::opcua
