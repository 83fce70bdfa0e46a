// The secured chunks of the OPC UA channel without a network: what one side signs and encrypts the
// other opens, and any chunk that was changed or cut on the way is refused without reading outside
// it (this program also runs built with AddressSanitizer). The station's certificate, the settings
// of each tag server and the choice of the endpoint.
#include "opcua/cliente_ua.h"
#include "opcua/configuracao_ua.h"
#include "opcua/mensagens.h"
#include "opcua/seguranca.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace velta::opcua;

namespace {

// One combination of policy and mode; the tests of message chunks run once for each entry of
// kCasos.
struct Caso {
    const TPoliticaSeguranca *politica;
    ModoSeguranca modo;
};

const Caso kCasos[] = {
    {&kPoliticaBasic256Sha256, ModoSeguranca::Sign},
    {&kPoliticaBasic256Sha256, ModoSeguranca::SignAndEncrypt},
    {&kPoliticaAes128Sha256RsaOaep, ModoSeguranca::Sign},
    {&kPoliticaAes128Sha256RsaOaep, ModoSeguranca::SignAndEncrypt},
};

/// The two ends of one channel: what the client sends, the server opens with the same keys.
struct Canal {
    // Only the direction from client to server is set up: `cliente` builds chunks and `servidor`
    // opens them. The opening side looks up its peer's keys in `chaves.servidor`, so the client's
    // sending keys are copied there.
    TCanalSeguro cliente, servidor;
    explicit Canal(const Caso &c)
    {
        cliente.canal = servidor.canal = 7;
        cliente.token = servidor.token = 3;
        cliente.politica = servidor.politica = c.politica;
        cliente.modo = servidor.modo = c.modo;
        // Two fresh 32-byte nonces give each Canal its own keys, so a chunk from one Canal does
        // not open in another.
        cliente.chaves = DerivarChaves(*c.politica, Aleatorios(32), Aleatorios(32));
        // The server reads with the client's keys.
        servidor.chaves.servidor = cliente.chaves.cliente;
    }
};

// The factor 7 is odd, so the values repeat only after 256 bytes (1, 8, 15, ... and 253 is
// followed by 4). Bytes lost or swapped within such a run show up in the comparison.
TBytes Corpo(size_t n)
{
    TBytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(i * 7 + 1);
    return b;
}

// Label for failure messages, since all cases run inside the same test.
std::string Nome(const Caso &c) { return std::string(c.politica->nome) + "/" + NomeModo(c.modo); }

} // namespace

TEST(CanalSeguroUA, ChunksAssinadosECifradosVoltamIguaisEmQualquerTamanho)
{
    for (const auto &caso : kCasos) {
        // 15, 16 and 17 surround the 16-byte cipher block, where padding changes; 0 checks that an
        // empty body still yields a chunk; 20000 forces a split.
        for (const size_t tamanho : {0u, 1u, 15u, 16u, 17u, 200u, 20000u}) {
            Canal c(caso);
            const TBytes corpo = Corpo(tamanho);
            const auto chunks = ChunksMensagem("MSG", c.cliente, 9, corpo, 8192);
            TBytes remontado;
            for (auto chunk : chunks) {
                ASSERT_LE(chunk.size(), 8192u) << Nome(caso);
                // Bytes 4 to 7 hold the chunk's total size, lowest byte first; it must count
                // headers, padding and signature too.
                const uint32_t declarado = chunk[4] | chunk[5] << 8 | chunk[6] << 16 | chunk[7] << 24;
                ASSERT_EQ(declarado, chunk.size());
                // The first 16 bytes (type, size, channel and token) stay readable because the
                // receiver needs them to pick the keys. What follows is encrypted and must fill
                // whole 16-byte blocks.
                if (caso.modo == ModoSeguranca::SignAndEncrypt) {
                    // Nothing of the body travels in clear.
                    ASSERT_EQ((chunk.size() - 16) % 16, 0u);
                    // Shorter bodies are skipped: the search takes the first 32 bytes of the body
                    // and would run past its end.
                    if (tamanho >= 32) {
                        EXPECT_EQ(std::search(chunk.begin(), chunk.end(), corpo.begin(), corpo.begin() + 32), chunk.end());
                    }
                }
                const TChunkRecebido r = AbrirChunkMensagem(chunk, c.servidor);
                EXPECT_EQ(r.pedido, 9u);
                // Chunks are joined in the order they were produced, so the comparison below also
                // catches a wrong split.
                remontado.insert(remontado.end(), r.corpo.begin(), r.corpo.end());
            }
            EXPECT_EQ(remontado, corpo) << Nome(caso) << " " << tamanho;
            // 20000 bytes exceed two chunks of 8192 (16384), so three are needed; the other sizes
            // fit in one.
            EXPECT_EQ(chunks.size(), tamanho > 8000 ? 3u : 1u);
        }
    }
}

