// The OPC client module the station loads at run time (libwtclient.so): the entry points of
// opcua/opc_abi.h over our OPC UA client. A connection is one OPC UA session; groups and items
// are the module's own bookkeeping (an item is a NodeId and the built-in type its value is written
// as). Item names that are not NodeIds are string identifiers in namespace VELTA_OPCUA_NS (1 by
// default); VELTA_OPCUA_TIMEOUT_MS bounds every request (5000 by default). The security policy,
// mode, user and password of each server come from the station's settings file
// (opcua/configuracao_ua.h); without settings the link is None and anonymous.
//
// Return codes of the entry points that give a status: 0 done; 1 unknown handle or bad argument;
// 2 the server could not be reached or did not answer in time; 3 the server refused (bad status);
// 4 the value does not fit (a type the station cannot take, or a text that does not convert).
// Reasons of failures go to standard error, prefixed "wtclient: ".
#include "opcua/opc_abi.h"
#include "opcua/cliente_ua.h"
#include "opcua/conversao_opc.h"
#include "opcua/nomes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#define VELTA_EXPORTA extern "C" __attribute__((visibility("default")))

using namespace velta::opcua;

namespace {

enum : int32_t { kFeito = 0, kHandleInvalido = 1, kSemComunicacao = 2, kRecusado = 3, kValorInvalido = 4 };

struct TItem {
    std::string nome;
    TNodeId no;
    TipoUA tipo = TipoUA::Nulo;  ///< built-in type written to the variable; Nulo = as given
};

struct TConexao {
    std::unique_ptr<TClienteUA> cliente;
    std::mutex trava;  ///< guards the tables below, never held during a request
    std::map<int32_t, std::map<int32_t, TItem>> grupos;
    int32_t proximoGrupo = 1;
    int32_t proximoItem = 1;
};

/// The handles the station holds: the state the module's C interface requires.
struct TModulo {
    std::mutex trava;
    std::map<int32_t, std::shared_ptr<TConexao>> conexoes;
    int32_t proximaConexao = 1;
};

TModulo &Modulo()
{
    static TModulo m;
    return m;
}

std::shared_ptr<TConexao> Conexao(int32_t h)
{
    std::lock_guard l(Modulo().trava);
    const auto it = Modulo().conexoes.find(h);
    return it == Modulo().conexoes.end() ? nullptr : it->second;
}

bool Item(TConexao &c, int32_t grupo, int32_t item, TItem &saida)
{
    std::lock_guard l(c.trava);
    const auto g = c.grupos.find(grupo);
    if (g == c.grupos.end())
        return false;
    const auto i = g->second.find(item);
    if (i == g->second.end())
        return false;
    saida = i->second;
    return true;
}

void Relatar(const std::string &texto)
{
    std::fprintf(stderr, "wtclient: %s\n", texto.c_str());
}

int TempoLimiteMs()
{
    const char *v = std::getenv("VELTA_OPCUA_TIMEOUT_MS");
    const int ms = v ? std::atoi(v) : 0;
    return ms > 0 ? ms : 5000;
}

std::string Texto(const char *s)
{
    return s ? std::string(s, strnlen(s, 100)) : std::string();
}

/// One connection (session); `cancelamento` as in TOpcoesClienteUA (-1: none).
int32_t Conectar(const char *maquina, const char *servidor, int32_t cancelamento)
{
    const auto endereco = EnderecoDoServidor(Texto(servidor), Texto(maquina));
    if (!endereco) {
        Relatar("servidor OPC UA inválido: " + Texto(servidor));
        return -1;
    }
    TOpcoesClienteUA opcoes;
    opcoes.tempoLimiteMs = TempoLimiteMs();
    try {
        opcoes.seguranca = SegurancaDoServidor(Texto(servidor));
    } catch (const ErroUA &e) {
        Relatar(e.what());
        return -1;
    }
    opcoes.cancelamento = cancelamento;
    auto conexao = std::make_shared<TConexao>();
    try {
        conexao->cliente = std::make_unique<TClienteUA>(*endereco, opcoes);
        conexao->cliente->conectar();
    } catch (const ErroUA &e) {
        Relatar(e.what());
        return -1;
    }
    std::lock_guard l(Modulo().trava);
    const int32_t h = Modulo().proximaConexao++;
    Modulo().conexoes[h] = std::move(conexao);
    return h;
}

} // namespace

