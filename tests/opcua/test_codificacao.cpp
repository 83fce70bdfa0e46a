// The OPC UA encoding and messages, byte for byte, and the conversions of the station's values.
#include "opcua/conversao_opc.h"
#include "opcua/mensagens.h"
#include "opcua/nomes.h"
#include "platform/codec1252.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>

using namespace velta::opcua;

namespace {

// Reading by >> skips any run of blanks, so the test data can use extra spaces to group fields.
// Each token becomes one byte; a token that is not hexadecimal makes stoul throw.
TBytes Hex(const std::string &texto)
{
    TBytes b;
    std::istringstream in(texto);
    std::string par;
    while (in >> par)
        b.push_back(static_cast<uint8_t>(std::stoul(par, nullptr, 16)));
    return b;
}

// Gives one canonical form, upper case with single blanks. Expected text is passed through Hex and
// back through here, so its grouping does not matter and a mismatch prints readably. The buffer of
// 4 holds a blank, two digits and the terminator.
std::string HexDe(const TBytes &b)
{
    std::string s;
    char c[4];
    for (size_t i = 0; i < b.size(); ++i) {
        std::snprintf(c, sizeof c, i ? " %02X" : "%02X", b[i]);
        s += c;
    }
    return s;
}

TBytes Concatenar(std::initializer_list<TBytes> partes)
{
    TBytes b;
    for (const auto &p : partes)
        b.insert(b.end(), p.begin(), p.end());
    return b;
}

TBytes Ascii(const std::string &s) { return TBytes(s.begin(), s.end()); }

// Request header with a fixed time stamp, as the byte-exact cases expect it.
TCabecalhoPedido CabecalhoFixo()
{
    TCabecalhoPedido c;
    // Eight different bytes make the byte order visible: little-endian, they appear as 08 07 06 05
    // 04 03 02 01.
    c.carimbo = 0x0102030405060708;
    c.handle = 7;
    c.tempoLimiteMs = 1000;
    return c;
}
// In order: null authentication token, time stamp, handle 7, no diagnostics asked, null audit id,
// time-out 1000 (0x3E8, so E8 03 00 00) and an empty extension object. It must be kept in step
// with CabecalhoFixo.
const char *kCabecalhoFixo = "00 00  08 07 06 05 04 03 02 01  07 00 00 00  00 00 00 00  FF FF FF FF  E8 03 00 00  00 00 00";

// Writes what comes before the body of any service response: the type id of the message, then the
// response header with time stamp 0, handle 7 and the service result. The caller appends the body
// to the same writer.
void EscreverCabecalhoResposta(TEscritor &e, uint32_t tipoResposta, uint32_t resultado = 0)
{
    e.nodeId(TNodeId::Numerico(0, tipoResposta));
    e.i64(0);
    e.u32(7);
    e.u32(resultado);
    e.u8(0);      // diagnostics
    e.i32(-1);    // string table
    e.extensaoVazia();
}

} // namespace

TEST(CodificacaoUA, NodeIdUsaAFormaMaisCurtaEVoltaIgual)
{
    // The form depends on both numbers. Namespace 0 with an id up to 255 takes two bytes; a
    // namespace up to 255 with an id up to 65535 takes four, as 1025 = 0x0401 gives 01 04.
    // Anything larger takes the full form: 70000 because of its id, and namespace 300 because it
    // does not fit in one byte although its id is 1.
    const struct {
        TNodeId id;
        const char *bytes;
    } casos[] = {
        {TNodeId::Numerico(0, 5), "00 05"},
        {TNodeId::Numerico(0, 300), "01 00 2C 01"},
        {TNodeId::Numerico(1, 1025), "01 01 01 04"},
        {TNodeId::Numerico(2, 70000), "02 02 00 70 11 01 00"},
        {TNodeId::Numerico(300, 1), "02 2C 01 01 00 00 00"},
        {TNodeId::Texto(1, "DSR"), "03 01 00 03 00 00 00 44 53 52"},
    };
    for (const auto &c : casos) {
        TEscritor e;
        e.nodeId(c.id);
        EXPECT_EQ(HexDe(e.bytes), HexDe(Hex(c.bytes))) << TextoDoNodeId(c.id);
        TLeitor l(e.bytes);
        EXPECT_EQ(l.nodeId(), c.id) << TextoDoNodeId(c.id);
        // Nothing left over proves that the reader consumed exactly what the writer produced; a
        // field of the wrong width would put every later field of a message out of place.
        EXPECT_EQ(l.restante(), 0u);
    }
}

