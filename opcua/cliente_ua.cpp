/*
 * Turns read and write calls into OPC UA exchanges over one TCP connection that the client owns. A
 * public call takes m_trava, makes sure a session is open, renews the channel's token when due,
 * then builds a request body, cuts it into chunks, sends them and gathers the answer's chunks by
 * request number. Connecting runs in a fixed order: socket, Hello, secure channel, session, with a
 * first unsecured round to learn the endpoints. An open m_socket is the mark of a usable
 * connection, so errors that spoil the stream close it before they throw.
 */
#include "opcua/cliente_ua.h"

#include <openssl/crypto.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velta::opcua {

namespace {

constexpr size_t kCabecalhoTcp = 8;
constexpr const char *kCancelada = "conexão com o servidor OPC UA cancelada";

// Gives the time left in whole milliseconds, in the form poll wants. A deadline already passed
// gives 0, which makes poll return at once; a negative value would make it wait without end.
// Fractions are cut, so 0.9 ms left counts as 0.
int MsAte(std::chrono::steady_clock::time_point prazo)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(prazo - std::chrono::steady_clock::now()).count();
    return ms <= 0 ? 0 : static_cast<int>(std::min<long long>(ms, 60000));
}

/// What the client announces in Hello and holds the server to: chunks of 64 KiB, messages of 4 MiB
/// in at most 128 chunks.
TLimitesUA LimitesDoCliente()
{
    TLimitesUA l;
    l.maximoChunks = 128;
    return l;
}

} // namespace

TClienteUA::TClienteUA(TEnderecoUA endereco, TOpcoesClienteUA opcoes)
    : m_endereco(std::move(endereco)), m_opcoes(std::move(opcoes))
{
    if (m_opcoes.cancelamento >= 0) {
        // The duplicate lets the caller close its own descriptor while the client lives, and
        // close-on-exec keeps it out of child programs.
        m_cancelamento = ::fcntl(m_opcoes.cancelamento, F_DUPFD_CLOEXEC, 0);
        if (m_cancelamento < 0)
            throw ErroUA(std::string("descritor de cancelamento inválido: ") + std::strerror(errno),
                         status::BadCommunicationError);
    }
}

TClienteUA::~TClienteUA()
{
    // This must come before the close below: desconectar still watches m_cancelamento while it
    // waits for the server.
    desconectar();
    if (m_cancelamento >= 0)
        ::close(m_cancelamento);
}

