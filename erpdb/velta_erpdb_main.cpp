// velta-erpdb init <folder> [--demo] [--force]: creates a plant folder for the station.
#include "erpdb/erpdb.h"
#include "platform/erro.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const char *uso = "uso: velta-erpdb init <pasta> [--demo] [--force]\n";
    if (args.size() < 2 || args.at(0) != QLatin1String("init")) {
        std::fputs(uso, stderr);
        return 2;
    }
    QString pasta;
    bool demo = false, forcar = false;
    for (const QString &a : args.mid(1)) {
        if (a == QLatin1String("--demo"))
            demo = true;
        else if (a == QLatin1String("--force"))
            forcar = true;
        else if (a.startsWith(QLatin1String("--")) || !pasta.isEmpty()) {
            std::fprintf(stderr, "velta-erpdb: opção desconhecida: %s\n%s", qPrintable(a), uso);
            return 2;
        } else
            pasta = a;
    }
    if (pasta.isEmpty()) {
        std::fputs(uso, stderr);
        return 2;
    }
    try {
        velta::erpdb::CriarBanco(pasta, demo, forcar);
    } catch (const velta::Erro &e) {
        std::fprintf(stderr, "velta-erpdb: %s\n", qPrintable(e.mensagem()));
        return 1;
    }
    std::printf("Banco criado em %s%s\n", qPrintable(pasta), demo ? " (planta de demonstração)" : "");
    return 0;
}