TEST(CodificacaoUA, VariantDeCadaTipoVoltaIgual)
{
    // For an array, tipo is the element type and the values are in elementos; the scalar field
    // stays 0. On the wire the type byte gets the array bit, 0x80 | 4 = 84, followed by the count
    // 2 and the bare elements.
    TVarianteUA matriz = TVarianteUA::Inteiro(TipoUA::Int16, 0);
    matriz.matriz = true;
    matriz.elementos = {TVarianteUA::Inteiro(TipoUA::Int16, 1), TVarianteUA::Inteiro(TipoUA::Int16, 2)};
    // The first byte is the type id and the value follows in little-endian: -2 as Int16 is FE FF,
    // and 4000000000 = 0xEE6B2800 is 00 28 6B EE. A null Variant is the single byte 00.
    const struct {
        TVarianteUA v;
        const char *bytes;
    } casos[] = {
        {TVarianteUA{}, "00"},
        {TVarianteUA::Inteiro(TipoUA::Boolean, 1), "01 01"},
        {TVarianteUA::Inteiro(TipoUA::Int16, -2), "04 FE FF"},
        {TVarianteUA::Inteiro(TipoUA::Int32, 48), "06 30 00 00 00"},
        {TVarianteUA::Inteiro(TipoUA::UInt32, 4000000000), "07 00 28 6B EE"},
        {TVarianteUA::Real(TipoUA::Float, 1.0), "0A 00 00 80 3F"},
        {TVarianteUA::Real(TipoUA::Double, 2.5), "0B 00 00 00 00 00 00 04 40"},
        {TVarianteUA::Texto("ab"), "0C 02 00 00 00 61 62"},
        {matriz, "84 02 00 00 00 01 00 02 00"},
    };
    for (const auto &c : casos) {
        TEscritor e;
        e.variante(c.v);
        EXPECT_EQ(HexDe(e.bytes), HexDe(Hex(c.bytes)));
        TLeitor l(e.bytes);
        const TVarianteUA lido = l.variante();
        EXPECT_EQ(lido.tipo, c.v.tipo) << c.bytes;
        EXPECT_EQ(lido.inteiro, c.v.inteiro) << c.bytes;
        EXPECT_EQ(lido.real, c.v.real) << c.bytes;
        EXPECT_EQ(lido.texto, c.v.texto) << c.bytes;
        EXPECT_EQ(lido.elementos.size(), c.v.elementos.size()) << c.bytes;
        EXPECT_EQ(l.restante(), 0u);
    }
}

TEST(CodificacaoUA, DataValueLeCamposNaOrdemDaMascara)
{
    // Value, source time stamp, source picoseconds, server time stamp: the picoseconds come
    // between the two time stamps.
    const TBytes bytes = Hex("1D 06 30 00 00 00  01 00 00 00 00 00 00 00  05 00  02 00 00 00 00 00 00 00");
    TLeitor l(bytes);
    // The mask 1D is 01 value, 04 source time stamp, 08 server time stamp and 10 source
    // picoseconds. A reader that followed the order of the bits would take the picoseconds last
    // and misread the server time stamp.
    const TDataValueUA d = l.dataValue();
    EXPECT_TRUE(d.temValor);
    EXPECT_EQ(d.valor.inteiro, 48);
    EXPECT_EQ(d.carimboOrigem, 1);
    EXPECT_EQ(d.picoOrigem, 5);
    EXPECT_EQ(d.carimboServidor, 2);
    // The mask has no status bit (02), and an absent status means Good.
    EXPECT_EQ(d.status, status::Good);

    // Only the status bit is set: 00 00 34 80 reads as 0x80340000, and no value follows.
    const TBytes bytesRuim = Hex("02 00 00 34 80");
    TLeitor ruim(bytesRuim);
    const TDataValueUA r = ruim.dataValue();
    EXPECT_FALSE(r.temValor);
    EXPECT_EQ(r.status, status::BadNodeIdUnknown);
}

TEST(CodificacaoUA, MensagemMalformadaFalhaSemLerForaDoBuffer)
{
    // Each case must be stopped by a check of its own. The array claims 2147483647 elements, so
    // its count has to be compared with the bytes left before room is reserved. 3F is type 63, the
    // most the six type bits hold. The nested Variants do end in a null one, so running out of
    // input cannot be what refuses them.
    const char *casos[] = {
        "06 30 00",                 // Int32 cut short
        "86 FF FF FF 7F",           // array longer than the message
        "0C 10 00 00 00 41",        // string longer than the message
        "3F",                       // type id past DiagnosticInfo
        "18 18 18 18 18 18 18 18 18 18 18 18 00",  // Variants nested without end
        "40 00",                    // dimensions without an array
    };
    for (const char *c : casos) {
        const TBytes b = Hex(c);
        TLeitor l(b);
        try {
            l.variante();
            ADD_FAILURE() << c << " foi aceito";
        } catch (const ErroUA &e) {
            EXPECT_EQ(e.status, status::BadDecodingError) << c;
        }
    }
    // The first byte of a NodeId selects its form, and 7 is none of the defined ones.
    const TBytes forma7 = Hex("07 00");
    TLeitor id(forma7);
    EXPECT_THROW(id.nodeId(), ErroUA);
}

