// A database failure at each call of every path that writes, in turn (tests/support/backend_falho.h):
// the recording of a box (lot step, stock row, box number, order item, event row, label job), a
// box that opens a new separation lot, and the reading thread's own rows of a refused or failed
// box. After each injected failure the database holds the path's work whole or not at all, and a
// box that was not recorded is recorded whole when it comes again. A new statement on one of
// these paths is covered without a new case.
#include "apoio_ciclo.h"
#include "core/catalogo_erros.h"
#include "cycle/eventos_producao.h"
#include "cycle/falha_caixa.h"
#include "platform/erro.h"

#include <gtest/gtest.h>

using namespace velta;
using velta::teste::BackendFalho;
using velta::teste::CicloTeste;
using velta::teste::ControladorDoTeste;
using velta::teste::RegistroCaptura;
using velta::teste::RegrasDoTeste;

namespace {

/// Far more calls than any of these paths makes: a loop that reaches it never ends by itself.
constexpr int kMaximoChamadas = 400;

/// What is known of a failed call, for the messages of a case.
std::string Onde(int n, const BackendFalho &falho)
{
    return QStringLiteral("call %1 failed: %2").arg(n).arg(falho.falhas().join(QStringLiteral(" | "))).toStdString();
}

/// The rows a box of the export order touches: stock rows, its event row that marks the pre-label
/// used, the order item's situation, the separation lots and the pre-label's place in them.
std::string EstadoCaixa(CicloTeste &c, qint64 preEtiqueta)
{
    const QString p = QString::number(preEtiqueta);
    return QStringList{
        c.Valor(QStringLiteral("select count(*) from velta_pcp.lote_entrada")).toString(),
        c.Valor(QStringLiteral("select count(*) from velta_pcp.producao_automatica where id_pre_etiqueta = %1 "
                               "and id_lote_entrada is not null and mensagem_erro = '%2'").arg(p, kMensagemLoteGerado)).toString(),
        c.Valor(QStringLiteral("select situacao from velta_pcp.item_tabela_pcp where id_item_tabela_pcp = 3008")).toString(),
        c.Valor(QStringLiteral("select count(*) || '/' || sum(peso_produzido) || '/' || min(situacao) || max(situacao) "
                               "from velta_pcp.lote_separacao")).toString(),
        // the lot by its position of the day: a lot number drawn by an undone transaction is lost
        c.Valor(QStringLiteral("select nvl((select l.sequencia_lote from velta_pcp.lote_separacao l "
                               "where l.id_lote_separacao = pe.id_lote_separacao), 0) || '/' || nvl(pe.sequencia_etiqueta, 0) "
                               "|| '/' || nvl(pe.amostra, '-') from velta_pcp.pre_etiqueta pe where pe.id_pre_etiqueta = %1").arg(p)).toString(),
    }.join(QStringLiteral(" ; ")).toStdString();
}

/// The export order's box: its item completes with it, and it joins the lot of the day.
void PrepararExportacao(CicloTeste &c)
{
    c.ciclo.opcoesEtiqueta.pausaAposCopia = std::chrono::milliseconds(0);
    c.Exec(QStringLiteral("update velta_pcp.item_tabela_pcp set quantidade_produzir = 2 where id_item_tabela_pcp = 3008"));
    c.Exec(QStringLiteral("update velta_pec.destino_abate set utiliza_coleta_lote = 0 where id_destino_abate = 2"));
}

/// The same box, the first of a new lot: the day's lot is full, so it is closed and a lot opened
/// whose first box is kept as a sample (ERROR_0020), with what the lot step wrote.
void PrepararLoteNovo(CicloTeste &c)
{
    c.ciclo.opcoesEtiqueta.pausaAposCopia = std::chrono::milliseconds(0);
    c.Exec(QStringLiteral("update velta_pcp.lote_separacao set peso_limite_lote = 60.3 where id_lote_separacao = 1"));
}

struct Caminho {
    const char *nome;
    void (*preparar)(CicloTeste &);
    int codigo;  ///< the box's outcome once recorded: 0, or the lot step's refusal
};

} // namespace

