// velta-monitor: the supervisor's dashboard of a plant. Reads the ERP database (embedded folder or
// PostgreSQL) with read-only statements of its own, scrapes the stations' metrics for the lamps
// of their links, and serves a live page at http://ADDRESS:PORT/.
#include "apps/velta-monitor/relatorio_turno.h"
#include "apps/velta-monitor/servidor_painel.h"
#include "erpdb/erpdb.h"
#include "erpdb/pg/erpdb_pg.h"
#include "platform/db/pg_backend.h"
#include "platform/arquivo_secreto.h"
#include "platform/erro.h"

#include <QCommandLineParser>
#include <QFile>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The handler writes to element 1 and the event loop watches element 0. It is global because a
// signal handler receives nothing but the signal number.
int g_sinal[2] = {-1, -1};

// Does no more than write one byte, since write may be called from a signal handler while Qt
// functions may not. The notifier set up in main does the actual exit.
void AoSinal(int)
{
    const char c = 1;
    [[maybe_unused]] auto n = ::write(g_sinal[1], &c, 1);
}

// Returns the code it is given so that callers can report and leave in one statement: 2 for a
// rejected option, 1 when the work itself fails, such as writing the report.
int Falhar(const QString &mensagem, int codigo)
{
    std::fprintf(stderr, "velta-monitor: %s\n", qPrintable(mensagem));
    return codigo;
}

} // namespace