TEST(MensagensUA, HelloEChunkDeAbertura)
{
    // The length 2D is 45: 8 bytes of header, five 32-bit numbers, 4 bytes of string length and
    // the 13 characters of the URL. The numbers are version 0, two buffers of 65536, a message
    // limit of 4 MiB (00 00 40 00) and chunk count 0, meaning no limit.
    EXPECT_EQ(HexDe(MensagemHello("opc.tcp://h:1", TLimitesUA{})),
              HexDe(Concatenar({Hex("48 45 4C 46 2D 00 00 00  00 00 00 00  00 00 01 00  00 00 01 00  00 00 40 00 "
                                    "00 00 00 00  0D 00 00 00"),
                                Ascii("opc.tcp://h:1")})));

    const std::string politica = kPoliticaNone;
    // The arguments are channel 0, as none is assigned yet, sequence 1 and request 2. The size 50
    // is 80 bytes: 12 up to the channel, 4 + 47 for the policy URI, 8 for the null certificate and
    // thumbprint, 8 for the two numbers and 1 of body.
    EXPECT_EQ(HexDe(ChunkOpen(0, 1, 2, Hex("AA"))),
              HexDe(Concatenar({Hex("4F 50 4E 46 50 00 00 00  00 00 00 00  2F 00 00 00"), Ascii(politica),
                                Hex("FF FF FF FF  FF FF FF FF  01 00 00 00  02 00 00 00  AA")})));

    // Acknowledge and Error from the server.
    const TLimitesUA a = LerAcknowledge(Hex("00 00 00 00  00 00 01 00  00 20 00 00  00 00 00 00  00 00 00 00"));
    // LerAcknowledge gets the body without its 8-byte message header. After the version come the
    // two buffer sizes: 00 00 01 00 is 65536 and 00 20 00 00 is 8192.
    EXPECT_EQ(a.bufferRecepcao, 65536u);
    EXPECT_EQ(a.bufferEnvio, 8192u);
    // Here the receive buffer is 00 01 00 00, 256 bytes, below the 8192 that the protocol sets as
    // minimum.
    EXPECT_THROW(LerAcknowledge(Hex("00 00 00 00  00 01 00 00  00 20 00 00  00 00 00 00  00 00 00 00")), ErroUA);
    try {
        // The body of an Error message is the status, little-endian, then the reason as a string.
        // The exception keeps the number in status and joins its name and the reason in the text.
        LancarErroTcp(Concatenar({Hex("00 00 83 80 03 00 00 00"), Ascii("url")}));
        ADD_FAILURE();
    } catch (const ErroUA &e) {
        EXPECT_EQ(e.status, 0x80830000u);
        EXPECT_NE(std::string(e.what()).find("BadTcpEndpointUrlInvalid (url)"), std::string::npos);
    }
}

TEST(MensagensUA, MensagemGrandeVaiEmChunksNumerados)
{
    TCanalSeguro canal;
    canal.canal = 5;
    canal.token = 9;
    // This is the last number already used; the chunks take the following ones, and the channel is
    // left at the last one sent so that the next message goes on from there.
    canal.sequencia = 10;
    TBytes corpo(50);
    for (size_t i = 0; i < corpo.size(); ++i)
        corpo[i] = static_cast<uint8_t>(i);
    // The limit is for the whole chunk: 8 bytes of message header, 16 of channel, token, sequence
    // and request, and 20 of body, 44 = 0x2C in all. The 50 bytes therefore split into 20, 20 and
    // 10.
    const auto chunks = ChunksMensagem("MSG", canal, 3, corpo, 8 + 16 + 20);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(HexDe(TBytes(chunks[0].begin(), chunks[0].begin() + 24)),
              HexDe(Hex("4D 53 47 43 2C 00 00 00  05 00 00 00  09 00 00 00  0B 00 00 00  03 00 00 00")));
    // C marks a chunk with more to follow and F the final one, which is how the receiver knows
    // when the message is complete.
    EXPECT_EQ(chunks[1][3], 'C');
    EXPECT_EQ(chunks[2][3], 'F');
    EXPECT_EQ(chunks[2].size(), 8u + 16u + 10u);
    EXPECT_EQ(chunks[2][16], 13);  // sequence numbers 11, 12, 13
    EXPECT_EQ(canal.sequencia, 13u);
    TBytes remontado;
    for (const auto &c : chunks) {
        // The parser expects the chunk without its first 8 bytes, the message header. All chunks
        // carry the same request id, and joining their bodies in order restores the message.
        const TChunkRecebido r = LerChunkMensagem(TBytes(c.begin() + 8, c.end()));
        EXPECT_EQ(r.pedido, 3u);
        remontado.insert(remontado.end(), r.corpo.begin(), r.corpo.end());
    }
    EXPECT_EQ(remontado, corpo);
}