VELTA_EXPORTA int32_t ConnectOPC(const char *maquina, const char *servidor, int32_t /*buffer*/)
{
    return Conectar(maquina, servidor, -1);
}

VELTA_EXPORTA int32_t ConnectOPCCancelavel(const char *maquina, const char *servidor, int32_t /*buffer*/,
                                           int32_t cancelamento)
{
    return Conectar(maquina, servidor, cancelamento);
}

VELTA_EXPORTA int32_t AddOPCGroup(int32_t conexao, const char * /*grupo*/, int32_t * /*taxa*/, float * /*banda*/)
{
    const auto c = Conexao(conexao);
    if (!c)
        return 0;
    std::lock_guard l(c->trava);
    const int32_t h = c->proximoGrupo++;
    c->grupos[h];
    return h;
}

VELTA_EXPORTA int32_t NumberOfOPCItems(int32_t conexao)
{
    const auto c = Conexao(conexao);
    if (!c)
        return -1;
    std::lock_guard l(c->trava);
    size_t n = 0;
    for (const auto &g : c->grupos)
        n += g.second.size();
    return static_cast<int32_t>(n);
}

VELTA_EXPORTA int32_t GetOPCItemName(int32_t conexao, int32_t indice, char *nome, int32_t tamanho)
{
    if (!nome || tamanho <= 0)
        return kHandleInvalido;
    nome[0] = 0;
    const auto c = Conexao(conexao);
    if (!c)
        return kHandleInvalido;
    std::lock_guard l(c->trava);
    // Items in the order they were added: handles grow with every addition.
    std::map<int32_t, const TItem *> ordem;
    for (const auto &g : c->grupos)
        for (const auto &i : g.second)
            ordem[i.first] = &i.second;
    if (indice < 0 || static_cast<size_t>(indice) >= ordem.size())
        return kHandleInvalido;
    auto it = ordem.begin();
    std::advance(it, indice);
    const std::string &s = it->second->nome;
    const size_t n = std::min(s.size(), static_cast<size_t>(tamanho - 1));
    std::memcpy(nome, s.data(), n);
    nome[n] = 0;
    return kFeito;
}

VELTA_EXPORTA int32_t AddOPCItem(int32_t conexao, int32_t grupo, const char *item)
{
    const auto c = Conexao(conexao);
    if (!c)
        return 0;
    {
        std::lock_guard l(c->trava);
        if (!c->grupos.count(grupo))
            return 0;
    }
    const std::string nome = Texto(item);
    const auto no = NodeIdDoItem(Utf8DeWindows1252(nome), NamespacePadrao());
    if (!no) {
        Relatar("nome de item inválido: " + nome);
        return 0;
    }
    TItem novo{nome, *no, TipoUA::Nulo};
    try {
        // The item must exist: its DataType tells how values are written to it.
        const auto r = c->cliente->ler({{*no, kAtributoDataType}, {*no, kAtributoValue}});
        if (!status::EhBom(r[0].status)) {
            Relatar("item " + nome + " (" + TextoDoNodeId(*no) + "): " + NomeStatus(r[0].status));
            return 0;
        }
        // A built-in DataType decides; for an abstract or derived one, the type of the current value.
        novo.tipo = TipoDoDataType(r[0].valor.noId);
        if (novo.tipo == TipoUA::Nulo && r[1].temValor && !r[1].valor.matriz)
            novo.tipo = r[1].valor.tipo;
    } catch (const ErroUA &e) {
        Relatar("item " + nome + ": " + e.what());
        return 0;
    }
    std::lock_guard l(c->trava);
    const auto g = c->grupos.find(grupo);
    if (g == c->grupos.end())
        return 0;
    const int32_t h = c->proximoItem++;
    g->second[h] = std::move(novo);
    return h;
}