// The box's road on the rule side: checks, lot step and recording in one transaction, then the
// label job; each call failed with a statement's error, then with the database out of reach. A
// failure that ends the box leaves nothing of it and its pre-label unused; a failure the box
// survives (a lookup that falls back, the box number, the label job) leaves it whole.
TEST(FalhasInjetadas, GravacaoDaCaixaInteiraOuNada)
{
    const qint64 serial = 100021;
    const QString registro = RegistroCaptura(1005, serial, 10, QStringLiteral("20700"));
    const Caminho caminhos[] = {{"caixa da ordem de exportacao", PrepararExportacao, 0},
                                {"primeira caixa de um lote novo", PrepararLoteNovo, 20}};
    for (const Caminho &caminho : caminhos) {
        SCOPED_TRACE(caminho.nome);
        // the box recorded with no failure: the rows it leaves, and how many calls it makes
        std::string inteira;
        QStringList chamadas;
        {
            CicloTeste c;
            caminho.preparar(c);
            BackendFalho &falho = c.planta.injetarFalhas();
            falho.armar(0);
            c.NovoCiclo(registro);
            ProcessarCaixa(c.caixa);
            falho.desarmar();
            ASSERT_EQ(c.dados.vCodigoErro, caminho.codigo) << c.dados.vERRO.toStdString();
            inteira = EstadoCaixa(c, serial);
            chamadas = falho.chamadas();
            ASSERT_GT(chamadas.size(), 10);
        }
        // the calls that make the box number: after the stock row's number, before the stock row
        const auto posicao = [&chamadas](const char *trecho) {
            for (qsizetype i = 0; i < chamadas.size(); ++i)
                if (chamadas[i].trimmed().toLower().contains(QLatin1String(trecho)))
                    return static_cast<int>(i) + 1;
            return 0;
        };
        const int depoisDoNumeroDoLote = posicao("sq_lote_entrada.nextval"), linhaDeEstoque = posicao("insert into velta_pcp.lote_entrada");
        ASSERT_EQ(caminho.codigo != 0, linhaDeEstoque == 0);

        for (const auto tipo : {BackendFalho::Tipo::Banco, BackendFalho::Tipo::Conexao}) {
            SCOPED_TRACE(tipo == BackendFalho::Tipo::Banco ? "erro do banco" : "banco fora de alcance");
            int n = 1;
            for (; n < kMaximoChamadas; ++n) {
                CicloTeste c;
                caminho.preparar(c);
                BackendFalho &falho = c.planta.injetarFalhas();
                const std::string antes = EstadoCaixa(c, serial);
                ASSERT_NE(antes, inteira);
                falho.armar(n, tipo);
                c.NovoCiclo(registro);
                QString excecao;
                try {
                    ProcessarCaixa(c.caixa);
                } catch (const Erro &e) {
                    excecao = e.mensagem();
                }
                falho.desarmar();
                if (falho.falhas().isEmpty()) {
                    EXPECT_TRUE(excecao.isEmpty()) << excecao.toStdString();
                    EXPECT_EQ(c.dados.vCodigoErro, caminho.codigo);
                    EXPECT_EQ(EstadoCaixa(c, serial), inteira);
                    break;  // every call of the path has failed once
                }
                const std::string onde = Onde(n, falho);
                const std::string depois = EstadoCaixa(c, serial);
                const bool gravada = excecao.isEmpty() && (c.dados.vCodigoErro == caminho.codigo || c.dados.vCodigoErro == 9992);
                if (gravada) {
                    // survived: the box is whole; a failed label is its label failure with its row
                    EXPECT_EQ(depois, inteira) << onde;
                    if (c.dados.vCodigoErro == 9992) {
                        EXPECT_EQ(c.Valor(QStringLiteral("select count(*) from velta_pcp.producao_automatica where id_pre_etiqueta = %1 "
                                                         "and mensagem_erro = '%2'").arg(serial).arg(MensagemErro(9992))).toDouble(), 1)
                            << onde;
                    }
                    // a box number that could not be made leaves the box without one, and only then
                    const QString numero = c.Valor(QStringLiteral("select numero_caixa from velta_pcp.lote_entrada "
                                                                  "where id_lote_entrada = (select max(id_lote_entrada) from velta_pcp.lote_entrada)"))
                                               .toString();
                    if (caminho.codigo == 0 && numero.isEmpty()) {
                        EXPECT_TRUE(n > depoisDoNumeroDoLote && n < linhaDeEstoque) << onde;
                    }
                    continue;
                }
                // ended: nothing of the box, and the thread's failure row names no stock row
                EXPECT_EQ(depois, antes) << onde << " (" << excecao.toStdString() << c.dados.vERRO.toStdString() << ")";
                EXPECT_FALSE(excecao.isEmpty() && c.dados.vERRO.isEmpty()) << onde;
                if (!excecao.isEmpty()) {
                    c.dados.Falhar({9999, MensagemErro(9999) + QStringLiteral("-") + excecao});
                    GravarFalhaGeral(c.caixa, excecao);
                } else {
                    GravarFalhaCiclo(c.caixa);
                }
                EXPECT_EQ(c.Valor(QStringLiteral("select count(*) from velta_pcp.producao_automatica where id_pre_etiqueta = %1 "
                                                 "and id_lote_entrada is not null").arg(serial)).toDouble(), 0)
                    << onde;

                // the same pre-label again, with the database well: recorded whole
                c.NovoCiclo(registro);
                ProcessarCaixa(c.caixa);
                EXPECT_EQ(c.dados.vCodigoErro, caminho.codigo) << onde << " " << c.dados.vERRO.toStdString();
                EXPECT_EQ(EstadoCaixa(c, serial), inteira) << onde;
            }
            EXPECT_EQ(n, chamadas.size() + 1);
        }
    }
}

