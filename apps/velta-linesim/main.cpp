// velta-linesim: the equipment of a packing line for commissioning a station without its line.
//   serial     barcode reader and scale on pseudo-terminals linked as COMn in --dir
//   netscale   network scale: TCP server streaming frames
//   aplipack   Aplipack controller: TCP server sending box messages
//   torfresma  Torfresma controller: TCP client sending capture records, printing the replies
// Scripts come from --itens (separated by "|") or --arquivo (one item a line) and are played one
// item every --passo milliseconds. Faults of a real line, for the controllers: --partir MS sends
// each item in two writes MS apart, --juntar N sends N items in one write, --sair-apos N closes the
// connection after N items (torfresma: and connects again a second later; aplipack: stops
// listening for --ausente MS), and the items "!zeros:N" and "!nul" send N zeros without an end
// and a record with a NUL byte. While the station is not connected a controller's script waits at
// its next item and goes on from there once the station is back; what could not be delivered (the
// rest of a split item, a record whose connection closed before its reply) is said in the log. The
// Torfresma controller connects again by itself whenever its connection is lost, and at the end of
// its script it stays for the replies still due: it ends once they came and the station has been
// quiet for 2 s, or when the station closes the connection; with --permanecer it stays connected
// after its script as an idle controller would (a demo's line stays up) until it is ended.
#include "simuladores.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>

using namespace velta::sim;

namespace {

QStringList Roteiro(const QCommandLineParser &p)
{
    QStringList itens;
    if (p.isSet(QStringLiteral("itens")))
        itens = p.value(QStringLiteral("itens")).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    if (p.isSet(QStringLiteral("arquivo"))) {
        QFile f(p.value(QStringLiteral("arquivo")));
        if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
            QTextStream in(&f);
            while (!in.atEnd()) {
                const QString l = in.readLine();
                if (!l.trimmed().isEmpty())
                    itens << l;
            }
        }
    }
    return itens;
}

TFormatoQuadro Formato(const QCommandLineParser &p)
{
    TFormatoQuadro f;
    auto inteiro = [&](const char *nome, int &destino) {
        if (p.isSet(QLatin1String(nome)))
            destino = p.value(QLatin1String(nome)).toInt();
    };
    inteiro("inicio", f.inicio);
    inteiro("fim", f.fim);
    inteiro("posicao-estab", f.posicaoEstab);
    inteiro("posicao-peso", f.posicaoPeso);
    inteiro("tamanho-peso", f.tamanhoPeso);
    inteiro("decimais", f.decimais);
    if (p.isSet(QStringLiteral("estavel")) && !p.value(QStringLiteral("estavel")).isEmpty())
        f.estavel = p.value(QStringLiteral("estavel")).at(0);
    return f;
}

void Dizer(const QString &texto)
{
    std::printf("%s\n", texto.toLocal8Bit().constData());
    std::fflush(stdout);
}

/// Plays the script, one item per interval. An item goes only while `pronto` holds (the link to the
/// station is up); otherwise the script waits at that item and goes on from it once the link is
/// back, so nothing is "sent" into a gap. `aoTerminar` runs once the last item went.
class TTocador : public QObject {
public:
    TTocador(const QList<QStringList> &itens, int intervalo, std::function<bool()> pronto,
             std::function<void(const QStringList &)> passo, QObject *parent)
        : QObject(parent), m_itens(itens), m_pronto(std::move(pronto)), m_passo(std::move(passo))
    {
        m_relogio.setInterval(intervalo);
        connect(&m_relogio, &QTimer::timeout, this, &TTocador::tique);
    }
    void iniciar()
    {
        if (!m_relogio.isActive())
            m_relogio.start();
    }
    std::function<void()> aoTerminar;

private:
    void tique()
    {
        if (m_proximo >= m_itens.size()) {
            m_relogio.stop();
            if (aoTerminar)
                aoTerminar();
            return;
        }
        if (!m_pronto()) {
            if (!m_esperando)
                Dizer(QStringLiteral("sem conexão com a estação: o roteiro espera no item %1 (%2)")
                          .arg(m_proximo + 1)
                          .arg(m_itens.at(m_proximo).join(QString()).left(80)));
            m_esperando = true;
            return;
        }
        if (m_esperando)
            Dizer(QStringLiteral("conexão de volta: o roteiro segue no item %1").arg(m_proximo + 1));
        m_esperando = false;
        m_passo(m_itens.at(m_proximo++));
    }
    QList<QStringList> m_itens;
    std::function<bool()> m_pronto;
    std::function<void(const QStringList &)> m_passo;
    QTimer m_relogio;
    qsizetype m_proximo = 0;
    bool m_esperando = false;
};

