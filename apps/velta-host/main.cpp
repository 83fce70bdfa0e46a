// velta-host: plays the ERP host around the station library. It opens the database session,
// leaves the session parameters for the library in velta.velta_session, loads the library at run
// time, resolves its three exports by name and calls them in the host's order.
#include "erpdb/erpdb.h"
#include "erpdb/pg/erpdb_pg.h"
#include "metrics/metricas_estacao.h"
#include "metrics/servidor_http.h"
#include "platform/arquivo_secreto.h"
#include "platform/db/pg_backend.h"
#include "platform/db/session.h"
#include "platform/db/sqlite_backend.h"
#include "platform/erro.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QLabel>
#include <QLibrary>
#include <QLabel>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using FnDBSync = void (*)(void *, void *, void *);
using FnExibir = void (*)(void *, bool);
using FnLibExit = void (*)();
using FnObservador = void (*)(void *);

int g_sinal[2] = {-1, -1};

void AoSinal(int)
{
    const char c = 1;
    [[maybe_unused]] auto n = ::write(g_sinal[1], &c, 1);
}

/// Writes every dialog the station opens to the standard error: the journal of an unattended
/// station shows what waited for somebody.
class RegistroDialogos : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override
    {
        if (evento->type() == QEvent::Show) {
            if (auto *dialogo = qobject_cast<QDialog *>(objeto)) {
                QString texto = dialogo->windowTitle();
                if (auto *caixa = qobject_cast<QMessageBox *>(dialogo))
                    texto += QStringLiteral(": ") + caixa->text();
                else if (auto *rotulo = dialogo->findChild<QLabel *>(QStringLiteral("lblMsg")))
                    texto += QStringLiteral(": ") + rotulo->text();
                std::fprintf(stderr, "velta-host: diálogo aberto: %s\n", qPrintable(texto));
                std::fflush(stderr);
            }
        }
        return false;
    }
};
/// Main thread, on Ctrl+C or SIGTERM: every question to the operator is closed and every window
/// asked to close; the station window closes once its threads have ended (it never waits for them
/// inside this handler, which may run within a message box's own event loop). The application
/// ends when no window is left, and is cut short if that takes far too long.
void EncerrarPorSinal()
{
    static bool pedido = false;
    auto fecharTudo = [] {
        while (QWidget *menu = QApplication::activePopupWidget())
            if (!menu->close())
                break;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *d = qobject_cast<QDialog *>(w);
            if (!d || !d->isVisible())
                continue;
            // said on the way out, so that a question nobody answered is not lost without a trace
            QString texto;
            for (const QLabel *l : d->findChildren<QLabel *>())
                if (texto.isEmpty() && l->isVisible() && !l->text().trimmed().isEmpty())
                    texto = l->text().simplified();
            std::fprintf(stderr, "velta-host: mensagem fechada ao encerrar: %s: %s\n", qPrintable(d->windowTitle()),
                         qPrintable(texto));
            d->reject();
        }
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && !qobject_cast<QDialog *>(w))
                QMetaObject::invokeMethod(w, &QWidget::close, Qt::QueuedConnection);
    };
    fecharTudo();
    if (pedido)
        return;
    pedido = true;
    auto *vigia = new QTimer(qApp);
    auto *relogio = new QElapsedTimer;
    relogio->start();
    QObject::connect(vigia, &QTimer::timeout, qApp, [fecharTudo, relogio] {
        bool aberta = false;
        for (QWidget *w : QApplication::topLevelWidgets())
            aberta = aberta || w->isVisible();
        if (!aberta) {
            QCoreApplication::exit(0);
            return;
        }
        if (relogio->elapsed() > 15000) {
            std::fprintf(stderr, "velta-host: a estação não terminou a tempo após o sinal\n");
            std::_Exit(3);
        }
        fecharTudo();
    });
    vigia->start(50);
}

int Falhar(const QString &mensagem, int codigo)
{
    std::fprintf(stderr, "velta-host: %s\n", qPrintable(mensagem));
    return codigo;
}