namespace {

/// The reading thread of a line with the test's controller and the plant behind a failing backend.
struct ThreadTeste {
    explicit ThreadTeste(CicloTeste &c) : thread(c.estacao, nullptr)
    {
        thread.dados().vEsteira = c.dados.vEsteira;
        thread.dados().vImprimiEtiquetaErro = c.dados.vImprimiEtiquetaErro;
        auto regras = std::make_unique<TCicloCaixa>(c.estacao, thread.dados());
        regras->estado().opcoesEtiqueta.pausaAposCopia = std::chrono::milliseconds(0);
        auto c1 = std::make_unique<ControladorDoTeste>();
        controlador = c1.get();
        thread.definirPartes(std::move(c1), std::make_unique<RegrasDoTeste>(std::move(regras)));
        thread.start();
    }
    ~ThreadTeste()
    {
        thread.Terminate();
        thread.wait();
    }
    TThreadLeitura thread;
    ControladorDoTeste *controlador = nullptr;
};

struct Linha {
    QString mensagem;
    QString loteEntrada;
};

/// The event rows of a pre-label, oldest first.
std::vector<Linha> Linhas(qint64 preEtiqueta)
{
    db::Query q;
    q.setSQL(QStringLiteral("select mensagem_erro, id_lote_entrada from velta_pcp.producao_automatica "
                            "where id_pre_etiqueta = %1 order by id_producao_automatica").arg(preEtiqueta));
    q.open();
    std::vector<Linha> r;
    for (q.first(); !q.eof(); q.next())
        r.push_back({q.fields(0).asString(), q.fields(1).asString()});
    return r;
}

} // namespace