/// The items one by one.
QList<QStringList> Um(const QStringList &itens)
{
    QList<QStringList> l;
    for (const QString &i : itens)
        l << QStringList{i};
    return l;
}

/// The items grouped --juntar at a time, each group sent in one write.
QList<QStringList> Juntar(const QStringList &itens, const QCommandLineParser &p)
{
    const int n = std::max(1, p.value(QStringLiteral("juntar")).toInt());
    QList<QStringList> grupos;
    for (int i = 0; i < itens.size(); i += n)
        grupos << itens.mid(i, n);
    return grupos;
}

/// Replies of a Torfresma station in what it sent (a reply has no terminator of its own).
int ContarRespostas(const QString &recebido)
{
    static const QRegularExpression r(QStringLiteral("(200|400|500): "));
    return static_cast<int>(recebido.count(r));
}

/// The fault items: "!zeros:N" is N zeros with no end, "!nul" a record with a NUL byte.
QString Expandir(const QString &item)
{
    if (item.startsWith(QLatin1String("!zeros:")))
        return QString(item.mid(7).toInt(), QLatin1Char('0'));
    if (item == QLatin1String("!nul"))
        return QStringLiteral("0000010020000100015R1008%2") + QChar(0) + QStringLiteral("650g");
    return item;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Equipamentos simulados de uma linha de embalagem"));
    p.addHelpOption();
    p.addPositionalArgument(QStringLiteral("comando"), QStringLiteral("serial | netscale | aplipack | torfresma"));
    const QList<QCommandLineOption> opcoes = {
        {QStringLiteral("dir"), QStringLiteral("Pasta das portas (VELTA_PORT_DIR da estação)."), QStringLiteral("pasta")},
        {QStringLiteral("leitor"), QStringLiteral("Porta do leitor (COM1)."), QStringLiteral("nome"), QStringLiteral("COM1")},
        {QStringLiteral("balanca"), QStringLiteral("Porta da balança (COM2)."), QStringLiteral("nome"), QStringLiteral("COM2")},
        {QStringLiteral("host"), QStringLiteral("Estação (torfresma)."), QStringLiteral("host"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("porta"), QStringLiteral("Porta TCP."), QStringLiteral("n")},
        {QStringLiteral("itens"), QStringLiteral("Roteiro: itens separados por |. serial: codigo;peso; netscale: peso; "
                                                  "aplipack: mensagem; torfresma: registro."),
         QStringLiteral("itens")},
        {QStringLiteral("arquivo"), QStringLiteral("Roteiro em arquivo, um item por linha."), QStringLiteral("arquivo")},
        {QStringLiteral("passo"), QStringLiteral("Intervalo entre itens do roteiro, ms."), QStringLiteral("ms"), QStringLiteral("3000")},
        {QStringLiteral("intervalo"), QStringLiteral("Intervalo entre quadros da balança, ms."), QStringLiteral("ms"), QStringLiteral("100")},
        {QStringLiteral("inicio"), QStringLiteral("Código do caractere de início do quadro (0: nenhum)."), QStringLiteral("n")},
        {QStringLiteral("fim"), QStringLiteral("Código do caractere de fim do quadro (0: nenhum)."), QStringLiteral("n")},
        {QStringLiteral("posicao-estab"), QStringLiteral("Posição do caractere de estabilidade."), QStringLiteral("n")},
        {QStringLiteral("estavel"), QStringLiteral("Caractere de peso estável."), QStringLiteral("c")},
        {QStringLiteral("posicao-peso"), QStringLiteral("Posição do campo de peso."), QStringLiteral("n")},
        {QStringLiteral("tamanho-peso"), QStringLiteral("Tamanho do campo de peso."), QStringLiteral("n")},
        {QStringLiteral("decimais"), QStringLiteral("Casas decimais implícitas."), QStringLiteral("n")},
        {QStringLiteral("partir"), QStringLiteral("Cada item em dois envios, com esta pausa (ms)."), QStringLiteral("ms")},
        {QStringLiteral("juntar"), QStringLiteral("Itens por envio."), QStringLiteral("n"), QStringLiteral("1")},
        {QStringLiteral("sair-apos"), QStringLiteral("Fecha a conexão depois de tantos itens."), QStringLiteral("n")},
        {QStringLiteral("ausente"), QStringLiteral("aplipack: tempo fora do ar depois de sair (ms)."), QStringLiteral("ms"),
         QStringLiteral("3000")},
        {QStringLiteral("permanecer"), QStringLiteral("torfresma: fica conectado depois do roteiro, até ser encerrado.")},
    };
    p.addOptions(opcoes);
    p.process(app);
    const QString comando = p.positionalArguments().value(0);
    const QStringList itens = Roteiro(p);
    const QList<QStringList> grupos = Juntar(itens, p);
    const int passo = p.value(QStringLiteral("passo")).toInt();
    const int partir = p.isSet(QStringLiteral("partir")) ? p.value(QStringLiteral("partir")).toInt() : -1;
    const int sairApos = p.isSet(QStringLiteral("sair-apos")) ? p.value(QStringLiteral("sair-apos")).toInt() : -1;
    const int ausente = p.value(QStringLiteral("ausente")).toInt();
    const int intervalo = p.value(QStringLiteral("intervalo")).toInt();
    auto porta = [&](quint16 padrao) {
        return p.isSet(QStringLiteral("porta")) ? static_cast<quint16>(p.value(QStringLiteral("porta")).toUInt()) : padrao;
    };

    try {
        if (comando == QLatin1String("serial")) {
            const QString pasta = p.isSet(QStringLiteral("dir")) ? p.value(QStringLiteral("dir"))
                                                                  : qEnvironmentVariable("VELTA_PORT_DIR");
            if (pasta.isEmpty()) {
                Dizer(QStringLiteral("serial: informe --dir"));
                return 2;
            }
            auto *leitor = new TLeitorSerial(pasta, p.value(QStringLiteral("leitor")), &app);
            auto *balanca = new TBalancaSerial(pasta, p.value(QStringLiteral("balanca")), Formato(p), intervalo, &app);
            Dizer(QStringLiteral("leitor em %1, balança em %2").arg(leitor->porta().caminho(), balanca->porta().caminho()));
            auto *tocador = new TTocador(Um(itens), passo, [] { return true; }, [=](const QStringList &grupo) {
                const QString item = grupo.join(QString());
                const QStringList partes = item.split(QLatin1Char(';'));
                if (partes.size() > 1)
                    balanca->definirPeso(partes.at(1).toDouble());
                leitor->enviarCodigo(partes.at(0));
                Dizer(QStringLiteral("código %1").arg(item));
            }, &app);
            tocador->iniciar();
        } else if (comando == QLatin1String("netscale")) {
            auto *balanca = new TBalancaRede(Formato(p), intervalo, &app);
            if (!balanca->escutar(porta(9203))) {
                Dizer(QStringLiteral("netscale: porta indisponível"));
                return 1;
            }
            Dizer(QStringLiteral("balança de rede na porta %1").arg(balanca->porta()));
            auto *tocador = new TTocador(Um(itens), passo, [] { return true; }, [=](const QStringList &grupo) {
                balanca->definirPeso(grupo.join(QString()).toDouble());
                Dizer(QStringLiteral("peso %1").arg(grupo.join(QString())));
            }, &app);
            tocador->iniciar();
        } else if (comando == QLatin1String("aplipack")) {
            auto *controlador = new TControladorAplipack(&app);
            if (!controlador->escutar(porta(9201))) {
                Dizer(QStringLiteral("aplipack: porta indisponível"));
                return 1;
            }
            Dizer(QStringLiteral("Aplipack na porta %1").arg(controlador->porta()));
            // one script for the whole run: a station that connects again gets the next message,
            // never the script from its start
            auto enviados = std::make_shared<int>(0);
            auto *tocador = new TTocador(grupos, passo, [=] { return controlador->clientes() > 0; },
                                         [=](const QStringList &grupo) {
                QString texto;
                for (const QString &item : grupo)
                    texto += Expandir(item);
                const QString rotulo = grupo.join(QString()).left(80);
                if (partir >= 0) {
                    controlador->enviar(texto.left(texto.size() / 2));
                    QTimer::singleShot(partir, controlador, [=] {
                        if (controlador->enviar(texto.mid(texto.size() / 2)) == 0)
                            Dizer(QStringLiteral("não entregue (sem conexão): o fim da mensagem %1").arg(rotulo));
                    });
                } else {
                    controlador->enviar(texto);
                }
                Dizer(QStringLiteral("mensagem %1").arg(rotulo));
                const int antes = *enviados;
                *enviados += static_cast<int>(grupo.size());
                if (sairApos > 0 && antes < sairApos && *enviados >= sairApos) {
                    controlador->sair(ausente);
                    Dizer(QStringLiteral("controlador fora do ar por %1 ms").arg(ausente));
                }
            }, &app);
            QObject::connect(controlador, &TControladorAplipack::clienteConectado, [=] {
                Dizer(QStringLiteral("estação conectada"));
                tocador->iniciar();
            });
            QObject::connect(controlador, &TControladorAplipack::clienteDesconectado,
                             [] { Dizer(QStringLiteral("estação desconectada")); });
        } else if (comando == QLatin1String("torfresma")) {
            const QString host = p.value(QStringLiteral("host"));
            const quint16 portaEstacao = porta(9202);
            auto *controlador = new TControladorTorfresma(&app);
            // what the current connection carried: the records sent and the replies received
            struct Conexao {
                QStringList registros;
                QString recebido;
                bool aberta = false;
                bool avisouEspera = false;
            };
            auto conexao = std::make_shared<Conexao>();
            auto fim = std::make_shared<bool>(false);
            auto *silencio = new QTimer(&app);
            silencio->setSingleShot(true);
            silencio->setInterval(2000);
            QObject::connect(silencio, &QTimer::timeout, &app, &QCoreApplication::quit);
            auto semResposta = [=] {
                return std::max<qsizetype>(0, conexao->registros.size() - ContarRespostas(conexao->recebido));
            };
            // at the end of the script the controller stays for the replies still due (a recorded
            // box whose label fails gets a second one, hence the quiet 2 s) or until the station
            // closes the connection
            auto talvezSair = [=] {
                if (!*fim)
                    return;
                if (const qsizetype n = semResposta()) {
                    if (!conexao->avisouEspera)
                        Dizer(QStringLiteral("fim do roteiro: aguardando %1 resposta(s)").arg(n));
                    conexao->avisouEspera = true;
                    silencio->stop();
                    return;
                }
                silencio->start();
            };
            QObject::connect(controlador, &TControladorTorfresma::resposta, [=](const QString &r) {
                conexao->recebido += r;
                Dizer(QStringLiteral("resposta: ") + r);
                talvezSair();
            });
            QObject::connect(controlador, &TControladorTorfresma::conectou, [=] {
                *conexao = Conexao{};
                conexao->aberta = true;
                Dizer(QStringLiteral("conectado à estação em %1:%2").arg(host).arg(portaEstacao));
            });
            auto falhasSeguidas = std::make_shared<int>(0);
            QObject::connect(controlador, &TControladorTorfresma::desconectou, [=] {
                if (conexao->aberta) {
                    Dizer(QStringLiteral("conexão com a estação fechada"));
                    const qsizetype n = semResposta();
                    if (n > 0)
                        Dizer(QStringLiteral("sem resposta: %1 registro(s) enviados nesta conexão: %2")
                                  .arg(n)
                                  .arg(conexao->registros.mid(conexao->registros.size() - n).join(QStringLiteral("; "))));
                    *conexao = Conexao{};
                    *falhasSeguidas = 0;
                } else if ((*falhasSeguidas)++ == 0) {
                    Dizer(QStringLiteral("a estação não atende em %1:%2; nova tentativa a cada segundo").arg(host).arg(portaEstacao));
                }
                if (*fim) {
                    QCoreApplication::quit();
                    return;
                }
                QTimer::singleShot(1000, controlador, [=] {
                    if (controlador->desconectado())
                        controlador->conectar(host, portaEstacao);
                });
            });
            controlador->conectar(host, portaEstacao);
            auto enviados = std::make_shared<int>(0);
            auto *tocador = new TTocador(grupos, passo, [=] { return controlador->conectado(); },
                                         [=](const QStringList &grupo) {
                QString texto;
                for (const QString &item : grupo)
                    texto += Expandir(item);
                const QString rotulo = grupo.join(QString()).left(80);
                if (partir >= 0) {
                    controlador->enviar(texto.left(texto.size() / 2));
                    QTimer::singleShot(partir, controlador, [=] {
                        if (!controlador->enviar(texto.mid(texto.size() / 2)))
                            Dizer(QStringLiteral("não entregue (sem conexão): o fim do registro %1").arg(rotulo));
                    });
                } else {
                    controlador->enviar(texto);
                }
                for (const QString &item : grupo)
                    conexao->registros << item.left(80);
                Dizer(QStringLiteral("registro %1").arg(rotulo));
                const int antes = *enviados;
                *enviados += static_cast<int>(grupo.size());
                if (sairApos > 0 && antes < sairApos && *enviados >= sairApos) {
                    Dizer(QStringLiteral("controlador sai: conexão fechada; nova conexão em 1 s"));
                    controlador->desconectar();
                }
            }, &app);
            const bool permanecer = p.isSet(QStringLiteral("permanecer"));
            tocador->aoTerminar = [=] {
                if (permanecer) {
                    Dizer(QStringLiteral("fim do roteiro: o controlador fica conectado até ser encerrado"));
                    return;
                }
                *fim = true;
                if (!conexao->aberta) {
                    QCoreApplication::quit();
                    return;
                }
                talvezSair();
            };
            tocador->iniciar();
        } else {
            p.showHelp(2);
        }
    } catch (const std::exception &e) {
        Dizer(QString::fromLocal8Bit(e.what()));
        return 1;
    }
    return app.exec();
}
