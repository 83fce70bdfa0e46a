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
// and a record with a NUL byte.
#include "simuladores.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <QTimer>
#include <cstdio>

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

/// Plays the script: `passo` runs for every item, one item per interval.
void Tocar(const QStringList &itens, int intervalo, std::function<void(const QString &)> passo, bool sairNoFim)
{
    auto *relogio = new QTimer(QCoreApplication::instance());
    auto indice = std::make_shared<int>(0);
    QObject::connect(relogio, &QTimer::timeout, [=] {
        if (*indice >= itens.size()) {
            relogio->stop();
            if (sairNoFim)
                QTimer::singleShot(2000, QCoreApplication::instance(), &QCoreApplication::quit);
            return;
        }
        passo(itens.at((*indice)++));
    });
    relogio->start(intervalo);
}

/// The items grouped --juntar at a time, each group sent in one write.
QStringList Juntar(const QStringList &itens, const QCommandLineParser &p)
{
    const int n = std::max(1, p.value(QStringLiteral("juntar")).toInt());
    QStringList grupos;
    for (int i = 0; i < itens.size(); i += n)
        grupos << itens.mid(i, n).join(QString());
    return grupos;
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
    };
    p.addOptions(opcoes);
    p.process(app);
    const QString comando = p.positionalArguments().value(0);
    const QStringList itens = Roteiro(p);
    const QStringList grupos = Juntar(itens, p);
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
            Tocar(itens, passo, [=](const QString &item) {
                const QStringList partes = item.split(QLatin1Char(';'));
                if (partes.size() > 1)
                    balanca->definirPeso(partes.at(1).toDouble());
                leitor->enviarCodigo(partes.at(0));
                Dizer(QStringLiteral("código %1").arg(item));
            }, false);
        } else if (comando == QLatin1String("netscale")) {
            auto *balanca = new TBalancaRede(Formato(p), intervalo, &app);
            if (!balanca->escutar(porta(9203))) {
                Dizer(QStringLiteral("netscale: porta indisponível"));
                return 1;
            }
            Dizer(QStringLiteral("balança de rede na porta %1").arg(balanca->porta()));
            Tocar(itens, passo, [=](const QString &item) {
                balanca->definirPeso(item.toDouble());
                Dizer(QStringLiteral("peso %1").arg(item));
            }, false);
        } else if (comando == QLatin1String("aplipack")) {
            auto *controlador = new TControladorAplipack(&app);
            if (!controlador->escutar(porta(9201))) {
                Dizer(QStringLiteral("aplipack: porta indisponível"));
                return 1;
            }
            Dizer(QStringLiteral("Aplipack na porta %1").arg(controlador->porta()));
            QObject::connect(controlador, &TControladorAplipack::clienteConectado, [=] {
                Dizer(QStringLiteral("estação conectada"));
                auto enviados = std::make_shared<int>(0);
                Tocar(grupos, passo, [=](const QString &item) {
                    const QString texto = Expandir(item);
                    if (partir >= 0) {
                        controlador->enviar(texto.left(texto.size() / 2));
                        QTimer::singleShot(partir, controlador, [=] { controlador->enviar(texto.mid(texto.size() / 2)); });
                    } else {
                        controlador->enviar(texto);
                    }
                    Dizer(QStringLiteral("mensagem %1").arg(item));
                    if (sairApos > 0 && ++*enviados == sairApos) {
                        controlador->sair(ausente);
                        Dizer(QStringLiteral("controlador fora do ar por %1 ms").arg(ausente));
                    }
                }, false);
            });
        } else if (comando == QLatin1String("torfresma")) {
            auto *controlador = new TControladorTorfresma(&app);
            QObject::connect(controlador, &TControladorTorfresma::resposta,
                             [](const QString &r) { Dizer(QStringLiteral("resposta: ") + r); });
            controlador->conectar(p.value(QStringLiteral("host")), porta(9202));
            auto enviados = std::make_shared<int>(0);
            const QString host = p.value(QStringLiteral("host"));
            const quint16 portaControlador = porta(9202);
            Tocar(grupos, passo, [=](const QString &item) {
                const QString texto = Expandir(item);
                if (partir >= 0)
                    controlador->enviarPartido(texto, partir);
                else
                    controlador->enviar(texto);
                Dizer(QStringLiteral("registro %1").arg(item.left(80)));
                if (sairApos > 0 && ++*enviados == sairApos) {
                    controlador->desconectar();
                    Dizer(QStringLiteral("conexão fechada; nova conexão em 1 s"));
                    QTimer::singleShot(1000, controlador, [=] { controlador->conectar(host, portaControlador); });
                }
            }, true);
        } else {
            p.showHelp(2);
        }
    } catch (const std::exception &e) {
        Dizer(QString::fromLocal8Bit(e.what()));
        return 1;
    }
    return app.exec();
}