/// The program's options.
struct Opcoes {
    QCommandLineParser parser;
    const QCommandLineOption db{QStringLiteral("db"), QStringLiteral("Pasta da planta (velta-erpdb init)."),
                                QStringLiteral("pasta")};
    const QCommandLineOption pg{QStringLiteral("pg"),
                                QStringLiteral("Planta num servidor PostgreSQL (conninfo da libpq; velta-erpdb init --pg)."),
                                QStringLiteral("conninfo")};
    const QCommandLineOption pgSenha{QStringLiteral("pg-senha-arquivo"),
                                     QStringLiteral("Arquivo com a senha do PostgreSQL (só o dono pode lê-lo; um nome relativo é "
                                                    "procurado antes em $CREDENTIALS_DIRECTORY). A senha fica fora da linha de comando."),
                                     QStringLiteral("arquivo")};
    const QCommandLineOption user{QStringLiteral("user"), QStringLiteral("Usuário do banco."), QStringLiteral("nome"),
                                  QStringLiteral("OPERADOR")};
    const QCommandLineOption station{QStringLiteral("station"), QStringLiteral("Nome da estação de trabalho."),
                                     QStringLiteral("nome")};
    const QCommandLineOption language{QStringLiteral("language"), QStringLiteral("Idioma da sessão (1, 2 ou 3)."),
                                      QStringLiteral("n"), QStringLiteral("1")};
    const QCommandLineOption start{QStringLiteral("start-line"), QStringLiteral("Linha a iniciar assim que a janela abrir."),
                                   QStringLiteral("id")};
    const QCommandLineOption company{QStringLiteral("company"), QStringLiteral("Empresa padrão da sessão."),
                                     QStringLiteral("codigo"), QStringLiteral("1")};
    const QCommandLineOption noModal{QStringLiteral("no-modal"), QStringLiteral("Abre a janela sem laço modal.")};
    const QCommandLineOption screenshot{QStringLiteral("screenshot"), QStringLiteral("Grava uma imagem PNG da janela e encerra."),
                                        QStringLiteral("arquivo")};
    const QCommandLineOption screenshotDelay{QStringLiteral("screenshot-delay"),
                                             QStringLiteral("Espera antes da imagem, em ms (padrão 2000)."),
                                             QStringLiteral("ms"), QStringLiteral("2000")};
    const QCommandLineOption metrics{QStringLiteral("metrics"),
                                     QStringLiteral("Serve as métricas da estação em http://ENDEREÇO:PORTA/metrics."),
                                     QStringLiteral("endereço:porta")};

    Opcoes()
    {
        parser.setApplicationDescription(QStringLiteral("Estação de produção automatizada Velta"));
        parser.addHelpOption();
        parser.addOptions({db, pg, pgSenha, user, station, language, start, company, noModal, screenshot, screenshotDelay, metrics});
    }

