#include "opcua/cliente_ua.h"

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

int MsAte(std::chrono::steady_clock::time_point prazo)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(prazo - std::chrono::steady_clock::now()).count();
    return ms <= 0 ? 0 : static_cast<int>(std::min<long long>(ms, 60000));
}

} // namespace

TClienteUA::TClienteUA(TEnderecoUA endereco, TOpcoesClienteUA opcoes)
    : m_endereco(std::move(endereco)), m_opcoes(std::move(opcoes))
{
}

TClienteUA::~TClienteUA() { desconectar(); }

bool TClienteUA::conectado() const
{
    std::lock_guard l(m_trava);
    return m_socket >= 0;
}

void TClienteUA::conectar()
{
    std::lock_guard l(m_trava);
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
    m_socket = -1;
}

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
        if (r < 0 && errno == EINPROGRESS) {
            pollfd p{s, POLLOUT, 0};
            r = ::poll(&p, 1, MsAte(prazo));
            if (r == 1) {
                int erro = 0;
                socklen_t n = sizeof erro;
                ::getsockopt(s, SOL_SOCKET, SO_ERROR, &erro, &n);
                r = erro == 0 ? 0 : -1;
                errno = erro;
            } else {
                if (r == 0)
                    errno = ETIMEDOUT;
                r = -1;
            }
        }
        if (r == 0) {
            const int um = 1;
            ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &um, sizeof um);
            m_socket = s;
            ::freeaddrinfo(lista);
            return;
        }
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
        const ssize_t n = ::send(m_socket, bytes.data() + feito, bytes.size() - feito, MSG_NOSIGNAL);
        if (n > 0) {
            feito += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{m_socket, POLLOUT, 0};
            if (::poll(&p, 1, MsAte(prazo)) <= 0)
                quebrar("tempo esgotado enviando ao servidor OPC UA", status::BadTimeout);
            continue;
        }
        quebrar(std::string("conexão com o servidor OPC UA perdida: ") + std::strerror(errno),
                status::BadConnectionClosed);
    }
}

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
            pollfd p{m_socket, POLLIN, 0};
            const int espera = MsAte(prazo);
            if (espera == 0 || ::poll(&p, 1, espera) <= 0)
                quebrar("tempo esgotado esperando o servidor OPC UA", status::BadTimeout);
            continue;
        }
        quebrar(std::string("conexão com o servidor OPC UA perdida: ") + std::strerror(errno),
                status::BadConnectionClosed);
    }
}

void TClienteUA::receberChunk(TCabecalhoTcp &cabecalho, TBytes &resto, Relogio::time_point prazo)
{
    uint8_t oito[kCabecalhoTcp];
    receberBytes(oito, sizeof oito, prazo);
    cabecalho = LerCabecalhoTcp(oito);
    const TLimitesUA nossos;
    if (cabecalho.tamanho < kCabecalhoTcp || cabecalho.tamanho > nossos.bufferRecepcao)
        quebrar("mensagem OPC UA de tamanho inválido", status::BadTcpMessageTooLarge);
    resto.resize(cabecalho.tamanho - kCabecalhoTcp);
    receberBytes(resto.data(), resto.size(), prazo);
    if (cabecalho.tipo == "ERR") {
        fecharSocket();
        LancarErroTcp(resto);
    }
}

TBytes TClienteUA::receberMensagem(uint32_t pedido, bool abertura, Relogio::time_point prazo)
{
    const TLimitesUA nossos;
    TBytes corpo;
    for (;;) {
        TCabecalhoTcp cab;
        TBytes resto;
        receberChunk(cab, resto, prazo);
        TChunkRecebido chunk;
        try {
            if (abertura) {
                if (cab.tipo != "OPN")
                    quebrar("resposta OPC UA inesperada: " + cab.tipo, status::BadCommunicationError);
                chunk = LerChunkOpen(resto);
            } else {
                if (cab.tipo != "MSG")
                    quebrar("resposta OPC UA inesperada: " + cab.tipo, status::BadCommunicationError);
                chunk = LerChunkMensagem(resto);
                if (chunk.canal != m_canal.canal)
                    quebrar("resposta OPC UA de outro canal seguro", status::BadCommunicationError);
            }
        } catch (const ErroUA &) {
            fecharSocket();
            throw;
        }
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
            continue;
        }
        corpo.insert(corpo.end(), chunk.corpo.begin(), chunk.corpo.end());
        if (corpo.size() > nossos.tamanhoMaximo)
            quebrar("resposta OPC UA maior que o limite", status::BadTcpMessageTooLarge);
        if (cab.chunk == 'F')
            return corpo;
    }
}

// ---- requests ----------------------------------------------------------------------------------------

TCabecalhoPedido TClienteUA::cabecalho()
{
    TCabecalhoPedido c;
    c.autenticacao = m_autenticacao;
    c.carimbo = AgoraUA();
    c.handle = ++m_proximoPedido;
    c.tempoLimiteMs = static_cast<uint32_t>(m_opcoes.tempoLimiteMs);
    return c;
}

TBytes TClienteUA::trocar(const TBytes &corpo, Relogio::time_point prazo, const char *tipoMensagem)
{
    const uint32_t pedido = m_proximoPedido;  // the handle just given to the request header
    for (const auto &chunk : ChunksMensagem(tipoMensagem, m_canal, pedido, corpo, m_limitesServidor.bufferRecepcao))
        enviar(chunk, prazo);
    return receberMensagem(pedido, false, prazo);
}

