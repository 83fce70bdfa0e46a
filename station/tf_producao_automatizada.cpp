#include "tf_producao_automatizada.h"

#include "cycle/contexto_linha.h"
#include "cycle/thread_leitura.h"
#include "devices/gerente_links.h"
#include "devices/parametrizacao_periferico.h"
#include "shared/excecoes.h"
#include "shared/rotinas_banco.h"
#include "platform/db/session.h"
#include "platform/erro.h"
#include "station/avisos.h"
#include "station/figuras_dia.h"
#include "station/relatorio_erros.h"
#include "station/rotulo_elidido.h"
#include "station/tf_preview.h"
#include "station/vigia_falhas.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLocale>
#include <QScreen>
#include <QSettings>
#include <QVBoxLayout>

namespace velta {

namespace {

const QColor kVerde(0, 128, 0);
const QColor kVermelhoEscuro(204, 0, 0);
const QColor kCinza(160, 160, 164);

QFrame *QuadradoLegenda(QWidget *pai, const QColor &cor, const QString &nome)
{
    auto *q = new QFrame(pai);
    q->setObjectName(nome);
    q->setFixedSize(12, 12);
    q->setFrameShape(QFrame::Box);
    q->setAutoFillBackground(true);
    QPalette p = q->palette();
    p.setColor(QPalette::Window, cor);
    q->setPalette(p);
    return q;
}

/// A one-line label's text, whole in its tooltip (the label cuts it at the end when too long).
void DefinirTexto(QLabel *rotulo, const QString &texto)
{
    rotulo->setText(texto);
    rotulo->setToolTip(texto);
}

/// Rejects every open dialog and message box of the application and closes open menus, so that
/// no question to the operator holds up the station's ending.
void FecharDialogosAbertos()
{
    while (QWidget *menu = QApplication::activePopupWidget())
        if (!menu->close())
            break;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
            d->reject();
}

} // namespace

QString TextoBancoIndisponivel(const QDateTime &desde)
{
    return QStringLiteral("Banco de dados indisponível desde ") + desde.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"))
           + QStringLiteral(" - tentando reconectar...");
}

TF_ProducaoAutomatizada::TF_ProducaoAutomatizada(QWidget *parent)
    : QWidget(parent, Qt::Window), m_fabricaThread(&TThreadLeitura::Create)
{
    setObjectName(QStringLiteral("F_ProducaoAutomatizada"));
    setWindowTitle(QStringLiteral("Produção Automática - Conexão Balança/Leitor Serial"));
    setFont(QFont(QStringLiteral("Tahoma"), 9));
    setMinimumSize(900, 600);

    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);

    // top panel: line, date, station, start/stop, status line
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *topo = new QVBoxLayout(Panel1);
    auto *campos = new QHBoxLayout;
    auto coluna = [&](const QString &rotulo, QWidget *campo, int esticar) {
        auto *c = new QVBoxLayout;
        c->addWidget(new QLabel(rotulo, Panel1));
        c->addWidget(campo);
        campos->addLayout(c, esticar);
    };
    DBLookupComboBox1 = new QComboBox(Panel1);
    DBLookupComboBox1->setObjectName(QStringLiteral("DBLookupComboBox1"));
    cxDateEdit1 = new QDateEdit(Panel1);
    cxDateEdit1->setObjectName(QStringLiteral("cxDateEdit1"));
    cxDateEdit1->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    cxDateEdit1->setCalendarPopup(true);
    edtestacao = new QLineEdit(Panel1);
    edtestacao->setObjectName(QStringLiteral("edtestacao"));
    edtestacao->setEnabled(false);
    coluna(QStringLiteral("Linha de Produção"), DBLookupComboBox1, 4);
    coluna(QStringLiteral("Data de Produção"), cxDateEdit1, 1);
    coluna(QStringLiteral("Estação de Trabalho"), edtestacao, 2);

    pnInicio = new QFrame(Panel1);
    pnInicio->setObjectName(QStringLiteral("pnInicio"));
    pnInicio->setAutoFillBackground(true);
    pnInicio->setMinimumSize(140, 48);
    auto *painelBotao = new QVBoxLayout(pnInicio);
    painelBotao->setContentsMargins(0, 0, 0, 0);
    btnInicio = new QPushButton(QStringLiteral("Iniciar"), pnInicio);
    btnInicio->setObjectName(QStringLiteral("btnInicio"));
    btnInicio->setFlat(true);
    btnInicio->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    QFont fonteBotao = btnInicio->font();
    fonteBotao.setBold(true);
    fonteBotao.setPointSize(14);
    btnInicio->setFont(fonteBotao);
    btnInicio->setStyleSheet(QStringLiteral("QPushButton { color: white; border: none; }"));
    painelBotao->addWidget(btnInicio);
    campos->addWidget(pnInicio, 1);
    topo->addLayout(campos);

    edtprogresso = new QLineEdit(QStringLiteral("Parado"), Panel1);
    edtprogresso->setObjectName(QStringLiteral("edtprogresso"));
    edtprogresso->setReadOnly(true);
    QFont fonteStatus = edtprogresso->font();
    fonteStatus.setPixelSize(32);
    edtprogresso->setFont(fonteStatus);
    topo->addWidget(edtprogresso);
    raiz->addWidget(Panel1);

