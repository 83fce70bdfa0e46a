// Several stations on one PostgreSQL plant in one program: each station has its own session, its
// own window statements and its own reading thread with the real production rules, and a capture
// side that hands out the capture records of its pre-labels as fast as the thread takes them.
// "Data_Base" is routed per thread: a station's reading thread (and the main thread while it opens
// that station's window statements) reaches the station's session; any other thread (label jobs)
// reaches the plant's session.
#pragma once

#include "cycle/ciclo_caixa.h"
#include "cycle/thread_leitura.h"
#include "tests/support/planta_temporaria.h"

#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velta::teste {

/// While alive, the current thread's "Data_Base" statements run on `sessao`.
class VinculoSessao {
public:
    explicit VinculoSessao(std::shared_ptr<db::Session> sessao);
    ~VinculoSessao();
    VinculoSessao(const VinculoSessao &) = delete;
    VinculoSessao &operator=(const VinculoSessao &) = delete;

private:
    std::shared_ptr<db::Session> m_anterior;
};

/// Registers "Data_Base" as the per-thread route, with `padrao` for threads without a station.
void RotearDataBasePorThread(std::shared_ptr<db::Session> padrao);

/// A capture record: 9-digit product code, 10-digit serial, marks, two-digit pieces, grams.
QString RegistroCaptura(qint64 codigoProduto, qint64 serial, int pecas, qint32 gramas);

/// What one station weighs: its name, line, product, and the serials of its pre-labels.
struct PlanoEstacao {
    QString nome;
    qint32 linha = 0;
    qint64 codigoProduto = 0;
    int pecas = 0;
    qint32 gramas = 0;
    std::vector<qint64> seriais;
};

/// Prepares the plant for `planos`: the stations' terminal rows (labels to a file per station in
/// `pastaEtiquetas`), open orders of the day on each line for each of its stations' products, every
/// order with one item of `caixasPorItem` boxes, enough for every box, and one pre-label per box.
void PrepararPlanta(const PlantaTemporaria &planta, std::vector<PlanoEstacao> &planos, int caixasPorItem,
                    const QString &pastaEtiquetas);

/// The standard plan: four stations, two on line 1 (company 1, the export product with separation
/// lots and samples) and two on line 2 (company 2), `caixas` boxes each.
std::vector<PlanoEstacao> PlanoQuatroEstacoes(int caixas);

/// The first column of the first row of a query, -1 when there is none.
double Numero(db::Session &s, const QString &sql);
/// The rows of a query, one "a|b|c" text per row, on lines of their own.
std::string Linhas(db::Session &s, const QString &sql);

class EstacaoConcorrente {
public:
    EstacaoConcorrente(const PlantaTemporaria &planta, PlanoEstacao plano);
    ~EstacaoConcorrente();

    void iniciar();
    /// Waits until every record was taken and its box finished, at most `limite`; then stops the thread.
    bool aguardarEParar(std::chrono::milliseconds limite);
    /// Text of the error that ended the thread, if any (from the monitor log).
    QStringList erros() const;

    const PlanoEstacao &plano() const { return m_plano; }

private:
    class Captura;
    class Regras;
    PlanoEstacao m_plano;
    std::shared_ptr<db::Session> m_sessao;
    TContextoEstacao m_estacao;
    std::unique_ptr<TThreadLeitura> m_thread;
    std::atomic<bool> m_terminou{false};
    mutable std::mutex m_mutex;
    QStringList m_erros;
};

} // namespace velta::teste