TEST(MensagensUA, PedidosDeLeituraEscritaESessao)
{
    // The body opens with the type id as a four-byte NodeId: 77 02 is 631, ReadRequest. After the
    // header come maximum age 0, a request for both time stamps (2) and one item: the node,
    // attribute 13 (Value), a null index range and a null data encoding.
    EXPECT_EQ(HexDe(CorpoRead(CabecalhoFixo(), {{TNodeId::Texto(1, "DTR"), kAtributoValue}})),
              HexDe(Concatenar({Hex("01 00 77 02"), Hex(kCabecalhoFixo),
                                Hex("00 00 00 00 00 00 00 00  02 00 00 00  01 00 00 00 "
                                    "03 01 00 03 00 00 00 44 54 52  0D 00 00 00  FF FF FF FF  00 00 FF FF FF FF")})));

    // The final 01 01 01 is a DataValue with only the value bit, the type Boolean and true. No
    // status or time stamp is sent along with a written value.
    EXPECT_EQ(HexDe(CorpoWrite(CabecalhoFixo(), {{TNodeId::Texto(1, "DSR"), TVarianteUA::Inteiro(TipoUA::Boolean, 1)}})),
              HexDe(Concatenar({Hex("01 00 A1 02"), Hex(kCabecalhoFixo),
                                Hex("01 00 00 00  03 01 00 03 00 00 00 44 53 52  0D 00 00 00  FF FF FF FF  01 01 01")})));

    // The last byte is true: the server is to delete the subscriptions along with the session.
    EXPECT_EQ(HexDe(CorpoCloseSession(CabecalhoFixo())),
              HexDe(Concatenar({Hex("01 00 D9 01"), Hex(kCabecalhoFixo), Hex("01")})));

    // The argument true selects request type 1, a renewal of the channel. Before and after it are
    // version 0, security mode 1 (None), an empty nonce and the lifetime 600000 = 0x927C0, so C0
    // 27 09 00.
    EXPECT_EQ(HexDe(CorpoOpenSecureChannel(CabecalhoFixo(), true, 600000)),
              HexDe(Concatenar({Hex("01 00 BE 01"), Hex(kCabecalhoFixo),
                                Hex("00 00 00 00  01 00 00 00  01 00 00 00  00 00 00 00  C0 27 09 00")})));

    // The anonymous identity: AnonymousIdentityToken (i=321) with its policy id, binary body.
    EXPECT_EQ(HexDe(CorpoActivateSession(CabecalhoFixo(), "anon")),
              HexDe(Concatenar({Hex("01 00 D3 01"), Hex(kCabecalhoFixo),
                                Hex("FF FF FF FF  FF FF FF FF  FF FF FF FF  FF FF FF FF "
                                    "01 00 41 01 01 08 00 00 00 04 00 00 00 61 6E 6F 6E "
                                    "FF FF FF FF  FF FF FF FF")})));
}

TEST(MensagensUA, RespostasDeLeituraEscritaEFalhaDoServico)
{
    TEscritor leitura;
    EscreverCabecalhoResposta(leitura, tipo::ReadResponse);
    leitura.i32(2);
    TDataValueUA v;
    v.temValor = true;
    v.valor = TVarianteUA::Inteiro(TipoUA::Int16, 103);
    v.carimboOrigem = 42;
    leitura.dataValue(v);
    TDataValueUA ruim;
    ruim.status = status::BadNodeIdUnknown;
    leitura.dataValue(ruim);
    leitura.i32(-1);
    // The 2 is the number of items asked for, which the parser checks against the answer. A bad
    // status in one item is returned in its place and leaves the other value usable.
    const auto valores = LerRespostaRead(leitura.bytes, 2);
    ASSERT_EQ(valores.size(), 2u);
    EXPECT_EQ(valores[0].valor.inteiro, 103);
    EXPECT_EQ(valores[0].carimboOrigem, 42);
    EXPECT_EQ(valores[1].status, status::BadNodeIdUnknown);

    TEscritor escrita;
    EscreverCabecalhoResposta(escrita, tipo::WriteResponse);
    escrita.i32(1);
    escrita.u32(0x803B0000);
    escrita.i32(0);
    // The refusal of one written item is returned, not thrown; only a failure of the whole service
    // is an exception.
    EXPECT_EQ(LerRespostaWrite(escrita.bytes), std::vector<uint32_t>{0x803B0000});

    TEscritor falha;
    // A server may answer any request with a ServiceFault, which is a header alone. Its type
    // differs from the one expected, yet the error must carry the service result of the header,
    // 0x80250000, and not a generic decoding error.
    EscreverCabecalhoResposta(falha, tipo::ServiceFault, 0x80250000);
    try {
        LerRespostaRead(falha.bytes, 1);
        ADD_FAILURE();
    } catch (const ErroUA &e) {
        EXPECT_EQ(e.status, 0x80250000u);
    }
    // A well-formed answer of another service is refused too.
    EXPECT_THROW(LerRespostaWrite(leitura.bytes), ErroUA);
}

