// A stand-in OPC client module for the station's tests: one server whose tags hold values in
// memory. The station reaches it through the module's entry points; the test scripts it through
// the Teste* entry points (values, failures, and the log of the calls it received).
#include "opcua/opc_abi.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Everything the module remembers between calls, guarded by trava. A handle leads to a tag and the
// tag to its value, so two handles on one tag share the value, and values can be set before or
// after the item is added.
struct Estado {
    std::mutex trava;
    std::map<std::string, std::string> valores;  // tag -> value (text)
    std::map<int32_t, std::string> itens;        // item handle -> tag
    std::vector<std::string> registro;           // calls received, in order
    std::string servidorAceito = "";             // empty: any server
    std::string itemRecusado;                     // AddOPCItem refuses this tag
    std::string leituraRecusada;                  // ReadOPCItem fails for this tag
    bool conectado = false;
    // Starts at 1 because AddOPCItem returns 0 for a refusal.
    int32_t proximoItem = 1;
};

// One instance for the process, created on first use, so state carries over from test to test
// until TesteReiniciar.
Estado &E()
{
    static Estado e;
    return e;
}

// Cuts the text to fit and ends it with a zero byte: with tamanho 4, "20650" becomes "206". A size
// of zero or less leaves the buffer untouched.
void Copiar(char *destino, int32_t tamanho, const std::string &s)
{
    if (tamanho <= 0)
        return;
    const size_t n = std::min(s.size(), static_cast<size_t>(tamanho - 1));
    std::memcpy(destino, s.data(), n);
    destino[n] = 0;
}

// The two handles differ, so AddOPCItem refuses a call that swaps connection and group.
constexpr int32_t kConexao = 7;
constexpr int32_t kGrupo = 11;

} // namespace