// The thread's rows of a refused box (a used pre-label, on a line that prints error labels): a
// failure anywhere in its checks, its row or its error label still leaves exactly one row and
// one reply for the box, the refusal's ("400: ") or the general failure's ("500: "), saying the
// same; the loop goes on and records the next box.
TEST(FalhasInjetadas, LinhaDaCaixaRecusadaNaThread)
{
    const qint64 usada = 100002;
    const QString recusada = RegistroCaptura(1005, usada, 10, QStringLiteral("20700"));
    const QString boa = RegistroCaptura(1005, 100021, 10, QStringLiteral("20700"));
    for (const auto tipo : {BackendFalho::Tipo::Banco, BackendFalho::Tipo::Conexao}) {
        SCOPED_TRACE(tipo == BackendFalho::Tipo::Banco ? "erro do banco" : "banco fora de alcance");
        int n = 1;
        for (; n < kMaximoChamadas; ++n) {
            CicloTeste c(1);
            ASSERT_EQ(c.dados.vImprimiEtiquetaErro, 1);
            BackendFalho &falho = c.planta.injetarFalhas();
            const size_t antes = Linhas(usada).size();
            ThreadTeste t(c);
            falho.armar(n, tipo);
            const QStringList respostas = t.controlador->caixa(recusada);
            falho.desarmar();
            const std::string onde = Onde(n, falho);
            const std::vector<Linha> linhas = Linhas(usada);
            ASSERT_EQ(linhas.size(), antes + 1) << onde;
            ASSERT_EQ(respostas.size(), 1) << onde << ": " << respostas.join(QLatin1Char('|')).toStdString();
            if (respostas[0].startsWith(QLatin1String("400: "))) {
                EXPECT_EQ(respostas[0], QStringLiteral("400: ") + MensagemErro(5)) << onde;
                EXPECT_EQ(linhas.back().mensagem, MensagemErro(5)) << onde;
            } else {
                EXPECT_FALSE(falho.falhas().isEmpty());
                EXPECT_EQ(respostas[0], QStringLiteral("500: ") + MensagemErro(9999) + QStringLiteral("-") + linhas.back().mensagem) << onde;
                EXPECT_TRUE(linhas.back().mensagem.startsWith(QLatin1String("falha injetada"))) << onde;
            }
            EXPECT_FALSE(c.estacao.vErroThread.load()) << onde;
            // the loop goes on: a good box is recorded
            EXPECT_EQ(t.controlador->caixa(boa), QStringList{QStringLiteral("200: Transação OK")}) << onde;
            if (falho.falhas().isEmpty())
                break;
        }
        EXPECT_GT(n, 3);  // the checks, the row and the error label had calls to fail
        EXPECT_LT(n, kMaximoChamadas);
    }
}

// A box that fails (its first statement), and then a failure at each call of the thread's
// general-failure row in turn: the box gets its row all the same, once. A row refused by the
// database ends the loop (the window learns of it), which writes the row on its way out; a
// database out of reach is waited for, and the loop goes on.
TEST(FalhasInjetadas, LinhaDeFalhaGeralDaThread)
{
    const qint64 serial = 100021;
    const QString registro = RegistroCaptura(1005, serial, 10, QStringLiteral("20700"));
    for (const auto tipo : {BackendFalho::Tipo::Banco, BackendFalho::Tipo::Conexao}) {
        SCOPED_TRACE(tipo == BackendFalho::Tipo::Banco ? "erro do banco" : "banco fora de alcance");
        int m = 2;
        for (; m < kMaximoChamadas; ++m) {
            CicloTeste c(1);
            BackendFalho &falho = c.planta.injetarFalhas();
            const std::string antes = EstadoCaixa(c, serial);
            ThreadTeste t(c);
            falho.armar({1, m}, tipo);
            const QStringList respostas = t.controlador->caixa(registro);
            falho.desarmar();
            const std::string onde = Onde(m, falho);
            const std::vector<Linha> linhas = Linhas(serial);
            EXPECT_EQ(EstadoCaixa(c, serial), antes) << onde;
            ASSERT_EQ(linhas.size(), 1u) << onde;
            EXPECT_TRUE(linhas[0].loteEntrada.isEmpty()) << onde;
            EXPECT_TRUE(linhas[0].mensagem.startsWith(QLatin1String("falha injetada"))) << onde;
            const bool segunda = falho.falhas().size() == 2;
            const bool fim = segunda && tipo == BackendFalho::Tipo::Banco;
            EXPECT_EQ(c.estacao.vErroThread.load(), fim) << onde;
            // one reply, the box's failure, also when its row was refused and the loop ended (the
            // row then keeps the failure that ended it); a second reply would be taken by the
            // controller as the next box's
            ASSERT_EQ(respostas.size(), 1) << onde << ": " << respostas.join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(respostas[0].startsWith(QStringLiteral("500: ") + MensagemErro(9999) + QStringLiteral("-falha injetada"))) << onde;
            if (!fim) {
                EXPECT_EQ(respostas[0], QStringLiteral("500: ") + MensagemErro(9999) + QStringLiteral("-") + linhas[0].mensagem) << onde;
            }
            if (!c.estacao.vErroThread.load()) {
                // the pre-label is unused: the box is recorded whole when it comes again
                EXPECT_EQ(t.controlador->caixa(registro), QStringList{QStringLiteral("200: Transação OK")}) << onde;
                EXPECT_NE(EstadoCaixa(c, serial), antes) << onde;
            }
            if (!segunda)
                break;
        }
        EXPECT_GT(m, 3);  // the row's number and its insert, at least, were failed
        EXPECT_LT(m, kMaximoChamadas);
    }
}