// Each change is applied to a valid chunk, so a refusal can come only from that change. The last
// part replays an untouched chunk, which the signature alone cannot reveal.
TEST(CanalSeguroUA, ChunkAdulteradoTruncadoOuRepetidoERecusado)
{
    struct Mudanca {
        const char *nome;
        void (*aplicar)(TBytes &);
    };
    // Offsets follow the layout: token at 12, sequence number at 16, body from 24, so 40 is inside
    // the 100-byte body. Cutting 16 bytes keeps an encrypted chunk aligned to the cipher block, so
    // alignment alone does not expose it. The cuts leave the declared size as it was.
    const Mudanca mudancas[] = {
        {"um bit no corpo", [](TBytes &b) { b[40] ^= 0x01; }},
        {"um bit na assinatura", [](TBytes &b) { b.back() ^= 0x80; }},
        {"um bit no número de sequência", [](TBytes &b) { b[16] ^= 0x01; }},
        {"um byte a menos", [](TBytes &b) { b.pop_back(); }},
        {"um bloco a menos", [](TBytes &b) { b.resize(b.size() > 16 ? b.size() - 16 : 0); }},
        {"só os cabeçalhos", [](TBytes &b) { b.resize(24); }},
        {"menos que os cabeçalhos", [](TBytes &b) { b.resize(12); }},
        {"outro token", [](TBytes &b) { b[12] = 99; }},
    };
    for (const auto &caso : kCasos) {
        for (const auto &m : mudancas) {
            // A new channel for each change keeps the sequence state of one attempt from causing
            // the refusal of the next.
            Canal c(caso);
            auto chunk = ChunksMensagem("MSG", c.cliente, 1, Corpo(100), 8192).at(0);
            m.aplicar(chunk);
            // The truncated chunk lives in a buffer of exactly its size.
            chunk.shrink_to_fit();
            EXPECT_THROW(AbrirChunkMensagem(chunk, c.servidor), ErroUA) << Nome(caso) << ": " << m.nome;
        }
        // The same chunk twice: the second has a sequence number already seen.
        Canal c(caso);
        const auto chunks = ChunksMensagem("MSG", c.cliente, 1, Corpo(100), 8192);
        // Two separate copies, so whatever the first opening does to its buffer, the second gets
        // the original bytes.
        auto primeiro = chunks.at(0), repetido = chunks.at(0);
        EXPECT_NO_THROW(AbrirChunkMensagem(primeiro, c.servidor));
        // The status is checked, not just the exception: a refusal for another reason, such as a
        // bad signature, would not prove that the replay was detected.
        try {
            AbrirChunkMensagem(repetido, c.servidor);
            ADD_FAILURE() << Nome(caso) << ": chunk repetido aceito";
        } catch (const ErroUA &e) {
            EXPECT_EQ(e.status, status::BadSequenceNumberInvalid);
        }
    }
}