    // the fault banner: one red line per fault while it lasts
    pnFalhas = new QFrame(this);
    pnFalhas->setObjectName(QStringLiteral("pnFalhas"));
    pnFalhas->setAutoFillBackground(true);
    {
        QPalette p = pnFalhas->palette();
        p.setColor(QPalette::Window, kVermelhoEscuro);
        p.setColor(QPalette::WindowText, Qt::white);
        pnFalhas->setPalette(p);
    }
    auto *faixaFalhas = new QVBoxLayout(pnFalhas);
    faixaFalhas->setContentsMargins(8, 4, 8, 4);
    faixaFalhas->setSpacing(2);
    pnFalhas->hide();
    raiz->addWidget(pnFalhas);

    // centre: grid and the right strip
    auto *meio = new QHBoxLayout;
    cxGrid1 = new QTableView(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setModel(&m_grade);
    cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cxGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    cxGrid1->verticalHeader()->hide();
    cxGrid1->setWordWrap(false);
    for (size_t c = 0; c < ColunasGrade().size(); ++c)
        cxGrid1->setColumnWidth(static_cast<int>(c), ColunasGrade()[c].largura);
    // on a wide screen the message column takes the room left, so long messages read whole
    cxGrid1->horizontalHeader()->setStretchLastSection(true);
    // under the grid, the selected row's message (the newest row's while none is selected): a
    // refused box's reason reads without scrolling the grid to its last column
    auto *colunaGrade = new QVBoxLayout;
    colunaGrade->setSpacing(0);
    colunaGrade->addWidget(cxGrid1, 1);
    lblMotivoLinha = new QLabel(this);
    lblMotivoLinha->setObjectName(QStringLiteral("lblMotivoLinha"));
    lblMotivoLinha->setWordWrap(true);
    lblMotivoLinha->setTextFormat(Qt::PlainText);
    lblMotivoLinha->setMargin(4);
    lblMotivoLinha->setMinimumHeight(2 * lblMotivoLinha->fontMetrics().lineSpacing() + 10);
    lblMotivoLinha->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblMotivoLinha->setAutoFillBackground(true);
    colunaGrade->addWidget(lblMotivoLinha);
    meio->addLayout(colunaGrade, 1);
    MontarResumo(meio);
    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto *faixa = new QVBoxLayout(Panel2);
    btnatualizar = new QToolButton(Panel2);
    btnatualizar->setObjectName(QStringLiteral("btnatualizar"));
    btnatualizar->setToolTip(QStringLiteral("Atualiza Informações"));
    btnatualizar->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    btnatualizar->setIconSize(QSize(32, 32));
    btnTabelaErros = new QToolButton(Panel2);
    btnTabelaErros->setObjectName(QStringLiteral("btnTabelaErros"));
    btnTabelaErros->setToolTip(QStringLiteral("Tabela de Erros PLC/ERP"));
    btnTabelaErros->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    btnTabelaErros->setIconSize(QSize(32, 32));
    faixa->addWidget(btnatualizar);
    faixa->addWidget(btnTabelaErros);
    faixa->addStretch();
    meio->addWidget(Panel2);
    raiz->addLayout(meio, 1);

    // legend
    pnLegenda = new QFrame(this);
    pnLegenda->setObjectName(QStringLiteral("pnLegenda"));
    auto *legenda = new QHBoxLayout(pnLegenda);
    legenda->addWidget(new QLabel(QStringLiteral("Legendas:"), pnLegenda));
    pnERROR_9999 = QuadradoLegenda(pnLegenda, QColor(255, 117, 117), QStringLiteral("pnERROR_9999"));
    legenda->addWidget(pnERROR_9999);
    legenda->addWidget(new QLabel(QStringLiteral("Erros gerais"), pnLegenda));
    pnERROR_0005 = QuadradoLegenda(pnLegenda, QColor(255, 255, 128), QStringLiteral("pnERROR_0005"));
    legenda->addWidget(pnERROR_0005);
    legenda->addWidget(new QLabel(QStringLiteral("Caixa já utilizada"), pnLegenda));
    lblF10 = new QLabel(QStringLiteral("F10"), pnLegenda);
    lblF10->hide();
    lblPararAsuan = new QLabel(QStringLiteral("- Parar Automação Asuan"), pnLegenda);
    lblPararAsuan->hide();
    legenda->addWidget(lblF10);
    legenda->addWidget(lblPararAsuan);
    legenda->addStretch();
    cbMonitorar = new QCheckBox(QStringLiteral("Monitorar"), pnLegenda);
    cbMonitorar->setObjectName(QStringLiteral("cbMonitorar"));
    cbMonitorar->hide();
    cbReiniciaThread = new QCheckBox(QStringLiteral("Reiniciar Processo Automaticamente"), pnLegenda);
    cbReiniciaThread->setObjectName(QStringLiteral("cbReiniciaThread"));
    cbReiniciaThread->hide();
    legenda->addWidget(cbMonitorar);
    legenda->addWidget(cbReiniciaThread);
    raiz->addWidget(pnLegenda);

    // monitor log
    pnlLog = new QFrame(this);
    pnlLog->setObjectName(QStringLiteral("pnlLog"));
    pnlLog->setFixedHeight(83);
    auto *log = new QVBoxLayout(pnlLog);
    log->setContentsMargins(0, 0, 0, 0);
    mmMonitorar = new QPlainTextEdit(pnlLog);
    mmMonitorar->setObjectName(QStringLiteral("mmMonitorar"));
    mmMonitorar->setReadOnly(true);
    mmMonitorar->hide();
    log->addWidget(mmMonitorar);
    pnlLog->hide();
    raiz->addWidget(pnlLog);

    m_timerEncerramento = new QTimer(this);
    m_timerEncerramento->setInterval(20);
    connect(m_timerEncerramento, &QTimer::timeout, this, [this] { VerificarEncerramento(); });

    TimerThread = new QTimer(this);
    TimerThread->setObjectName(QStringLiteral("TimerThread"));
    TimerThread->setInterval(1500000);

    m_grade.setCores(pnERROR_9999->palette().color(QPalette::Window), pnERROR_0005->palette().color(QPalette::Window));

    // every handler runs guarded: an exception that escapes it goes to the library's handler
    connect(DBLookupComboBox1, &QComboBox::currentIndexChanged, this, [this](int indice) {
        Protegido(this, [&] {
            m_listaLinhas.moveTo(indice);
            LinhaEscolhida();
        });
    });
    connect(cxDateEdit1, &QDateEdit::dateChanged, this, [this] { Protegido(this, [&] { AtualizarBotaoInicio(); }); });
    connect(cxDateEdit1, &QDateEdit::dateChanged, this, [this] {
        if (m_mostrada && !m_timerFiguras->isActive())
            m_timerFiguras->start();
    });
    connect(btnInicio, &QPushButton::clicked, this, [this] { Protegido(this, [&] { btnInicioClick(); }); });
    connect(btnatualizar, &QToolButton::clicked, this, [this] { Protegido(this, [&] { btnatualizarClick(); }); });
    connect(btnTabelaErros, &QToolButton::clicked, this, [this] { Protegido(this, [&] { btnTabelaErrosClick(); }); });
    connect(edtprogresso, &QLineEdit::textChanged, this, &TF_ProducaoAutomatizada::edtprogressoChange);
    // a status longer than its line shows its start (what failed), not its end: the read-only
    // line keeps its cursor at the start, where each setText (also of the same text) puts it last
    connect(edtprogresso, &QLineEdit::cursorPositionChanged, this, [this](int, int nova) {
        if (nova != 0)
            edtprogresso->setCursorPosition(0);
    });
    connect(cbMonitorar, &QCheckBox::toggled, this, &TF_ProducaoAutomatizada::cbMonitorarClick);
    connect(cbReiniciaThread, &QCheckBox::toggled, this,
            [this](bool marcado) { m_estacao.cbReiniciaThread = marcado; });
    connect(TimerThread, &QTimer::timeout, this, [this] { Protegido(this, [&] { TimerThreadTimer(); }); });

    m_estacao.Monitoragem = [this](const QString &mensagem) { Monitoragem(mensagem); };
    m_estacao.Avisar = &MostrarAviso;

    m_vigia = new TVigiaFalhas(this);
    {
        // settings of the station's configuration file: minutes without a box before the line is
        // called stalled, seconds a statement may wait before the database is called unanswering
        QSettings config(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("velta"), QStringLiteral("producao"));
        bool ok = false;
        const double parada = config.value(QStringLiteral("estacao/minutos_sem_caixa")).toDouble(&ok);
        if (ok && parada > 0)
            m_vigia->definirLimiteParada(std::chrono::milliseconds(static_cast<qint64>(parada * 60000)));
        const double espera = config.value(QStringLiteral("estacao/segundos_espera_banco")).toDouble(&ok);
        if (ok && espera > 0)
            m_vigia->definirLimiteEsperaBanco(std::chrono::milliseconds(static_cast<qint64>(espera * 1000)));
    }
    connect(m_vigia, &TVigiaFalhas::mudou, this, &TF_ProducaoAutomatizada::AtualizarFalhas);
    m_timerFalhas = new QTimer(this);
    m_timerFalhas->setInterval(1000);  // the banner's "há N s" goes on
    connect(m_timerFalhas, &QTimer::timeout, this, &TF_ProducaoAutomatizada::AtualizarFalhas);
    m_timerFiguras = new QTimer(this);
    m_timerFiguras->setSingleShot(true);
    m_timerFiguras->setInterval(500);  // a busy line's refreshes read the figures once
    connect(m_timerFiguras, &QTimer::timeout, this, [this] {
        try {
            // never behind a statement that waits (a locked plant): the window would freeze with it
            const auto sessao = db::RegistroBancos::Buscar(m_listaLinhas.databaseName());
            if (sessao && sessao->situacao().instrucaoDesdeMs != 0) {
                m_timerFiguras->start();
                return;
            }
            AtualizarFiguras();
        } catch (const Erro &) {
            // the database is away: the figures stay as they were, the banner says why
        }
    });
    connect(&m_grade, &QAbstractItemModel::modelReset, this, &TF_ProducaoAutomatizada::AtualizarMotivoLinha);
    connect(cxGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TF_ProducaoAutomatizada::AtualizarMotivoLinha);
    edtprogressoChange(edtprogresso->text());
    TituloExecutando(false);
}

TF_ProducaoAutomatizada::~TF_ProducaoAutomatizada()
{
    // A thread still running would use this window's statements: it is asked to stop and give up
    // its waits, and awaited before anything of the window goes. A window closed as it should has
    // none left; one destroyed without closing serves the main thread's calls while it waits.
    m_estacao.Monitoragem = [](const QString &) {};
    if (m_estacao.observador == m_vigia)
        m_estacao.observador = m_vigia->externo();
    if (m_thread)
        m_encerrando.push_back(std::move(m_thread));
    for (auto &t : m_encerrando)
        t->Abandonar();
    for (auto &t : m_encerrando) {
        while (!t->wait(QDeadlineTimer(20))) {
            FecharDialogosAbertos();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }
    m_encerrando.clear();
}

bool TF_ProducaoAutomatizada::executando() const
{
    return btnInicio->text() == QLatin1String("Parar");
}

TFornecedor TF_ProducaoAutomatizada::fornecedorThread() const
{
    return m_thread ? m_thread->fornecedor() : TFornecedor::Serial;
}

void TF_ProducaoAutomatizada::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_mostrada) {
        m_mostrada = true;
        Protegido(this, [&] { FormShow(); });
    }
}