extern "C" {

// ---- module entry points ------------------------------------------------------------------------------

int32_t ConnectOPC(const char *maquina, const char *servidor, int32_t buffer)
{
    std::lock_guard l(E().trava);
    // Logged before the server is checked, so refused attempts show in the log as well.
    E().registro.push_back(std::string("ConnectOPC ") + maquina + "|" + servidor + "|" + std::to_string(buffer));
    if (!E().servidorAceito.empty() && E().servidorAceito != servidor)
        return -1;
    E().conectado = true;
    return kConexao;
}

int32_t AddOPCGroup(int32_t conexao, const char *grupo, int32_t *taxa, float *banda)
{
    std::lock_guard l(E().trava);
    // std::to_string writes a float with six decimals, so a banda of 0.5 is logged as 0.500000.
    // Both pointers are read and must not be null.
    E().registro.push_back("AddOPCGroup " + std::to_string(conexao) + "|" + grupo + "|" + std::to_string(*taxa) + "|"
                           + std::to_string(*banda));
    return kGrupo;
}

// Counts the tags that have an entry in valores, not the items added.
int32_t NumberOfOPCItems(int32_t)
{
    std::lock_guard l(E().trava);
    return static_cast<int32_t>(E().valores.size());
}

// The index counts from 0 in the map's sorted order, not in the order of definition: with B
// defined before A, index 0 is A. Past the end the name is empty and the result is still 0.
int32_t GetOPCItemName(int32_t, int32_t indice, char *nome, int32_t tamanho)
{
    std::lock_guard l(E().trava);
    auto it = E().valores.begin();
    for (int32_t i = 0; i < indice && it != E().valores.end(); ++i)
        ++it;
    Copiar(nome, tamanho, it == E().valores.end() ? std::string() : it->first);
    return 0;
}

int32_t AddOPCItem(int32_t conexao, int32_t grupo, const char *item)
{
    std::lock_guard l(E().trava);
    E().registro.push_back(std::string("AddOPCItem ") + item);
    if (conexao != kConexao || grupo != kGrupo || !E().conectado || item[0] == 0 || E().itemRecusado == item)
        return 0;
    // Handles are not reused after a removal, so an old one cannot come to mean another tag before
    // a reset.
    const int32_t h = E().proximoItem++;
    E().itens[h] = item;
    return h;
}

// Returns 1 on failure and leaves the three outputs untouched.
int32_t ReadOPCItem(int32_t conexao, int32_t, int32_t item, VeltaVarianteOPC *valor, int64_t *carimbo, int32_t *qualidade)
{
    std::lock_guard l(E().trava);
    auto it = E().itens.find(item);
    if (conexao != kConexao || !E().conectado || it == E().itens.end() || it->second == E().leituraRecusada)
        return 1;
    // A tag without a value gets an empty entry here, is read as VELTA_OPC_VAZIO, and counts in
    // NumberOfOPCItems from then on.
    const std::string &v = E().valores[it->second];
    valor->tipo = v.empty() ? VELTA_OPC_VAZIO : VELTA_OPC_TEXTO;
    Copiar(valor->texto, sizeof valor->texto, v);
    *carimbo = 0;
    *qualidade = 192;
    return 0;
}

// Ignores the stamp and gives 0, in step with the constant stamp of ReadOPCItem.
int32_t ConvertFileTimeToVBDate(const int64_t *, double *data)
{
    *data = 0;
    return 0;
}

int32_t WriteOPCItem(int32_t conexao, int32_t, int32_t item, const VeltaVarianteOPC *valor, int32_t)
{
    std::lock_guard l(E().trava);
    auto it = E().itens.find(item);
    if (conexao != kConexao || it == E().itens.end())
        return 1;
    // Stored under the tag, so the next read through any handle on it sees the new text. Refused
    // writes return earlier and leave no log line.
    E().valores[it->second] = valor->texto;
    E().registro.push_back("WriteOPCItem " + it->second + "=" + valor->texto);
    return 0;
}

int32_t RemoveOPCItem(int32_t, int32_t, int32_t item)
{
    std::lock_guard l(E().trava);
    // The tag is looked up before the erase that forgets it.
    E().registro.push_back("RemoveOPCItem " + E().itens[item]);
    E().itens.erase(item);
    return 0;
}

// Only logs: the items stay until they are removed one by one or reset.
int32_t RemoveOPCGroup(int32_t, int32_t grupo)
{
    std::lock_guard l(E().trava);
    E().registro.push_back("RemoveOPCGroup " + std::to_string(grupo));
    return 0;
}

int32_t DisconnectOPC(int32_t conexao)
{
    std::lock_guard l(E().trava);
    E().registro.push_back("DisconnectOPC " + std::to_string(conexao));
    // Reads and new items fail until the next ConnectOPC; items and values are kept, so earlier
    // handles work again after it.
    E().conectado = false;
    return 0;
}

// ---- scripting by the tests ---------------------------------------------------------------------------

void TesteReiniciar()
{
    std::lock_guard l(E().trava);
    E().valores.clear();
    E().itens.clear();
    E().registro.clear();
    E().servidorAceito.clear();
    E().itemRecusado.clear();
    E().leituraRecusada.clear();
    E().conectado = false;
    // Numbering restarts with the emptied map, so each test can expect the same handles.
    E().proximoItem = 1;
}

void TesteDefinir(const char *tag, const char *valor)
{
    std::lock_guard l(E().trava);
    E().valores[tag] = valor;
}

void TesteValor(const char *tag, char *destino, int32_t tamanho)
{
    std::lock_guard l(E().trava);
    Copiar(destino, tamanho, E().valores[tag]);
}

void TesteAceitarServidor(const char *servidor)
{
    std::lock_guard l(E().trava);
    // Checked only in ConnectOPC, so an open connection is not affected.
    E().servidorAceito = servidor;
}

void TesteRecusarItem(const char *tag)
{
    std::lock_guard l(E().trava);
    // Holds one tag, the last given; handles already issued for it keep working.
    E().itemRecusado = tag;
}

void TesteRecusarLeitura(const char *tag)
{
    std::lock_guard l(E().trava);
    // Checked by tag at every read, so it also affects items added earlier.
    E().leituraRecusada = tag;
}

/// The call log, one call a line.
void TesteRegistro(char *destino, int32_t tamanho)
{
    std::lock_guard l(E().trava);
    std::string s;
    for (const auto &r : E().registro)
        s += r + "\n";
    // If the buffer is too small, the newest calls are the ones cut off. Reading does not clear
    // the log.
    Copiar(destino, tamanho, s);
}

} // extern "C"
