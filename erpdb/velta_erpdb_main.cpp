// velta-erpdb init <folder> [--demo] [--force]: creates a plant folder for the station.
// velta-erpdb init --pg "<conninfo>" [--demo] [--force]: creates the plant on a PostgreSQL server.
#include "erpdb/erpdb.h"
#include "erpdb/pg/erpdb_pg.h"
#include "platform/erro.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const char *uso = "uso: velta-erpdb init <pasta> [--demo] [--force]\n"
                      "     velta-erpdb init --pg \"<conninfo>\" [--demo] [--force]\n";
    if (args.size() < 2 || args.at(0) != QLatin1String("init")) {
        std::fputs(uso, stderr);
        return 2;
    }
    QString pasta, conninfo;
    bool demo = false, forcar = false, pg = false;
    const QStringList opcoes = args.mid(1);
    for (qsizetype i = 0; i < opcoes.size(); ++i) {
        const QString &a = opcoes.at(i);
        if (a == QLatin1String("--pg") && i + 1 < opcoes.size()) {
            pg = true;
            conninfo = opcoes.at(++i);
        } else if (a == QLatin1String("--demo"))
            demo = true;
        else if (a == QLatin1String("--force"))
            forcar = true;
        else if (a.startsWith(QLatin1String("--")) || !pasta.isEmpty()) {
            std::fprintf(stderr, "velta-erpdb: opção desconhecida: %s\n%s", qPrintable(a), uso);
            return 2;
        } else
            pasta = a;
    }
    if (pg && pasta.isEmpty()) {
        try {
            velta::erpdb::CriarBancoPostgres(conninfo, demo, forcar);
        } catch (const velta::Erro &e) {
            std::fprintf(stderr, "velta-erpdb: %s\n", qPrintable(e.mensagem()));
            return 1;
        }
        // the conninfo is not echoed: it may hold the password
        std::printf("Banco criado no PostgreSQL%s\n", demo ? " (planta de demonstração)" : "");
        return 0;
    }
    if (pasta.isEmpty() || pg) {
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