void TF_ProducaoAutomatizada::FormShow()
{
    // Where no window manager maximises the window, it still takes the screen's available area.
    if (QScreen *tela = screen(); tela && !isMaximized() && !isFullScreen())
        setGeometry(tela->availableGeometry());
    setWindowState(windowState() | Qt::WindowMaximized);
    auto &e = m_estacao;
    AbrirListaLinhas(m_listaLinhas, e);

    {
        const QSignalBlocker bloqueio(DBLookupComboBox1);
        DBLookupComboBox1->clear();
        for (m_listaLinhas.first(); !m_listaLinhas.eof(); m_listaLinhas.next())
            DBLookupComboBox1->addItem(m_listaLinhas.fieldByName(QStringLiteral("DESCRICAO")).asString(),
                                       m_listaLinhas.fieldByName(QStringLiteral("ID_LINHA_PRODUCAO")).asFloat());
        m_listaLinhas.first();
        DBLookupComboBox1->setCurrentIndex(m_listaLinhas.isEmpty() ? -1 : 0);
    }
    const TFornecedor fornecedor =
        FornecedorDeTexto(m_listaLinhas.fieldByName(QStringLiteral("FORNECEDOR_ESTEIRA_AUTOMAT")).asString());
    setWindowTitle(fornecedor == TFornecedor::Asuan
                       ? QStringLiteral("Produção Automática - Asuan")
                       : QStringLiteral("Produção Automática - Conexão Balança/Leitor Serial"));
    LinhaEscolhida();

    e.dataProducao = SomenteData(DataHoraServidor());
    {
        const QSignalBlocker bloqueio(cxDateEdit1);
        cxDateEdit1->setDate(ParaQDate(e.dataProducao));
    }
    e.nomeEstacao = NomeEstacao();
    edtestacao->setText(e.nomeEstacao);
    AtualizarBotaoInicio();

    AbrirParametrosEmpresa(e, e.LinhaOuNula().codigoEmpresa);

    edtprogresso->setText(QStringLiteral("Aguardando iniciar o processo..."));
    TimerThread->stop();
    TimerThread->setInterval(1500000);
    emit mostrada();
}

