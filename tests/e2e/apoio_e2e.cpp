/*
 * Sets up a plant, runs a station process against it and lets a test watch the outcome by polling.
 * Rows and console text come from other processes, while the virtual printer lives in the test
 * process and needs its event loop, so waits for a result go through Esperar, which keeps that
 * loop turning. TCenario's constructor must leave problema() empty before the rest is used, and it
 * settles the ports before a station can read them. Rows, labels and output count from the start
 * of the scenario or process, not from the last call.
 */
#include "apoio_e2e.h"

#include "apps/velta-linesim/simuladores.h"
#include "erpdb/erpdb.h"
#include "platform/db/query.h"
#include "platform/erro.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

namespace velta::teste {

// The condition is asked at least once, even with `ms` 0. A condition that stays false makes this
// a pause during which sockets and child processes are still served.
bool Esperar(const std::function<bool()> &condicao, int ms)
{
    QElapsedTimer relogio;
    relogio.start();
    for (;;) {
        if (condicao())
            return true;
        // The condition may itself take time, such as a query, so it is asked once more before
        // giving up.
        if (relogio.elapsed() >= ms)
            return condicao();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
}

QString Programa(const QString &nome)
{
    return QDir(QStringLiteral(VELTA_BINARY_DIR "/bin")).absoluteFilePath(nome);
}

// ---- child process ---------------------------------------------------------------------------------

TProcessoFilho::TProcessoFilho(const QString &programa, const QStringList &argumentos,
                               const QProcessEnvironment &ambiente, const QString &pastaTrabalho)
{
    m_processo.setProcessChannelMode(QProcess::MergedChannels);
    m_processo.setProcessEnvironment(ambiente);
    if (!pastaTrabalho.isEmpty())
        m_processo.setWorkingDirectory(pastaTrabalho);
    m_processo.start(programa, argumentos);
    m_iniciou = m_processo.waitForStarted(10000);
}

TProcessoFilho::~TProcessoFilho()
{
    if (rodando()) {
        m_processo.kill();
        m_processo.waitForFinished(5000);
    }
}

QString TProcessoFilho::saida()
{
    // readAll empties the process's buffer, so each piece is appended once and m_saida keeps the
    // whole text.
    m_saida += QString::fromLocal8Bit(m_processo.readAll());
    return m_saida;
}

bool TProcessoFilho::esperarTexto(const QString &trecho, int vezes, int ms)
{
    // Counts from the start of the process: waiting for a second appearance of the same text needs
    // `vezes` = 2.
    return Esperar([&] { return saida().count(trecho) >= vezes; }, ms);
}

bool TProcessoFilho::encerrar(int ms)
{
    if (!rodando())
        return true;
    m_processo.terminate();
    // Not waitForFinished: the printer and simulators in this process must go on answering while
    // the child shuts down.
    const bool terminou = Esperar([&] { return !rodando(); }, ms);
    saida();
    if (!terminou) {
        m_processo.kill();
        m_processo.waitForFinished(5000);
    }
    return terminou;
}

void TProcessoFilho::matar()
{
    if (!rodando())
        return;
    m_processo.kill();
    m_processo.waitForFinished(10000);
    saida();
}

// ---- scenario -------------------------------------------------------------------------------------------

TCenario::TCenario()
{
    if (!m_dir.isValid()) {
        m_problema = QStringLiteral("pasta temporária indisponível");
        return;
    }
    QDir().mkpath(pastaPortas());
    QDir().mkpath(pastaTemp());
    // The plant as an installer makes it: the project's own tool.
    QProcess init;
    init.setProcessChannelMode(QProcess::MergedChannels);
    init.start(Programa(QStringLiteral("velta-erpdb")), {QStringLiteral("init"), pastaPlanta(), QStringLiteral("--demo")});
    // A tool that could not be started also ends here, since waitForFinished then returns false.
    if (!init.waitForFinished(60000) || init.exitStatus() != QProcess::NormalExit || init.exitCode() != 0) {
        m_problema = QStringLiteral("velta-erpdb init falhou: ") + QString::fromLocal8Bit(init.readAll());
        return;
    }
    m_sessao = erpdb::AbrirSessao(pastaPlanta(), QStringLiteral("OPERADOR"));
    m_impressora = std::make_unique<TImpressoraVirtual>(m_dir.filePath(QStringLiteral("etiquetas")));
    // Port 0 lets the system pick a free one, so scenarios and a running demo do not collide.
    if (!m_impressora->ouvir(QHostAddress(QStringLiteral("127.0.0.1")), 0)) {
        m_problema = QStringLiteral("a impressora não abriu uma porta: ") + m_impressora->erro();
        return;
    }
    // The plant's end points move to this scenario's own ports, the printer to the one it listens on.
    m_portas = PortasPlanta::Livres();
    // The printer already holds its port, so that number replaces the one from Livres().
    m_portas.impressora = m_impressora->porta();
    MoverPortasPlanta(*m_sessao, m_portas);
}

// Members go in reverse order: the printer and this hold on the session first, m_dir last, which
// removes the folder.
TCenario::~TCenario() = default;

std::vector<QStringList> TCenario::consultar(const QString &sql, const std::vector<db::Parametro> &parametros) const
{
    const db::Resultado r = m_sessao->executar(sql, parametros);
    std::vector<QStringList> linhas;
    for (const auto &linha : r.linhas) {
        QStringList textos;
        // NULL becomes a null QString, which compares equal to an empty one.
        for (const Variante &v : linha)
            textos << (v.isNull() ? QString() : v.toString());
        linhas.push_back(textos);
    }
    return linhas;
}

void TCenario::executar(const QString &sql) const
{
    m_sessao->executar(sql);
}

std::unique_ptr<TProcessoFilho> TCenario::iniciarEstacao(int linha, const QProcessEnvironment &ambienteExtra)
{
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    for (const QString &nome : ambienteExtra.keys())
        ambiente.insert(nome, ambienteExtra.value(nome));
    // Set after `ambienteExtra`, so a test cannot redirect the station away from this scenario's
    // folders.
    ambiente.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    ambiente.insert(QStringLiteral("VELTA_PORT_DIR"), pastaPortas());
    ambiente.insert(QStringLiteral("VELTA_TEMP_DIR"), pastaTemp());
    // Only the process start is awaited; the line may not be ready yet, so callers wait for a
    // connection or a row.
    return std::make_unique<TProcessoFilho>(
        Programa(QStringLiteral("velta-host")),
        QStringList{QStringLiteral("--db"), pastaPlanta(), QStringLiteral("--station"), QStringLiteral("ESTACAO01"),
                    QStringLiteral("--start-line"), QString::number(linha), QStringLiteral("--no-modal")},
        ambiente);
}

std::vector<TEvento> TCenario::eventos(int linha) const
{
    std::vector<TEvento> lista;
    const db::Resultado r = m_sessao->executar(
        QStringLiteral("SELECT id_producao_automatica, NVL(id_pre_etiqueta, 0), NVL(id_lote_entrada, 0), string_plc, "
                       "mensagem_erro FROM velta_pcp.producao_automatica "
                       "WHERE id_linha_producao = :linha AND id_producao_automatica > 3 ORDER BY id_producao_automatica"),
        {{QStringLiteral("linha"), Variante::Inteiro(linha)}});
    // Filled by position: the SELECT's column order must match TEvento's fields. An id of 0 stands
    // for NULL.
    for (const auto &l : r.linhas)
        lista.push_back({l[0].toInt64(), l[1].toInt64(), l[2].toInt64(), l[3].toString(), l[4].toString()});
    return lista;
}

bool TCenario::esperarEventos(int linha, size_t quantidade, int ms) const
{
    // `quantidade` is a total: with four rows already there, waiting for the next one takes 5.
    return Esperar([&] { return eventos(linha).size() >= quantidade; }, ms);
}

std::vector<TCaixa> TCenario::caixas(int linha) const
{
    std::vector<TCaixa> lista;
    const db::Resultado r = m_sessao->executar(
        QStringLiteral("SELECT id_lote_entrada, numero_caixa, peso, tara_total, quantidade, NVL(id_item_tabela_pcp, 0), "
                       "NVL(id_tabela_pcp, 0), nome_terminal FROM velta_pcp.lote_entrada "
                       "WHERE id_linha_producao = :linha AND id_lote_entrada > 1 ORDER BY id_lote_entrada"),
        {{QStringLiteral("linha"), Variante::Inteiro(linha)}});
    // Also by position, here TCaixa's fields; the cast is needed because braces refuse narrowing
    // qint64 to int.
    for (const auto &l : r.linhas)
        lista.push_back({l[0].toInt64(), l[1].toString(), l[2].toDouble(), l[3].toDouble(),
                         static_cast<int>(l[4].toInt64()), l[5].toInt64(), l[6].toInt64(), l[7].toString()});
    return lista;
}

QList<QByteArray> TCenario::todasEtiquetas() const
{
    return m_etiquetasAnteriores + (m_impressora ? m_impressora->etiquetas() : QList<QByteArray>());
}

void TCenario::desligarImpressora()
{
    if (!m_impressora)
        return;
    // Copied before the reset, as the labels are otherwise lost with the printer object. The early
    // return above keeps a second call from adding them twice.
    m_etiquetasAnteriores += m_impressora->etiquetas();
    m_impressora.reset();
}

bool TCenario::ligarImpressora()
{
    if (!m_impressora)
        m_impressora = std::make_unique<TImpressoraVirtual>(m_dir.filePath(QStringLiteral("etiquetas")));
    // Listens on the earlier port, not on 0, because the plant's rows still name it. After a
    // failure the object stays and a later call tries again.
    return m_impressora->porta() != 0 || m_impressora->ouvir(QHostAddress(QStringLiteral("127.0.0.1")), m_portas.impressora);
}

QList<QByteArray> TCenario::etiquetasCom(const QString &trecho) const
{
    QList<QByteArray> achadas;
    for (const QByteArray &e : todasEtiquetas())
        if (QString::fromUtf8(e).contains(trecho))
            achadas << e;
    return achadas;
}

QString CodigoErro(const QString &mensagem)
{
    // Ten characters are "ERROR_" and four digits: "ERROR_0024: Timeout" gives "ERROR_0024", while
    // "Gerado Lote Entrada" comes back whole.
    return mensagem.startsWith(QLatin1String("ERROR_")) ? mensagem.left(10) : mensagem;
}

bool Escanear(const TCenario &c, sim::TLeitorSerial &leitor, int linha, const QString &codigo)
{
    // Counted once, before the first scan, so a late row from an earlier attempt also ends the
    // wait. A refusal's row counts too: true means recorded, not accepted.
    const size_t antes = c.eventos(linha).size();
    for (int tentativa = 0; tentativa < 4; ++tentativa) {
        leitor.enviarCodigo(codigo);
        if (c.esperarEventos(linha, antes + 1, 8000))
            return true;
    }
    return false;
}

} // namespace velta::teste
