/*
 * Builds the database rows that test stations need and then runs each station as a real reading
 * thread fed from memory. A plan is drawn up first, PrepararPlanta writes its terminals, orders
 * and pre-labels, and EstacaoConcorrente then turns the plan's serials into capture records that
 * its thread consumes. The database route must be registered before a station is constructed,
 * because the constructor relies on it to open statements on the station's own session. That
 * choice of session is held in one thread-local pointer, which both the constructing thread and
 * the reading thread set for themselves.
 */
#include "apoio_estacoes.h"

#include "devices/parametrizacao_periferico.h"
#include "shared/rotinas_banco.h"
#include "platform/datahora.h"
#include "platform/erro.h"
#include "platform/db/query.h"
#include "platform/db/session.h"
#include "cycle/contexto_linha.h"
#include "tests/support/portas_planta.h"

#include <QCoreApplication>
#include <QDir>
#include <algorithm>
#include <thread>

namespace velta::teste {

namespace {

// Empty in every new thread, and empty means "use the default session" in the route below. Setting
// it in one thread has no effect on another.
thread_local std::shared_ptr<db::Session> tl_sessao;

void Executar(db::Session &s, const QString &sql, std::vector<db::Parametro> p)
{
    s.executar(sql, p);
}

// Numbers travel as double, so ids and serials stay exact only up to 2^53, far above the values
// used here.
db::Parametro Num(const char *nome, double v)
{
    return db::Parametro{QString::fromLatin1(nome), Variante::Numero(v)};
}

db::Parametro Txt(const char *nome, const QString &v)
{
    return db::Parametro{QString::fromLatin1(nome), Variante::Texto(v)};
}

/// The model order and item of each line's product in the demo plant.
struct ModeloLinha {
    qint32 linha;
    double ordem;
    double item;
};
constexpr ModeloLinha kModelos[] = {{1, 2006, 3008}, {2, 2002, 3003}};

} // namespace

// The previous session is saved before the new one replaces it, so bindings can nest. The object
// must be destroyed on the thread that created it and in reverse order of creation, since the
// destructor writes to the current thread's pointer.
VinculoSessao::VinculoSessao(std::shared_ptr<db::Session> sessao) : m_anterior(tl_sessao)
{
    tl_sessao = std::move(sessao);
}

VinculoSessao::~VinculoSessao()
{
    tl_sessao = m_anterior;
}

void RotearDataBasePorThread(std::shared_ptr<db::Session> padrao)
{
    // The lambda runs on whichever thread asks for the database, so the choice is made at each
    // request and not at registration. It holds its own reference to `padrao`, which keeps that
    // session alive as long as the registration.
    db::RegistroBancos::Registrar(QStringLiteral("Data_Base"), [padrao]() -> std::shared_ptr<db::Session> {
        return tl_sessao ? tl_sessao : padrao;
    });
}

QString RegistroCaptura(qint64 codigoProduto, qint64 serial, int pecas, qint32 gramas)
{
    // Product 1005, serial 1100000, 10 pieces and 20000 g give "0000010050001100000R1010%20000g".
    // The widths are minimums: a longer number is not cut but shifts what follows it, so the
    // product must fit 9 digits, the serial 10 and the pieces 2. The grams have no padding and end
    // at the "g".
    return QStringLiteral("%1").arg(codigoProduto, 9, 10, QLatin1Char('0'))
           + QStringLiteral("%1").arg(serial, 10, 10, QLatin1Char('0')) + QStringLiteral("R10")
           + QStringLiteral("%1").arg(pecas, 2, 10, QLatin1Char('0')) + QStringLiteral("%")
           + QString::number(gramas) + QStringLiteral("g");
}

std::vector<PlanoEstacao> PlanoQuatroEstacoes(int caixas)
{
    std::vector<PlanoEstacao> planos;
    for (int e = 0; e < 4; ++e) {
        PlanoEstacao p;
        p.nome = QStringLiteral("ESTACAO%1").arg(e + 1, 2, 10, QLatin1Char('0'));
        p.linha = e < 2 ? 1 : 2;
        p.codigoProduto = e < 2 ? 1005 : 1003;
        p.pecas = e < 2 ? 10 : 6;
        p.gramas = e < 2 ? 20000 : 15000;
        // Each station has its own block of 100000 serials: the first starts at 1100000, the
        // second at 1200000. They stay distinct as long as `caixas` does not exceed 100000, and
        // they must, because each serial becomes the id of a pre-label.
        for (int i = 0; i < caixas; ++i)
            p.seriais.push_back(1000000 + (e + 1) * 100000 + i);
        planos.push_back(std::move(p));
    }
    return planos;
}

// Everything is written inside one transaction, and an exception on the way leaves before the
// commit at the end. `caixasPorItem` must be above zero because it is a divisor. The inserts copy
// demo rows through a select, so a missing model row inserts nothing and raises no error.
void PrepararPlanta(const PlantaTemporaria &planta, std::vector<PlanoEstacao> &planos, int caixasPorItem,
                    const QString &pastaEtiquetas)
{
    db::Session &s = *planta.sessao();
    db::Transacao t;
    // terminal rows: every station prints to a file of its own
    // the demo workstation's rows (1: company 1, 2: company 2) are the models of the stations' rows
    Executar(s, QStringLiteral("update velta_pcp.parametro_balanca set estacao = 'MODELO'"), {});
    double idTerminal = 100;
    for (const PlanoEstacao &p : planos) {
        // The company is looked up from the line because it doubles as the id of the model
        // terminal row to copy.
        const double empresa =
            s.executar(QStringLiteral("select codigo_empresa from velta_pcp.linha_producao where id_linha_producao = :l"),
                       {Num("l", p.linha)})
                .linhas.at(0)
                .at(0)
                .toDouble();
        const QString porta = QDir(pastaEtiquetas).filePath(p.nome + QStringLiteral(".zpl"));
        Executar(s,
                 QStringLiteral("insert into velta_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao, "
                                "balanca, porta, porta_leitor, tipo_leitor, porta_impressora_1, resolucao_impressora_zebra, "
                                "usa_spool_impressao_etiqueta, terminal_sem_porta_serial)\n"
                                "select :id, codigo_empresa, :e, balanca, porta, porta_leitor, tipo_leitor, :porta, "
                                "resolucao_impressora_zebra, 0, 1\n"
                                "  from velta_pcp.parametro_balanca where id_parametro_balanca = :c"),
                 {Num("id", idTerminal + 1), Txt("e", p.nome), Txt("porta", porta), Num("c", empresa)});
        // Only the model's default scale is copied. `idTerminal` is incremented here, after the
        // first insert used `idTerminal + 1`, so the terminal and its scale share one id: 101 for
        // the first station, 102 for the second.
        Executar(s,
                 QStringLiteral("insert into velta_pcp.parametro_balanca_item (id_parametro_balanca_item, "
                                "id_parametro_balanca, id_balanca, padrao, comunicacao, porta, ip, ip_porta, "
                                "detectar_porta_serial, protocolo_captura_peso, tamanho_buffer)\n"
                                "select :id, :id, i.id_balanca, i.padrao, i.comunicacao, i.porta, i.ip, i.ip_porta, "
                                "i.detectar_porta_serial, i.protocolo_captura_peso, i.tamanho_buffer\n"
                                "  from velta_pcp.parametro_balanca_item i where i.id_parametro_balanca = :c and i.padrao = 1"),
                 {Num("id", ++idTerminal), Num("c", empresa)});
    }
    // the demo's orders of these products are closed; the day's orders of the run replace them
    double proximaOrdem = 5000, proximoItem = 8000;
    for (const ModeloLinha &m : kModelos) {
        // Stations with the same line and product share one set of orders, so a product is listed
        // once however many stations weigh it.
        std::vector<qint64> produtos;  // the line's products, in the order of the plans
        for (const PlanoEstacao &p : planos)
            if (p.linha == m.linha && std::find(produtos.begin(), produtos.end(), p.codigoProduto) == produtos.end())
                produtos.push_back(p.codigoProduto);
        // The closed order still serves as the model below; its copies are given the open status
        // 'A' explicitly.
        if (!produtos.empty())
            Executar(s, QStringLiteral("update velta_pcp.tabela_pcp set situacao = 'C' where id_tabela_pcp = :o"),
                     {Num("o", m.ordem)});
        for (const qint64 produto : produtos) {
            int caixasLinha = 0;
            for (const PlanoEstacao &p : planos)
                if (p.linha == m.linha && p.codigoProduto == produto)
                    caixasLinha += static_cast<int>(p.seriais.size());
            // The division drops the remainder, so one extra order covers it and another is spare.
            // Two stations of 150 boxes with 12 per item give 300 / 12 + 2 = 27 orders, room for
            // 324 boxes.
            const int itens = caixasLinha / caixasPorItem + 2;
            // Taken before the loop advances the counter. At least two orders are created, so this
            // one exists when the pre-labels refer to it. With 27 orders for the first product it
            // is 5001, and the next product starts at 5028.
            const double primeira = proximaOrdem + 1;
            for (int i = 0; i < itens; ++i) {
                const double ordem = ++proximaOrdem;
                Executar(s,
                         QStringLiteral("insert into velta_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, id_linha_producao, "
                                        "descricao, situacao, data_programacao, prioridade_producao, operacao, origem, "
                                        "id_ordem_venda, id_turno)\n"
                                        "select :novo, codigo_empresa, id_linha_producao, descricao, 'A', data_programacao, :prio, "
                                        "operacao, origem, id_ordem_venda, id_turno from velta_pcp.tabela_pcp where id_tabela_pcp = :o"),
                         {Num("novo", ordem), Num("prio", i + 1), Num("o", m.ordem)});
                Executar(s,
                         QStringLiteral("insert into velta_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, "
                                        "sequencial_produto, situacao, tipo_unidade_medida, quantidade_produzir, "
                                        "quantidade_produzida, tolerancia, id_processo, prioridade_producao, dias_validade, "
                                        "dias_congelamento, qtd_minima_pecas, qtd_maxima_pecas, limite_minimo_peso, "
                                        "limite_maximo_peso, fator_rastreabilidade_desossa, id_layout_exp, id_ordem_venda, "
                                        "exige_etiqueta_interna)\n"
                                        "select :novo, :ordem, (select sequencial_produto from velta_ven.produto where "
                                        "codigo_produto = :produto), 'A', 'U', :qtd, 0, tolerancia, id_processo, "
                                        "prioridade_producao, dias_validade, dias_congelamento, qtd_minima_pecas, "
                                        "qtd_maxima_pecas, limite_minimo_peso, limite_maximo_peso, fator_rastreabilidade_desossa, "
                                        "id_layout_exp, id_ordem_venda, exige_etiqueta_interna\n"
                                        "  from velta_pcp.item_tabela_pcp where id_item_tabela_pcp = :i"),
                         {Num("novo", ++proximoItem), Num("ordem", ordem), Num("qtd", caixasPorItem), Num("i", m.item),
                          Num("produto", static_cast<double>(produto))});
            }
            // one pre-label per box, printed now for the first order of the line and product
            for (const PlanoEstacao &p : planos) {
                if (p.linha != m.linha || p.codigoProduto != produto)
                    continue;
                for (const qint64 serial : p.seriais) {
                    Executar(s,
                             QStringLiteral("insert into velta_pcp.pre_etiqueta (id_pre_etiqueta, id_alfa, id_linha_producao, "
                                            "sequencial_produto, id_tabela_pcp, pecas, data_criacao, amostra, amostra_automatica)\n"
                                            "select :serial, :alfa, :linha, sequencial_produto, :ordem, :pecas, sysdate, 'N', 0\n"
                                            "  from velta_ven.produto where codigo_produto = :produto"),
                             {Num("serial", static_cast<double>(serial)), Txt("alfa", QString::number(serial)),
                              Num("linha", p.linha), Num("ordem", primeira), Num("pecas", p.pecas),
                              Num("produto", static_cast<double>(p.codigoProduto))});
                }
            }
        }
    }
    // the stations' rows were copied from the demo's: none of them reaches a demo on this machine
    MoverPortasPlanta(s, PortasPlanta::Livres());
    t.confirmar();
}

/// Hands out the station's records one per call; once they are all taken, the next call means the
/// last box has finished, and it waits for the stop like an idle line.
class EstacaoConcorrente::Captura : public ICapturaCaixa {
public:
    Captura(EstacaoConcorrente &e, TDadosCiclo &d) : m_e(e), m_d(d)
    {
        // All records are built up front, on the constructing thread, so the reading thread only
        // takes them from the queue.
        for (const qint64 serial : e.m_plano.seriais)
            m_registros.push_back(RegistroCaptura(e.m_plano.codigoProduto, serial, e.m_plano.pecas, e.m_plano.gramas));
    }
    TLeituraCaixa LerDadosEsteira(const std::atomic<bool> &parar) override
    {
        // This can't be done in the constructor, which runs on another thread and would set that
        // thread's pointer instead.
        if (!tl_sessao)
            tl_sessao = m_e.m_sessao;  // the reading thread works on its station's session
        m_d.vERRO.clear();
        if (!m_registros.empty()) {
            const QString r = m_registros.front();
            m_registros.pop_front();
            return TLeituraCaixa::DoRegistro(r, m_d.Fornecedor());
        }
        // Reached at once for a plan without serials. The flag is raised before the wait so that
        // aguardarEParar can see it and ask for the stop that ends this loop.
        m_e.m_terminou = true;
        while (!parar.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return {};
    }
    void Responder(const QString &) override {}
    void LimparDadosLeitura() override {}
    void FecharDispositivos() override {}
    void Aguardando() override {}
    void Sincronizar() override {}
    void PararEstacao() override {}
    void DesconectarThread() override {}

private:
    EstacaoConcorrente &m_e;
    TDadosCiclo &m_d;
    std::deque<QString> m_registros;
};

/// The real production rules, with labels printed without the pause that paces a printer.
class EstacaoConcorrente::Regras : public IRegrasCaixa {
public:
    // The pause is removed at construction, before the first box can be processed; the other
    // methods only forward to the real cycle.
    Regras(TContextoEstacao &e, TDadosCiclo &d) : m_r(e, d) { m_r.estado().opcoesEtiqueta.pausaAposCopia = std::chrono::milliseconds(0); }
    void SemearAleatorio() override { m_r.SemearAleatorio(); }
    void ProcessarCaixa() override { m_r.ProcessarCaixa(); }
    void GravarFalhaCiclo() override { m_r.GravarFalhaCiclo(); }
    void GravarFalhaGeral(const QString &m) override { m_r.GravarFalhaGeral(m); }

private:
    TCicloCaixa m_r;
};

// The order matters: the session is bound first, the line's context is opened next, and only then
// are the line's settings read into the thread's data. The binding ends with the constructor,
// giving the calling thread its previous session back. The thread is created here but does not run
// until iniciar.
EstacaoConcorrente::EstacaoConcorrente(const PlantaTemporaria &planta, PlanoEstacao plano)
    : m_plano(std::move(plano)), m_sessao(planta.outraSessao())
{
    // the window's statements, opened as the window opens them, on the station's session
    VinculoSessao vinculo(m_sessao);
    TContextoEstacao &e = m_estacao;
    e.nomeEstacao = m_plano.nome;
    // Only lines starting with "ERRO" are kept. The lock is there because the reading thread can
    // log while another thread calls erros().
    e.Monitoragem = [this](const QString &linha) {
        if (linha.startsWith(QLatin1String("ERRO"))) {
            std::lock_guard<std::mutex> t(m_mutex);
            m_erros << linha;
        }
    };
    AbrirContextoLinha(e, m_plano.linha);
    e.dataProducao = SomenteData(DataHoraServidor());

    m_thread = std::make_unique<TThreadLeitura>(e, nullptr);
    TDadosCiclo &d = m_thread->dados();
    d.vEsteira = e.LinhaOuNula().fornecedorEsteira;
    d.vImprimiEtiquetaErro = e.LinhaOuNula().imprimeEtiquetaErro;
    m_thread->definirPartes(std::make_unique<Captura>(*this, d), std::make_unique<Regras>(e, d));
}

EstacaoConcorrente::~EstacaoConcorrente()
{
    // The thread must be joined before the members go. The flag, the mutex and the error list are
    // declared after `m_thread` and so are destroyed before it, while the capture and the log
    // callback still use them.
    if (m_thread) {
        m_thread->Terminate();
        m_thread->wait();
    }
}

void EstacaoConcorrente::iniciar()
{
    m_thread->start();
}

// Returns false when the limit passes or the thread ends before asking for a record beyond the
// last. A true result speaks only of the records being consumed; errors are reported through
// erros().
bool EstacaoConcorrente::aguardarEParar(std::chrono::milliseconds limite)
{
    const auto fim = std::chrono::steady_clock::now() + limite;
    while (!m_terminou.load() && !m_thread->isFinished() && std::chrono::steady_clock::now() < fim) {
        // Keeps the calling thread's Qt events moving while it waits.
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Read before the stop is requested, so a station that finishes only during the shutdown still
    // counts as late.
    const bool terminou = m_terminou.load();
    m_thread->Terminate();
    m_thread->wait();
    // Checked after the join, when the thread can no longer change it.
    if (m_estacao.vErroThread.load()) {
        std::lock_guard<std::mutex> t(m_mutex);
        m_erros << QStringLiteral("a thread terminou com erro");
    }
    return terminou;
}

QStringList EstacaoConcorrente::erros() const
{
    std::lock_guard<std::mutex> t(m_mutex);
    return m_erros;
}

double Numero(db::Session &s, const QString &sql)
{
    const db::Resultado r = s.executar(sql);
    // A query that really yields -1 can't be told apart from one without rows.
    return r.linhas.empty() || r.linhas.front().empty() ? -1 : r.linhas.front().front().toDouble();
}

std::string Linhas(db::Session &s, const QString &sql)
{
    // Nulls appear as "<null>", distinct from empty text. A "|" or line break inside a value is
    // not escaped, and a query without rows gives an empty string.
    QStringList r;
    for (const auto &linha : s.executar(sql).linhas) {
        QStringList campos;
        for (const Variante &v : linha)
            campos << (v.isNull() ? QStringLiteral("<null>") : v.toString());
        r << campos.join(QLatin1Char('|'));
    }
    return r.join(QLatin1Char('\n')).toStdString();
}

} // namespace velta::teste