TEST(CanalSeguroUA, AberturaAssimetricaEntreDoisCertificados)
{
    QTemporaryDir pasta;
    const std::string raiz = pasta.path().toStdString();
    // Separate folders give two independent key pairs; a shared folder would return the same
    // identity twice.
    const TIdentidadeAplicacao estacao = CarregarOuCriarIdentidade(raiz + "/estacao", "urn:teste:estacao");
    const TIdentidadeAplicacao servidor = CarregarOuCriarIdentidade(raiz + "/servidor", "urn:teste:servidor");

    for (const auto *politica : {&kPoliticaBasic256Sha256, &kPoliticaAes128Sha256RsaOaep}) {
        for (const size_t tamanho : {0u, 100u, 213u, 500u}) {
            // Each side names its own identity and the other's certificate. The sender signs with
            // its own key and encrypts for the peer, so the receiver's pair is the mirror image.
            TSegurancaAbertura envio{politica, &estacao, &servidor.certificado};
            TSegurancaAbertura recepcao{politica, &servidor, &estacao.certificado};
            const TBytes corpo = Corpo(tamanho);
            const TBytes chunk = ChunkOpen(0, 1, 5, corpo, envio);
            const TChunkRecebido r = AbrirChunkOpen(chunk, recepcao);
            EXPECT_EQ(r.corpo, corpo) << politica->nome << " " << tamanho;
            EXPECT_EQ(r.pedido, 5u);

            TBytes adulterado = chunk;
            // With 2048-bit keys the encrypted part consists of 256-byte blocks, so the 300th byte
            // from the end lies in the last but one. Even an empty body fills two blocks, because
            // the signature alone takes 256 bytes.
            adulterado[adulterado.size() - 300] ^= 0x04;
            EXPECT_THROW(AbrirChunkOpen(adulterado, recepcao), ErroUA);
            TBytes truncado(chunk.begin(), chunk.end() - 1);
            EXPECT_THROW(AbrirChunkOpen(truncado, recepcao), ErroUA);
            // Encrypted for another certificate than the station's.
            TSegurancaAbertura outro{politica, &estacao, &estacao.certificado};
            // The sender's certificate given here is the right one, so the refusal comes from the
            // receiving identity, whose private key does not match.
            EXPECT_THROW(AbrirChunkOpen(chunk, outro), ErroUA);
        }
    }
}