bool TF_ProducaoAutomatizada::SelecionarLinha(double idLinhaProducao)
{
    const int indice = DBLookupComboBox1->findData(idLinhaProducao);
    if (indice < 0)
        return false;
    DBLookupComboBox1->setCurrentIndex(indice);
    return true;
}

void TF_ProducaoAutomatizada::LinhaEscolhida()
{
    m_estacao.linha = LinhaDaLista(m_listaLinhas);
    AtualizarBotaoInicio();
    AbrirProcessosLinha(m_estacao);
    if (m_mostrada && !m_timerFiguras->isActive())
        m_timerFiguras->start();  // the figures of the line now selected
}

void TF_ProducaoAutomatizada::CorPainel(const QColor &cor)
{
    QPalette pal = pnInicio->palette();
    pal.setColor(QPalette::Window, cor);
    pnInicio->setPalette(pal);
}

void TF_ProducaoAutomatizada::AtualizarBotaoInicio()
{
    if (!edtestacao->text().isEmpty() && !DBLookupComboBox1->currentText().isEmpty() && !cxDateEdit1->text().isEmpty()) {
        if (btnInicio->text() != QLatin1String("Parar")) {
            CorPainel(kVerde);
            pnInicio->setEnabled(true);
        } else {
            btnInicio->setText(QStringLiteral("Parar"));
            CorPainel(kVermelhoEscuro);
        }
    } else {
        CorPainel(kCinza);
        pnInicio->setEnabled(false);
    }
}

