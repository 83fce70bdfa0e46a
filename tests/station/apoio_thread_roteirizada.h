// Scripted capture and rule sides for driving the reading thread's loop in tests: the capture
// hands out queued records (or errors), the rules record what they were asked to do.
#pragma once

#include "core/catalogo_erros.h"
#include "cycle/thread_leitura.h"
#include "station/avisos.h"
#include "platform/erro.h"
#include "station/tf_producao_automatizada.h"

#include <QCoreApplication>
#include <QStringList>
#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

namespace velta::teste {

/// What happened to the thread's sides, readable from the test while the thread runs.
struct Registro {
    std::mutex mutex;
    QStringList eventos;
    /// The scripted database answers (false: every statement fails as a lost connection).
    std::atomic<bool> banco{true};
    void anotar(const QString &e)
    {
        std::lock_guard<std::mutex> t(mutex);
        eventos << e;
    }
    QStringList copia()
    {
        std::lock_guard<std::mutex> t(mutex);
        return eventos;
    }
};

struct Captura {
    QString registro;  ///< record returned (may be empty)
    TErroCiclo erro;   ///< refusal the capture sets, code and text (may be none)
};

class CapturaRoteirizada : public ICapturaCaixa {
public:
    /// `fecharNaPrincipal`: closing the devices is done on the main thread, the reading thread
    /// waiting for it (as the real equipment links do).
    CapturaRoteirizada(TDadosCiclo &d, std::shared_ptr<Registro> r, std::deque<Captura> roteiro,
                       bool fecharNaPrincipal = false)
        : m_d(d), m_r(std::move(r)), m_roteiro(std::move(roteiro)), m_fecharNaPrincipal(fecharNaPrincipal)
    {
    }
    TLeituraCaixa LerDadosEsteira(const std::atomic<bool> &parar) override
    {
        // an idle line: nothing arrives until the script has more, or the thread is stopped
        while (!parar.load()) {
            {
                std::lock_guard<std::mutex> t(m_mutex);
                if (!m_roteiro.empty()) {
                    const Captura c = m_roteiro.front();
                    m_roteiro.pop_front();
                    if (c.registro == QLatin1String("AVISO")) {
                        // a device warning shown by the main thread while this thread waits
                        MostrarAdvertencia(QStringLiteral("Aviso do equipamento"));
                        m_r->anotar(QStringLiteral("aviso fechado"));
                    }
                    TLeituraCaixa leitura = TLeituraCaixa::DoRegistro(c.registro);
                    leitura.Recusar(c.erro.codigo, c.erro.texto);
                    return leitura;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return {};
    }
    // like the supplier captures: only a Torfresma controller is answered, only the Asuan PLC
    // has handshake steps, and each supplier has its status texts
    void Responder(const QString &texto) override
    {
        if (m_d.vEsteira == QLatin1String("Torfresma"))
            m_r->anotar(QStringLiteral("resposta:") + texto);
    }
    void LimparDadosLeitura() override {}
    void FecharDispositivos() override
    {
        auto r = m_r;
        if (m_fecharNaPrincipal)
            QMetaObject::invokeMethod(qApp, [r] { r->anotar(QStringLiteral("fechar")); }, Qt::BlockingQueuedConnection);
        else
            r->anotar(QStringLiteral("fechar"));
    }
    void Aguardando() override
    {
        if (m_d.vEsteira == QLatin1String("Asuan"))
            m_r->anotar(QStringLiteral("dsr1"));
    }
    void Sincronizar() override
    {
        if (m_d.vEsteira == QLatin1String("Asuan"))
            m_r->anotar(QStringLiteral("dsr0"));
    }
    QString TextoAguardando() const override
    {
        if (m_d.vEsteira == QLatin1String("Asuan"))
            return QStringLiteral("ERP Disponível - Aguardando Retorno...");
        if (m_d.vEsteira == QLatin1String("Aplipack"))
            return QStringLiteral("ERP Disponível - Aguardando Retorno Server Aplipack...");
        return ICapturaCaixa::TextoAguardando();
    }
    QString TextoSincronizar() const override
    {
        if (m_d.vEsteira == QLatin1String("Asuan"))
            return QStringLiteral("Processando Retorno...");
        if (m_d.vEsteira == QLatin1String("Aplipack"))
            return QStringLiteral("Executando Processo...");
        return ICapturaCaixa::TextoSincronizar();
    }
    void PararEstacao() override { m_r->anotar(QStringLiteral("parar")); }
    void DesconectarThread() override { m_r->anotar(QStringLiteral("desconectar")); }

private:
    TDadosCiclo &m_d;
    std::shared_ptr<Registro> m_r;
    std::mutex m_mutex;
    std::deque<Captura> m_roteiro;
    bool m_fecharNaPrincipal;
};

/// Rules that refuse a record starting with "X", throw for one starting with "!" (and also while
/// writing its failure row for "!!"), lose the database for one starting with "#" (until
/// `banco.voltou` is set), and record the rest after `pausaMs` (a box that takes a while).
class RegrasRoteirizadas : public IRegrasCaixa {
public:
    RegrasRoteirizadas(TDadosCiclo &d, std::shared_ptr<Registro> r, int pausaMs = 0)
        : m_d(d), m_r(std::move(r)), m_pausa(pausaMs)
    {
    }
    ~RegrasRoteirizadas() override { m_r->anotar(QStringLiteral("regras liberadas")); }
    void SemearAleatorio() override {}
    void ProcessarCaixa() override
    {
        if (m_d.leitura.registro.startsWith(QLatin1Char('#'))) {
            m_r->banco = false;
            throw ErroConexaoBanco(QStringLiteral("conexão perdida"));
        }
        if (m_d.leitura.registro.startsWith(QLatin1Char('!')))
            throw Erro(QStringLiteral("falha inesperada"));
        if (m_d.leitura.registro.startsWith(QLatin1Char('X'))) {
            m_d.Recusar(6, MensagemErro(6));
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(m_pausa));
        m_r->anotar(QStringLiteral("caixa:") + m_d.leitura.registro);
    }
    void GravarFalhaCiclo() override { m_r->anotar(QStringLiteral("falha:") + m_d.vERRO + QStringLiteral("|") + m_d.leitura.registro); }
    void GravarFalhaGeral(const QString &m) override
    {
        if (!m_r->banco.load()) {
            m_r->anotar(QStringLiteral("banco fora"));
            throw ErroConexaoBanco(QStringLiteral("conexão perdida"));
        }
        if (m_d.leitura.registro.startsWith(QLatin1String("!!")))
            throw Erro(QStringLiteral("linha da falha não gravada"));
        m_r->anotar(QStringLiteral("geral:") + m);
    }

private:
    TDadosCiclo &m_d;
    std::shared_ptr<Registro> m_r;
    int m_pausa;
};

/// A thread factory for the window that builds threads with the scripted sides.
inline TF_ProducaoAutomatizada::FabricaThread FabricaRoteirizada(std::shared_ptr<Registro> r,
                                                                 std::function<std::deque<Captura>()> roteiro,
                                                                 int pausaMs = 0, int *criadas = nullptr,
                                                                 bool fecharNaPrincipal = false)
{
    return [r, roteiro, pausaMs, criadas, fecharNaPrincipal](TContextoEstacao &e, QLineEdit *status) {
        auto t = std::make_unique<TThreadLeitura>(e, status);
        t->dados().vEsteira = e.LinhaOuNula().fornecedorEsteira;
        t->definirPartes(std::make_unique<CapturaRoteirizada>(t->dados(), r, roteiro(), fecharNaPrincipal),
                         std::make_unique<RegrasRoteirizadas>(t->dados(), r, pausaMs));
        if (criadas)
            ++*criadas;
        return t;
    };
}

} // namespace velta::teste