    bool pedeAjuda() const { return parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all")); }

    /// Parses `args` and checks every value that needs no database. Empty when all is well,
    /// otherwise the message (exit code 2).
    QString verificar(const QStringList &args)
    {
        if (!parser.parse(args))
            return parser.errorText();
        if (pedeAjuda())
            return {};
        if (!parser.positionalArguments().isEmpty())
            return QStringLiteral("argumento inesperado: %1").arg(parser.positionalArguments().join(' '));
        bool ok = false;
        const int idioma = parser.value(language).toInt(&ok);
        if (!ok || idioma < 1 || idioma > 3)
            return QStringLiteral("--language deve ser 1, 2 ou 3");
        if (parser.isSet(start)) {
            parser.value(start).toDouble(&ok);
            if (!ok)
                return QStringLiteral("--start-line deve ser o número da linha");
        }
        parser.value(company).toDouble(&ok);
        if (!ok)
            return QStringLiteral("--company deve ser o código da empresa");
        if (parser.isSet(station) && parser.value(station).trimmed().size() < 4)
            return QStringLiteral("--station precisa de ao menos 4 caracteres");
        if (parser.isSet(pg) && parser.isSet(db))
            return QStringLiteral("use --db ou --pg, não os dois");
        if (parser.isSet(metrics)) {
            QHostAddress endereco;
            quint16 porta = 0;
            if (!velta::metricas::LerEnderecoPorta(parser.value(metrics), endereco, porta))
                return QStringLiteral("--metrics deve ser ENDEREÇO:PORTA (por exemplo 127.0.0.1:9464)");
        }
        if (parser.isSet(screenshot)) {
            const QFileInfo arquivo(parser.value(screenshot));
            if (!arquivo.absoluteDir().exists())
                return QStringLiteral("--screenshot: a pasta %1 não existe").arg(arquivo.absolutePath());
        }
        return {};
    }
};

/// Help and option errors need no display. Where none is configured they would end on Qt's "could
/// not connect to display" before a word is printed, so the application object is then made on
/// the offscreen platform: the program only prints and ends.
void SemTelaParaTexto(int argc, char **argv)
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return;
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    Opcoes previa;
    if (!previa.verificar(args).isEmpty() || previa.pedeAjuda())
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace

int main(int argc, char **argv)
{
    SemTelaParaTexto(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velta-host"));
    app.installEventFilter(new RegistroDialogos(&app));

    Opcoes o;
    QCommandLineParser &opcoes = o.parser;
    const QString erroOpcoes = o.verificar(app.arguments());
    if (!erroOpcoes.isEmpty())
        return Falhar(erroOpcoes, 2);
    if (o.pedeAjuda()) {
        // --help-all adds Qt's own options; the parser prints and ends the program itself
        if (opcoes.isSet(QStringLiteral("help-all")))
            opcoes.process(app);
        std::fputs(qPrintable(opcoes.helpText()), stdout);
        return 0;
    }
    const QCommandLineOption &optDb = o.db, &optPg = o.pg, &optUser = o.user, &optStation = o.station,
                             &optLanguage = o.language, &optStart = o.start, &optCompany = o.company,
                             &optNoModal = o.noModal, &optScreenshot = o.screenshot, &optScreenshotDelay = o.screenshotDelay,
                             &optMetrics = o.metrics;
    const int idioma = opcoes.value(optLanguage).toInt();
    if (opcoes.isSet(optStation))
        qputenv("ClientName", opcoes.value(optStation).trimmed().toUtf8());

    // the station's metrics: one registry for the process, served from a thread of its own
    std::unique_ptr<velta::metricas::TRegistroMetricas> registro;
    std::unique_ptr<velta::metricas::TMetricasEstacao> metricas;
    std::unique_ptr<velta::metricas::TServidorEmThread> servidorMetricas;
    if (opcoes.isSet(optMetrics)) {
        QHostAddress endereco;
        quint16 porta = 0;
        if (!velta::metricas::LerEnderecoPorta(opcoes.value(optMetrics), endereco, porta))
            return Falhar(QStringLiteral("--metrics deve ser ENDEREÇO:PORTA (por exemplo 127.0.0.1:9464)"), 2);
        registro = std::make_unique<velta::metricas::TRegistroMetricas>();
        metricas = std::make_unique<velta::metricas::TMetricasEstacao>(*registro);
        servidorMetricas = std::make_unique<velta::metricas::TServidorEmThread>(
            [r = registro.get()](const velta::metricas::TPedidoHttp &pedido) {
                if (pedido.caminho != QLatin1String("/metrics"))
                    return velta::metricas::TRespostaHttp::Texto(404, "use /metrics\n");
                velta::metricas::TRespostaHttp resposta;
                resposta.tipoConteudo = velta::metricas::TRegistroMetricas::kTipoConteudo;
                resposta.corpo = r->exposicao();
                return resposta;
            });
        QString erro;
        if (!servidorMetricas->escutar(endereco, porta, &erro))
            return Falhar(QStringLiteral("não foi possível servir as métricas em %1: %2").arg(opcoes.value(optMetrics), erro), 1);
        std::printf("velta-host: métricas em http://%s:%u/metrics\n", qPrintable(endereco.toString()),
                    static_cast<unsigned>(servidorMetricas->porta()));
        std::fflush(stdout);
    }

    QString pasta = opcoes.value(optDb);
    std::shared_ptr<velta::db::Session> sessao;
    QString conninfo = opcoes.value(optPg);
    if (opcoes.isSet(optPg)) {
        // shown and handed over as SERVER NAME without its password
        pasta = velta::db::OcultarSenha(conninfo, conninfo);
        if (pasta != conninfo)
            std::fprintf(stderr, "velta-host: aviso: a senha em --pg fica visível a todos os usuários desta máquina; "
                                 "use --pg-senha-arquivo\n");
    }
    if (opcoes.isSet(o.pgSenha)) {
        if (!opcoes.isSet(optPg))
            return Falhar(QStringLiteral("--pg-senha-arquivo vai com --pg CONNINFO"), 2);
        try {
            conninfo = velta::db::ConninfoComSenha(conninfo, velta::LerSenhaDeArquivo(opcoes.value(o.pgSenha)));
        } catch (const velta::Erro &e) {
            return Falhar(e.mensagem(), 1);
        }
    }
    try {
        if (opcoes.isSet(optPg)) {
            sessao = velta::erpdb::AbrirSessaoPostgres(conninfo, opcoes.value(optUser));
        } else if (pasta.isEmpty()) {
            pasta = velta::erpdb::PastaDemoPadrao();
            if (!velta::erpdb::BancoExiste(pasta)) {
                std::printf("velta-host: criando a planta de demonstração em %s\n", qPrintable(pasta));
                velta::erpdb::CriarBanco(pasta, true, false);
            }
        }
        // VELTA_SQLITE_ESPERA_MS, when set, is how long a statement waits for another program's
        // lock on the plant files before the box gives up (a test of a busy plant sets it short)
        bool esperaLida = false;
        const int espera = qEnvironmentVariableIntValue("VELTA_SQLITE_ESPERA_MS", &esperaLida);
        if (!sessao && esperaLida && espera >= 0)
            sessao = std::make_shared<velta::db::Session>(
                velta::db::CriarBackendSqlite(pasta, opcoes.value(optUser), velta::erpdb::Rotinas(), espera));
        if (!sessao)
            sessao = velta::erpdb::AbrirSessao(pasta, opcoes.value(optUser));
        const double empresa = opcoes.value(optCompany).toDouble();
        const auto existe = sessao->executar(QStringLiteral("select count(*) from velta_fis.empresa where codigo_empresa = :e"),
                                             {{QStringLiteral("e"), velta::Variante::Numero(empresa)}});
        if (existe.linhas.empty() || existe.linhas.front().front().toDouble() < 1)
            return Falhar(QStringLiteral("--company: a empresa %1 não existe na planta %2").arg(opcoes.value(optCompany), pasta), 2);
        // the session parameters the library adopts (consumed by it)
        const QList<QPair<QString, QString>> parametros = {
            {QStringLiteral("LANGUAGE"), QString::number(idioma)},
            {QStringLiteral("DEFAULT COMPANY"), opcoes.value(optCompany)},
            {QStringLiteral("SERVER NAME"), opcoes.isSet(optPg) ? pasta : QDir(pasta).absolutePath()},
            {QStringLiteral("USER NAME"), opcoes.value(optUser).toUpper()},
            {QStringLiteral("START LINE"), opcoes.value(optStart)},
        };
        int ordem = 0;
        for (const auto &[nome, valor] : parametros) {
            if (valor.isEmpty())
                continue;
            sessao->executar(QStringLiteral("insert into velta.velta_session (name, c_value, n_value) values (:n, :c, :o)"),
                             {{QStringLiteral("n"), velta::Variante::Texto(QStringLiteral("*BDE*") + nome)},
                              {QStringLiteral("c"), velta::Variante::Texto(valor)},
                              {QStringLiteral("o"), velta::Variante::Inteiro(++ordem)}});
        }
        sessao->executar(QStringLiteral("BEGIN VELTA.PKG_VELTA.SET_EMPRESA(:e); END;"),
                         {{QStringLiteral("e"), velta::Variante::Numero(empresa)}});
    } catch (const velta::Erro &e) {
        return Falhar(QStringLiteral("não foi possível abrir o banco de dados %1: %2").arg(pasta, e.mensagem()), 1);
    }

    // with metrics, the session is probed every few seconds from a thread of its own: the
    // "database" link of the station's lines
    const auto pararThread = [](QThread *t) {
        t->quit();
        t->wait();
        delete t;
    };
    std::unique_ptr<QThread, decltype(pararThread)> sonda(nullptr, pararThread);
    if (metricas) {
        sonda.reset(new QThread);
        auto *relogio = new QTimer;
        relogio->setInterval(5000);
        relogio->moveToThread(sonda.get());
        auto sondar = [s = sessao, m = metricas.get()] {
            bool disponivel = true;
            try {
                s->executar(QStringLiteral("SELECT 1 FROM DUAL"));
            } catch (const velta::Erro &) {
                disponivel = false;
            }
            m->bancoDisponivel(disponivel);
        };
        QObject::connect(relogio, &QTimer::timeout, relogio, sondar);
        QObject::connect(sonda.get(), &QThread::started, relogio, [relogio, sondar] {
            sondar();
            relogio->start();
        });
        QObject::connect(sonda.get(), &QThread::finished, relogio, &QObject::deleteLater);
        sonda->setObjectName(QStringLiteral("sonda-banco"));
        sonda->start();
    }

    QLibrary biblioteca(QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("libvelta_producao.so")));
    if (!biblioteca.load())
        return Falhar(QStringLiteral("não foi possível carregar a biblioteca: %1").arg(biblioteca.errorString()), 1);
    auto dbSync = reinterpret_cast<FnDBSync>(biblioteca.resolve("DBSync"));
    auto exibir = reinterpret_cast<FnExibir>(biblioteca.resolve("Ex_F_ProducaoAutomatizada"));
    auto libExit = reinterpret_cast<FnLibExit>(biblioteca.resolve("LibExit"));
    if (!dbSync || !exibir || !libExit)
        return Falhar(QStringLiteral("a biblioteca não exporta DBSync, Ex_F_ProducaoAutomatizada e LibExit"), 1);

    // Ctrl+C and SIGTERM close the windows, which stops the station cleanly
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_sinal) == 0) {
        auto *notificador = new QSocketNotifier(g_sinal[0], QSocketNotifier::Read, &app);
        QObject::connect(notificador, &QSocketNotifier::activated, &app, [] {
            char c;
            [[maybe_unused]] auto n = ::read(g_sinal[0], &c, 1);
            EncerrarPorSinal();
        });
        std::signal(SIGINT, AoSinal);
        std::signal(SIGTERM, AoSinal);
    }

    bool imagemFalhou = false;
    if (opcoes.isSet(optScreenshot)) {
        // a picture of the station window for commissioning notes, then a clean close
        const QString arquivo = opcoes.value(optScreenshot);
        QTimer::singleShot(opcoes.value(optScreenshotDelay).toInt(), &app, [arquivo, &imagemFalhou] {
            bool gravou = false;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->objectName() == QLatin1String("F_ProducaoAutomatizada"))
                    gravou = w->grab().save(arquivo) || gravou;
            if (!gravou) {
                std::fprintf(stderr, "velta-host: não foi possível gravar %s\n", qPrintable(arquivo));
                imagemFalhou = true;
            }
            QApplication::closeAllWindows();
            QCoreApplication::exit(0);
        });
    }

    int resultado = 0;
    try {
        dbSync(nullptr, sessao.get(), nullptr);
        if (metricas) {
            auto observar = reinterpret_cast<FnObservador>(biblioteca.resolve("DefinirObservadorEstacao"));
            if (!observar)
                throw velta::Erro(QStringLiteral("a biblioteca não exporta DefinirObservadorEstacao (--metrics)"));
            observar(static_cast<velta::metricas::IObservadorEstacao *>(metricas.get()));
        }
        const bool modal = !opcoes.isSet(optNoModal);
        exibir(nullptr, modal);
        if (!modal)
            resultado = app.exec();
    } catch (const velta::Erro &e) {
        QMessageBox::critical(nullptr, QStringLiteral("velta-host"), e.mensagem());
        resultado = 1;
    } catch (const std::exception &e) {
        QMessageBox::critical(nullptr, QStringLiteral("velta-host"), QString::fromUtf8(e.what()));
        resultado = 1;
    }
    sonda.reset();
    libExit();
    return imagemFalhou && resultado == 0 ? 1 : resultado;
}