void TF_ProducaoAutomatizada::TituloExecutando(bool emExecucao)
{
    Qt::WindowFlags f = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint;
    if (!emExecucao)
        f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (windowFlags() == f)
        return;
    const bool visivel = isVisible();
    setWindowFlags(f);
    if (visivel)
        show();
}

void TF_ProducaoAutomatizada::IniciarThread()
{
    if (m_fechando)
        return;
    mmMonitorar->clear();
    m_estacao.dataProducao = ParaTDateTime(cxDateEdit1->date());
    {
        // the thread's creation may show warnings, during which the window may be asked to close
        m_iniciando = true;
        struct Fim {
            bool &f;
            ~Fim() { f = false; }
        } fim{m_iniciando};
        // the station's fault watcher hears the thread, its links and label jobs first and hands
        // everything on to the host's observer
        if (m_estacao.observador != m_vigia) {
            m_vigia->definirExterno(m_estacao.observador);
            m_estacao.observador = m_vigia;
        }
        m_thread = m_fabricaThread(m_estacao, edtprogresso);
    }
    if (m_fechando) {
        m_thread.reset();  // never started: the window is ending
        return;
    }
    TThreadLeitura *t = m_thread.get();
    connect(t, &QThread::finished, this, [this, t] { Protegido(this, [&] { ExecutarDepoisThread(t); }); },
            Qt::QueuedConnection);
    connect(t, &TThreadLeitura::atualizarGrade, this, [this] {
        Protegido(this, [&] {
            // a refresh while the database is away waits for the next one; no dialog for it
            try {
                btnatualizarClick();
            } catch (const ErroConexaoBanco &) {
                edtprogresso->setText(TextoBancoIndisponivel(QDateTime::currentDateTime()));
            }
        });
    });
    // while the database is away the status line says so; the thread's next status replaces it
    connect(t, &TThreadLeitura::bancoIndisponivel, this, [this, t](const QDateTime &desde) {
        if (m_thread.get() == t)
            edtprogresso->setText(TextoBancoIndisponivel(desde));
    }, Qt::QueuedConnection);
    connect(t, &TThreadLeitura::estacaoDeveParar, this, [this, t] {
        if (m_thread.get() == t && executando())
            ControlarProcesso(0);
    }, Qt::QueuedConnection);
    // A link of the line that is down shows on the status line (which device, since when) instead
    // of the waiting text, which comes back with the link.
    ICapturaCaixa *captura = t->captura();
    std::shared_ptr<db::Session> sessao;
    try {
        sessao = db::RegistroBancos::Buscar(m_listaLinhas.databaseName());
    } catch (const Erro &) {
        // no session under the window's database name: the database's lamp only follows the thread
    }
    m_vigia->iniciar(m_estacao.LinhaOuNula().idLinhaProducao, sessao);
    if (TGerenteLinks *links = captura ? captura->links() : nullptr) {
        connect(links, &TGerenteLinks::linkMudou, this, [this, t, captura, links] {
            if (m_thread.get() != t || !executando())
                return;
            const QString queda = links->textoStatus();
            edtprogresso->setText(queda.isEmpty() ? captura->TextoAguardando() : queda);
        });
        connect(links, &TGerenteLinks::linkMudou, m_vigia,
                [this, t](const QString &nome, TEstadoLink estado, const QString &motivo, const QDateTime &desde) {
                    if (m_thread.get() == t)
                        m_vigia->enlaceDispositivo(nome, estado, motivo, desde);
                });
        for (TLink *l : links->links())
            m_vigia->enlaceDispositivo(l->nome(), l->estado(), l->motivo(), l->desde());
    }
    ControlarProcesso(1);
    if (t->pedidoParada())  // the equipment already refused while the thread was being made
        ControlarProcesso(0);
}

void TF_ProducaoAutomatizada::btnInicioClick()
{
    if (btnInicio->text() != QLatin1String("Iniciar")) {
        m_estacao.vReiniciaThread = false;
        ControlarProcesso(0);
    } else {
        IniciarThread();
    }
}