// Looks without waiting and without reading, so the descriptor stays readable and a cancellation
// lasts. A result above 0 also covers a hang-up, such as the closed write end of a pipe. It takes
// no lock, so it can be called while another thread holds m_trava in a request.
bool TClienteUA::cancelado() const
{
    if (m_cancelamento < 0)
        return false;
    pollfd p{m_cancelamento, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

TClienteUA::Espera TClienteUA::esperar(int fd, short eventos, Relogio::time_point prazo) const
{
    for (;;) {
        // a negative descriptor (no cancellation) is left out by poll
        pollfd p[2] = {{fd, eventos, 0}, {m_cancelamento, POLLIN, 0}};
        const int r = ::poll(p, 2, MsAte(prazo));
        // Cancellation is looked at first, so it wins when the socket is ready too. If poll fails,
        // revents keeps the 0 set above.
        if (p[1].revents != 0)
            return Espera::Cancelado;
        // An error or hang-up on the socket also counts as ready: the caller's next socket call
        // then reports the cause.
        if (r > 0)
            return Espera::Pronto;
        // A signal only restarts the wait with the time that remains, so repeated signals can't
        // stretch the deadline.
        if (r < 0 && errno == EINTR && MsAte(prazo) > 0)
            continue;
        return Espera::Esgotado;
    }
}

bool TClienteUA::conectado() const
{
    // The lock is held through a whole request or connection sequence, so this can block until the
    // one in progress ends.
    std::lock_guard l(m_trava);
    return m_socket >= 0;
}

void TClienteUA::conectar()
{
    std::lock_guard l(m_trava);
    // Lifts the ban on reconnection that desconectar sets, so later calls may open a broken link
    // again.
    m_desligado = false;
    conectarTravado();
}

// ---- socket ------------------------------------------------------------------------------------------

void TClienteUA::quebrar(const std::string &texto, uint32_t s)
{
    fecharSocket();
    throw ErroUA(texto, s);
}

void TClienteUA::fecharSocket() noexcept
{
    if (m_socket >= 0)
        ::close(m_socket);
    // The -1 makes a second call harmless, which matters because an error may pass through several
    // handlers that close. Channel and session fields keep their old values until the next Hello
    // is acknowledged.
    m_socket = -1;
}

// Tries the resolved addresses in order, IPv4 or IPv6, and keeps the first that connects. They
// share one deadline. m_socket is set only on success, so until then the local descriptor must be
// closed here on each way out.
void TClienteUA::abrirSocket(Relogio::time_point prazo)
{
    addrinfo dicas{};
    dicas.ai_family = AF_UNSPEC;
    dicas.ai_socktype = SOCK_STREAM;
    addrinfo *lista = nullptr;
    const std::string porta = std::to_string(m_endereco.porta);
    if (::getaddrinfo(m_endereco.host.c_str(), porta.c_str(), &dicas, &lista) != 0 || !lista)
        throw ErroUA("servidor OPC UA não encontrado: " + m_endereco.host, status::BadCommunicationError);
    std::string falha = "sem endereço";
    for (addrinfo *a = lista; a; a = a->ai_next) {
        const int s = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (s < 0)
            continue;
        int r = ::connect(s, a->ai_addr, a->ai_addrlen);
        // On a non-blocking socket this is the normal start of a connection, not a failure.
        if (r < 0 && errno == EINPROGRESS) {
            const Espera e = esperar(s, POLLOUT, prazo);
            if (e == Espera::Cancelado) {
                ::close(s);
                ::freeaddrinfo(lista);
                throw ErroUA(kCancelada, status::BadRequestCancelledByClient);
            }
            if (e == Espera::Pronto) {
                // Being writable only says that the attempt has ended. SO_ERROR tells how: 0 is a
                // connection, while ECONNREFUSED, for example, gives r = -1 and goes into errno
                // for the message below.
                int erro = 0;
                socklen_t n = sizeof erro;
                ::getsockopt(s, SOL_SOCKET, SO_ERROR, &erro, &n);
                r = erro == 0 ? 0 : -1;
                errno = erro;
            } else {
                errno = ETIMEDOUT;
                r = -1;
            }
        }
        if (r == 0) {
            // Requests are small and each waits for its answer, so they go out at once instead of
            // being held back to fill a segment.
            const int um = 1;
            ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &um, sizeof um);
            m_socket = s;
            ::freeaddrinfo(lista);
            return;
        }
        // Read before close, which may change errno. Only the last failure reaches the final
        // message.
        falha = std::strerror(errno);
        ::close(s);
    }
    ::freeaddrinfo(lista);
    throw ErroUA("sem conexão com o servidor OPC UA " + m_endereco.url + ": " + falha,
                 status::BadCommunicationError);
}

void TClienteUA::enviar(const TBytes &bytes, Relogio::time_point prazo)
{
    size_t feito = 0;
    while (feito < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error; without it
        // SIGPIPE could end the process. The call may take only part of the bytes, hence the
        // offset.
        const ssize_t n = ::send(m_socket, bytes.data() + feito, bytes.size() - feito, MSG_NOSIGNAL);
        if (n > 0) {
            feito += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The deadline counts only when the send buffer is full. Giving up closes the link,
            // since the server may hold half a chunk and nothing else could follow it on this
            // stream.
            const Espera e = esperar(m_socket, POLLOUT, prazo);
            if (e == Espera::Cancelado)
                quebrar(kCancelada, status::BadRequestCancelledByClient);
            if (e == Espera::Esgotado)
                quebrar("tempo esgotado enviando ao servidor OPC UA", status::BadTimeout);
            continue;
        }
        quebrar(std::string("conexão com o servidor OPC UA perdida: ") + std::strerror(errno),
                status::BadConnectionClosed);
    }
}

// Fills exactly n bytes or throws with the socket closed. Bytes that have already arrived are
// taken even after the deadline, because recv is tried before the clock is looked at. With n = 0
// it returns without touching the socket.
void TClienteUA::receberBytes(uint8_t *destino, size_t n, Relogio::time_point prazo)
{
    size_t feito = 0;
    while (feito < n) {
        const ssize_t r = ::recv(m_socket, destino + feito, n - feito, 0);
        if (r > 0) {
            feito += static_cast<size_t>(r);
            continue;
        }
        if (r == 0)
            quebrar("o servidor OPC UA fechou a conexão", status::BadConnectionClosed);
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            const Espera e = MsAte(prazo) == 0 ? Espera::Esgotado : esperar(m_socket, POLLIN, prazo);
            if (e == Espera::Cancelado)
                quebrar(kCancelada, status::BadRequestCancelledByClient);
            if (e == Espera::Esgotado)
                quebrar("tempo esgotado esperando o servidor OPC UA", status::BadTimeout);
            continue;
        }
        quebrar(std::string("conexão com o servidor OPC UA perdida: ") + std::strerror(errno),
                status::BadConnectionClosed);
    }
}