TEST(CertificadoDaEstacao, CriadoNoPrimeiroUsoSoParaODonoEReutilizado)
{
    QTemporaryDir pasta;
    const std::string pki = pasta.path().toStdString() + "/pki";
    const TIdentidadeAplicacao primeira = CarregarOuCriarIdentidade(pki, "urn:estacao05:velta:producao-automatizada");
    EXPECT_EQ(primeira.certificado.uriAplicacao(), "urn:estacao05:velta:producao-automatizada");
    EXPECT_EQ(primeira.certificado.bits(), 2048);

    struct stat st{};
    ASSERT_EQ(::stat(PastaProprio(pki).c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions, which must be exact: any
    // access for group or others fails the test.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((PastaProprio(pki) + "/estacao.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The next start takes the same certificate, even under another host name.
    const TIdentidadeAplicacao segunda = CarregarOuCriarIdentidade(pki, "urn:outra:velta:producao-automatizada");
    EXPECT_EQ(segunda.certificado.der(), primeira.certificado.der());
    // The URI comes from the stored certificate, not from the argument, so a renamed host still
    // announces the URI its certificate carries.
    EXPECT_EQ(segunda.uri, "urn:estacao05:velta:producao-automatizada");
    const TBytes dados{1, 2, 3};
    // Signing with the reloaded key and verifying with the first certificate proves that the key
    // on disk still belongs to that certificate.
    const TBytes assinatura = segunda.chave.assinarRsaSha256(dados.data(), dados.size());
    EXPECT_TRUE(primeira.certificado.verificarRsaSha256(dados.data(), dados.size(), assinatura.data(), assinatura.size()));

    // Trust: a certificate is trusted once it is in confiaveis/; an untrusted one is left in rejeitados/.
    const TIdentidadeAplicacao servidor = CarregarOuCriarIdentidade(pasta.path().toStdString() + "/srv", "urn:srv");
    // The result is the reason for refusal, empty when trusted. The call also writes the refused
    // certificate, named by its fingerprint, for the steps below to find.
    EXPECT_FALSE(VerificarConfianca(servidor.certificado, pki).empty());
    const std::string rejeitado = PastaRejeitados(pki) + "/" + servidor.certificado.impressaoDigitalHex() + ".der";
    ASSERT_EQ(::access(rejeitado.c_str(), R_OK), 0);
    // Moving the file is all that approval takes. The new name differs from the fingerprint, so
    // trust does not depend on how the file is called.
    ASSERT_EQ(::rename(rejeitado.c_str(), (PastaConfiaveis(pki) + "/plc.der").c_str()), 0);
    EXPECT_EQ(VerificarConfianca(servidor.certificado, pki), "");
    // The station's own certificate gets no trust merely by being in the same PKI folder.
    EXPECT_FALSE(VerificarConfianca(primeira.certificado, pki).empty());
}

TEST(ConfiguracaoUA, SegurancaPorServidorDoArquivoDaEstacao)
{
    // The general [opcua] section applies to servers without a section of their own, and [banco]
    // has a password key that must not be mixed in. Spaces around the equals sign and after commas
    // are deliberate variations.
    const std::string conf = "[banco]\n"
                             "senha_papel=papel\n"
                             "[opcua]\n"
                             "politica=Basic256Sha256\n"
                             "modo=SignAndEncrypt\n"
                             "[opcua:opc.tcp://10.0.0.5:4840]\n"
                             "politica = Aes128_Sha256_RsaOaep, Basic256Sha256\n"
                             "modo=Sign,SignAndEncrypt\n"
                             "usuario=estacao05\n"
                             "senha=\"s=e;gr\\\"edo\"\n"
                             "[opcua:plc-velho:4840]\n"
                             "politica=None\n"
                             "modo=None\n";
    const auto especifica = SegurancaDoTexto(conf, "10.0.0.5:4840");  // the same server as the section's URL
    // The order of the list is kept as written, and the general section's single policy does not
    // replace or join it.
    EXPECT_EQ(especifica.politicas, (std::vector<const TPoliticaSeguranca *>{&kPoliticaAes128Sha256RsaOaep, &kPoliticaBasic256Sha256}));
    EXPECT_EQ(especifica.modos, (std::vector<ModoSeguranca>{ModoSeguranca::Sign, ModoSeguranca::SignAndEncrypt}));
    EXPECT_EQ(especifica.usuario, "estacao05");
    // Only the first equals sign separates key from value. Inside quotes a semicolon is ordinary
    // text and an escaped quote becomes a plain one.
    EXPECT_EQ(especifica.senha, "s=e;gr\"edo");

    // This address has no section, so the general one applies, and the user of the neighbouring
    // server does not leak into it.
    const auto padrao = SegurancaDoTexto(conf, "10.0.0.6:4840");
    EXPECT_EQ(padrao.descricao(), "Basic256Sha256/SignAndEncrypt");
    EXPECT_TRUE(padrao.usuario.empty());
    EXPECT_EQ(SegurancaDoTexto(conf, "plc-velho:4840").descricao(), "None/None");
    // No settings at all: None and anonymous, as before.
    EXPECT_EQ(SegurancaDoTexto("", "10.0.0.5:4840").descricao(), "None/None");
    // An unknown policy or mode is an error; falling back to None would silently connect without
    // security.
    EXPECT_THROW(SegurancaDoTexto("[opcua]\npolitica=Basic128Rsa15\n", "x"), ErroUA);
    EXPECT_THROW(SegurancaDoTexto("[opcua]\nmodo=Encrypt\n", "x"), ErroUA);
}

TEST(ConfiguracaoUA, PontoDeAcessoMaisSeguroQueAsConfiguracoesPermitem)
{
    // Builds an offered endpoint with only the fields the choice needs; `nivel` also serves to
    // identify the chosen one in the checks.
    auto ponto = [](const TPoliticaSeguranca &p, ModoSeguranca m, uint8_t nivel, std::vector<TipoToken> tokens) {
        TPontoAcesso a;
        a.politicaUri = p.uri;
        a.modo = m;
        a.nivel = nivel;
        for (const auto t : tokens)
            a.tokens.push_back({t == TipoToken::Anonimo ? "anon" : "user", t, {}});
        return a;
    };
    using enum ModoSeguranca;
    const std::vector<TPontoAcesso> pontos{
        ponto(kPoliticaSemSeguranca, None, 0, {TipoToken::Anonimo}),
        ponto(kPoliticaBasic256Sha256, Sign, 5, {TipoToken::Anonimo, TipoToken::Usuario}),
        ponto(kPoliticaBasic256Sha256, SignAndEncrypt, 10, {TipoToken::Usuario}),
        ponto(kPoliticaAes128Sha256RsaOaep, SignAndEncrypt, 20, {TipoToken::Anonimo, TipoToken::Usuario}),
    };
    TSegurancaUA todas;
    todas.politicas = {&kPoliticaSemSeguranca, &kPoliticaBasic256Sha256, &kPoliticaAes128Sha256RsaOaep};
    todas.modos = {None, Sign, SignAndEncrypt};
    // Without a user, level 10 is out because it takes only user tokens; of 0, 5 and 20, the
    // highest wins.
    EXPECT_EQ(EscolherPontoAcesso(pontos, todas, "u").nivel, 20);

    TSegurancaUA so256 = todas;
    so256.politicas = {&kPoliticaBasic256Sha256};
    EXPECT_EQ(EscolherPontoAcesso(pontos, so256, "u").nivel, 5);  // the only one with anonymous
    // With a user, levels 5 and 10 both accept the login, so the higher one is taken.
    so256.usuario = "op";
    EXPECT_EQ(EscolherPontoAcesso(pontos, so256, "u").nivel, 10);

    // Default settings allow only None, the same result as an empty configuration text.
    EXPECT_EQ(EscolherPontoAcesso(pontos, TSegurancaUA{}, "u").modo, None);

    // The policy is offered, but only with SignAndEncrypt. Policy and mode must match on the same
    // endpoint, so Sign from another policy does not help.
    TSegurancaUA soSign;
    soSign.politicas = {&kPoliticaAes128Sha256RsaOaep};
    soSign.modos = {Sign};
    try {
        EscolherPontoAcesso(pontos, soSign, "opc.tcp://plc:4840");
        ADD_FAILURE();
    } catch (const ErroUA &e) {
        const std::string m = e.what();
        EXPECT_NE(m.find("não oferece a segurança que as configurações permitem"), std::string::npos) << m;
        EXPECT_NE(m.find("permitido: Aes128_Sha256_RsaOaep/Sign"), std::string::npos) << m;
        // The message must also list what the server offers, so that the settings can be corrected
        // from it.
        EXPECT_NE(m.find("Basic256Sha256/SignAndEncrypt"), std::string::npos) << m;
    }
    // Here an endpoint does match policy and mode (level 10), but it takes only users. The error
    // must name the missing login rather than the security settings.
    TSegurancaUA anonimoCifrado;
    anonimoCifrado.politicas = {&kPoliticaBasic256Sha256};
    anonimoCifrado.modos = {SignAndEncrypt};
    try {
        EscolherPontoAcesso(pontos, anonimoCifrado, "opc.tcp://plc:4840");
        ADD_FAILURE();
    } catch (const ErroUA &e) {
        EXPECT_NE(std::string(e.what()).find("não aceita acesso anônimo"), std::string::npos) << e.what();
    }
}
