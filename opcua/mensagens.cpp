#include "opcua/mensagens.h"

#include <cstdio>
#include <cstring>

namespace velta::opcua {

namespace {

constexpr size_t kCabecalhoTcp = 8;
// Channel id, token id, sequence number and request id of a MSG chunk.
constexpr size_t kCabecalhoSimetrico = 16;

TBytes ComCabecalho(const char *tipo, char chunk, const TBytes &resto)
{
    TEscritor e;
    e.bytes.reserve(kCabecalhoTcp + resto.size());
    for (int i = 0; i < 3; ++i)
        e.u8(static_cast<uint8_t>(tipo[i]));
    e.u8(static_cast<uint8_t>(chunk));
    e.u32(static_cast<uint32_t>(kCabecalhoTcp + resto.size()));
    e.brutos(resto);
    return std::move(e.bytes);
}

void CabecalhoPedido(TEscritor &e, const TCabecalhoPedido &cab)
{
    e.nodeId(cab.autenticacao);
    e.i64(cab.carimbo);
    e.u32(cab.handle);
    e.u32(0);          // ReturnDiagnostics
    e.textoNulo();     // AuditEntryId
    e.u32(cab.tempoLimiteMs);
    e.extensaoVazia(); // AdditionalHeader
}

TEscritor Corpo(uint32_t tipoCodificacao, const TCabecalhoPedido &cab)
{
    TEscritor e;
    e.nodeId(TNodeId::Numerico(0, tipoCodificacao));
    CabecalhoPedido(e, cab);
    return e;
}

void PularDiagnosticos(TLeitor &l)
{
    const int32_t n = l.tamanhoMatriz();
    for (int32_t i = 0; i < n; ++i)
        l.pularDiagnostico();
}

void PularTextos(TLeitor &l)
{
    const int32_t n = l.tamanhoMatriz(4);
    for (int32_t i = 0; i < n; ++i)
        l.texto();
}

} // namespace

// ---- UA TCP ------------------------------------------------------------------------------------------

TCabecalhoTcp LerCabecalhoTcp(const uint8_t *oito)
{
    TLeitor l(oito, kCabecalhoTcp);
    TCabecalhoTcp c;
    c.tipo = l.brutos(3);
    c.chunk = static_cast<char>(l.u8());
    c.tamanho = l.u32();
    return c;
}

TBytes MensagemHello(const std::string &url, const TLimitesUA &limites)
{
    TEscritor e;
    e.u32(limites.versao);
    e.u32(limites.bufferRecepcao);
    e.u32(limites.bufferEnvio);
    e.u32(limites.tamanhoMaximo);
    e.u32(limites.maximoChunks);
    e.texto(url);
    return ComCabecalho("HEL", 'F', e.bytes);
}

TLimitesUA LerAcknowledge(const TBytes &corpo)
{
    TLeitor l(corpo);
    TLimitesUA a;
    a.versao = l.u32();
    a.bufferRecepcao = l.u32();
    a.bufferEnvio = l.u32();
    a.tamanhoMaximo = l.u32();
    a.maximoChunks = l.u32();
    // A chunk must hold at least the headers and some body.
    if (a.bufferRecepcao < 8192 || a.bufferEnvio < 8192)
        throw ErroUA("servidor OPC UA anunciou buffers menores que 8192 bytes", status::BadCommunicationError);
    return a;
}

void LancarErroTcp(const TBytes &corpo)
{
    TLeitor l(corpo);
    const uint32_t s = l.u32();
    const std::string motivo = l.texto();
    throw ErroUA("servidor OPC UA recusou: " + NomeStatus(s) + (motivo.empty() ? "" : " (" + motivo + ")"), s);
}

// ---- secure channel ----------------------------------------------------------------------------------

TBytes ChunkOpen(uint32_t canal, uint32_t sequencia, uint32_t pedido, const TBytes &corpo,
                 const TSegurancaAbertura &seguranca)
{
    if (seguranca.politica->none()) {
        TEscritor e;
        e.u32(canal);
        e.texto(kPoliticaNone);
        e.textoNulo();  // SenderCertificate
        e.textoNulo();  // ReceiverCertificateThumbprint
        e.u32(sequencia);
        e.u32(pedido);
        e.brutos(corpo);
        return ComCabecalho("OPN", 'F', e.bytes);
    }
    if (!seguranca.estacao || !seguranca.servidor)
        throw ErroUA("canal seguro sem certificados", status::BadSecurityChecksFailed);
    const TIdentidadeAplicacao &estacao = *seguranca.estacao;
    const TCertificado &servidor = *seguranca.servidor;

    TEscritor e;
    e.brutos(std::string_view("OPNF", 4));
    e.u32(0);  // size, known below
    e.u32(canal);
    e.texto(seguranca.politica->uri);
    e.texto(std::string_view(reinterpret_cast<const char *>(estacao.certificado.der().data()), estacao.certificado.der().size()));
    const TBytes impressao = servidor.impressaoDigital();
    e.texto(std::string_view(reinterpret_cast<const char *>(impressao.data()), impressao.size()));
    const size_t cabecalho = e.bytes.size();

    // Encrypted with the server's key in blocks of (key - 42) bytes; signed with the station's.
    const size_t cifrado = servidor.bytesChave();
    if (cifrado <= 42 + 8)
        throw ErroUA("chave do servidor OPC UA pequena demais", status::BadCertificateInvalid);
    const size_t claro = cifrado - 42;
    const size_t extra = cifrado > 256 ? 1 : 0;
    const size_t assinatura = estacao.chave.bytesChave();
    const size_t enchimento = (claro - ((8 + corpo.size() + 1 + extra + assinatura) % claro)) % claro;
    const size_t total = 8 + corpo.size() + 1 + enchimento + extra + assinatura;
    e.u32Em(4, static_cast<uint32_t>(cabecalho + total / claro * cifrado));
    e.u32(sequencia);
    e.u32(pedido);
    e.brutos(corpo);
    for (size_t i = 0; i <= enchimento; ++i)
        e.u8(static_cast<uint8_t>(enchimento & 0xFF));
    if (extra)
        e.u8(static_cast<uint8_t>(enchimento >> 8));
    const TBytes sig = estacao.chave.assinarRsaSha256(e.bytes.data(), e.bytes.size());
    e.brutos(sig);
    TBytes saida(e.bytes.begin(), e.bytes.begin() + static_cast<std::ptrdiff_t>(cabecalho));
    const TBytes parteCifrada = servidor.cifrarOaep(TBytes(e.bytes.begin() + static_cast<std::ptrdiff_t>(cabecalho), e.bytes.end()));
    saida.insert(saida.end(), parteCifrada.begin(), parteCifrada.end());
    return saida;
}

std::vector<TBytes> ChunksMensagem(const char *tipo, TCanalSeguro &canal, uint32_t pedido, const TBytes &corpo,
                                   uint32_t tamanhoChunk)
{
    const size_t assinatura = canal.assina() ? 32 : 0;
    const size_t bloco = canal.cifra() ? canal.politica->bloco : 0;
    // The most body bytes a chunk of `tamanhoChunk` holds, with its padding and signature.
    size_t maximo = 1;
    if (bloco) {
        const size_t espaco = tamanhoChunk > kCabecalhoTcp + 8 ? (tamanhoChunk - kCabecalhoTcp - 8) / bloco * bloco : 0;
        if (espaco > 8 + 1 + assinatura + 1)
            maximo = espaco - 8 - 1 - assinatura;
    } else if (tamanhoChunk > kCabecalhoTcp + kCabecalhoSimetrico + assinatura + 1) {
        maximo = tamanhoChunk - kCabecalhoTcp - kCabecalhoSimetrico - assinatura;
    }
    std::vector<TBytes> chunks;
    size_t inicio = 0;
    do {
        const size_t n = std::min(maximo, corpo.size() - inicio);
        const bool final = inicio + n == corpo.size();
        TEscritor e;
        e.bytes.reserve(kCabecalhoTcp + kCabecalhoSimetrico + n + assinatura + (bloco ? bloco : 0));
        for (int i = 0; i < 3; ++i)
            e.u8(static_cast<uint8_t>(tipo[i]));
        e.u8(static_cast<uint8_t>(final ? 'F' : 'C'));
        e.u32(0);  // size, known below
        e.u32(canal.canal);
        e.u32(canal.token);
        e.u32(++canal.sequencia);
        e.u32(pedido);
        e.bytes.insert(e.bytes.end(), corpo.begin() + static_cast<std::ptrdiff_t>(inicio),
                       corpo.begin() + static_cast<std::ptrdiff_t>(inicio + n));
        if (bloco) {
            const size_t enchimento = (bloco - ((8 + n + 1 + assinatura) % bloco)) % bloco;
            for (size_t i = 0; i <= enchimento; ++i)
                e.u8(static_cast<uint8_t>(enchimento));
        }
        e.u32Em(4, static_cast<uint32_t>(e.bytes.size() + assinatura));
        if (assinatura)
            e.brutos(HmacSha256(canal.chaves.cliente.assinatura, e.bytes.data(), e.bytes.size()));
        if (bloco)
            Aes(canal.chaves.cliente, e.bytes.data() + kCabecalhoTcp + 8, e.bytes.size() - kCabecalhoTcp - 8, true);
        chunks.push_back(std::move(e.bytes));
        inicio += n;
    } while (inicio < corpo.size());
    return chunks;
}

TChunkRecebido LerChunkOpen(const TBytes &aposCabecalho)
{
    TLeitor l(aposCabecalho);
    TChunkRecebido c;
    c.canal = l.u32();
    const std::string politica = l.texto();
    if (politica != kPoliticaNone)
        throw ErroUA("servidor OPC UA respondeu com a política de segurança " + politica,
                     status::BadCommunicationError);
    l.texto();  // SenderCertificate
    l.texto();  // ReceiverCertificateThumbprint
    c.sequencia = l.u32();
    c.pedido = l.u32();
    c.corpo.assign(l.posicao(), l.posicao() + l.restante());
    return c;
}

TChunkRecebido LerChunkMensagem(const TBytes &aposCabecalho)
{
    TLeitor l(aposCabecalho);
    TChunkRecebido c;
    c.canal = l.u32();
    c.token = l.u32();
    c.sequencia = l.u32();
    c.pedido = l.u32();
    c.corpo.assign(l.posicao(), l.posicao() + l.restante());
    return c;
}

namespace {

/// The padding before the signature of a decrypted chunk (`fim` is where the signature starts):
/// its size byte(s) and every padding byte checked; gives where the body ends.
size_t FimDoCorpo(const uint8_t *dados, size_t inicio, size_t fim, bool extra)
{
    if (fim < inicio + 1 + (extra ? 1 : 0))
        throw ErroUA("enchimento OPC UA inválido", status::BadSecurityChecksFailed);
    size_t enchimento = 0;
    if (extra) {
        enchimento = static_cast<size_t>(dados[fim - 1]) << 8;
        --fim;
    }
    const uint8_t baixo = dados[fim - 1];
    enchimento |= baixo;
    if (enchimento + 1 > fim - inicio)
        throw ErroUA("enchimento OPC UA inválido", status::BadSecurityChecksFailed);
    for (size_t i = fim - 1 - enchimento; i < fim; ++i)
        if (dados[i] != baixo)
            throw ErroUA("enchimento OPC UA inválido", status::BadSecurityChecksFailed);
    return fim - 1 - enchimento;
}

} // namespace

void ConferirSequencia(TCanalSeguro &canal, uint32_t sequencia)
{
    if (canal.recebeu) {
        const uint32_t ultima = canal.sequenciaRecebida;
        const bool seguinte = sequencia == ultima + 1;
        const bool volta = ultima > 0xFFFFFFFFu - 1024 && sequencia < 1024;
        if (!seguinte && !volta)
            throw ErroUA("número de sequência OPC UA fora de ordem: " + std::to_string(sequencia) + " depois de "
                             + std::to_string(ultima),
                         status::BadSequenceNumberInvalid);
    }
    canal.recebeu = true;
    canal.sequenciaRecebida = sequencia;
}

TChunkRecebido AbrirChunkOpen(const TBytes &chunk, const TSegurancaAbertura &seguranca)
{
    if (chunk.size() < kCabecalhoTcp)
        throw ErroUA("chunk OPC UA truncado", status::BadDecodingError);
    if (seguranca.politica->none())
        return LerChunkOpen(TBytes(chunk.begin() + kCabecalhoTcp, chunk.end()));
    TLeitor l(chunk.data() + kCabecalhoTcp, chunk.size() - kCabecalhoTcp);
    TChunkRecebido c;
    c.canal = l.u32();
    const std::string politica = l.texto();
    if (politica != seguranca.politica->uri)
        throw ErroUA("servidor OPC UA respondeu com a política de segurança " + politica,
                     status::BadSecurityChecksFailed);
    const std::string remetente = l.texto();
    const std::string impressao = l.texto();
    const TBytes esperado = seguranca.estacao->certificado.impressaoDigital();
    if (TCertificado(TBytes(remetente.begin(), remetente.end())).der() != seguranca.servidor->der())
        throw ErroUA("o canal seguro foi respondido com outro certificado que o do servidor OPC UA",
                     status::BadSecurityChecksFailed);
    if (impressao.size() != esperado.size()
        || std::memcmp(esperado.data(), impressao.data(), esperado.size()) != 0)
        throw ErroUA("o servidor OPC UA cifrou a resposta para outro certificado", status::BadSecurityChecksFailed);

    const size_t cabecalho = static_cast<size_t>(l.posicao() - chunk.data());
    const TBytes claro = seguranca.estacao->chave.decifrarOaep(chunk.data() + cabecalho, chunk.size() - cabecalho);
    const size_t assinatura = seguranca.servidor->bytesChave();
    if (claro.size() < 8 + 1 + assinatura)
        throw ErroUA("chunk OPC UA truncado", status::BadSecurityChecksFailed);
    const size_t fim = claro.size() - assinatura;
    TBytes assinado(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(cabecalho));
    assinado.insert(assinado.end(), claro.begin(), claro.begin() + static_cast<std::ptrdiff_t>(fim));
    if (!seguranca.servidor->verificarRsaSha256(assinado.data(), assinado.size(), claro.data() + fim, assinatura))
        throw ErroUA("assinatura inválida na resposta do servidor OPC UA", status::BadSecurityChecksFailed);
    const size_t fimCorpo = FimDoCorpo(claro.data(), 8, fim, seguranca.estacao->chave.bytesChave() > 256);
    TLeitor sequencia(claro);
    c.sequencia = sequencia.u32();
    c.pedido = sequencia.u32();
    c.corpo.assign(claro.begin() + 8, claro.begin() + static_cast<std::ptrdiff_t>(fimCorpo));
    return c;
}

TChunkRecebido AbrirChunkMensagem(TBytes &chunk, TCanalSeguro &canal)
{
    if (chunk.size() < kCabecalhoTcp + kCabecalhoSimetrico)
        throw ErroUA("chunk OPC UA truncado", status::BadDecodingError);
    TLeitor l(chunk.data() + kCabecalhoTcp, 8);
    TChunkRecebido c;
    c.canal = l.u32();
    c.token = l.u32();
    if (c.canal != canal.canal)
        throw ErroUA("resposta OPC UA de outro canal seguro", 0x80220000);
    const TChavesCanal *chaves = nullptr;
    if (c.token == canal.token)
        chaves = &canal.chaves;
    else if (canal.tokenAnterior != 0 && c.token == canal.tokenAnterior)
        chaves = &canal.chavesAnteriores;
    else
        throw ErroUA("resposta OPC UA com um token de segurança desconhecido", 0x80870000);

    size_t fim = chunk.size();
    if (canal.assina()) {
        const size_t assinatura = 32;
        const size_t inicio = kCabecalhoTcp + 8;  // the encrypted part starts at the sequence header
        if (canal.cifra()) {
            const size_t n = chunk.size() - inicio;
            if (n % canal.politica->bloco != 0 || n < 8 + 1 + assinatura)
                throw ErroUA("chunk OPC UA cifrado de tamanho inválido", status::BadSecurityChecksFailed);
            Aes(chaves->servidor, chunk.data() + inicio, n, false);
        } else if (chunk.size() < inicio + 8 + assinatura) {
            throw ErroUA("chunk OPC UA assinado de tamanho inválido", status::BadSecurityChecksFailed);
        }
        fim = chunk.size() - assinatura;
        const TBytes esperada = HmacSha256(chaves->servidor.assinatura, chunk.data(), fim);
        if (!IguaisSemVazarTempo(esperada.data(), chunk.data() + fim, assinatura))
            throw ErroUA("assinatura inválida numa mensagem do servidor OPC UA", status::BadSecurityChecksFailed);
        if (canal.cifra())
            fim = FimDoCorpo(chunk.data(), kCabecalhoTcp + kCabecalhoSimetrico, fim, false);
    }
    TLeitor sequencia(chunk.data() + kCabecalhoTcp + 8, 8);
    c.sequencia = sequencia.u32();
    c.pedido = sequencia.u32();
    ConferirSequencia(canal, c.sequencia);
    c.corpo.assign(chunk.begin() + kCabecalhoTcp + kCabecalhoSimetrico, chunk.begin() + static_cast<std::ptrdiff_t>(fim));
    return c;
}

// ---- request bodies ----------------------------------------------------------------------------------

TBytes CorpoOpenSecureChannel(const TCabecalhoPedido &cab, bool renovar, uint32_t vidaMs, ModoSeguranca modo,
                              const TBytes &nonce)
{
    TEscritor e = Corpo(tipo::OpenSecureChannelRequest, cab);
    e.u32(0);                // ClientProtocolVersion
    e.u32(renovar ? 1 : 0);  // RequestType: Issue / Renew
    e.u32(static_cast<uint32_t>(modo));
    e.i32(static_cast<int32_t>(nonce.size()));
    e.brutos(nonce);
    e.u32(vidaMs);
    return std::move(e.bytes);
}

TBytes CorpoGetEndpoints(const TCabecalhoPedido &cab, const std::string &url)
{
    TEscritor e = Corpo(tipo::GetEndpointsRequest, cab);
    e.texto(url);
    e.i32(-1);  // LocaleIds
    e.i32(-1);  // ProfileUris
    return std::move(e.bytes);
}

TBytes CorpoCreateSession(const TCabecalhoPedido &cab, const TPedidoSessao &p)
{
    TEscritor e = Corpo(tipo::CreateSessionRequest, cab);
    // ClientDescription
    e.texto(p.uriAplicacao);
    e.texto("urn:velta");
    e.u8(0x02);
    e.texto("Velta Produção Automatizada");
    e.u32(1);        // ApplicationType: Client
    e.textoNulo();   // GatewayServerUri
    e.textoNulo();   // DiscoveryProfileUri
    e.i32(-1);       // DiscoveryUrls
    e.textoNulo();   // ServerUri
    e.texto(p.url);
    e.texto(p.nomeSessao);
    e.i32(static_cast<int32_t>(p.nonce.size()));
    e.brutos(p.nonce);
    if (p.certificado.empty()) {
        e.textoNulo();
    } else {
        e.i32(static_cast<int32_t>(p.certificado.size()));
        e.brutos(p.certificado);
    }
    e.f64(p.tempoSessaoMs);
    e.u32(0);        // MaxResponseMessageSize: no limit
    return std::move(e.bytes);
}

namespace {

void ByteStringOuNulo(TEscritor &e, const TBytes &b, bool nulo)
{
    if (nulo) {
        e.textoNulo();
        return;
    }
    e.i32(static_cast<int32_t>(b.size()));
    e.brutos(b);
}

} // namespace

TBytes CorpoActivateSession(const TCabecalhoPedido &cab, const TTokenIdentidade &identidade,
                            const TAssinaturaUA &assinaturaCliente)
{
    TEscritor e = Corpo(tipo::ActivateSessionRequest, cab);
    const bool semAssinatura = assinaturaCliente.algoritmo.empty();
    if (semAssinatura)
        e.textoNulo();
    else
        e.texto(assinaturaCliente.algoritmo);
    ByteStringOuNulo(e, assinaturaCliente.assinatura, semAssinatura);
    e.i32(-1);      // ClientSoftwareCertificates
    e.i32(-1);      // LocaleIds
    TEscritor token;
    token.texto(identidade.politicaId);
    if (identidade.anonimo()) {
        e.extensao(TNodeId::Numerico(0, tipo::AnonymousIdentityToken), token.bytes);
    } else {
        token.texto(identidade.usuario);
        ByteStringOuNulo(token, identidade.senha, false);
        if (identidade.algoritmo.empty())
            token.textoNulo();
        else
            token.texto(identidade.algoritmo);
        e.extensao(TNodeId::Numerico(0, tipo::UserNameIdentityToken), token.bytes);
    }
    e.textoNulo();  // UserTokenSignature.Algorithm
    e.textoNulo();  // UserTokenSignature.Signature
    return std::move(e.bytes);
}

TBytes CorpoActivateSession(const TCabecalhoPedido &cab, const std::string &politicaAnonima)
{
    TTokenIdentidade anonimo;
    anonimo.politicaId = politicaAnonima;
    return CorpoActivateSession(cab, anonimo);
}

TBytes SegredoDaSenha(const std::string &senha, const TBytes &nonceServidor)
{
    TEscritor e;
    e.u32(static_cast<uint32_t>(senha.size() + nonceServidor.size()));
    e.brutos(senha);
    e.brutos(nonceServidor);
    return std::move(e.bytes);
}

TBytes CorpoRead(const TCabecalhoPedido &cab, const std::vector<TLeituraUA> &itens)
{
    TEscritor e = Corpo(tipo::ReadRequest, cab);
    e.f64(0);  // MaxAge: from the device
    e.u32(2);  // TimestampsToReturn: Both
    e.i32(static_cast<int32_t>(itens.size()));
    for (const auto &i : itens) {
        e.nodeId(i.no);
        e.u32(i.atributo);
        e.textoNulo();  // IndexRange
        e.u16(0);       // DataEncoding: default
        e.textoNulo();
    }
    return std::move(e.bytes);
}

TBytes CorpoWrite(const TCabecalhoPedido &cab, const std::vector<TEscritaUA> &itens)
{
    TEscritor e = Corpo(tipo::WriteRequest, cab);
    e.i32(static_cast<int32_t>(itens.size()));
    for (const auto &i : itens) {
        e.nodeId(i.no);
        e.u32(kAtributoValue);
        e.textoNulo();  // IndexRange
        TDataValueUA d;
        d.temValor = true;
        d.valor = i.valor;
        e.dataValue(d);
    }
    return std::move(e.bytes);
}

TBytes CorpoCloseSession(const TCabecalhoPedido &cab)
{
    TEscritor e = Corpo(tipo::CloseSessionRequest, cab);
    e.boolean(true);  // DeleteSubscriptions
    return std::move(e.bytes);
}

TBytes CorpoCloseSecureChannel(const TCabecalhoPedido &cab)
{
    return std::move(Corpo(tipo::CloseSecureChannelRequest, cab).bytes);
}

// ---- responses ---------------------------------------------------------------------------------------

TCabecalhoResposta LerInicioResposta(TLeitor &l, uint32_t esperado)
{
    const TNodeId t = l.nodeId();
    TCabecalhoResposta c;
    c.carimbo = l.i64();
    c.handle = l.u32();
    c.resultado = l.u32();
    l.pularDiagnostico();
    PularTextos(l);
    l.pularExtensao();
    if (t == TNodeId::Numerico(0, tipo::ServiceFault) || status::EhRuim(c.resultado))
        throw ErroUA("servidor OPC UA recusou o pedido: " + NomeStatus(c.resultado), c.resultado);
    if (!(t == TNodeId::Numerico(0, esperado)))
        throw ErroUA("resposta OPC UA de tipo inesperado", status::BadDecodingError);
    return c;
}

TRespostaOpen LerRespostaOpen(const TBytes &corpo)
{
    TLeitor l(corpo);
    LerInicioResposta(l, tipo::OpenSecureChannelResponse);
    l.u32();  // ServerProtocolVersion
    TRespostaOpen r;
    r.canal = l.u32();
    r.token = l.u32();
    r.criado = l.i64();
    r.vidaMs = l.u32();
    const std::string nonce = l.texto();
    r.nonce.assign(nonce.begin(), nonce.end());
    return r;
}

namespace {

TPontoAcesso LerPontoAcesso(TLeitor &l)
{
    TPontoAcesso p;
    p.url = l.texto();
    p.uriServidor = l.texto();  // ApplicationDescription
    l.texto();                  // ProductUri
    l.localizedText();
    l.u32();                    // ApplicationType
    l.texto();                  // GatewayServerUri
    l.texto();                  // DiscoveryProfileUri
    PularTextos(l);
    const std::string certificado = l.texto();
    p.certificado.assign(certificado.begin(), certificado.end());
    const uint32_t modo = l.u32();
    p.modo = modo >= 1 && modo <= 3 ? static_cast<ModoSeguranca>(modo) : ModoSeguranca::Invalido;
    p.politicaUri = l.texto();
    const int32_t tokens = l.tamanhoMatriz();
    for (int32_t t = 0; t < tokens; ++t) {
        TPoliticaToken token;
        token.id = l.texto();
        token.tipo = static_cast<TipoToken>(l.u32());
        l.texto();  // IssuedTokenType
        l.texto();  // IssuerEndpointUrl
        token.politicaUri = l.texto();
        p.tokens.push_back(std::move(token));
    }
    p.transporte = l.texto();
    p.nivel = l.u8();
    return p;
}

} // namespace

std::vector<TPontoAcesso> LerRespostaGetEndpoints(const TBytes &corpo)
{
    TLeitor l(corpo);
    LerInicioResposta(l, tipo::GetEndpointsResponse);
    const int32_t n = l.tamanhoMatriz();
    std::vector<TPontoAcesso> pontos;
    for (int32_t i = 0; i < n; ++i)
        pontos.push_back(LerPontoAcesso(l));
    return pontos;
}

TRespostaSessao LerRespostaCreateSession(const TBytes &corpo)
{
    TLeitor l(corpo);
    LerInicioResposta(l, tipo::CreateSessionResponse);
    TRespostaSessao r;
    r.sessao = l.nodeId();
    r.autenticacao = l.nodeId();
    r.tempoSessaoMs = l.f64();
    const std::string nonce = l.texto();
    r.nonce.assign(nonce.begin(), nonce.end());
    const std::string certificado = l.texto();
    r.certificado.assign(certificado.begin(), certificado.end());
    const int32_t pontos = l.tamanhoMatriz();
    for (int32_t i = 0; i < pontos; ++i) {
        const TPontoAcesso p = LerPontoAcesso(l);
        for (const auto &t : p.tokens) {
            if (t.tipo == TipoToken::Anonimo && p.modo == ModoSeguranca::None && p.politicaUri == kPoliticaNone
                && !r.anonimoOferecido) {
                r.anonimoOferecido = true;
                r.politicaAnonima = t.id;
            }
        }
    }
    const int32_t certificadosSoftware = l.tamanhoMatriz();
    for (int32_t i = 0; i < certificadosSoftware; ++i) {
        l.texto();
        l.texto();
    }
    r.assinaturaServidor.algoritmo = l.texto();
    const std::string assinatura = l.texto();
    r.assinaturaServidor.assinatura.assign(assinatura.begin(), assinatura.end());
    // MaxRequestMessageSize is not used.
    return r;
}

void LerRespostaActivateSession(const TBytes &corpo)
{
    TLeitor l(corpo);
    LerInicioResposta(l, tipo::ActivateSessionResponse);
}

std::vector<TDataValueUA> LerRespostaRead(const TBytes &corpo, size_t esperados, const TLimitesDecodificacao &limites)
{
    TLeitor l(corpo);
    l.limites = limites;
    LerInicioResposta(l, tipo::ReadResponse);
    const int32_t n = l.tamanhoMatriz();
    if (static_cast<size_t>(n) != esperados)
        throw ErroUA("resposta de leitura OPC UA com " + std::to_string(n) + " valores para " + std::to_string(esperados)
                         + " itens",
                     status::BadDecodingError);
    std::vector<TDataValueUA> valores;
    valores.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        valores.push_back(l.dataValue());
    PularDiagnosticos(l);
    return valores;
}

std::vector<uint32_t> LerRespostaWrite(const TBytes &corpo)
{
    TLeitor l(corpo);
    LerInicioResposta(l, tipo::WriteResponse);
    const int32_t n = l.tamanhoMatriz(4);
    std::vector<uint32_t> resultados;
    for (int32_t i = 0; i < n; ++i)
        resultados.push_back(l.u32());
    PularDiagnosticos(l);
    return resultados;
}

void LerRespostaCloseSession(const TBytes &corpo)
{
    TLeitor l(corpo);
    LerInicioResposta(l, tipo::CloseSessionResponse);
}

std::string NomeStatus(uint32_t s)
{
    struct Nome {
        uint32_t codigo;
        const char *nome;
    };
    static const Nome nomes[] = {
        {0x00000000, "Good"},
        {0x80010000, "BadUnexpectedError"},
        {0x80050000, "BadCommunicationError"},
        {0x80070000, "BadDecodingError"},
        {0x80080000, "BadEncodingLimitsExceeded"},
        {0x800A0000, "BadTimeout"},
        {0x800B0000, "BadServiceUnsupported"},
        {0x800E0000, "BadTooManyOperations"},
        {0x80120000, "BadCertificateInvalid"},
        {0x80130000, "BadSecurityChecksFailed"},
        {0x80140000, "BadCertificateTimeInvalid"},
        {0x80170000, "BadCertificateUriInvalid"},
        {0x801A0000, "BadCertificateUntrusted"},
        {0x801F0000, "BadUserAccessDenied"},
        {0x80200000, "BadIdentityTokenInvalid"},
        {0x80210000, "BadIdentityTokenRejected"},
        {0x80220000, "BadSecureChannelIdInvalid"},
        {0x80240000, "BadNonceInvalid"},
        {0x80250000, "BadSessionIdInvalid"},
        {0x80260000, "BadSessionClosed"},
        {0x80270000, "BadSessionNotActivated"},
        {0x802C0000, "BadRequestCancelledByClient"},
        {0x80330000, "BadNodeIdInvalid"},
        {0x80340000, "BadNodeIdUnknown"},
        {0x80350000, "BadAttributeIdInvalid"},
        {0x803A0000, "BadNotReadable"},
        {0x803B0000, "BadNotWritable"},
        {0x80540000, "BadSecurityModeRejected"},
        {0x80550000, "BadSecurityPolicyRejected"},
        {0x80570000, "BadUserSignatureInvalid"},
        {0x80580000, "BadApplicationSignatureInvalid"},
        {0x80740000, "BadTypeMismatch"},
        {0x80800000, "BadTcpMessageTooLarge"},
        {0x80830000, "BadTcpEndpointUrlInvalid"},
        {0x80850000, "BadRequestTimeout"},
        {0x80860000, "BadSecureChannelClosed"},
        {0x80870000, "BadSecureChannelTokenUnknown"},
        {0x80880000, "BadSequenceNumberInvalid"},
        {0x808A0000, "BadNotConnected"},
        {0x80AB0000, "BadInvalidArgument"},
        {0x80AC0000, "BadConnectionRejected"},
        {0x80AD0000, "BadDisconnect"},
        {0x80AE0000, "BadConnectionClosed"},
        {0x80B80000, "BadRequestTooLarge"},
        {0x80B90000, "BadResponseTooLarge"},
    };
    for (const auto &n : nomes)
        if (n.codigo == s)
            return n.nome;
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", s);
    return hex;
}

} // namespace velta::opcua