void TF_ProducaoAutomatizada::ControlarProcesso(int modo)
{
    if (modo == 1) {
        TituloExecutando(true);
        m_estacao.vErroThread = false;
        m_estacao.vReiniciaThread = cbReiniciaThread->isChecked();
        edtprogresso->setText(QStringLiteral("Aguardando a pesagem..."));
        btnInicio->setText(QStringLiteral("Parar"));
        CorPainel(kVermelhoEscuro);
        if (fornecedorThread() == TFornecedor::Asuan)
            TimerThread->start();
        if (m_thread) {
            m_thread->LimparDadosLeitura();
            const Variante rendimento = BuscarConfiguracaoSistema(QStringLiteral("utiliza_rendimento"));
            m_thread->utiliza_rendimento = rendimento.isNull() ? Variante::Numero(0) : rendimento;
            m_thread->idioma = 0;
            if (!m_thread->isRunning() && !m_thread->isFinished())
                m_thread->start();
        }
        DBLookupComboBox1->setEnabled(false);
        cxDateEdit1->setEnabled(false);
        return;
    }
    TituloExecutando(false);
    m_vigia->parar();
    edtprogresso->setText(QStringLiteral("Parado"));
    btnInicio->setText(QStringLiteral("Iniciar"));
    CorPainel(kVerde);
    if (fornecedorThread() == TFornecedor::Asuan)
        TimerThread->stop();
    if (m_thread) {
        // the loop is told first, so that what is closed next is not taken for a failure
        if (!m_thread->isFinished())
            m_thread->Terminate();
        m_thread->PararEstacao();
        if (!m_thread->isFinished())
            m_thread->DesconectarThread();
        Monitoragem(QStringLiteral("Finalizando Processo"));
        // the thread ends after its current box; the window no longer calls it
        m_thread->SoltarStatus();
        if (m_thread->isFinished())
            m_thread.reset();
        else
            m_encerrando.push_back(std::move(m_thread));
    }
    LiberarSelecao();
}

void TF_ProducaoAutomatizada::LiberarSelecao()
{
    // A stopped thread still finishing its box reads the window's line, process and parameter
    // statements: the line and the date are given back only once no thread is left.
    const bool livre = !executando() && !m_thread && m_encerrando.empty();
    DBLookupComboBox1->setEnabled(livre);
    cxDateEdit1->setEnabled(livre);
}

void TF_ProducaoAutomatizada::ExecutarDepoisThread(TThreadLeitura *thread)
{
    // the thread may already be gone (freed by the close); it is only used while still held
    bool conhecida = m_thread && m_thread.get() == thread;
    for (const auto &t : m_encerrando)
        conhecida = conhecida || t.get() == thread;
    if (conhecida && thread->wait(QDeadlineTimer(500)))
        thread->DesconectarAoFim();
    const bool atual = m_thread && m_thread.get() == thread;
    // A thread that ended after a timed restart is not the current one: its end leaves the new
    // thread's status alone.
    if (atual || !m_thread)
        edtprogresso->setText(QStringLiteral("Parado"));
    if (atual)
        m_vigia->parar();  // the line no longer runs: no fault of it is shown
    if (atual) {
        if (m_estacao.vErroThread)
            ControlarProcesso(0);  // moves the ended thread out of m_thread
    }
    // free the ended thread (it is never used again)
    if (m_thread && m_thread.get() == thread)
        m_thread.reset();
    for (auto it = m_encerrando.begin(); it != m_encerrando.end(); ++it) {
        if (it->get() == thread) {
            m_encerrando.erase(it);
            break;
        }
    }
    LiberarSelecao();
    if ((atual || !m_thread) && m_estacao.vReiniciaThread && !m_fechando && !m_thread)
        IniciarThread();
}

void TF_ProducaoAutomatizada::btnatualizarClick()
{
    m_grade.abrir(ParaTDateTime(cxDateEdit1->date()), m_estacao.LinhaOuNula().idLinhaProducao);
    if (!m_timerFiguras->isActive())
        m_timerFiguras->start();
}

void TF_ProducaoAutomatizada::MontarResumo(QHBoxLayout *meio)
{
    pnResumo = new QFrame(this);
    pnResumo->setObjectName(QStringLiteral("pnResumo"));
    pnResumo->setFrameShape(QFrame::StyledPanel);
    pnResumo->setFixedWidth(290);
    auto *coluna = new QVBoxLayout(pnResumo);
    auto titulo = [&](const QString &texto) {
        auto *l = new QLabel(texto, pnResumo);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        coluna->addWidget(l);
    };
    titulo(QStringLiteral("Enlaces da linha"));
    pnEnlaces = new QFrame(pnResumo);
    pnEnlaces->setObjectName(QStringLiteral("pnEnlaces"));
    auto *grade = new QGridLayout(pnEnlaces);
    grade->setContentsMargins(0, 0, 0, 0);
    grade->setColumnStretch(1, 1);
    coluna->addWidget(pnEnlaces);

    titulo(QStringLiteral("Produção do dia"));
    auto figura = [&](const QString &nome) {
        auto *l = new TRotuloElidido(pnResumo);
        l->setObjectName(nome);
        coluna->addWidget(l);
        return l;
    };
    lblGravadas = figura(QStringLiteral("lblGravadas"));
    lblQuilos = figura(QStringLiteral("lblQuilos"));
    lblRecusadas = figura(QStringLiteral("lblRecusadas"));
    lblUltimaCaixa = figura(QStringLiteral("lblUltimaCaixa"));

    titulo(QStringLiteral("Recusas do dia por motivo"));
    tbMotivos = new QTableWidget(0, 2, pnResumo);
    tbMotivos->setObjectName(QStringLiteral("tbMotivos"));
    tbMotivos->setHorizontalHeaderLabels({QStringLiteral("Qtd"), QStringLiteral("Motivo")});
    tbMotivos->verticalHeader()->hide();
    tbMotivos->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    tbMotivos->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    tbMotivos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tbMotivos->setSelectionMode(QAbstractItemView::NoSelection);
    // a reason's whole text, on as many lines as it takes
    tbMotivos->setWordWrap(true);
    tbMotivos->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tbMotivos->setTextElideMode(Qt::ElideRight);
    tbMotivos->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    coluna->addWidget(tbMotivos, 1);
    meio->addWidget(pnResumo);

    DefinirTexto(lblGravadas, QStringLiteral("Caixas gravadas: 0"));
    DefinirTexto(lblQuilos, QStringLiteral("Peso líquido: 0,000 kg"));
    DefinirTexto(lblRecusadas, QStringLiteral("Recusadas: 0"));
    DefinirTexto(lblUltimaCaixa, QStringLiteral("Última caixa: -"));
}

