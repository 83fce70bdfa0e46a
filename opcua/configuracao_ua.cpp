#include "opcua/configuracao_ua.h"

#include "opcua/nomes.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <sys/stat.h>

namespace velta::opcua {

namespace {

std::string Aparar(const std::string &s)
{
    const auto inicio = s.find_first_not_of(" \t\r\n");
    if (inicio == std::string::npos)
        return {};
    return s.substr(inicio, s.find_last_not_of(" \t\r\n") - inicio + 1);
}

/// A value as the settings file holds it: plain, or in double quotes with \" and \\ escapes.
std::string Valor(const std::string &bruto)
{
    const std::string v = Aparar(bruto);
    if (v.size() < 2 || v.front() != '"' || v.back() != '"')
        return v;
    std::string s;
    for (size_t i = 1; i + 1 < v.size(); ++i) {
        if (v[i] == '\\' && i + 2 < v.size())
            ++i;
        s += v[i];
    }
    return s;
}

std::vector<std::string> Lista(const std::string &valor)
{
    std::vector<std::string> itens;
    std::stringstream in(valor);
    std::string item;
    while (std::getline(in, item, ','))
        if (!(item = Aparar(item)).empty())
            itens.push_back(item);
    return itens;
}

using Secao = std::map<std::string, std::string>;

std::map<std::string, Secao> Secoes(const std::string &conteudo)
{
    std::map<std::string, Secao> secoes;
    std::string atual;
    std::stringstream in(conteudo);
    std::string linha;
    while (std::getline(in, linha)) {
        linha = Aparar(linha);
        if (linha.empty() || linha[0] == ';' || linha[0] == '#')
            continue;
        if (linha.front() == '[' && linha.back() == ']') {
            atual = Aparar(linha.substr(1, linha.size() - 2));
            continue;
        }
        const auto igual = linha.find('=');
        if (igual == std::string::npos)
            continue;
        secoes[atual][Aparar(linha.substr(0, igual))] = Valor(linha.substr(igual + 1));
    }
    return secoes;
}

void Aplicar(const Secao &secao, TSegurancaUA &s)
{
    if (const auto it = secao.find("politica"); it != secao.end()) {
        s.politicas.clear();
        for (const auto &nome : Lista(it->second)) {
            const TPoliticaSeguranca *p = PoliticaPorNome(nome);
            if (!p)
                throw ErroUA("política de segurança OPC UA desconhecida nas configurações: " + nome,
                             status::BadSecurityPolicyRejected);
            s.politicas.push_back(p);
        }
    }
    if (const auto it = secao.find("modo"); it != secao.end()) {
        s.modos.clear();
        for (const auto &nome : Lista(it->second)) {
            const ModoSeguranca m = ModoPorNome(nome);
            if (m == ModoSeguranca::Invalido)
                throw ErroUA("modo de segurança OPC UA desconhecido nas configurações: " + nome,
                             status::BadSecurityPolicyRejected);
            s.modos.push_back(m);
        }
    }
    if (const auto it = secao.find("usuario"); it != secao.end())
        s.usuario = it->second;
    if (const auto it = secao.find("senha"); it != secao.end())
        s.senha = it->second;
}

std::string Ambiente(const char *nome)
{
    const char *v = std::getenv(nome);
    return v ? std::string(v) : std::string();
}

} // namespace

bool TSegurancaUA::permite(const TPoliticaSeguranca &p, ModoSeguranca m) const
{
    if (p.none() != (m == ModoSeguranca::None))
        return false;
    bool politica = false, modo = false;
    for (const auto *x : politicas)
        politica |= x == &p;
    for (const auto x : modos)
        modo |= x == m;
    return politica && modo;
}

std::string TSegurancaUA::descricao() const
{
    std::string s;
    for (const auto *p : politicas)
        for (const auto m : modos)
            if (permite(*p, m))
                s += (s.empty() ? "" : ", ") + std::string(p->nome) + "/" + NomeModo(m);
    return s.empty() ? std::string("nenhuma combinação válida") : s;
}

std::string PastaConfiguracao()
{
    if (const std::string v = Ambiente("VELTA_CONFIG_DIR"); !v.empty())
        return v;
    if (const std::string x = Ambiente("XDG_CONFIG_HOME"); !x.empty())
        return x + "/velta";
    return Ambiente("HOME") + "/.config/velta";
}

std::string ArquivoConfiguracao() { return PastaConfiguracao() + "/producao.conf"; }
std::string PastaPkiPadrao() { return PastaConfiguracao() + "/pki"; }

TSegurancaUA SegurancaDoTexto(const std::string &conteudo, const std::string &servidor)
{
    const auto secoes = Secoes(conteudo);
    TSegurancaUA s;
    if (const auto it = secoes.find("opcua"); it != secoes.end())
        Aplicar(it->second, s);
    const auto endereco = EnderecoDoServidor(servidor);
    for (const auto &[nome, secao] : secoes) {
        if (nome.rfind("opcua:", 0) != 0)
            continue;
        const std::string alvo = Aparar(nome.substr(6));
        const auto enderecoAlvo = EnderecoDoServidor(alvo);
        if (alvo == servidor || (endereco && enderecoAlvo && enderecoAlvo->url == endereco->url)) {
            Aplicar(secao, s);
            break;
        }
    }
    return s;
}

std::string PermissoesAbertasDoArquivo(const std::string &arquivo, const std::string &conteudo)
{
    bool comSenha = false;
    for (const auto &[nome, secao] : Secoes(conteudo))
        for (const auto &[chave, valor] : secao)
            comSenha |= (chave == "senha" || chave == "senha_papel") && !valor.empty();
    struct stat st{};
    if (!comSenha || ::stat(arquivo.c_str(), &st) != 0 || (st.st_mode & (S_IRGRP | S_IROTH)) == 0)
        return {};
    char modo[8];
    std::snprintf(modo, sizeof modo, "0%03o", static_cast<unsigned>(st.st_mode & 07777));
    return arquivo + " guarda senhas e pode ser lido por outros usuários (permissões " + modo
           + "): é recusado até que só o dono o leia (chmod 600 " + arquivo + ")";
}

TSegurancaUA SegurancaDoServidor(const std::string &servidor)
{
    const std::string arquivo = ArquivoConfiguracao();
    std::ifstream in(arquivo, std::ios::binary);
    const std::string conteudo = in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
    if (const std::string problema = PermissoesAbertasDoArquivo(arquivo, conteudo); !problema.empty())
        throw ErroUA(problema, status::BadSecurityPolicyRejected);
    return SegurancaDoTexto(conteudo, servidor);
}

} // namespace velta::opcua