void TClienteUA::renovarSeNecessario(Relogio::time_point prazo)
{
    if (m_vidaTokenMs == 0)
        return;
    const auto idade = std::chrono::duration_cast<std::chrono::milliseconds>(Relogio::now() - m_tokenCriado).count();
    if (idade < static_cast<long long>(m_vidaTokenMs) * 3 / 4)
        return;
    TCabecalhoPedido cab = cabecalho();
    cab.autenticacao = TNodeId();
    enviar(ChunkOpen(m_canal.canal, ++m_canal.sequencia, cab.handle,
                     CorpoOpenSecureChannel(cab, true, m_opcoes.vidaCanalMs)),
           prazo);
    const TRespostaOpen r = LerRespostaOpen(receberMensagem(cab.handle, true, prazo));
    m_canal.token = r.token;
    m_tokenCriado = Relogio::now();
    m_vidaTokenMs = r.vidaMs;
}

void TClienteUA::conectarTravado()
{
    fecharSocket();
    m_tentouConectar = true;
    m_ultimaTentativa = Relogio::now();
    const auto prazo = Relogio::now() + std::chrono::milliseconds(m_opcoes.tempoLimiteMs);
    try {
        abrirSocket(prazo);
        const TLimitesUA nossos;
        enviar(MensagemHello(m_endereco.url, nossos), prazo);
        TCabecalhoTcp cab;
        TBytes resto;
        receberChunk(cab, resto, prazo);
        if (cab.tipo != "ACK")
            quebrar("resposta OPC UA inesperada ao Hello: " + cab.tipo, status::BadCommunicationError);
        m_limitesServidor = LerAcknowledge(resto);

        m_canal = TCanalSeguro{};
        m_autenticacao = TNodeId();
        TCabecalhoPedido pedido = cabecalho();
        enviar(ChunkOpen(0, ++m_canal.sequencia, pedido.handle,
                         CorpoOpenSecureChannel(pedido, false, m_opcoes.vidaCanalMs)),
               prazo);
        const TRespostaOpen aberto = LerRespostaOpen(receberMensagem(pedido.handle, true, prazo));
        m_canal.canal = aberto.canal;
        m_canal.token = aberto.token;
        m_tokenCriado = Relogio::now();
        m_vidaTokenMs = aberto.vidaMs;

        const TRespostaSessao sessao = LerRespostaCreateSession(
            trocar(CorpoCreateSession(cabecalho(), m_endereco.url, m_opcoes.nomeSessao, m_opcoes.tempoSessaoMs),
                   prazo));
        m_autenticacao = sessao.autenticacao;
        const std::string politica = sessao.anonimoOferecido ? sessao.politicaAnonima : std::string("anonymous");
        LerRespostaActivateSession(trocar(CorpoActivateSession(cabecalho(), politica), prazo));
    } catch (const ErroUA &) {
        fecharSocket();
        throw;
    }
}

void TClienteUA::garantirConexao()
{
    if (m_socket >= 0)
        return;
    if (m_desligado || !m_tentouConectar)
        throw ErroUA("cliente OPC UA desconectado", status::BadNotConnected);
    const auto desde = std::chrono::duration_cast<std::chrono::milliseconds>(Relogio::now() - m_ultimaTentativa);
    if (m_opcoes.intervaloReconexaoMs < 0 || desde.count() < m_opcoes.intervaloReconexaoMs)
        throw ErroUA("sem conexão com o servidor OPC UA " + m_endereco.url, status::BadNotConnected);
    conectarTravado();
}

template <typename F>
auto TClienteUA::executar(F &&f)
{
    std::lock_guard l(m_trava);
    garantirConexao();
    const auto prazo = Relogio::now() + std::chrono::milliseconds(m_opcoes.tempoLimiteMs);
    try {
        renovarSeNecessario(prazo);
        return f(prazo);
    } catch (const ErroUA &e) {
        // A session or channel the server no longer knows is as good as a broken link.
        switch (e.status) {
        case 0x80250000: case 0x80260000: case 0x80270000: case 0x80860000: case 0x80870000:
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
        auto valores = LerRespostaRead(trocar(CorpoRead(cabecalho(), itens), prazo));
        if (valores.size() != itens.size())
            throw ErroUA("resposta de leitura OPC UA com número errado de valores", status::BadDecodingError);
        return valores;
    });
}

std::vector<uint32_t> TClienteUA::escrever(const std::vector<TEscritaUA> &itens)
{
    return executar([&](Relogio::time_point prazo) {
        auto resultados = LerRespostaWrite(trocar(CorpoWrite(cabecalho(), itens), prazo));
        if (resultados.size() != itens.size())
            throw ErroUA("resposta de escrita OPC UA com número errado de resultados", status::BadDecodingError);
        return resultados;
    });
}

void TClienteUA::desconectar() noexcept
{
    std::lock_guard l(m_trava);
    m_desligado = true;
    if (m_socket < 0)
        return;
    // Closing is polite but bounded: a server that does not answer is simply left.
    const auto prazo = Relogio::now() + std::chrono::milliseconds(std::min(m_opcoes.tempoLimiteMs, 2000));
    try {
        LerRespostaCloseSession(trocar(CorpoCloseSession(cabecalho()), prazo));
    } catch (const ErroUA &) {
    }
    try {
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