VELTA_EXPORTA int32_t ReadOPCItem(int32_t conexao, int32_t grupo, int32_t item, VeltaVarianteOPC *valor,
                                  int64_t *carimbo, int32_t *qualidade)
{
    if (!valor)
        return kHandleInvalido;
    *valor = VeltaVarianteOPC{};
    const auto c = Conexao(conexao);
    TItem i;
    if (!c || !Item(*c, grupo, item, i))
        return kHandleInvalido;
    TDataValueUA d;
    try {
        d = c->cliente->ler({{i.no, kAtributoValue}}).at(0);
    } catch (const ErroUA &e) {
        Relatar("leitura de " + i.nome + ": " + e.what());
        return kSemComunicacao;
    }
    if (qualidade)
        *qualidade = QualidadeOPC(d.status);
    if (carimbo)
        *carimbo = d.carimboOrigem != 0 ? d.carimboOrigem : d.carimboServidor;
    if (status::EhRuim(d.status))
        return kRecusado;
    if (!ParaVarianteOPC(d.valor, *valor))
        return kValorInvalido;
    return kFeito;
}

VELTA_EXPORTA int32_t ConvertFileTimeToVBDate(const int64_t *carimbo, double *data)
{
    if (!carimbo || !data)
        return kHandleInvalido;
    *data = DataVBDeDateTime(*carimbo);
    return kFeito;
}

VELTA_EXPORTA int32_t WriteOPCItem(int32_t conexao, int32_t grupo, int32_t item, const VeltaVarianteOPC *valor,
                                   int32_t /*assincrono*/)
{
    if (!valor)
        return kHandleInvalido;
    const auto c = Conexao(conexao);
    TItem i;
    if (!c || !Item(*c, grupo, item, i))
        return kHandleInvalido;
    const auto v = ValorParaEscrita(*valor, i.tipo);
    if (!v) {
        Relatar("valor que não cabe no item " + i.nome);
        return kValorInvalido;
    }
    try {
        const uint32_t s = c->cliente->escrever({{i.no, *v}}).at(0);
        if (!status::EhBom(s)) {
            Relatar("escrita em " + i.nome + ": " + NomeStatus(s));
            return kRecusado;
        }
    } catch (const ErroUA &e) {
        Relatar("escrita em " + i.nome + ": " + e.what());
        return kSemComunicacao;
    }
    return kFeito;
}

VELTA_EXPORTA int32_t RemoveOPCItem(int32_t conexao, int32_t grupo, int32_t item)
{
    const auto c = Conexao(conexao);
    if (!c)
        return kHandleInvalido;
    std::lock_guard l(c->trava);
    const auto g = c->grupos.find(grupo);
    if (g == c->grupos.end() || !g->second.erase(item))
        return kHandleInvalido;
    return kFeito;
}

VELTA_EXPORTA int32_t RemoveOPCGroup(int32_t conexao, int32_t grupo)
{
    const auto c = Conexao(conexao);
    if (!c)
        return kHandleInvalido;
    std::lock_guard l(c->trava);
    return c->grupos.erase(grupo) ? kFeito : kHandleInvalido;
}

VELTA_EXPORTA int32_t DisconnectOPC(int32_t conexao)
{
    std::shared_ptr<TConexao> c;
    {
        std::lock_guard l(Modulo().trava);
        const auto it = Modulo().conexoes.find(conexao);
        if (it == Modulo().conexoes.end())
            return kHandleInvalido;
        c = std::move(it->second);
        Modulo().conexoes.erase(it);
    }
    // A read still running on another thread finishes (or times out) before the session closes.
    c->cliente->desconectar();
    return kFeito;
}
