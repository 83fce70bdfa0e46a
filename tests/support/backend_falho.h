// A database backend that fails on purpose: it forwards every call to a real backend (the
// embedded plant's or PostgreSQL's) and, once armed, counts the statements it passes on (each
// statement, each transaction start and each commit; an undo is never failed nor counted) and
// throws the backend's own error kind in place of the Nth, which then never reaches the database.
// A test runs a writing path with N = 1, 2, ... until a run ends with no failure injected, and
// after each run checks that the database holds the path's work whole or not at all.
//
// Not here: which path runs or what a consistent database is; the tests say that.
#pragma once

#include "platform/db/session.h"
#include "platform/erro.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace velta::teste {

class BackendFalho : public db::Backend {
public:
    /// The kind of error thrown: a statement's own failure, or the database out of reach.
    enum class Tipo { Banco, Conexao };

    explicit BackendFalho(std::unique_ptr<db::Backend> real) : m_real(std::move(real)) {}

    /// Counts from 0 again and fails the nth call from now (1: the next one); 0 only counts.
    void armar(int n, Tipo tipo = Tipo::Banco) { armar(std::vector<int>{n}, tipo); }
    /// The same with several calls to fail (a failure, then another while it is handled).
    void armar(std::vector<int> chamadas, Tipo tipo = Tipo::Banco)
    {
        std::lock_guard<std::mutex> t(m_mutex);
        m_alvos = std::move(chamadas);
        m_tipo = tipo;
        m_chamadas.clear();
        m_falhas.clear();
        m_armado = true;
    }
    /// Stops counting and failing; what was counted stays readable.
    void desarmar()
    {
        std::lock_guard<std::mutex> t(m_mutex);
        m_armado = false;
    }
    /// Calls counted since armar.
    int contados() const
    {
        std::lock_guard<std::mutex> t(m_mutex);
        return static_cast<int>(m_chamadas.size());
    }
    /// The calls counted since armar, in their order ("BEGIN", "COMMIT" or the statement's text).
    QStringList chamadas() const
    {
        std::lock_guard<std::mutex> t(m_mutex);
        return m_chamadas;
    }
    /// The calls that were failed; empty while none was.
    QStringList falhas() const
    {
        std::lock_guard<std::mutex> t(m_mutex);
        return m_falhas;
    }

    db::Resultado executar(const QString &sql, const std::vector<db::Parametro> &parametros) override
    {
        contar(sql);
        return m_real->executar(sql, parametros);
    }
    void iniciarTransacao() override
    {
        contar(QStringLiteral("BEGIN"));
        m_real->iniciarTransacao();
    }
    void confirmarTransacao() override
    {
        try {
            contar(QStringLiteral("COMMIT"));
        } catch (const ErroBanco &) {
            // a refused commit ends the transaction undone, as both databases do
            m_real->desfazerTransacao();
            throw;
        }
        m_real->confirmarTransacao();
    }
    void desfazerTransacao() override { m_real->desfazerTransacao(); }
    QString usuario() const override { return m_real->usuario(); }
    QString tipo() const override { return m_real->tipo(); }
    bool conectado() const override { return m_real->conectado(); }
    void reconectar() override { m_real->reconectar(); }
    std::optional<bool> transacaoConfirmada(const QString &transacao) override
    {
        return m_real->transacaoConfirmada(transacao);
    }

private:
    void contar(const QString &chamada)
    {
        std::lock_guard<std::mutex> t(m_mutex);
        if (!m_armado)
            return;
        m_chamadas << chamada;
        const int n = static_cast<int>(m_chamadas.size());
        if (std::find(m_alvos.begin(), m_alvos.end(), n) == m_alvos.end())
            return;
        m_falhas << chamada;
        const QString mensagem = QStringLiteral("falha injetada na chamada %1: %2").arg(n).arg(chamada.simplified().left(100));
        if (m_tipo == Tipo::Conexao)
            throw ErroConexaoBanco(mensagem);
        throw ErroBanco(mensagem);
    }

    std::unique_ptr<db::Backend> m_real;
    mutable std::mutex m_mutex;
    bool m_armado = false;
    std::vector<int> m_alvos;
    Tipo m_tipo = Tipo::Banco;
    QStringList m_chamadas;
    QStringList m_falhas;
};

} // namespace velta::teste
