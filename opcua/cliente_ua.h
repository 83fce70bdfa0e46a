// A client of one OPC UA server over opc.tcp: it asks the server for its endpoints, takes the most
// secure one the settings allow (security policy None, Basic256Sha256 or Aes128_Sha256_RsaOaep;
// mode None, Sign or SignAndEncrypt), opens the secure channel and the session with the anonymous
// or the user name identity, reads and writes attribute values, renews the channel's token before
// it expires, and closes them again. Every wait is bounded by the request time-out; a link
// that broke is closed at once (calls fail fast) and re-opened on a later call, at most once per
// reconnection interval. Calls from several threads are served one at a time. A client given a
// cancellation descriptor gives up every wait as soon as that descriptor is readable: another
// thread can end a connection sequence or a request in progress at once.
#pragma once

#include "opcua/configuracao_ua.h"
#include "opcua/mensagens.h"
#include "opcua/nomes.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velta::opcua {

struct TOpcoesClienteUA {
    int tempoLimiteMs = 5000;         ///< each request, also each of the connection sequence
    int intervaloReconexaoMs = 2000;  ///< a broken link is re-opened at most this often; < 0: never
    uint32_t vidaCanalMs = 3600000;   ///< requested lifetime of the secure channel's token
    double tempoSessaoMs = 600000;    ///< requested session time-out
    std::string nomeSessao = "velta-producao";
    TSegurancaUA seguranca;           ///< None and anonymous unless the settings say otherwise
    TLimitesDecodificacao limitesDecodificacao;
    /// A descriptor (an eventfd, a pipe's read end) that, once readable, ends every wait of the
    /// client at once with BadRequestCancelledByClient: the link is closed, calls fail from then on
    /// and no reconnection is tried. The client keeps a copy of its own. -1: none.
    int cancelamento = -1;
};

/// The endpoint the client takes among those the server offers: the allowed pair of policy and
/// mode with the strongest mode, then the server's highest security level, over UA TCP, with the
/// identity the settings ask for (user name, or anonymous). Throws ErroUA with a message that
/// names what the server offers and what the settings allow when none fits.
const TPontoAcesso &EscolherPontoAcesso(const std::vector<TPontoAcesso> &pontos, const TSegurancaUA &seguranca,
                                        const std::string &url);

class TClienteUA {
public:
    explicit TClienteUA(TEnderecoUA endereco, TOpcoesClienteUA opcoes = {});
    ~TClienteUA();
    TClienteUA(const TClienteUA &) = delete;
    TClienteUA &operator=(const TClienteUA &) = delete;

    /// Connection, secure channel and session; throws ErroUA when any step fails or times out.
    void conectar();
    /// Closes the session and the secure channel (bounded wait, never throws); no reconnection after.
    void desconectar() noexcept;
    bool conectado() const;
    /// True once the cancellation descriptor is readable.
    bool cancelado() const;

    /// One Read request; one DataValue per item, in order. Throws ErroUA when the request fails.
    std::vector<TDataValueUA> ler(const std::vector<TLeituraUA> &itens);
    /// One Write request; one status per item, in order. Throws ErroUA when the request fails.
    std::vector<uint32_t> escrever(const std::vector<TEscritaUA> &itens);

    const TEnderecoUA &endereco() const { return m_endereco; }
    /// The policy and mode of the open channel (None/None when not connected).
    std::string segurancaAtual() const;
    /// How many times the channel's token was renewed since the connection.
    int renovacoes() const;

private:
    using Relogio = std::chrono::steady_clock;
    enum class Espera { Pronto, Esgotado, Cancelado };

    /// Waits until `fd` has one of `eventos`, `prazo` passes or the client is cancelled.
    Espera esperar(int fd, short eventos, Relogio::time_point prazo) const;

    void conectarTravado();
    void abrirCanal(const TSegurancaAbertura &seguranca, ModoSeguranca modo, Relogio::time_point prazo);
    void abrirSessao(const TPontoAcesso &ponto);
    Relogio::time_point prazoNovo() const { return Relogio::now() + std::chrono::milliseconds(m_opcoes.tempoLimiteMs); }
    TTokenIdentidade tokenIdentidade(const TPontoAcesso &ponto, const TBytes &nonceServidor);
    void prepararSeguranca(const TPontoAcesso &ponto);
    void fecharSocket() noexcept;
    void garantirConexao();
    void renovarSeNecessario(Relogio::time_point prazo);
    TBytes trocar(const TBytes &corpo, Relogio::time_point prazo, const char *tipoMensagem = "MSG");
    TBytes receberMensagem(uint32_t pedido, bool abertura, Relogio::time_point prazo);
    /// One whole chunk (header included); an ERR message is thrown.
    void receberChunk(TCabecalhoTcp &cabecalho, TBytes &chunk, Relogio::time_point prazo);
    void enviar(const TBytes &bytes, Relogio::time_point prazo);
    void receberBytes(uint8_t *destino, size_t n, Relogio::time_point prazo);
    void abrirSocket(Relogio::time_point prazo);
    TCabecalhoPedido cabecalho();
    [[noreturn]] void quebrar(const std::string &texto, uint32_t s);
    template <typename F>
    auto executar(F &&f);

    const TEnderecoUA m_endereco;
    const TOpcoesClienteUA m_opcoes;
    int m_cancelamento = -1;  ///< the client's copy of the cancellation descriptor

    mutable std::mutex m_trava;
    int m_socket = -1;
    bool m_desligado = false;
    bool m_tentouConectar = false;
    Relogio::time_point m_ultimaTentativa{};
    TLimitesUA m_limitesServidor;
    TCanalSeguro m_canal;
    std::optional<TIdentidadeAplicacao> m_estacao;
    std::optional<TCertificado> m_certificadoServidor;
    TSegurancaAbertura m_abertura;
    int m_renovacoes = 0;
    Relogio::time_point m_tokenCriado{};
    uint32_t m_vidaTokenMs = 0;
    TNodeId m_autenticacao;
    uint32_t m_proximoPedido = 0;
};

} // namespace velta::opcua