void TClienteUA::receberChunk(TCabecalhoTcp &cabecalho, TBytes &chunk, Relogio::time_point prazo)
{
    uint8_t oito[kCabecalhoTcp];
    receberBytes(oito, sizeof oito, prazo);
    cabecalho = LerCabecalhoTcp(oito);
    const TLimitesUA nossos = LimitesDoCliente();
    // Checked before the buffer is sized from a number the server sent. The lower bound also
    // protects the subtraction below: a size of 5 minus 8 would wrap to a huge count. A size of 28
    // leaves 20 bytes to read after the header.
    if (cabecalho.tamanho < kCabecalhoTcp || cabecalho.tamanho > nossos.bufferRecepcao)
        quebrar("chunk OPC UA de " + std::to_string(cabecalho.tamanho) + " bytes: o limite combinado é "
                    + std::to_string(nossos.bufferRecepcao),
                status::BadTcpMessageTooLarge);
    chunk.resize(cabecalho.tamanho);
    // The header goes back in front because the functions that open a chunk are given it whole.
    std::copy(oito, oito + kCabecalhoTcp, chunk.begin());
    receberBytes(chunk.data() + kCabecalhoTcp, chunk.size() - kCabecalhoTcp, prazo);
    if (cabecalho.tipo == "ERR") {
        fecharSocket();
        LancarErroTcp(TBytes(chunk.begin() + kCabecalhoTcp, chunk.end()));
    }
}

// Collects the bodies of one answer until its final chunk. An opening answer is unpacked with
// m_abertura, which abrirCanal must have set before, and other answers with m_canal. The return
// value is the joined body, without chunk headers.
TBytes TClienteUA::receberMensagem(uint32_t pedido, bool abertura, Relogio::time_point prazo)
{
    const TLimitesUA nossos = LimitesDoCliente();
    TBytes corpo;
    uint32_t chunks = 0;
    for (;;) {
        TCabecalhoTcp cab;
        TBytes bruto;
        receberChunk(cab, bruto, prazo);
        TChunkRecebido chunk;
        try {
            if (abertura) {
                if (cab.tipo != "OPN")
                    quebrar("resposta OPC UA inesperada: " + cab.tipo, status::BadCommunicationError);
                chunk = AbrirChunkOpen(bruto, m_abertura);
                // This advances the channel's receive numbering, so it must run once per opening
                // chunk, in order of arrival.
                ConferirSequencia(m_canal, chunk.sequencia);
            } else {
                if (cab.tipo != "MSG")
                    quebrar("resposta OPC UA inesperada: " + cab.tipo, status::BadCommunicationError);
                chunk = AbrirChunkMensagem(bruto, m_canal);
            }
        } catch (const ErroUA &) {
            // A chunk that fails its checks leaves the channel unusable.
            fecharSocket();
            throw;
        }
        // An abort ends the answer but not the link: the chunk was read whole and passed its
        // checks, so the next request can use the same channel. An abort for another request is
        // skipped.
        if (cab.chunk == 'A') {
            TLeitor l(chunk.corpo);
            const uint32_t s = l.u32();
            const std::string motivo = l.texto();
            if (chunk.pedido == pedido)
                throw ErroUA("o servidor OPC UA abortou a resposta: " + NomeStatus(s) + " " + motivo, s);
            continue;
        }
        if (chunk.pedido != pedido) {
            // A late answer to an earlier request: not ours.
            corpo.clear();
            chunks = 0;
            continue;
        }
        ++chunks;
        corpo.insert(corpo.end(), chunk.corpo.begin(), chunk.corpo.end());
        // The limits are tested before the final mark, so a last chunk is held to them too: 128
        // chunks pass, and a 129th breaks the link even if marked 'F'.
        if (corpo.size() > nossos.tamanhoMaximo)
            quebrar("resposta OPC UA maior que o limite de " + std::to_string(nossos.tamanhoMaximo) + " bytes",
                    status::BadTcpMessageTooLarge);
        if (nossos.maximoChunks != 0 && chunks > nossos.maximoChunks)
            quebrar("resposta OPC UA em mais de " + std::to_string(nossos.maximoChunks) + " chunks",
                    status::BadTcpMessageTooLarge);
        if (cab.chunk == 'F')
            return corpo;
        if (cab.chunk != 'C')
            quebrar("tipo de chunk OPC UA inválido", status::BadDecodingError);
    }
}