void TF_ProducaoAutomatizada::AtualizarFiguras()
{
    if (!m_estacao.linha)
        return;
    const TFigurasDia f = LerFigurasDia(ParaTDateTime(cxDateEdit1->date()), m_estacao.linha->idLinhaProducao);
    const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    DefinirTexto(lblGravadas, QStringLiteral("Caixas gravadas: %1").arg(br.toString(f.gravadas)));
    DefinirTexto(lblQuilos, QStringLiteral("Peso líquido: %1 kg").arg(br.toString(f.quilosLiquidos, 'f', 3)));
    DefinirTexto(lblRecusadas, QStringLiteral("Recusadas: %1").arg(br.toString(f.recusadas)));
    DefinirTexto(lblUltimaCaixa, QStringLiteral("Última caixa: %1")
                           .arg(f.ultimaCaixa.isValid() ? f.ultimaCaixa.toString(QStringLiteral("HH:mm:ss")) : QStringLiteral("-")));
    tbMotivos->setRowCount(static_cast<int>(f.motivos.size()));
    for (int i = 0; i < static_cast<int>(f.motivos.size()); ++i) {
        const TRecusaMotivo &m = f.motivos[static_cast<size_t>(i)];
        auto *qtd = new QTableWidgetItem(QString::number(m.quantidade));
        qtd->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto *texto = new QTableWidgetItem(m.texto);
        texto->setToolTip(m.codigo + QStringLiteral(": ") + m.texto);
        tbMotivos->setItem(i, 0, qtd);
        tbMotivos->setItem(i, 1, texto);
    }
}

QStringList TF_ProducaoAutomatizada::textosFalhas() const
{
    QStringList r;
    if (pnFalhas->isHidden())
        return r;
    for (const TRotuloElidido *l : m_rotulosFalhas)
        if (!l->isHidden())
            r << l->text();
    return r;
}

