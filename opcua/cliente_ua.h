// A client of one OPC UA server over opc.tcp with security policy None and the anonymous
// identity: it opens the connection, the secure channel and the session, reads and writes
// attribute values, and closes them again. Every wait is bounded by the request time-out; a link
// that broke is closed at once (calls fail fast) and re-opened on a later call, at most once per
// reconnection interval. Calls from several threads are served one at a time.
#pragma once

#include "opcua/mensagens.h"
#include "opcua/nomes.h"

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace velta::opcua {

struct TOpcoesClienteUA {
    int tempoLimiteMs = 5000;         ///< each request, and the whole connection sequence
    int intervaloReconexaoMs = 2000;  ///< a broken link is re-opened at most this often; < 0: never
    uint32_t vidaCanalMs = 3600000;   ///< requested lifetime of the secure channel's token
    double tempoSessaoMs = 600000;    ///< requested session time-out
    std::string nomeSessao = "velta-producao";
};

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

    /// One Read request; one DataValue per item, in order. Throws ErroUA when the request fails.
    std::vector<TDataValueUA> ler(const std::vector<TLeituraUA> &itens);
    /// One Write request; one status per item, in order. Throws ErroUA when the request fails.
    std::vector<uint32_t> escrever(const std::vector<TEscritaUA> &itens);

    const TEnderecoUA &endereco() const { return m_endereco; }

private:
    using Relogio = std::chrono::steady_clock;

    void conectarTravado();
    void fecharSocket() noexcept;
    void garantirConexao();
    void renovarSeNecessario(Relogio::time_point prazo);
    TBytes trocar(const TBytes &corpo, Relogio::time_point prazo, const char *tipoMensagem = "MSG");
    TBytes receberMensagem(uint32_t pedido, bool abertura, Relogio::time_point prazo);
    void receberChunk(TCabecalhoTcp &cabecalho, TBytes &resto, Relogio::time_point prazo);
    void enviar(const TBytes &bytes, Relogio::time_point prazo);
    void receberBytes(uint8_t *destino, size_t n, Relogio::time_point prazo);
    void abrirSocket(Relogio::time_point prazo);
    TCabecalhoPedido cabecalho();
    [[noreturn]] void quebrar(const std::string &texto, uint32_t s);
    template <typename F>
    auto executar(F &&f);

    const TEnderecoUA m_endereco;
    const TOpcoesClienteUA m_opcoes;

    mutable std::mutex m_trava;
    int m_socket = -1;
    bool m_desligado = false;
    bool m_tentouConectar = false;
    Relogio::time_point m_ultimaTentativa{};
    TLimitesUA m_limitesServidor;
    TCanalSeguro m_canal;
    Relogio::time_point m_tokenCriado{};
    uint32_t m_vidaTokenMs = 0;
    TNodeId m_autenticacao;
    uint32_t m_proximoPedido = 0;
};

} // namespace velta::opcua
