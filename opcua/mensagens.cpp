#include "opcua/mensagens.h"

#include <cstdio>
#include <random>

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

void PularDescricaoAplicacao(TLeitor &l)
{
    l.texto();  // ApplicationUri
    l.texto();  // ProductUri
    l.localizedText();
    l.u32();    // ApplicationType
    l.texto();  // GatewayServerUri
    l.texto();  // DiscoveryProfileUri
    PularTextos(l);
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

TBytes ChunkOpen(uint32_t canal, uint32_t sequencia, uint32_t pedido, const TBytes &corpo)
{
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

std::vector<TBytes> ChunksMensagem(const char *tipo, TCanalSeguro &canal, uint32_t pedido, const TBytes &corpo,
                                   uint32_t tamanhoChunk)
{
    const size_t maximo = tamanhoChunk > kCabecalhoTcp + kCabecalhoSimetrico + 1
                              ? tamanhoChunk - kCabecalhoTcp - kCabecalhoSimetrico
                              : 1;
    std::vector<TBytes> chunks;
    size_t inicio = 0;
    do {
        const size_t n = std::min(maximo, corpo.size() - inicio);
        const bool final = inicio + n == corpo.size();
        TEscritor e;
        e.u32(canal.canal);
        e.u32(canal.token);
        e.u32(++canal.sequencia);
        e.u32(pedido);
        e.bytes.insert(e.bytes.end(), corpo.begin() + static_cast<std::ptrdiff_t>(inicio),
                       corpo.begin() + static_cast<std::ptrdiff_t>(inicio + n));
        chunks.push_back(ComCabecalho(tipo, final ? 'F' : 'C', e.bytes));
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

// ---- request bodies ----------------------------------------------------------------------------------

TBytes CorpoOpenSecureChannel(const TCabecalhoPedido &cab, bool renovar, uint32_t vidaMs)
{
    TEscritor e = Corpo(tipo::OpenSecureChannelRequest, cab);
    e.u32(0);                // ClientProtocolVersion
    e.u32(renovar ? 1 : 0);  // RequestType: Issue / Renew
    e.u32(1);                // SecurityMode: None
    e.texto("");             // ClientNonce
    e.u32(vidaMs);
    return std::move(e.bytes);
}

TBytes CorpoCreateSession(const TCabecalhoPedido &cab, const std::string &url, const std::string &nomeSessao,
                          double tempoSessaoMs)
{
    TEscritor e = Corpo(tipo::CreateSessionRequest, cab);
    // ClientDescription
    e.texto("urn:velta:producao-automatizada");
    e.texto("urn:velta");
    e.u8(0x02);
    e.texto("Velta Produção Automatizada");
    e.u32(1);        // ApplicationType: Client
    e.textoNulo();   // GatewayServerUri
    e.textoNulo();   // DiscoveryProfileUri
    e.i32(-1);       // DiscoveryUrls
    e.textoNulo();   // ServerUri
    e.texto(url);
    e.texto(nomeSessao);
    // ClientNonce: not needed with policy None, but some servers want one of 32 bytes anyway.
    static thread_local std::mt19937 gerador{std::random_device{}()};
    std::string nonce(32, '\0');
    for (auto &c : nonce)
        c = static_cast<char>(gerador() & 0xFF);
    e.texto(nonce);
    e.textoNulo();   // ClientCertificate
    e.f64(tempoSessaoMs);
    e.u32(0);        // MaxResponseMessageSize: no limit
    return std::move(e.bytes);
}

TBytes CorpoActivateSession(const TCabecalhoPedido &cab, const std::string &politicaAnonima)
{
    TEscritor e = Corpo(tipo::ActivateSessionRequest, cab);
    e.textoNulo();  // ClientSignature.Algorithm
    e.textoNulo();  // ClientSignature.Signature
    e.i32(-1);      // ClientSoftwareCertificates
    e.i32(-1);      // LocaleIds
    TEscritor token;
    token.texto(politicaAnonima);
    e.extensao(TNodeId::Numerico(0, tipo::AnonymousIdentityToken), token.bytes);
    e.textoNulo();  // UserTokenSignature.Algorithm
    e.textoNulo();  // UserTokenSignature.Signature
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
    l.texto();  // ServerNonce
    return r;
}

TRespostaSessao LerRespostaCreateSession(const TBytes &corpo)
{
    TLeitor l(corpo);
    LerInicioResposta(l, tipo::CreateSessionResponse);
    TRespostaSessao r;
    r.sessao = l.nodeId();
    r.autenticacao = l.nodeId();
    r.tempoSessaoMs = l.f64();
    l.texto();  // ServerNonce
    l.texto();  // ServerCertificate
    const int32_t pontos = l.tamanhoMatriz();
    for (int32_t i = 0; i < pontos; ++i) {
        l.texto();  // EndpointUrl
        PularDescricaoAplicacao(l);
        l.texto();  // ServerCertificate
        const uint32_t modo = l.u32();
        const std::string politica = l.texto();
        const int32_t tokens = l.tamanhoMatriz();
        for (int32_t t = 0; t < tokens; ++t) {
            const std::string id = l.texto();
            const uint32_t tipoToken = l.u32();
            l.texto();  // IssuedTokenType
            l.texto();  // IssuerEndpointUrl
            l.texto();  // SecurityPolicyUri
            if (tipoToken == 0 && modo == 1 && politica == kPoliticaNone && !r.anonimoOferecido) {
                r.anonimoOferecido = true;
                r.politicaAnonima = id;
            }
        }
        l.texto();  // TransportProfileUri
        l.u8();     // SecurityLevel
    }
    // ServerSoftwareCertificates, ServerSignature and MaxRequestMessageSize are not used.
    return r;
}

void LerRespostaActivateSession(const TBytes &corpo)
{
    TLeitor l(corpo);
    LerInicioResposta(l, tipo::ActivateSessionResponse);
}

std::vector<TDataValueUA> LerRespostaRead(const TBytes &corpo)
{
    TLeitor l(corpo);
    LerInicioResposta(l, tipo::ReadResponse);
    const int32_t n = l.tamanhoMatriz();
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
        {0x800A0000, "BadTimeout"},
        {0x800B0000, "BadServiceUnsupported"},
        {0x800E0000, "BadTooManyOperations"},
        {0x80130000, "BadSecurityChecksFailed"},
        {0x80210000, "BadIdentityTokenInvalid"},
        {0x80220000, "BadIdentityTokenRejected"},
        {0x80250000, "BadSessionIdInvalid"},
        {0x80260000, "BadSessionClosed"},
        {0x80270000, "BadSessionNotActivated"},
        {0x80330000, "BadNodeIdInvalid"},
        {0x80340000, "BadNodeIdUnknown"},
        {0x80350000, "BadAttributeIdInvalid"},
        {0x803A0000, "BadNotReadable"},
        {0x803B0000, "BadNotWritable"},
        {0x80740000, "BadTypeMismatch"},
        {0x80800000, "BadTcpMessageTooLarge"},
        {0x80830000, "BadTcpEndpointUrlInvalid"},
        {0x80860000, "BadSecureChannelIdInvalid"},
        {0x808A0000, "BadNotConnected"},
        {0x80AE0000, "BadConnectionClosed"},
        {0x80AB0000, "BadInvalidArgument"},
        {0x80450000, "BadSecurityPolicyRejected"},
        {0x80AC0000, "BadConnectionRejected"},
        {0x80AD0000, "BadDisconnect"},
        {0x80BE0000, "BadRequestTimeout"},
    };
    for (const auto &n : nomes)
        if (n.codigo == s)
            return n.nome;
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", s);
    return hex;
}

} // namespace velta::opcua