// ---- requests ----------------------------------------------------------------------------------------

TCabecalhoPedido TClienteUA::cabecalho()
{
    TCabecalhoPedido c;
    c.autenticacao = m_autenticacao;
    c.carimbo = AgoraUA();
    // The counter goes on across reconnections. trocar reads it back as the request number, so no
    // other header may be made between building a body and sending it.
    c.handle = ++m_proximoPedido;
    c.tempoLimiteMs = static_cast<uint32_t>(m_opcoes.tempoLimiteMs);
    return c;
}

TBytes TClienteUA::trocar(const TBytes &corpo, Relogio::time_point prazo, const char *tipoMensagem)
{
    const uint32_t pedido = m_proximoPedido;  // the handle just given to the request header
    // The server's limits from its Acknowledge: a request beyond them is not sent at all.
    if (m_limitesServidor.tamanhoMaximo != 0 && corpo.size() > m_limitesServidor.tamanhoMaximo)
        throw ErroUA("pedido OPC UA maior que o servidor aceita", status::BadRequestTooLarge);
    // Chunks are numbered on a copy, and the new sequence number is stored only once the request
    // is sure to be sent. A request refused here leaves no gap in the numbering, and the link
    // stays open and usable.
    TCanalSeguro copia = m_canal;
    auto chunks = ChunksMensagem(tipoMensagem, copia, pedido, corpo, m_limitesServidor.bufferRecepcao);
    if (m_limitesServidor.maximoChunks != 0 && chunks.size() > m_limitesServidor.maximoChunks)
        throw ErroUA("pedido OPC UA em mais chunks que o servidor aceita", status::BadRequestTooLarge);
    m_canal.sequencia = copia.sequencia;
    for (const auto &chunk : chunks)
        enviar(chunk, prazo);
    return receberMensagem(pedido, false, prazo);
}

// Opens a channel, or renews it when m_canal already has a number. On renewal the parameter is
// m_abertura itself, so that member must not be cleared before its last use here. m_canal takes
// the new token and keys only after the answer has passed the checks.
void TClienteUA::abrirCanal(const TSegurancaAbertura &seguranca, ModoSeguranca modo, Relogio::time_point prazo)
{
    const bool renovar = m_canal.canal != 0;
    TCabecalhoPedido cab = cabecalho();
    // Opening a channel doesn't belong to a session, so the session's token is left out, also on
    // renewal.
    cab.autenticacao = TNodeId();
    const TBytes nonce = seguranca.politica->none() ? TBytes() : Aleatorios(seguranca.politica->nonce);
    // Must be set before the answer is read, since receberMensagem opens it with this.
    m_abertura = seguranca;
    enviar(ChunkOpen(m_canal.canal, ++m_canal.sequencia, cab.handle,
                     CorpoOpenSecureChannel(cab, renovar, m_opcoes.vidaCanalMs, modo, nonce), seguranca),
           prazo);
    const TRespostaOpen r = LerRespostaOpen(receberMensagem(cab.handle, true, prazo));
    if (renovar && r.canal != m_canal.canal)
        quebrar("o servidor OPC UA renovou outro canal seguro", status::BadSecurityChecksFailed);
    if (!seguranca.politica->none()) {
        if (r.nonce.size() != seguranca.politica->nonce)
            quebrar("nonce do servidor OPC UA de tamanho inválido", 0x80240000);
        if (renovar) {
            // The old token and keys are kept beside the new ones for answers still secured with
            // them. This has to happen before both are overwritten below.
            m_canal.tokenAnterior = m_canal.token;
            m_canal.chavesAnteriores = m_canal.chaves;
        }
        m_canal.chaves = DerivarChaves(*seguranca.politica, nonce, r.nonce);
    }
    m_canal.politica = seguranca.politica;
    m_canal.modo = modo;
    m_canal.canal = r.canal;
    m_canal.token = r.token;
    m_tokenCriado = Relogio::now();
    m_vidaTokenMs = r.vidaMs;
}

void TClienteUA::renovarSeNecessario(Relogio::time_point prazo)
{
    if (m_vidaTokenMs == 0)
        return;
    const auto idade = std::chrono::duration_cast<std::chrono::milliseconds>(Relogio::now() - m_tokenCriado).count();
    // Renews at three quarters of the granted lifetime: 3600000 ms gives 2700000 ms, or 45
    // minutes. The wider type keeps the product from wrapping at 32 bits. Nothing renews on a
    // timer; the age is checked only when a read or write is made.
    if (idade < static_cast<long long>(m_vidaTokenMs) * 3 / 4)
        return;
    abrirCanal(m_abertura, m_canal.modo, prazo);
    ++m_renovacoes;
}

