// TF_ProducaoAutomatizada: the operator's window of one automated-production station. The operator
// picks a line and the production date and presses "Iniciar"; a reading thread then runs the line
// while the window shows its status line and the day's production and error rows. Pressing the
// same button ("Parar") stops it.
#pragma once

#include "core/captura_caixa.h"
#include "core/contexto_estacao.h"
#include "platform/db/query.h"
#include "station/modelo_grade.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QHBoxLayout;

namespace velta {

class TThreadLeitura;
class ppRListError;
class TRotuloElidido;
class TVigiaFalhas;

/// The status line while the database cannot be reached.
QString TextoBancoIndisponivel(const QDateTime &desde);

class TF_ProducaoAutomatizada : public QWidget {
    Q_OBJECT
public:
    using FabricaThread = std::function<std::unique_ptr<TThreadLeitura>(TContextoEstacao &, QLineEdit *)>;

    explicit TF_ProducaoAutomatizada(QWidget *parent = nullptr);
    ~TF_ProducaoAutomatizada() override;

    /// How a start creates its reading thread (the station's own by default).
    void setFabricaThread(FabricaThread fabrica) { m_fabricaThread = std::move(fabrica); }
    /// What the error-table button opens (the error table in its preview when not set).
    void setAbrirTabelaErros(std::function<void(QWidget *)> abrir) { m_abrirTabelaErros = std::move(abrir); }
    /// The error table report of this window; it keeps the company logo once loaded.
    ppRListError &RelatorioErros();

    TContextoEstacao &estacao() { return m_estacao; }
    TModeloGrade &modeloGrade() { return m_grade; }
    /// The current reading thread; null when none runs or it has ended.
    TThreadLeitura *ThreadLeitura() const { return m_thread.get(); }
    bool executando() const;

    /// Selects the line with that identifier in the selector; false when it is not listed.
    bool SelecionarLinha(double idLinhaProducao);

    void AtualizarBotaoInicio();
    void ControlarProcesso(int modo);
    void Monitoragem(const QString &mensagem);

    // Components, under the names the station's code uses.
    QFrame *Panel1;
    QComboBox *DBLookupComboBox1;
    QDateEdit *cxDateEdit1;
    QLineEdit *edtestacao;
    QFrame *pnInicio;
    QPushButton *btnInicio;
    QLineEdit *edtprogresso;
    QFrame *Panel2;
    QToolButton *btnatualizar;
    QToolButton *btnTabelaErros;
    QTableView *cxGrid1;
    QFrame *pnLegenda;
    QFrame *pnERROR_9999;
    QFrame *pnERROR_0005;
    QLabel *lblF10;
    QLabel *lblPararAsuan;
    QCheckBox *cbMonitorar;
    QCheckBox *cbReiniciaThread;
    QFrame *pnlLog;
    QPlainTextEdit *mmMonitorar;
    QTimer *TimerThread;

    // Additions beside the components above: the faults, the links and the day's figures.
    /// Red banner naming each fault while it lasts; hidden while there is none.
    QFrame *pnFalhas;
    /// A lamp per link of the running line (green up, yellow connecting, red down).
    QFrame *pnEnlaces;
    /// The day's figures of the selected line and its refusals by reason.
    QFrame *pnResumo;
    QLabel *lblGravadas;
    QLabel *lblQuilos;
    QLabel *lblRecusadas;
    QLabel *lblUltimaCaixa;
    QTableWidget *tbMotivos;
    /// The message of the selected grid row (the newest one when none is selected).
    QLabel *lblMotivoLinha;

    /// The station's fault state and its watcher (settings: the stall and database limits).
    TVigiaFalhas &vigiaFalhas() { return *m_vigia; }
    /// The banner's texts, as drawn.
    QStringList textosFalhas() const;
    /// Reads the day's figures of the selected line again now.
    void AtualizarFiguras();

public slots:
    void btnInicioClick();
    void btnatualizarClick();
    void btnTabelaErrosClick();
    void TimerThreadTimer();

signals:
    /// The window was shown and its statements opened.
    void mostrada();
    /// The window closed (its reading thread has ended).
    void fechada();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormShow();
    /// The line list's current row became the selected line.
    void LinhaEscolhida();
    void edtprogressoChange(const QString &texto);
    void cbMonitorarClick();
    void ExecutarDepoisThread(TThreadLeitura *thread);
    void IniciarThread();
    /// The window's ending: every thread asked to stop and give up its waits, every open question
    /// to the operator closed; the window closes once no thread is left. Never waits itself.
    void Encerrar();
    void VerificarEncerramento();
    bool threadsPendentes() const;
    void TituloExecutando(bool executando);
    /// Enables the line selector and the date when no reading thread is running or ending.
    void LiberarSelecao();
    void CorPainel(const QColor &cor);
    void MontarResumo(QHBoxLayout *meio);
    void AtualizarFalhas();
    void AtualizarMotivoLinha();
    TFornecedor fornecedorThread() const;

    TContextoEstacao m_estacao;
    /// The line list of the combo box; its current row is the selected line.
    db::Query m_listaLinhas;
    TModeloGrade m_grade;
    std::unique_ptr<TThreadLeitura> m_thread;
    /// Threads asked to stop that have not ended yet (a timed restart leaves one behind).
    std::vector<std::unique_ptr<TThreadLeitura>> m_encerrando;
    FabricaThread m_fabricaThread;
    std::function<void(QWidget *)> m_abrirTabelaErros;
    std::unique_ptr<ppRListError> m_ppRListError;
    std::atomic<bool> m_monitorar{false};
    bool m_mostrada = false;
    bool m_fechando = false;
    /// A start is creating its thread (it may show warnings meanwhile).
    bool m_iniciando = false;
    QTimer *m_timerEncerramento = nullptr;
    TVigiaFalhas *m_vigia = nullptr;
    QTimer *m_timerFiguras = nullptr;
    QTimer *m_timerFalhas = nullptr;
    std::vector<TRotuloElidido *> m_rotulosFalhas;
};

} // namespace velta