TEST(MensagensUA, CriacaoDeSessaoAchaAPoliticaAnonimaSemSeguranca)
{
    // Writes one endpoint description with every field in wire order, since the parser must step
    // over those it does not use to reach the tokens and then the next endpoint. Each token pair
    // is a policy id and a token type, 0 for anonymous and 1 for user name.
    auto ponto = [](TEscritor &e, uint32_t modo, const std::string &politica,
                    std::vector<std::pair<std::string, uint32_t>> tokens) {
        e.texto("opc.tcp://127.0.0.1:4840");
        e.texto("urn:srv");  // ApplicationDescription
        e.texto("urn:prod");
        // Mask of the localized application name: 02 means text without a locale, so a single
        // string follows.
        e.u8(0x02);
        e.texto("PLC");
        e.u32(0);
        e.textoNulo();
        e.textoNulo();
        e.i32(1);
        e.texto("opc.tcp://127.0.0.1:4840");
        e.texto("CERT");
        e.u32(modo);
        e.texto(politica);
        e.i32(static_cast<int32_t>(tokens.size()));
        for (const auto &t : tokens) {
            e.texto(t.first);
            e.u32(t.second);
            e.textoNulo();
            e.textoNulo();
            e.textoNulo();
        }
        e.texto("http://opcfoundation.org/UA-Profile/Transport/uatcp-uasc-uabinary");
        e.u8(modo == 1 ? 0 : 10);
    };
    TEscritor e;
    EscreverCabecalhoResposta(e, tipo::CreateSessionResponse);
    e.nodeId(TNodeId::Numerico(1, 77));
    e.nodeId(TNodeId::Texto(0, "token-secreto"));
    e.f64(60000);
    e.texto("nonce");
    e.texto("CERT");
    e.i32(2);
    // This endpoint also offers an anonymous token, and comes first, but belongs to a secured
    // endpoint (mode 3). Its policy id would not be valid on a channel without security, so the
    // search must go on.
    ponto(e, 3, "http://opcfoundation.org/UA/SecurityPolicy#Basic256Sha256", {{"anon-seguro", 0}});
    // The right token stands after a user name token, so the parser has to choose by type and not
    // take the first.
    ponto(e, 1, kPoliticaNone, {{"usuario", 1}, {"anonimo-none", 0}});
    // The rest of the response: no software certificates, a signature with null algorithm and
    // value, and a maximum request size of 0.
    e.i32(0);
    e.textoNulo();
    e.textoNulo();
    e.u32(0);
    const TRespostaSessao r = LerRespostaCreateSession(e.bytes);
    EXPECT_EQ(r.sessao, TNodeId::Numerico(1, 77));
    EXPECT_EQ(r.autenticacao, TNodeId::Texto(0, "token-secreto"));
    EXPECT_EQ(r.tempoSessaoMs, 60000);
    EXPECT_TRUE(r.anonimoOferecido);
    EXPECT_EQ(r.politicaAnonima, "anonimo-none");
}

TEST(NomesUA, EnderecoDoServidor)
{
    // The machine name counts only when the server field is empty, and localhost when both are. A
    // missing port becomes 4840, but a port that is written has to be a number from 1 to 65535:
    // "plc:" is refused and does not fall back to the default. An IPv6 address keeps its brackets
    // in the URL and loses them in the host.
    const struct {
        std::string servidor, maquina;
        const char *url;  // nullptr: refused
        const char *host;
        uint16_t porta;
    } casos[] = {
        {"127.0.0.1:9204", "", "opc.tcp://127.0.0.1:9204", "127.0.0.1", 9204},
        {"opc.tcp://plc.local:4841/UA/Server", "", "opc.tcp://plc.local:4841/UA/Server", "plc.local", 4841},
        {"plc.local", "", "opc.tcp://plc.local:4840", "plc.local", 4840},
        {"", "maquina1", "opc.tcp://maquina1:4840", "maquina1", 4840},
        {"", "", "opc.tcp://localhost:4840", "localhost", 4840},
        {"[::1]:4855", "", "opc.tcp://[::1]:4855", "::1", 4855},
        {"http://plc:80", "", nullptr, "", 0},
        {"plc:0", "", nullptr, "", 0},
        {"plc:70000", "", nullptr, "", 0},
        {"plc:abc", "", nullptr, "", 0},
        {"plc:", "", nullptr, "", 0},
        {":4840", "", nullptr, "", 0},
    };
    for (const auto &c : casos) {
        const auto e = EnderecoDoServidor(c.servidor, c.maquina);
        if (!c.url) {
            EXPECT_FALSE(e.has_value()) << c.servidor;
            continue;
        }
        ASSERT_TRUE(e.has_value()) << c.servidor;
        EXPECT_EQ(e->url, c.url);
        EXPECT_EQ(e->host, c.host);
        EXPECT_EQ(e->porta, c.porta);
    }
}