// The result refers to an element of pontos, so it is valid only as long as that vector. It also
// assures what the callers rely on: a known policy and a token of the wanted identity type.
const TPontoAcesso &EscolherPontoAcesso(const std::vector<TPontoAcesso> &pontos, const TSegurancaUA &seguranca,
                                        const std::string &url)
{
    const bool comUsuario = !seguranca.usuario.empty();
    const TipoToken tipo = comUsuario ? TipoToken::Usuario : TipoToken::Anonimo;
    const TPontoAcesso *melhor = nullptr;
    bool seguracaCombina = false;
    std::string oferecidos;
    for (const auto &p : pontos) {
        const TPoliticaSeguranca *politica = PoliticaPorUri(p.politicaUri);
        const std::string nomePolitica = politica ? politica->nome : p.politicaUri;
        const std::string oferta = nomePolitica + "/" + NomeModo(p.modo);
        if (oferecidos.find(oferta) == std::string::npos)
            oferecidos += (oferecidos.empty() ? "" : ", ") + oferta;
        if (!politica || !seguranca.permite(*politica, p.modo))
            continue;
        // An endpoint that names no transport is accepted.
        if (!p.transporte.empty() && p.transporte.find("uatcp") == std::string::npos)
            continue;
        // Set before the identity is checked, so the final error can tell a refused login type
        // from security that doesn't match.
        seguracaCombina = true;
        bool identidade = false;
        for (const auto &t : p.tokens)
            identidade |= t.tipo == tipo;
        if (!identidade)
            continue;
        // Mode comes before level: SignAndEncrypt at level 1 beats Sign at level 10. This relies
        // on enum values that grow with strength. On a full tie the first one offered stays.
        if (!melhor || p.modo > melhor->modo || (p.modo == melhor->modo && p.nivel > melhor->nivel))
            melhor = &p;
    }
    if (melhor)
        return *melhor;
    if (seguracaCombina)
        throw ErroUA("o servidor OPC UA " + url
                         + (comUsuario ? " não aceita usuário e senha com a segurança permitida"
                                       : " não aceita acesso anônimo com a segurança permitida (configure usuário e senha)"),
                     status::BadSecurityPolicyRejected);
    throw ErroUA("o servidor OPC UA " + url + " não oferece a segurança que as configurações permitem (permitido: "
                     + seguranca.descricao() + "; oferecido: " + (oferecidos.empty() ? "nada" : oferecidos) + ")",
                 status::BadSecurityPolicyRejected);
}

// Checks the server's certificate and loads the client's own identity. m_certificadoServidor is
// filled only at the end, so when it has a value, that certificate has passed VerificarConfianca
// in this connection.
void TClienteUA::prepararSeguranca(const TPontoAcesso &ponto)
{
    const std::string pastaPki =
        m_opcoes.seguranca.pastaPki.empty() ? PastaPkiPadrao() : m_opcoes.seguranca.pastaPki;
    if (ponto.certificado.empty())
        quebrar("o servidor OPC UA " + m_endereco.url + " não mandou o seu certificado", status::BadCertificateInvalid);
    TCertificado servidor(ponto.certificado);
    bool foraDaValidade = false;
    const std::string motivo = VerificarConfianca(servidor, pastaPki, &foraDaValidade);
    if (!motivo.empty())
        quebrar(MensagemCertificadoRecusado(servidor, m_endereco.url, pastaPki, motivo, foraDaValidade),
                foraDaValidade ? status::BadCertificateTimeInvalid : status::BadCertificateUntrusted);
    // Unlike the server's certificate, the client's identity is kept across connections.
    if (!m_estacao) {
        // The zeroed buffer and the size less one keep the name terminated even when it is cut
        // short.
        char maquina[256] = {};
        ::gethostname(maquina, sizeof maquina - 1);
        m_estacao = CarregarOuCriarIdentidade(pastaPki, UriAplicacaoEstacao(maquina));
    }
    m_certificadoServidor = std::move(servidor);
}