// Checks all the general options first, then takes one of two paths: with --report it writes a
// single report and returns, otherwise it serves the page until SIGINT or SIGTERM. Both paths open
// the database through the same abrir function. The objects of the serving path refer to locals
// declared before them, so the order of declaration here is also what keeps those alive long
// enough.
int main(int argc, char **argv)
{
    // a GUI application without a display, for the report's PDF (fonts, painter)
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform plugin is chosen during this construction, so the variable has to be set
    // beforehand.
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velta-monitor"));

    QCommandLineParser opcoes;
    opcoes.setApplicationDescription(QStringLiteral("Painel do supervisor: produção das linhas automáticas da planta"));
    opcoes.addHelpOption();
    const QCommandLineOption optDb(QStringLiteral("db"), QStringLiteral("Pasta da planta (velta-erpdb init)."),
                                   QStringLiteral("pasta"));
    const QCommandLineOption optPg(QStringLiteral("pg"), QStringLiteral("Planta num servidor PostgreSQL (conninfo da libpq)."),
                                   QStringLiteral("conninfo"));
    const QCommandLineOption optListen(QStringLiteral("listen"), QStringLiteral("Endereço e porta da página (padrão 127.0.0.1:8080)."),
                                       QStringLiteral("endereço:porta"), QStringLiteral("127.0.0.1:8080"));
    const QCommandLineOption optStations(QStringLiteral("stations"),
                                         QStringLiteral("Métricas das estações, separadas por vírgula (http://estacao:9464/metrics)."),
                                         QStringLiteral("url,..."));
    const QCommandLineOption optUser(QStringLiteral("user"), QStringLiteral("Usuário do banco."), QStringLiteral("nome"),
                                     QStringLiteral("MONITOR"));
    const QCommandLineOption optIntervalo(QStringLiteral("scrape-interval"),
                                          QStringLiteral("Intervalo entre consultas às estações, em ms (padrão 2000)."),
                                          QStringLiteral("ms"), QStringLiteral("2000"));
    const QCommandLineOption optToken(QStringLiteral("token-file"),
                                      QStringLiteral("Arquivo (só do dono, chmod 600) com o token que a página e os dados exigem (?token=...)."),
                                      QStringLiteral("arquivo"));
    const QCommandLineOption optReport(QStringLiteral("report"),
                                       QStringLiteral("Grava o relatório do dia (AAAA-MM-DD, \"hoje\") e termina; formato pela extensão de --output."),
                                       QStringLiteral("dia"));
    const QCommandLineOption optShift(QStringLiteral("shift"), QStringLiteral("Turno do relatório (id ou descrição; padrão: o dia todo)."),
                                      QStringLiteral("turno"));
    // The default "-" stands for standard output and is tested by that exact text in the report
    // branch.
    const QCommandLineOption optOutput(QStringLiteral("output"), QStringLiteral("Arquivo do relatório (.csv ou .pdf; padrão: CSV na saída)."),
                                       QStringLiteral("arquivo"), QStringLiteral("-"));
    const QCommandLineOption optPgSenha(
        QStringLiteral("pg-senha-arquivo"),
        QStringLiteral("Arquivo com a senha do PostgreSQL (só o dono pode lê-lo; um nome relativo é procurado antes em "
                       "$CREDENTIALS_DIRECTORY). A senha fica fora da linha de comando."),
        QStringLiteral("arquivo"));
    const QCommandLineOption optMaxConexoes(QStringLiteral("max-connections"),
                                            QStringLiteral("Conexões atendidas ao mesmo tempo pela página (padrão 32)."),
                                            QStringLiteral("n"), QStringLiteral("32"));
    opcoes.addOptions({optDb, optPg, optPgSenha, optListen, optStations, optUser, optIntervalo, optMaxConexoes, optToken,
                       optReport, optShift, optOutput});
    // parse() leaves errors to this function, whereas process() would print and exit by itself;
    // this way a bad option gets the program's prefix and code 2. Help must then be handled by
    // hand, and comes before the other checks so that it works without --db or --pg.
    if (!opcoes.parse(app.arguments()))
        return Falhar(opcoes.errorText(), 2);
    if (opcoes.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(opcoes.helpText()), stdout);
        return 0;
    }
    if (!opcoes.positionalArguments().isEmpty())
        return Falhar(QStringLiteral("argumento inesperado: %1").arg(opcoes.positionalArguments().join(' ')), 2);
    // Equal answers mean both options or neither, and exactly one is required.
    if (opcoes.isSet(optDb) == opcoes.isSet(optPg))
        return Falhar(QStringLiteral("use --db PASTA ou --pg CONNINFO"), 2);
    QHostAddress endereco;
    quint16 porta = 0;
    if (!velta::metricas::LerEnderecoPorta(opcoes.value(optListen), endereco, porta))
        return Falhar(QStringLiteral("--listen deve ser ENDEREÇO:PORTA (por exemplo 0.0.0.0:8080)"), 2);
    bool ok = false;
    // Text that is not a number leaves ok false, so "abc" is refused just like 99, while 100 is
    // accepted.
    const int intervalo = opcoes.value(optIntervalo).toInt(&ok);
    if (!ok || intervalo < 100)
        return Falhar(QStringLiteral("--scrape-interval deve ser ao menos 100 ms"), 2);

    const int maxConexoes = opcoes.value(optMaxConexoes).toInt(&ok);
    if (!ok || maxConexoes < 1)
        return Falhar(QStringLiteral("--max-connections deve ser ao menos 1"), 2);

    QString conninfo = opcoes.value(optPg);
    // Masking changes the text just when it holds a password, so a difference means one was typed
    // on the command line. This warns and carries on.
    if (opcoes.isSet(optPg) && velta::db::OcultarSenha(conninfo, conninfo) != conninfo)
        std::fprintf(stderr, "velta-monitor: aviso: a senha em --pg fica visível a todos os usuários desta máquina; "
                             "use --pg-senha-arquivo\n");
    if (opcoes.isSet(optPgSenha)) {
        if (!opcoes.isSet(optPg))
            return Falhar(QStringLiteral("--pg-senha-arquivo vai com --pg CONNINFO"), 2);
        try {
            // The password joins conninfo before banco and abrir are built, because both use the
            // completed text.
            conninfo = velta::db::ConninfoComSenha(conninfo, velta::LerSenhaDeArquivo(opcoes.value(optPgSenha)));
        } catch (const velta::Erro &e) {
            return Falhar(e.mensagem(), 1);
        }
    }

    // The name used for the database in messages: the folder, or the connection text with its
    // password masked.
    const QString banco = opcoes.isSet(optPg) ? velta::db::OcultarSenha(conninfo, conninfo)
                                              : opcoes.value(optDb);
    // Captures by reference, and painel is given this function, so opcoes, conninfo and banco must
    // stay in scope for as long as painel exists. Failures leave as velta::Erro with a message fit
    // to show.
    const velta::monitor::TServidorPainel::AbrirSessao abrir = [&]() -> std::shared_ptr<velta::db::Session> {
        try {
            if (opcoes.isSet(optPg))
                return velta::erpdb::AbrirSessaoPostgres(conninfo, opcoes.value(optUser));
            // The catch below recognises this error by its opening words, so the two texts have to
            // change together.
            if (!velta::erpdb::BancoExiste(opcoes.value(optDb)))
                throw velta::Erro(QStringLiteral("não há planta em %1 (velta-erpdb init)").arg(banco));
            auto sessao = velta::erpdb::AbrirSessao(opcoes.value(optDb), opcoes.value(optUser));
            velta::monitor::LerPainel(*sessao);  // the statements run here before the page is offered
            return sessao;
        } catch (const velta::Erro &e) {
            // The missing plant message already names the folder and passes through unchanged;
            // other errors gain the database name.
            if (e.mensagem().startsWith(QStringLiteral("não há planta")))
                throw;
            // The driver's own message may repeat the connection text, so it is masked as well.
            throw velta::Erro(QStringLiteral("não foi possível ler o banco de dados %1: %2")
                                  .arg(banco, velta::db::OcultarSenha(e.mensagem(), conninfo)));
        }
    };

    // This branch returns on every path, so a report run creates no collector and opens no port.
    if (opcoes.isSet(optReport)) {
        try {
            const auto sessao = abrir();
            velta::monitor::TPeriodoRelatorio periodo;
            QString erro;
            // The word "hoje" is passed on as an empty day; other text goes unchanged to
            // PeriodoRelatorio, whose refusal ends the program with code 2.
            const QString dia = opcoes.value(optReport) == QLatin1String("hoje") ? QString() : opcoes.value(optReport);
            if (!velta::monitor::PeriodoRelatorio(*sessao, dia, opcoes.value(optShift), periodo, erro))
                return Falhar(erro, 2);
            const auto relatorio = velta::monitor::LerRelatorio(*sessao, periodo);
            // The file is opened after the period and the data have been read, so a bad day or a
            // database error does not truncate an existing report.
            QFile saida(opcoes.value(optOutput));
            const bool aberto = opcoes.value(optOutput) == QLatin1String("-")
                                    ? saida.open(stdout, QIODevice::WriteOnly)
                                    : saida.open(QIODevice::WriteOnly | QIODevice::Truncate);
            if (!aberto)
                return Falhar(QStringLiteral("não foi possível gravar %1: %2").arg(opcoes.value(optOutput), saida.errorString()), 1);
            // The extension decides, in any letter case: "turno.PDF" gives a PDF, while any other
            // name, "-" included, gives CSV. The two calls signal failure differently, false for
            // the PDF and a negative count for write.
            if (opcoes.value(optOutput).endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)
                    ? !velta::monitor::RelatorioPdf(relatorio, &saida)
                    : saida.write(velta::monitor::RelatorioCsv(relatorio)) < 0)
                return Falhar(QStringLiteral("não foi possível gravar %1").arg(opcoes.value(optOutput)), 1);
            return 0;
        } catch (const velta::Erro &e) {
            return Falhar(e.mensagem(), 1);
        }
    }
    QString token;
    if (opcoes.isSet(optToken)) {
        QString erro;
        // An unusable token file stops the program here, before any port is open, rather than
        // letting the page start without its token.
        if (!velta::monitor::LerSegredo(opcoes.value(optToken), token, erro))
            return Falhar(erro, 2);
    }

    // Empty entries are dropped, so "a,,b" gives two stations. Without --stations the list is
    // empty and the collector starts no timer.
    velta::monitor::TColetorEstacoes coletor(opcoes.value(optStations).split(QLatin1Char(','), Qt::SkipEmptyParts),
                                             intervalo);
    // Declared after coletor, which it is given by reference, and therefore destroyed before it.
    velta::monitor::TServidorPainel painel(abrir, coletor);
    painel.exigirToken(token);
    // the journal hears when the plant is missing or unreadable, and when it becomes available
    painel.registrar = [](const QString &texto) {
        std::fprintf(stderr, "velta-monitor: %s\n", qPrintable(texto));
        std::fflush(stderr);
    };
    // The result is not used. The call comes after registrar is assigned, so anything it reports
    // there reaches stderr.
    painel.dados();
    velta::metricas::TLimitesHttp limites;
    // The other limits keep their defaults.
    limites.maxConexoes = maxConexoes;
    // The handler holds a reference to painel, so the server has to be declared after it and go
    // first.
    velta::metricas::TServidorHttp servidor(
        [&painel](const velta::metricas::TPedidoHttp &p) { return painel.atender(p); }, nullptr, limites);
    QString erro;
    if (!servidor.escutar(endereco, porta, &erro))
        return Falhar(QStringLiteral("não foi possível escutar em %1: %2").arg(opcoes.value(optListen), erro), 1);
    // The port is taken from the server rather than from the option, so the line shows the one
    // really in use.
    std::printf("velta-monitor: painel em http://%s:%u/\n", qPrintable(endereco.toString()),
                static_cast<unsigned>(servidor.porta()));
    // A loopback address is reachable from this machine alone, so the warning is kept for wider
    // addresses. It does not stop the start.
    if (token.isEmpty() && !endereco.isLoopback())
        std::printf("velta-monitor: aviso: o painel escuta em %s sem token (--token-file)\n", qPrintable(endereco.toString()));
    // Standard output is buffered in full when it is not a terminal, so without this the address
    // could stay unseen while the program runs.
    std::fflush(stdout);

    // The handlers are installed once the pair and its notifier exist, because AoSinal writes to
    // g_sinal[1]. If the pair cannot be made, the signals keep their default action and end the
    // process directly.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_sinal) == 0) {
        auto *notificador = new QSocketNotifier(g_sinal[0], QSocketNotifier::Read, &app);
        QObject::connect(notificador, &QSocketNotifier::activated, &app, [] {
            char c;
            [[maybe_unused]] auto n = ::read(g_sinal[0], &c, 1);
            // Makes exec() return, so main ends normally and its objects are destroyed in reverse
            // order instead of the process being killed.
            QCoreApplication::exit(0);
        });
        std::signal(SIGINT, AoSinal);
        std::signal(SIGTERM, AoSinal);
    }
    // Page requests, scrapes and the signal notifier are all served from this loop.
    return app.exec();
}