TEST(NomesUA, NodeIdDoItem)
{
    // A plain name becomes a string id in the default namespace passed by the caller, here 1. A
    // name with an explicit "i=" or "s=" but no "ns=" goes to namespace 0 instead, so "i=2258" is
    // not affected by the default. Malformed numbers, empty ids and GUID ids give no value.
    const struct {
        const char *nome;
        std::optional<TNodeId> id;
    } casos[] = {
        {"LINHA05.DSR", TNodeId::Texto(1, "LINHA05.DSR")},
        {"LINHA05.BALANCA[31]", TNodeId::Texto(1, "LINHA05.BALANCA[31]")},
        {"ns=3;s=Tag.X", TNodeId::Texto(3, "Tag.X")},
        {"ns=2;i=70000", TNodeId::Numerico(2, 70000)},
        {"i=2258", TNodeId::Numerico(0, 2258)},
        {"s=Solto", TNodeId::Texto(0, "Solto")},
        {"", std::nullopt},
        {"ns=x;i=1", std::nullopt},
        {"ns=1;i=abc", std::nullopt},
        {"ns=1;s=", std::nullopt},
        {"ns=1", std::nullopt},
        {"ns=1;g=09087e75-8e5e-499b-954f-f2a9603db28a", std::nullopt},
    };
    for (const auto &c : casos)
        EXPECT_EQ(NodeIdDoItem(c.nome, 1), c.id) << c.nome;

    ::setenv("VELTA_OPCUA_NS", "4", 1);
    // The variable is read again at each call, so the changes made here take effect at once. A
    // value that is not a number falls back to 1. It is removed at the end because the environment
    // is shared with the tests that run later in the process.
    EXPECT_EQ(NodeIdDoItem("X", NamespacePadrao()), TNodeId::Texto(4, "X"));
    ::setenv("VELTA_OPCUA_NS", "quatro", 1);
    EXPECT_EQ(NamespacePadrao(), 1);
    ::unsetenv("VELTA_OPCUA_NS");
    EXPECT_EQ(NamespacePadrao(), 1);
}

TEST(NomesUA, Windows1252EUtf8)
{
    EXPECT_EQ(Utf8DeWindows1252("a\xE7\xE3o \x80"), "a\xC3\xA7\xC3\xA3o \xE2\x82\xAC");
    EXPECT_EQ(Windows1252DeUtf8("a\xC3\xA7\xC3\xA3o \xE2\x82\xAC"), "a\xE7\xE3o \x80");
    // One character outside the code page gives one question mark, however many bytes it had: the
    // three bytes E6 97 A5 become a single '?'.
    EXPECT_EQ(Windows1252DeUtf8("\xE6\x97\xA5 \xC3"), "? ?");  // not in the code page; cut sequence

    // Every byte, the five the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) included,
    // goes to the same character as in the platform codec and comes back.
    std::string todos;
    // Starts at 1, which leaves out the NUL byte.
    for (int b = 1; b < 256; ++b)
        todos += static_cast<char>(b);
    const std::string utf8 = Utf8DeWindows1252(todos);
    // The platform codec serves as an independent reference: a round trip alone would also pass if
    // both directions shared the same wrong table.
    EXPECT_EQ(QString::fromStdString(utf8), velta::DeWindows1252(QByteArray::fromStdString(todos)));
    EXPECT_EQ(Windows1252DeUtf8(utf8), todos);
    // Each undefined byte maps to the control character of the same number, 0x81 to U+0081, which
    // is C2 81 in UTF-8. This keeps the conversion reversible.
    EXPECT_EQ(Utf8DeWindows1252("\x81\x8D\x8F\x90\x9D"), "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D");
}

TEST(LimitesUA, RespostaHostilFalhaAntesDeOcuparMemoria)
{
    // 4 MiB of one-byte DataValues answering a Read: refused by the array limit; fewer, by their
    // count against the items asked for.
    const int32_t n = 4 * 1024 * 1024;
    for (const int32_t valores : {n, 1000}) {
        TEscritor muitos;
        EscreverCabecalhoResposta(muitos, tipo::ReadResponse);
        muitos.i32(valores);
        // A zero byte is a complete DataValue with an empty mask, so each value costs the sender
        // one byte but a whole structure once decoded.
        muitos.bytes.resize(muitos.bytes.size() + static_cast<size_t>(valores), 0x00);
        muitos.i32(-1);
        try {
            LerRespostaRead(muitos.bytes, 1);
            ADD_FAILURE() << valores << " valores aceitos";
        } catch (const ErroUA &e) {
            // The status tells which check acted: 4194304 values hit the array limit, while 1000
            // pass it and fail because only one item was asked for.
            EXPECT_EQ(e.status, valores == n ? status::BadEncodingLimitsExceeded : status::BadDecodingError) << e.what();
        }
    }

    // One value that is a 4-million-element Boolean array: refused by the array limit.
    TEscritor matriz;
    EscreverCabecalhoResposta(matriz, tipo::ReadResponse);
    matriz.i32(1);
    matriz.u8(0x01);         // DataValue with a value
    // The high bit marks an array and the low bits give the element type. The announced elements
    // are really present in the buffer, so the length check against the message cannot be what
    // refuses them.
    matriz.u8(0x80 | 0x01);  // Boolean array
    matriz.i32(n);
    matriz.bytes.resize(matriz.bytes.size() + static_cast<size_t>(n), 0x01);
    matriz.i32(-1);
    try {
        LerRespostaRead(matriz.bytes, 1);
        ADD_FAILURE() << "matriz de 4 milhões aceita";
    } catch (const ErroUA &e) {
        EXPECT_EQ(e.status, status::BadEncodingLimitsExceeded) << e.what();
    }

    // Arrays under the element limit that together decode beyond the size limit.
    TLimitesDecodificacao apertado;
    // The two arrays take about 2 KB in the message, far below these 64 KB. The limit must
    // therefore count the memory of the decoded elements, each a full Variant, and add it up over
    // the whole response.
    apertado.maximoBytes = 64 * 1024;
    TEscritor varias;
    EscreverCabecalhoResposta(varias, tipo::ReadResponse);
    varias.i32(2);
    for (int i = 0; i < 2; ++i) {
        varias.u8(0x01);
        varias.u8(0x80 | 0x03);  // Byte array
        varias.i32(1000);
        varias.bytes.resize(varias.bytes.size() + 1000, 0x07);
    }
    varias.i32(-1);
    // The same bytes pass with the default limits, which shows that the refusal below comes from
    // the tightened limit and not from a malformed message.
    EXPECT_EQ(LerRespostaRead(varias.bytes, 2).at(1).valor.elementos.size(), 1000u);
    try {
        LerRespostaRead(varias.bytes, 2, apertado);
        ADD_FAILURE() << "limite de memória ignorado";
    } catch (const ErroUA &e) {
        EXPECT_EQ(e.status, status::BadEncodingLimitsExceeded) << e.what();
    }
}