// Builds the identity for ActivateSession. With a user name, ponto must offer a user name token,
// which EscolherPontoAcesso has made sure of; politica is used without a null check there. The
// caller must wipe the password in the result.
TTokenIdentidade TClienteUA::tokenIdentidade(const TPontoAcesso &ponto, const TBytes &nonceServidor)
{
    const TSegurancaUA &s = m_opcoes.seguranca;
    const TipoToken tipo = s.usuario.empty() ? TipoToken::Anonimo : TipoToken::Usuario;
    const TPoliticaToken *politica = nullptr;
    for (const auto &t : ponto.tokens)
        if (t.tipo == tipo && !politica)
            politica = &t;
    TTokenIdentidade token;
    token.politicaId = politica ? politica->id : std::string("anonymous");
    if (tipo == TipoToken::Anonimo)
        return token;

    token.usuario = s.usuario;
    // A token policy without a URI of its own takes the endpoint's.
    const std::string uriCifra = politica->politicaUri.empty() ? ponto.politicaUri : politica->politicaUri;
    const TPoliticaSeguranca *cifra = PoliticaPorUri(uriCifra);
    if (!cifra)
        quebrar("o servidor OPC UA pede a senha cifrada com uma política que o cliente não conhece: " + uriCifra,
                status::BadSecurityPolicyRejected);
    if (cifra->none()) {
        // The password would go as it is: only inside an encrypted channel.
        if (m_canal.cifra()) {
            token.senha.assign(s.senha.begin(), s.senha.end());
            return token;
        }
        quebrar("o servidor OPC UA " + m_endereco.url
                    + " receberia a senha sem cifra; use o modo SignAndEncrypt nas configurações",
                status::BadSecurityPolicyRejected);
    }
    // The same trust check applies here, so the password isn't encrypted to a key that was not
    // verified.
    if (!m_certificadoServidor)
        prepararSeguranca(ponto);  // an endpoint without security that encrypts the password
    TBytes segredo = SegredoDaSenha(s.senha, nonceServidor);
    token.senha = m_certificadoServidor->cifrarOaep(segredo);
    // OPENSSL_cleanse is used because a plain memset on a buffer about to be freed may be
    // optimised away.
    OPENSSL_cleanse(segredo.data(), segredo.size());
    token.algoritmo = kAlgoritmoRsaOaep;
    return token;
}

void TClienteUA::abrirSessao(const TPontoAcesso &ponto)
{
    const bool seguro = m_canal.assina();
    TPedidoSessao pedido;
    pedido.url = m_endereco.url;
    pedido.nomeSessao = m_opcoes.nomeSessao;
    pedido.tempoSessaoMs = m_opcoes.tempoSessaoMs;
    pedido.nonce = Aleatorios(32);
    if (m_estacao) {
        pedido.uriAplicacao = m_estacao->uri;
        if (seguro)
            pedido.certificado = m_estacao->certificado.der();
    }
    const TRespostaSessao sessao = LerRespostaCreateSession(trocar(CorpoCreateSession(cabecalho(), pedido), prazoNovo()));
    // Must be stored before the next header is made: ActivateSession has to carry it.
    m_autenticacao = sessao.autenticacao;

    TAssinaturaUA assinaturaCliente;
    if (seguro) {
        // The server proves it holds its key by signing our certificate and nonce; we sign its.
        TBytes assinado = pedido.certificado;
        assinado.insert(assinado.end(), pedido.nonce.begin(), pedido.nonce.end());
        const auto &a = sessao.assinaturaServidor.assinatura;
        // Ties the session to the certificate the channel was opened with; the signature below is
        // then checked with that certificate's key.
        if (sessao.certificado.empty() || TCertificado(sessao.certificado).der() != m_certificadoServidor->der())
            quebrar("o servidor OPC UA mudou de certificado entre o canal e a sessão", status::BadCertificateInvalid);
        if (!m_certificadoServidor->verificarRsaSha256(assinado.data(), assinado.size(), a.data(), a.size()))
            quebrar("assinatura do servidor OPC UA inválida na criação da sessão", 0x80580000);
        if (sessao.nonce.size() < 32)
            quebrar("nonce da sessão OPC UA curto demais", 0x80240000);
        TBytes aAssinar = sessao.certificado;
        aAssinar.insert(aAssinar.end(), sessao.nonce.begin(), sessao.nonce.end());
        assinaturaCliente.algoritmo = kAlgoritmoRsaSha256;
        assinaturaCliente.assinatura = m_estacao->chave.assinarRsaSha256(aAssinar.data(), aAssinar.size());
    }
    TTokenIdentidade identidade = tokenIdentidade(ponto, sessao.nonce);
    TBytes corpo = CorpoActivateSession(cabecalho(), identidade, assinaturaCliente);
    // The password now sits in corpo, which is wiped after the exchange. identidade is still
    // needed to choose the error text.
    if (!identidade.senha.empty())
        OPENSSL_cleanse(identidade.senha.data(), identidade.senha.size());
    try {
        LerRespostaActivateSession(trocar(corpo, prazoNovo()));
    } catch (const ErroUA &e) {
        OPENSSL_cleanse(corpo.data(), corpo.size());
        switch (e.status) {
        case status::BadUserAccessDenied: case status::BadIdentityTokenInvalid: case status::BadIdentityTokenRejected:
            throw ErroUA("o servidor OPC UA " + m_endereco.url
                             + (identidade.anonimo() ? " recusou o acesso anônimo (" : " recusou o usuário ou a senha (")
                             + NomeStatus(e.status) + ")",
                         e.status);
        default:
            throw;
        }
    }
    OPENSSL_cleanse(corpo.data(), corpo.size());
}

