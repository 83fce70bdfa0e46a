// The capture of a box from a line's equipment: the base of the supplier captures (serial reader
// and scale, Aplipack, Torfresma, Asuan), with what they share: the station they run for, the cycle
// fields they set, their links and the manager that retries them, the lookups they are handed, and
// the error texts of a refused read. Captures live on the main thread (their links deliver
// there); LerDadosEsteira runs on the reading thread, waits for the links' data and hands the box
// over as a value.
#pragma once

#include "core/aviso.h"
#include "core/captura_caixa.h"
#include "devices/aborto_silencioso.h"
#include "devices/ambiente_dispositivos.h"
#include "devices/gerente_links.h"
#include "devices/validacao_captura.h"
#include "shared/excecoes.h"

#include <QObject>
#include <functional>
#include <memory>

namespace velta {

class TCaptura : public QObject, public ICapturaCaixa {
    Q_OBJECT
public:
    /// The capture of the supplier. `dados` outlives it.
    static std::unique_ptr<TCaptura> Criar(TFornecedor fornecedor, const TAmbienteDispositivos &ambiente, TDadosCaptura &dados);

    ~TCaptura() override;
    TFornecedor fornecedor() const { return m_fornecedor; }

    /// Main thread, from the thread's creation: configures and opens the links (warnings shown
    /// once); throws AbortoSilencioso when the start must end after a warning.
    virtual void Preparar() = 0;

    /// Reading thread: the supplier's record read into a box, with the refusal the read ended in.
    TLeituraCaixa LerDadosEsteira(const std::atomic<bool> &parar) final;
    void LimparDadosLeitura() override {}
    /// Any thread: closing is queued to the main thread and never waited for; closing also happens
    /// when the capture is destroyed (on the main thread, after the reading thread ended).
    void FecharDispositivos() override;
    void Aguardando() override {}
    void Sincronizar() override {}
    void PararEstacao() override;
    void DesconectarThread() override;
    TGerenteLinks *links() override { return &m_links; }

    /// How long the rest of a record may wait for the bytes that complete it.
    static constexpr int kEsperaRegistroMs = 1000;

signals:
    /// A weighing window opened (serial mode): the status "Lendo Peso..." belongs on the window.
    void pesagemIniciada();
    /// The PLC server could not be reached: the station must stop.
    void estacaoDeveParar();
    /// A message for the operator (a port missing at start, the scale not found, a failure of the
    /// weighing routine); emitted on the thread that found it, the station shows it.
    void aviso(velta::TTipoAviso tipo, const QString &texto);

protected:
    TCaptura(TFornecedor fornecedor, const TAmbienteDispositivos &ambiente, TDadosCaptura &dados);
    /// Reading thread: the supplier's capture record, possibly empty; a failure calls Recusar.
    virtual QString LerRegistro(const std::atomic<bool> &parar) = 0;
    /// Main thread: closes every link of the capture (FecharDispositivo on each).
    virtual void FecharTodos() = 0;

    void Monitor(const QString &linha) const;
    /// Emits a warning for the operator.
    void Advertir(const QString &texto) { emit aviso(TTipoAviso::Advertencia, texto); }
    /// Advertir as a callable for the start-up routines.
    TAdvertir Advertencia()
    {
        return [this](const QString &texto) { Advertir(texto); };
    }
    /// The catalogue text of a failure; the general failure carries its reason ("ERROR_9999: Erro
    /// geral-<reason>").
    QString TextoFalha(const TFalhaCaptura &falha) const;
    QString TextoErro(int codigo) const;
    /// The read in hand is refused: the code and its catalogue text (the general failure with its
    /// reason), or the code and a text of its own.
    void Recusar(int codigo) { Recusar(codigo, TextoErro(codigo)); }
    void Recusar(const TFalhaCaptura &falha) { Recusar(falha.codigo, TextoFalha(falha)); }
    void Recusar(int codigo, const QString &texto) { m_recusa = {codigo, texto}; }
    bool Recusada() const { return m_recusa.codigo != 0; }
    /// The capture's lookups on the plant (the station hands them over with the environment).
    IConsultasDispositivos &Consultas() const { return *m_ambiente.consultas; }
    /// Runs `f` on the main thread without waiting for it.
    void NaThreadPrincipal(std::function<void()> f);
    QString NomeEstacaoAtual() const { return m_ambiente.nomeEstacao; }

    TFornecedor m_fornecedor;
    TAmbienteDispositivos m_ambiente;
    TDadosCaptura &m_dados;
    TGerenteLinks m_links;

private:
    /// The refusal of the read in hand (reading thread).
    struct {
        int codigo = 0;
        QString texto;
    } m_recusa;
};

} // namespace velta
