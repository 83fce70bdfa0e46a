/*
 * Assembles a line's capture for tests from the reading thread's own supplier and environment
 * functions. Iniciar runs the chain: PrepararContexto selects the line, FornecedorDaLinha fills
 * dados.vEsteira, CriarCaptura settles the supplier and builds the capture, and Preparar comes
 * last. Capturar can then be called repeatedly, while logged lines gather in a list guarded by
 * m_trava.
 */
#include "apoio_captura.h"

#include "cycle/contexto_linha.h"
#include "cycle/thread_leitura.h"
#include "platform/db/query.h"
#include "station/avisos.h"

#include <QTcpServer>
#include <QTimer>

namespace velta::teste {

void PrepararContexto(TContextoEstacao &estacao, qint32 idLinha)
{
    estacao.nomeEstacao = QStringLiteral("ESTACAO01");
    estacao.Avisar = &MostrarAviso;
    // the line list as the window reads it (with the controllers of the all-lines entry),
    // positioned on the line
    db::Query lista;
    AbrirListaLinhas(lista, estacao);
    if (!PosicionarLinha(lista, idLinha))
        ADD_FAILURE() << "line " << idLinha << " is not in the operator's line list";
    estacao.linha = LinhaDaLista(lista);
}

TAmbienteDispositivos AmbienteDe(TContextoEstacao &estacao, TFornecedor fornecedor,
                                 std::function<void(const QString &, qint32)> falhaInicio)
{
    TAmbienteDispositivos a = TThreadLeitura::AmbienteDispositivos(estacao, fornecedor);
    // the log as the test sets it later
    a.Monitoragem = [&estacao](const QString &l) { estacao.Monitoragem(l); };
    // The flags are set for any failure, but falhaInicio is called only for a line number of zero
    // or more. The context is held by reference and must outlive the capture.
    a.FalhaInicio = [&estacao, falhaInicio](const QString &erro, qint32 linha) {
        estacao.vErroThread = true;
        estacao.vReiniciaThread = false;
        if (falhaInicio && linha >= 0)
            falhaInicio(erro, linha);
    };
    return a;
}

std::unique_ptr<TCaptura> CriarCaptura(TContextoEstacao &estacao, TDadosCiclo &dados,
                                       std::function<void(const QString &, qint32)> falhaInicio)
{
    const TFornecedor f = TThreadLeitura::FornecedorDaEstacao(estacao, FornecedorDeTexto(dados.vEsteira));
    // The text is rewritten only when it names another supplier than the one decided, so dados and
    // the capture agree before Criar sees them.
    dados.vEsteira = f == FornecedorDeTexto(dados.vEsteira) ? dados.vEsteira : TextoFornecedor(f);
    const TAmbienteDispositivos a = AmbienteDe(estacao, f, std::move(falhaInicio));
    auto captura = TCaptura::Criar(f, a, dados);
    // The direct connection runs Avisar on the emitting thread, without waiting for an event loop.
    QObject::connect(captura.get(), &TCaptura::aviso, captura.get(),
                     [&estacao](TTipoAviso tipo, const QString &texto) { estacao.Avisar(tipo, texto); }, Qt::DirectConnection);
    return captura;
}

QString FornecedorDaLinha(qint32 idLinha)
{
    db::Query q;
    q.setSQL(QStringLiteral("SELECT fornecedor_esteira_automat FROM velta_pcp.linha_producao WHERE id_linha_producao = :id"));
    q.paramByName(QStringLiteral("id")).setAsInteger(idLinha);
    q.open();
    return q.isEmpty() ? QString() : q.fieldByName(QStringLiteral("fornecedor_esteira_automat")).asString();
}

void Executar(const QString &sql)
{
    db::Query q;
    q.setSQL(sql);
    q.execSQL();
}

quint16 TesteCaptura::PortaLivre()
{
    // Port 0 lets the system choose; the server closes on return, leaving the port for the caller
    // to bind.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

void TesteCaptura::Iniciar(qint32 linha)
{
    PrepararContexto(estacao, linha);
    // Set before the capture exists so that its start is logged too; the lock allows lines from
    // other threads.
    estacao.Monitoragem = [this](const QString &l) {
        std::lock_guard trava(m_trava);
        m_monitor << l;
    };
    dados.vEsteira = FornecedorDaLinha(linha);
    captura = CriarCaptura(estacao, dados);
    captura->Preparar();
}

QString TesteCaptura::Capturar(int limiteMs)
{
    // The previous capture's timer may have left this true, which would stop the new one at once.
    parar = false;
    // Being local, the timer dies with this call and cannot stop a later capture.
    QTimer vigia;
    vigia.setSingleShot(true);
    QObject::connect(&vigia, &QTimer::timeout, [this] { parar = true; });
    vigia.start(limiteMs);
    return NaOutraThread([&] { return LerCaixa(*captura, dados, parar).registro; });
}

QStringList TesteCaptura::Monitor()
{
    std::lock_guard trava(m_trava);
    return m_monitor;
}

} // namespace velta::teste
