// velta-labelprinter: a virtual label printer on TCP that keeps the labels it receives.
//   velta-labelprinter [--host ADDRESS] [--folder DIR] [--png DIR] PORT
#include "impressora_virtual.h"
#include "previa_etiquetas.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velta-labelprinter"));

    QCommandLineParser opcoes;
    opcoes.setApplicationDescription(QStringLiteral("Impressora de etiquetas virtual: recebe etiquetas pela porta TCP "
                                                    "(protocolo bruto, como a porta 9100) e grava cada uma em um arquivo."));
    opcoes.addHelpOption();
    opcoes.addPositionalArgument(QStringLiteral("porta"), QStringLiteral("Porta TCP em que a impressora escuta (ex.: 9100)."));
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Endereço em que escuta (padrão 127.0.0.1)."),
                                  QStringLiteral("endereco"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption pasta(QStringLiteral("folder"), QStringLiteral("Pasta das etiquetas recebidas (padrão ./etiquetas)."),
                                   QStringLiteral("pasta"), QStringLiteral("etiquetas"));
    const QCommandLineOption png(QStringLiteral("png"),
                                 QStringLiteral("Grava também uma prévia PNG de cada etiqueta ZPL nesta pasta (8 pontos/mm; "
                                                "precisa do Node.js e de npm ci em apps/velta-labelprinter/previa)."),
                                 QStringLiteral("pasta"));
    opcoes.addOption(host);
    opcoes.addOption(pasta);
    opcoes.addOption(png);
    opcoes.process(app);

    const QStringList args = opcoes.positionalArguments();
    bool ok = args.size() == 1;
    const uint porta = ok ? args.first().toUInt(&ok) : 0;
    if (!ok || porta == 0 || porta > 65535) {
        std::fprintf(stderr, "Informe a porta TCP (1 a 65535).\n");
        opcoes.showHelp(2);
    }
    const QHostAddress endereco(opcoes.value(host));
    if (endereco.isNull()) {
        std::fprintf(stderr, "Endereço inválido: %s\n", qPrintable(opcoes.value(host)));
        return 2;
    }

    const QString dir = QDir(opcoes.value(pasta)).absolutePath();
    velta::TImpressoraVirtual impressora(dir);
    if (!impressora.ouvir(endereco, static_cast<quint16>(porta))) {
        std::fprintf(stderr, "Não foi possível escutar em %s:%u: %s\n", qPrintable(endereco.toString()), porta,
                     qPrintable(impressora.erro()));
        return 1;
    }
    QObject::connect(&impressora, &velta::TImpressoraVirtual::etiquetaRecebida, [](const QString &arquivo, const QByteArray &dados) {
        std::printf("Etiqueta recebida (%lld bytes): %s\n", static_cast<long long>(dados.size()), qPrintable(arquivo));
        std::fflush(stdout);
    });
    std::printf("Impressora virtual escutando em %s:%u; etiquetas em %s\n", qPrintable(endereco.toString()), porta,
                qPrintable(dir));
    if (opcoes.isSet(png)) {
        const QString dirPng = QDir(opcoes.value(png)).absolutePath();
        impressora.gerarPrevias(dirPng);
        QObject::connect(impressora.previas(), &velta::TPreviaEtiquetas::previaGravada,
                         [](int, const QString &arquivo, int largura, int altura) {
                             std::printf("Prévia gravada (%d x %d): %s\n", largura, altura, qPrintable(arquivo));
                             std::fflush(stdout);
                         });
        const QString motivo = velta::TPreviaEtiquetas::MotivoIndisponivel(velta::TPreviaEtiquetas::PastaRenderizadorPadrao());
        if (motivo.isEmpty())
            std::printf("Prévias PNG em %s\n", qPrintable(dirPng));
        else  // the labels are kept all the same; each one says why it has no preview
            std::fprintf(stderr, "Prévias PNG indisponíveis: %s\n", qPrintable(motivo));
    }
    std::fflush(stdout);
    return app.exec();
}