// Runs the whole sequence; the caller must hold m_trava. A live connection is dropped first. The
// attempt is timed from its start, so a failed one also counts towards the reconnection interval,
// while one cancelled beforehand doesn't.
void TClienteUA::conectarTravado()
{
    fecharSocket();
    if (cancelado())
        throw ErroUA(kCancelada, status::BadRequestCancelledByClient);
    m_tentouConectar = true;
    m_ultimaTentativa = Relogio::now();
    m_renovacoes = 0;
    // The server's certificate is taken, and checked, anew at every connection.
    m_certificadoServidor.reset();
    // Each exchange of the sequence has the request time-out of its own.
    auto hello = [&] {
        const auto prazo = prazoNovo();
        abrirSocket(prazo);
        enviar(MensagemHello(m_endereco.url, LimitesDoCliente()), prazo);
        TCabecalhoTcp cab;
        TBytes chunk;
        receberChunk(cab, chunk, prazo);
        if (cab.tipo != "ACK")
            quebrar("resposta OPC UA inesperada ao Hello: " + cab.tipo, status::BadCommunicationError);
        m_limitesServidor = LerAcknowledge(TBytes(chunk.begin() + kCabecalhoTcp, chunk.end()));
        // With the channel number back at 0, abrirCanal opens a new channel instead of renewing
        // one from an earlier connection.
        m_canal = TCanalSeguro{};
        m_autenticacao = TNodeId();
    };
    try {
        // The endpoints first, over a channel without security.
        hello();
        abrirCanal(TSegurancaAbertura{}, ModoSeguranca::None, prazoNovo());
        const auto pontos =
            LerRespostaGetEndpoints(trocar(CorpoGetEndpoints(cabecalho(), m_endereco.url), prazoNovo()));
        const TPontoAcesso ponto = EscolherPontoAcesso(pontos, m_opcoes.seguranca, m_endereco.url);
        // The pointer can't be null, since endpoints with an unknown policy were passed over in
        // the choice.
        const TPoliticaSeguranca &politica = *PoliticaPorUri(ponto.politicaUri);

        if (!politica.none()) {
            prepararSeguranca(ponto);
            const int bits = m_certificadoServidor->bits();
            if (bits < politica.bitsMinimos || bits > politica.bitsMaximos)
                quebrar("chave de " + std::to_string(bits) + " bits no certificado do servidor OPC UA: a política "
                            + politica.nome + " pede de " + std::to_string(politica.bitsMinimos) + " a "
                            + std::to_string(politica.bitsMaximos),
                        status::BadCertificateInvalid);
            // A connection carries one secure channel: the secured one gets a connection of its own.
            try {
                TCabecalhoPedido cab = cabecalho();
                for (const auto &chunk : ChunksMensagem("CLO", m_canal, cab.handle, CorpoCloseSecureChannel(cab),
                                                        m_limitesServidor.bufferRecepcao))
                    enviar(chunk, prazoNovo());
            } catch (const ErroUA &) {
            }
            fecharSocket();
            hello();
            TSegurancaAbertura abertura;
            abertura.politica = &politica;
            // These pointers are kept in m_abertura for renewals, so both members must stay in
            // place while the connection lives.
            abertura.estacao = &*m_estacao;
            abertura.servidor = &*m_certificadoServidor;
            abrirCanal(abertura, ponto.modo, prazoNovo());
        }
        // Without security, the session uses the channel that fetched the endpoints.
        abrirSessao(ponto);
    } catch (const ErroUA &) {
        // A connection built halfway must not leave m_socket open, or garantirConexao would take
        // it for a ready one.
        fecharSocket();
        throw;
    }
}