TEST(ConversaoOPC, ValorParaEscritaNoTipoDaVariavel)
{
    // The structure starts zeroed and at most size - 1 characters are copied, so the text always
    // ends in a NUL.
    auto texto = [](const char *s) {
        VeltaVarianteOPC v{};
        v.tipo = VELTA_OPC_TEXTO;
        std::strncpy(v.texto, s, sizeof v.texto - 1);
        return v;
    };
    auto inteiro = [](int64_t n) {
        VeltaVarianteOPC v{};
        v.tipo = VELTA_OPC_INTEIRO;
        v.inteiro = n;
        return v;
    };
    VeltaVarianteOPC real{};
    real.tipo = VELTA_OPC_REAL;
    real.real = 1.5;

    // The type of the variable decides how the value is read. Text is trimmed, case is ignored for
    // True, and a comma works as decimal separator. Nothing is rounded or cut to fit: "3.0" is
    // whole and becomes 3, but 2,5 for an Int32, 70000 for an Int16 (at most 32767) and 256 for a
    // Byte give no value. With the type unknown (Nulo), the value goes in its own type.
    const struct {
        VeltaVarianteOPC valor;
        TipoUA destino;
        std::optional<TVarianteUA> esperado;
    } casos[] = {
        {texto("1"), TipoUA::Boolean, TVarianteUA::Inteiro(TipoUA::Boolean, 1)},
        {texto("0"), TipoUA::Boolean, TVarianteUA::Inteiro(TipoUA::Boolean, 0)},
        {texto(" True "), TipoUA::Boolean, TVarianteUA::Inteiro(TipoUA::Boolean, 1)},
        {texto("sim"), TipoUA::Boolean, std::nullopt},
        {texto("1"), TipoUA::Int16, TVarianteUA::Inteiro(TipoUA::Int16, 1)},
        {texto("70000"), TipoUA::Int16, std::nullopt},
        {texto("-1"), TipoUA::UInt16, std::nullopt},
        {texto("3.0"), TipoUA::Int32, TVarianteUA::Inteiro(TipoUA::Int32, 3)},
        {texto("2,5"), TipoUA::Int32, std::nullopt},
        {texto("2,5"), TipoUA::Double, TVarianteUA::Real(TipoUA::Double, 2.5)},
        {texto(""), TipoUA::Int32, std::nullopt},
        {inteiro(255), TipoUA::Byte, TVarianteUA::Inteiro(TipoUA::Byte, 255)},
        {inteiro(256), TipoUA::Byte, std::nullopt},
        {inteiro(5), TipoUA::String, TVarianteUA::Texto("5")},
        {texto("a\xE7\xE3o"), TipoUA::String, TVarianteUA::Texto("a\xC3\xA7\xC3\xA3o")},
        {texto("1"), TipoUA::Nulo, TVarianteUA::Texto("1")},
        {real, TipoUA::Float, TVarianteUA::Real(TipoUA::Float, 1.5)},
        {real, TipoUA::Int32, std::nullopt},
        {texto("1"), TipoUA::DateTime, std::nullopt},
    };
    for (size_t i = 0; i < std::size(casos); ++i) {
        const auto &c = casos[i];
        const auto v = ValorParaEscrita(c.valor, c.destino);
        // This has to be an ASSERT: past it both sides are known to agree on having a value, so
        // after the check for an empty v both can be dereferenced.
        ASSERT_EQ(v.has_value(), c.esperado.has_value()) << "caso " << i;
        if (!v)
            continue;
        EXPECT_EQ(v->tipo, c.esperado->tipo) << "caso " << i;
        EXPECT_EQ(v->inteiro, c.esperado->inteiro) << "caso " << i;
        EXPECT_EQ(v->real, c.esperado->real) << "caso " << i;
        EXPECT_EQ(v->texto, c.esperado->texto) << "caso " << i;
    }
}