void TF_ProducaoAutomatizada::AtualizarFalhas()
{
    const TEstadoFalhas &e = m_vigia->estado();
    const std::vector<TFalha> falhas = FalhasAtivas(e);
    const QDateTime agora = QDateTime::currentDateTime();
    while (m_rotulosFalhas.size() < falhas.size()) {
        auto *l = new TRotuloElidido(pnFalhas);
        l->setObjectName(QStringLiteral("lblFalha%1").arg(m_rotulosFalhas.size()));
        QFont f = l->font();
        f.setBold(true);
        f.setPointSize(14);
        l->setFont(f);
        pnFalhas->layout()->addWidget(l);
        m_rotulosFalhas.push_back(l);
    }
    for (size_t i = 0; i < m_rotulosFalhas.size(); ++i) {
        TRotuloElidido *l = m_rotulosFalhas[i];
        if (i < falhas.size()) {
            l->definirTexto(TextoFalha(falhas[i], agora));
            l->setProperty("tipo", NomeAlarme(falhas[i].tipo));
            l->show();
        } else {
            l->hide();
        }
    }
    pnFalhas->setVisible(!falhas.empty());
    if (falhas.empty())
        m_timerFalhas->stop();
    else if (!m_timerFalhas->isActive())
        m_timerFalhas->start();

    // the lamps: rebuilt as the links come and go
    auto *grade = static_cast<QGridLayout *>(pnEnlaces->layout());
    while (QLayoutItem *item = grade->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    int linha = 0;
    for (const TEnlaceEstacao &l : e.enlaces) {
        auto *lampada = new QFrame(pnEnlaces);
        lampada->setObjectName(QStringLiteral("lampada_") + NomeAlarme(l.tipo));
        lampada->setProperty("ativo", l.ativo);
        lampada->setProperty("conectando", l.conectando);
        lampada->setFixedSize(14, 14);
        lampada->setFrameShape(QFrame::Box);
        lampada->setAutoFillBackground(true);
        QPalette p = lampada->palette();
        p.setColor(QPalette::Window, !l.ativo ? QColor(220, 0, 0) : l.conectando ? QColor(230, 180, 0) : QColor(0, 170, 0));
        lampada->setPalette(p);
        auto *nome = new TRotuloElidido(pnEnlaces);
        nome->definirTexto(l.ativo ? l.nome : l.nome + QStringLiteral(" - ") + (l.motivo.isEmpty() ? QStringLiteral("sem conexão") : l.motivo));
        grade->addWidget(lampada, linha, 0);
        grade->addWidget(nome, linha, 1);
        ++linha;
    }
}

void TF_ProducaoAutomatizada::AtualizarMotivoLinha()
{
    const QModelIndex atual = cxGrid1->selectionModel() ? cxGrid1->selectionModel()->currentIndex() : QModelIndex();
    const int linha = atual.isValid() ? atual.row() : 0;
    const Variante m = m_grade.valor(linha, QStringLiteral("mensagem"));
    const QString texto = m.isNull() ? QString() : m.toString().trimmed();
    const QColor cor = CorFundoLinha(m, pnERROR_9999->palette().color(QPalette::Window),
                                     pnERROR_0005->palette().color(QPalette::Window));
    QPalette p = lblMotivoLinha->palette();
    p.setColor(QPalette::Window, cor.isValid() ? cor : palette().color(QPalette::Window));
    lblMotivoLinha->setPalette(p);
    lblMotivoLinha->setText(texto.isEmpty() ? QString() : QStringLiteral("Mensagem: ") + texto);
}

void TF_ProducaoAutomatizada::btnTabelaErrosClick()
{
    if (m_abrirTabelaErros)
        m_abrirTabelaErros(this);
    else
        AbrirTabelaErros(this, RelatorioErros());
}

ppRListError &TF_ProducaoAutomatizada::RelatorioErros()
{
    if (!m_ppRListError)
        m_ppRListError = std::make_unique<ppRListError>();
    return *m_ppRListError;
}

void TF_ProducaoAutomatizada::TimerThreadTimer()
{
    btnInicioClick();
    btnInicioClick();
}

void TF_ProducaoAutomatizada::edtprogressoChange(const QString &texto)
{
    // a link or the database that is away is written in red, like the stopped station
    const bool falha = texto == QLatin1String("Parado") || texto.contains(QStringLiteral(" sem conexão desde "))
                       || texto.startsWith(QStringLiteral("Banco de dados indisponível"));
    QPalette p = edtprogresso->palette();
    p.setColor(QPalette::Text, falha ? Qt::red : Qt::black);
    edtprogresso->setPalette(p);
}

void TF_ProducaoAutomatizada::cbMonitorarClick()
{
    m_monitorar = cbMonitorar->isChecked();
    if (cbMonitorar->isChecked()) {
        mmMonitorar->clear();
        mmMonitorar->show();
        pnlLog->show();
    } else {
        mmMonitorar->hide();
        pnlLog->hide();
    }
}

void TF_ProducaoAutomatizada::Monitoragem(const QString &mensagem)
{
    if (!m_monitorar.load())
        return;
    const QString linha =
        QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss:zzz")) + QStringLiteral(": ") + mensagem;
    // appended on the main thread, in the order handed over; the caller never waits
    QMetaObject::invokeMethod(this, [this, linha] { mmMonitorar->appendPlainText(linha); }, Qt::QueuedConnection);
}

void TF_ProducaoAutomatizada::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F10) {
        if (pnInicio->isEnabled())
            Protegido(this, [&] { btnInicioClick(); });
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TF_ProducaoAutomatizada::threadsPendentes() const
{
    if (m_iniciando || (m_thread && m_thread->isRunning()))
        return true;
    for (const auto &t : m_encerrando)
        if (t->isRunning())
            return true;
    return false;
}

void TF_ProducaoAutomatizada::Encerrar()
{
    m_fechando = true;
    TimerThread->stop();
    if (m_thread) {
        if (!m_thread->isFinished())
            m_thread->Terminate();
        m_thread->PararEstacao();
        m_thread->SoltarStatus();
        m_encerrando.push_back(std::move(m_thread));
    }
    for (auto &t : m_encerrando)
        t->Abandonar();
    FecharDialogosAbertos();
    if (!m_timerEncerramento->isActive())
        m_timerEncerramento->start();
}

void TF_ProducaoAutomatizada::VerificarEncerramento()
{
    // questions opened meanwhile (a warning of a thread still being created) are closed too
    FecharDialogosAbertos();
    if (threadsPendentes())
        return;
    m_timerEncerramento->stop();
    close();
}

void TF_ProducaoAutomatizada::closeEvent(QCloseEvent *event)
{
    if (executando() && event->spontaneous() && !m_fechando) {
        event->ignore();  // the title bar offers no closing while the station runs
        return;
    }
    // A thread may still finish its box, or wait for the main thread (a message, closing its
    // links): the close is refused for now and done again once every thread has ended, with the
    // event loop running meanwhile. No wait here: this handler may run inside another dialog's
    // event loop, which could then never return.
    if (threadsPendentes()) {
        event->ignore();
        Encerrar();
        return;
    }
    m_fechando = true;
    m_timerEncerramento->stop();
    if (m_thread)
        m_encerrando.push_back(std::move(m_thread));
    for (auto &t : m_encerrando)
        t->DesconectarAoFim();
    m_encerrando.clear();
    event->accept();
    emit fechada();
}

} // namespace velta
