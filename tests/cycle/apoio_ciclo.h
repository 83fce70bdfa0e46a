// A production cycle on a real plant: the demo plant in a temporary folder, the window's
// statements of a selected line opened with texts of this file, the cycle's data, its state and the box in hand;
// and a controller and rule side to run the reading thread itself on that plant.
#pragma once

#include "cycle/ciclo_caixa.h"
#include "cycle/thread_leitura.h"
#include "platform/db/query.h"
#include "tests/support/planta_temporaria.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace velta::teste {

/// A capture record: 9-digit product code, 10-digit serial, marks, two-digit pieces, weight in grams.
QString RegistroCaptura(qint64 codigoProduto, qint64 serial, int pecas, const QString &gramas);

class CicloTeste {
public:
    explicit CicloTeste(qint32 linha = 1);

    /// Selects a line as the window does: line row, its manual process, its company's parameters
    /// and the station's terminal parameters; the cycle takes it as a started thread does.
    void SelecionarLinha(qint32 linha);
    /// Starts a new cycle with a capture record, as the main loop does before the rule steps.
    void NovoCiclo(const QString &registro);
    /// Runs a statement on the plant (Oracle dialect).
    void Exec(const QString &sql);
    /// First column of the first row; null without a row.
    Variante Valor(const QString &sql);
    /// The label file the terminal's printer port writes to.
    QString arquivoImpressora() const { return m_arquivoImpressora; }
    QString lerImpressora() const;

    PlantaTemporaria planta{PlantaTemporaria::Conteudo::Demo};
    TContextoEstacao estacao;
    TDadosCiclo dados;
    /// The cycle's state from box to box (the sample draw seeded with 1234).
    TEstadoCiclo ciclo;
    /// The box in hand, as the steps take it.
    TCaixaEmCurso caixa{estacao, dados, ciclo};
    QStringList monitor;

private:
    QTemporaryDir m_dir;
    QString m_arquivoImpressora;
};

/// The controller of a Torfresma line played by the test: the reading thread gets one record when
/// the test hands it over, and its replies are kept.
class ControladorDoTeste : public ICapturaCaixa {
public:
    TLeituraCaixa LerDadosEsteira(const std::atomic<bool> &parar) override
    {
        std::unique_lock<std::mutex> t(m_mutex);
        ++m_pedidos;
        m_cv.notify_all();
        while (!parar.load() && m_registros.empty())
            m_cv.wait_for(t, std::chrono::milliseconds(10));
        if (m_registros.empty())
            return {};
        const QString r = m_registros.front();
        m_registros.pop_front();
        return TLeituraCaixa::DoRegistro(r, TFornecedor::Torfresma);
    }
    void Responder(const QString &texto) override
    {
        std::lock_guard<std::mutex> t(m_mutex);
        m_respostas << texto;
    }
    void LimparDadosLeitura() override {}
    void FecharDispositivos() override
    {
        std::lock_guard<std::mutex> t(m_mutex);
        m_fechado = true;
        m_cv.notify_all();
    }
    void Aguardando() override {}
    void Sincronizar() override {}
    void PararEstacao() override {}
    void DesconectarThread() override {}

    /// Hands `registro` to the thread and waits until its box is finished (row and error label
    /// included: the thread asks for the next record, or its loop ended); the replies the box got.
    QStringList caixa(const QString &registro)
    {
        std::unique_lock<std::mutex> t(m_mutex);
        const int pedidos = ++m_entregues + 1;
        const qsizetype respostas = m_respostas.size();
        m_registros.push_back(registro);
        m_cv.notify_all();
        if (!m_cv.wait_for(t, std::chrono::seconds(60), [&] { return m_pedidos >= pedidos || m_fechado; }))
            return {QStringLiteral("<a caixa não terminou>")};
        return m_respostas.mid(respostas);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<QString> m_registros;
    QStringList m_respostas;
    int m_pedidos = 0;
    int m_entregues = 0;
    bool m_fechado = false;
};

/// The cycle's rule side with the sample draw seeded with 1234 instead of the clock.
class RegrasDoTeste : public IRegrasCaixa {
public:
    explicit RegrasDoTeste(std::unique_ptr<TCicloCaixa> r) : m_r(std::move(r)) {}
    void SemearAleatorio() override { m_r->estado().aleatorio.seed(1234u); }
    void ProcessarCaixa() override { m_r->ProcessarCaixa(); }
    void GravarFalhaCiclo() override { m_r->GravarFalhaCiclo(); }
    void GravarFalhaGeral(const QString &mensagem) override { m_r->GravarFalhaGeral(mensagem); }

private:
    std::unique_ptr<TCicloCaixa> m_r;
};

} // namespace velta::teste