TEST(ConversaoOPC, ValorLidoNaVarianteDaEstacao)
{
    VeltaVarianteOPC s{};
    ASSERT_TRUE(ParaVarianteOPC(TVarianteUA::Inteiro(TipoUA::Boolean, 1), s));
    EXPECT_EQ(s.tipo, VELTA_OPC_INTEIRO);
    EXPECT_EQ(s.inteiro, 1);
    ASSERT_TRUE(ParaVarianteOPC(TVarianteUA::Inteiro(TipoUA::UInt32, 4000000000), s));
    // 4000000000 does not fit in a signed 32-bit number; the station's integer has to keep 64 bits
    // or it would turn negative.
    EXPECT_EQ(s.inteiro, 4000000000);
    ASSERT_TRUE(ParaVarianteOPC(TVarianteUA::Real(TipoUA::Double, 2.5), s));
    EXPECT_EQ(s.tipo, VELTA_OPC_REAL);
    EXPECT_EQ(s.real, 2.5);
    // A null value is converted with success to an empty variant, so a caller cannot take a true
    // result to mean that there is data.
    ASSERT_TRUE(ParaVarianteOPC(TVarianteUA{}, s));
    EXPECT_EQ(s.tipo, VELTA_OPC_VAZIO);
    ASSERT_TRUE(ParaVarianteOPC(TVarianteUA::Texto("a\xC3\xA7\xC3\xA3o"), s));
    EXPECT_EQ(s.tipo, VELTA_OPC_TEXTO);
    // Text arrives as UTF-8 and is handed to the station in Windows-1252, one byte per character.
    EXPECT_STREQ(s.texto, "a\xE7\xE3o");
    ASSERT_TRUE(ParaVarianteOPC(TVarianteUA::Texto(std::string(300, 'x')), s));
    // Text too long for the station's fixed field is cut to 255 characters plus the terminator,
    // and the conversion still reports success.
    EXPECT_EQ(std::strlen(s.texto), 255u);

    TVarianteUA matriz = TVarianteUA::Inteiro(TipoUA::Int16, 0);
    matriz.matriz = true;
    // Arrays and types with no counterpart in the station's variant are refused by the return
    // value.
    EXPECT_FALSE(ParaVarianteOPC(matriz, s));
    TVarianteUA guid;
    guid.tipo = TipoUA::Guid;
    EXPECT_FALSE(ParaVarianteOPC(guid, s));

    // The two top bits of an OPC UA status give its severity, and these map to the classic OPC
    // qualities: good 192, uncertain 64, bad 0.
    EXPECT_EQ(QualidadeOPC(status::Good), 192);
    EXPECT_EQ(QualidadeOPC(0x40000000), 64);
    EXPECT_EQ(QualidadeOPC(status::BadNodeIdUnknown), 0);
}

TEST(ConversaoOPC, DataDaEstacaoDeUmCarimbo)
{
    const char *tzAntes = std::getenv("TZ");
    // The value is copied because the setenv calls below may invalidate the pointer from getenv.
    // Afterwards tzAntes serves only to tell an unset variable from an empty one.
    const std::string antes = tzAntes ? tzAntes : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // The station's date is a count of days in local time with the hour as fraction: 01/01/2000 is
    // day 36526, and 43200000 ms, half a day, adds 0.5. With TZ at UTC, local and UTC agree.
    EXPECT_DOUBLE_EQ(DataVBDeDateTime(DateTimeDeUnixMs(946684800000LL)), 36526.0);            // 01/01/2000 00:00
    EXPECT_DOUBLE_EQ(DataVBDeDateTime(DateTimeDeUnixMs(946684800000LL + 43200000)), 36526.5); // 12:00
    ::setenv("TZ", "<-03>3", 1);  // three hours behind UTC, as the plants in Brazil
    ::tzset();
    // 14/11/2023 22:13:20 UTC is 19:13:20 local.
    EXPECT_NEAR(DataVBDeDateTime(DateTimeDeUnixMs(1700000000000LL)), 45244.0 + (19 * 3600 + 13 * 60 + 20) / 86400.0, 1e-9);
    // A zero time stamp means that there is none; it must stay 0 and not become a date in 1601.
    EXPECT_EQ(DataVBDeDateTime(0), 0);
    // Puts back the time zone found at the start, since it holds for the whole process. The tzset
    // that follows is needed for the C library to take up the change.
    if (tzAntes)
        ::setenv("TZ", antes.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}
