#include "query.h"

#include "session.h"

#include "platform/erro.h"

#include <algorithm>
#include <cmath>

namespace velta::db {

namespace {
const Variante kNulo = Variante::Nulo();
const Coluna kSemColuna{};
} // namespace

QString Campo::asString() const
{
    if (m_valor->isNull())
        return {};
    return m_valor->toString();
}

double Campo::asFloat() const
{
    return m_valor->toDouble();
}

qint32 Campo::asInteger() const
{
    return static_cast<qint32>(std::llround(m_valor->toDouble()));
}

TDateTime Campo::asDateTime() const
{
    return m_valor->toDateTime();
}

QByteArray Campo::asBlob() const
{
    return m_valor->toBytes();
}

Query::Query(QString nomeBanco) : m_nomeBanco(std::move(nomeBanco)), m_chaveBanco(RegistroBancos::Chave(m_nomeBanco)) {}

Query::Query(std::shared_ptr<Session> sessao) : m_sessaoFixa(std::move(sessao)) {}

Query::~Query() = default;

void Query::setDatabaseName(const QString &nome)
{
    m_nomeBanco = nome;
    m_chaveBanco = RegistroBancos::Chave(nome);
}

void Query::setSQL(const QString &texto)
{
    // one entry holding the whole text joins to the text itself, so the text is kept as the
    // joined one at once: a statement object made for one run (a read function's) neither splits
    // nor joins its text
    SQL = QStringList{texto};
    m_sqlUnido = SQL;
    m_textoUnido = texto;
}

Param &Query::paramByName(const QString &nome)
{
    for (auto &p : m_params)
        if (MesmoNome(p.nome, nome))
            return p;
    m_params.push_back(Param{nome, Variante::Nulo()});
    return m_params.back();
}

std::shared_ptr<Session> Query::sessao() const
{
    return m_sessaoFixa ? m_sessaoFixa : RegistroBancos::Buscar(m_nomeBanco, m_chaveBanco);
}

void Query::executar()
{
    close();
    std::vector<Parametro> params;
    params.reserve(m_params.size());
    for (const auto &p : m_params)
        params.push_back(Parametro{p.nome, p.valor});
    // the joined text is kept while the lines stay the same (a statement run many times is
    // joined once; QStringList compares shared data without walking it)
    if (SQL != m_sqlUnido || m_textoUnido.isNull()) {
        m_sqlUnido = SQL;
        m_textoUnido = textoSql();
    }
    m_resultado = sessao()->executar(m_textoUnido, params);
}

void Query::open()
{
    executar();
    m_ativo = true;
    m_linha = 0;
}

void Query::execSQL()
{
    executar();
}

void Query::close()
{
    m_ativo = false;
    m_linha = 0;
    m_resultado = Resultado{};
}

bool Query::first()
{
    m_linha = 0;
    return !eof();
}

bool Query::next()
{
    if (m_linha < recordCount())
        ++m_linha;
    return !eof();
}

void Query::moveTo(int linha)
{
    m_linha = std::clamp(linha, 0, recordCount());
}

bool Query::eof() const
{
    return m_linha >= recordCount();
}

const Coluna *Query::findField(const QString &nome) const
{
    for (const auto &c : m_resultado.colunas)
        if (MesmoNome(c.nome, nome))
            return &c;
    return nullptr;
}

Campo Query::fieldByName(const QString &nome) const
{
    for (size_t i = 0; i < m_resultado.colunas.size(); ++i)
        if (MesmoNome(m_resultado.colunas[i].nome, nome))
            return fields(static_cast<int>(i));
    throw Erro(QStringLiteral("Field '%1' not found").arg(nome));
}

Campo Query::fields(int indice) const
{
    if (indice < 0 || indice >= fieldCount())
        throw Erro(QStringLiteral("List index out of bounds (%1)").arg(indice));
    const Coluna *c = &m_resultado.colunas[static_cast<size_t>(indice)];
    if (eof())
        return Campo(c, &kNulo);  // past the last row every field reads as null
    return Campo(c, &m_resultado.linhas[static_cast<size_t>(m_linha)][static_cast<size_t>(indice)]);
}

} // namespace velta::db