void TClienteUA::garantirConexao()
{
    if (cancelado()) {
        fecharSocket();
        throw ErroUA(kCancelada, status::BadRequestCancelledByClient);
    }
    if (m_socket >= 0)
        return;
    if (m_desligado || !m_tentouConectar)
        throw ErroUA("cliente OPC UA desconectado", status::BadNotConnected);
    const auto desde = std::chrono::duration_cast<std::chrono::milliseconds>(Relogio::now() - m_ultimaTentativa);
    // With 2000 ms, a call 1500 ms after the last attempt began fails at once, and one at 2000 ms
    // tries again. A link that lived longer than that is re-opened by the next call.
    if (m_opcoes.intervaloReconexaoMs < 0 || desde.count() < m_opcoes.intervaloReconexaoMs)
        throw ErroUA("sem conexão com o servidor OPC UA " + m_endereco.url, status::BadNotConnected);
    conectarTravado();
}

// Runs one request under the lock, so handles, sequence numbers and answers of different threads
// can't mix. Its return type is deduced, so it must be defined above ler and escrever. A failed
// request isn't repeated; the error goes to the caller.
template <typename F>
auto TClienteUA::executar(F &&f)
{
    std::lock_guard l(m_trava);
    garantirConexao();
    // Taken after the connection is ensured, so time spent reconnecting isn't charged to the
    // request. A token renewal does share it.
    const auto prazo = Relogio::now() + std::chrono::milliseconds(m_opcoes.tempoLimiteMs);
    try {
        renovarSeNecessario(prazo);
        return f(prazo);
    } catch (const ErroUA &e) {
        // A session or channel the server no longer knows is as good as a broken link.
        switch (e.status) {
        case 0x80220000: case 0x80250000: case 0x80260000: case 0x80270000: case 0x80860000: case 0x80870000:
            fecharSocket();
            break;
        default:
            break;
        }
        throw;
    }
}

std::vector<TDataValueUA> TClienteUA::ler(const std::vector<TLeituraUA> &itens)
{
    return executar([&](Relogio::time_point prazo) {
        return LerRespostaRead(trocar(CorpoRead(cabecalho(), itens), prazo), itens.size(), m_opcoes.limitesDecodificacao);
    });
}

std::vector<uint32_t> TClienteUA::escrever(const std::vector<TEscritaUA> &itens)
{
    return executar([&](Relogio::time_point prazo) {
        auto resultados = LerRespostaWrite(trocar(CorpoWrite(cabecalho(), itens), prazo));
        // Callers match statuses to items by position, so a different count can't be used. The
        // answer was read whole, hence no quebrar.
        if (resultados.size() != itens.size())
            throw ErroUA("resposta de escrita OPC UA com número errado de resultados", status::BadDecodingError);
        return resultados;
    });
}

std::string TClienteUA::segurancaAtual() const
{
    std::lock_guard l(m_trava);
    // m_canal keeps its values after the socket closes, so they would describe a connection that
    // is gone.
    if (m_socket < 0)
        return "None/None";
    return std::string(m_canal.politica->nome) + "/" + NomeModo(m_canal.modo);
}

int TClienteUA::renovacoes() const
{
    std::lock_guard l(m_trava);
    return m_renovacoes;
}

void TClienteUA::desconectar() noexcept
{
    std::lock_guard l(m_trava);
    // Set even when there is no connection, so that a later read or write doesn't reconnect.
    m_desligado = true;
    if (m_socket < 0)
        return;
    if (cancelado()) {
        // given up: the server is not waited for at all
        fecharSocket();
        return;
    }
    // Closing is polite but bounded: a server that does not answer is simply left.
    const auto prazo = Relogio::now() + std::chrono::milliseconds(std::min(m_opcoes.tempoLimiteMs, 2000));
    try {
        LerRespostaCloseSession(trocar(CorpoCloseSession(cabecalho()), prazo));
    } catch (const ErroUA &) {
    }
    try {
        // The step above may have closed the socket, for instance on a time-out. The session goes
        // first because its request needs the channel; no answer to "CLO" is awaited.
        if (m_socket >= 0) {
            TCabecalhoPedido cab = cabecalho();
            for (const auto &chunk : ChunksMensagem("CLO", m_canal, cab.handle, CorpoCloseSecureChannel(cab),
                                                    m_limitesServidor.bufferRecepcao))
                enviar(chunk, prazo);
        }
    } catch (const ErroUA &) {
    }
    fecharSocket();
}

} // namespace velta::opcua
