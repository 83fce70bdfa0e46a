#include "porta_serial.h"

#include "platform/erro.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>
#include <algorithm>

namespace velta {

const QList<qint32> kTaxasBalanca = {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600,
                                     115200, 128000, 256000};
const QList<qint32> kTaxasLeitor = {2400, 4800, 9600, 14400, 19200, 38400};

TConfiguracaoSerial AplicarParametrosSerial(TConfiguracaoSerial cfg, const TParametrosPortaSerial &parametros,
                                            const QList<qint32> &taxasPermitidas)
{
    const qint32 taxa = parametros.bitsSegundos, bitsDados = parametros.bitsDados;
    const double bitsParada = parametros.bitsParada;
    const TParidadePeriferico paridade = parametros.paridade;
    const TControleFluxo fluxo = parametros.controleFluxo;
    if (taxasPermitidas.contains(taxa))
        cfg.taxa = taxa;
    if (bitsDados >= 5 && bitsDados <= 8)
        cfg.bitsDados = bitsDados;
    cfg.bitsParada = bitsParada == 1 ? TBitsParada::Um : bitsParada == 1.5 ? TBitsParada::UmEMeio : TBitsParada::Dois;
    switch (paridade) {
    case ppNenhum: cfg.paridade = TParidadePorta::Nenhuma; break;
    case ppPar: cfg.paridade = TParidadePorta::Par; break;
    case ppImpar: cfg.paridade = TParidadePorta::Impar; break;
    case ppMarca: cfg.paridade = TParidadePorta::Marca; break;
    case ppEspaco: cfg.paridade = TParidadePorta::Espaco; break;
    }
    switch (fluxo) {
    case cfNenhum: cfg.fluxo = TFluxoPorta::Nenhum; break;
    case cfHardware: cfg.fluxo = TFluxoPorta::Hardware; break;
    case cfSoftware: cfg.fluxo = TFluxoPorta::Software; break;
    }
    return cfg;
}

// ---- PORT.INI --------------------------------------------------------------------------------

namespace {

const QStringList kTextosTaxa = {QStringLiteral("110"), QStringLiteral("300"), QStringLiteral("600"),
                                 QStringLiteral("1200"), QStringLiteral("2400"), QStringLiteral("4800"),
                                 QStringLiteral("9600"), QStringLiteral("14400"), QStringLiteral("19200"),
                                 QStringLiteral("38400"), QStringLiteral("56000"), QStringLiteral("57600"),
                                 QStringLiteral("115200"), QStringLiteral("128000"), QStringLiteral("256000")};
const QStringList kTextosParada = {QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")};
const QStringList kTextosParidade = {QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even"),
                                     QStringLiteral("Mark"), QStringLiteral("Space")};
const QStringList kTextosFluxo = {QStringLiteral("Hardware"), QStringLiteral("Software"), QStringLiteral("None"),
                                  QStringLiteral("Custom")};

struct SecaoIni {
    QString nome;
    QStringList linhas;  // the section's lines, as read
};

std::vector<SecaoIni> LerArquivoIni(const QString &arquivo, QStringList &antes)
{
    std::vector<SecaoIni> secoes;
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return secoes;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString linha = in.readLine();
        const QString t = linha.trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            secoes.push_back({t.mid(1, t.size() - 2), {}});
            continue;
        }
        if (secoes.empty())
            antes << linha;
        else
            secoes.back().linhas << linha;
    }
    return secoes;
}

} // namespace

std::vector<std::pair<QString, QString>> ChavesIni(const TConfiguracaoSerial &cfg)
{
    std::vector<std::pair<QString, QString>> r;
    r.emplace_back(QStringLiteral("Port"), cfg.porta);
    const bool padrao = kTaxasBalanca.contains(cfg.taxa);
    r.emplace_back(QStringLiteral("BaudRate"), padrao ? QString::number(cfg.taxa) : QStringLiteral("Custom"));
    if (!padrao)
        r.emplace_back(QStringLiteral("CustomBaudRate"), QString::number(cfg.taxa));
    r.emplace_back(QStringLiteral("StopBits"), kTextosParada.at(static_cast<int>(cfg.bitsParada)));
    r.emplace_back(QStringLiteral("DataBits"), QString::number(cfg.bitsDados));
    r.emplace_back(QStringLiteral("Parity"), kTextosParidade.at(static_cast<int>(cfg.paridade)));
    r.emplace_back(QStringLiteral("FlowControl"), kTextosFluxo.at(static_cast<int>(cfg.fluxo)));
    return r;
}

TConfiguracaoSerial ConfiguracaoDeChavesIni(TConfiguracaoSerial cfg, const std::vector<std::pair<QString, QString>> &chaves)
{
    auto valor = [&](const char *chave) -> QString {
        for (const auto &[k, v] : chaves)
            if (k.compare(QLatin1String(chave), Qt::CaseInsensitive) == 0)
                return v.trimmed();
        return {};
    };
    if (const QString p = valor("Port"); !p.isEmpty())
        cfg.porta = p;
    const QString taxa = valor("BaudRate");
    if (kTextosTaxa.contains(taxa))
        cfg.taxa = taxa.toInt();
    else if (taxa.compare(QLatin1String("Custom"), Qt::CaseInsensitive) == 0) {
        bool ok = false;
        const int t = valor("CustomBaudRate").toInt(&ok);
        if (ok && t > 0)
            cfg.taxa = t;
    }
    if (const qsizetype i = kTextosParada.indexOf(valor("StopBits")); i >= 0)
        cfg.bitsParada = static_cast<TBitsParada>(i);
    if (const int d = valor("DataBits").toInt(); d >= 5 && d <= 8)
        cfg.bitsDados = d;
    for (int i = 0; i < kTextosParidade.size(); ++i)
        if (kTextosParidade.at(i).compare(valor("Parity"), Qt::CaseInsensitive) == 0)
            cfg.paridade = static_cast<TParidadePorta>(i);
    for (int i = 0; i < kTextosFluxo.size(); ++i)
        if (kTextosFluxo.at(i).compare(valor("FlowControl"), Qt::CaseInsensitive) == 0)
            cfg.fluxo = static_cast<TFluxoPorta>(i);
    return cfg;
}

void GravarSecaoIni(const QString &arquivo, const QString &secao, const TConfiguracaoSerial &cfg)
{
    QStringList antes;
    std::vector<SecaoIni> secoes = LerArquivoIni(arquivo, antes);
    QStringList novas;
    for (const auto &[k, v] : ChavesIni(cfg))
        novas << k + QLatin1Char('=') + v;
    bool substituida = false;
    for (auto &s : secoes)
        if (s.nome.compare(secao, Qt::CaseInsensitive) == 0) {
            s.linhas = novas;
            substituida = true;
        }
    if (!substituida)
        secoes.push_back({secao, novas});

    QSaveFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
        throw Erro(QStringLiteral("Não foi possível gravar \"%1\": %2").arg(arquivo, f.errorString()));
    QTextStream out(&f);
    for (const QString &l : antes)
        out << l << '\n';
    for (const auto &s : secoes) {
        out << '[' << s.nome << "]\n";
        for (const QString &l : s.linhas)
            if (!l.trimmed().isEmpty())
                out << l << '\n';
    }
    out.flush();
    if (!f.commit())
        throw Erro(QStringLiteral("Não foi possível gravar \"%1\": %2").arg(arquivo, f.errorString()));
}

std::vector<std::pair<QString, QString>> LerSecaoIni(const QString &arquivo, const QString &secao)
{
    QStringList antes;
    std::vector<std::pair<QString, QString>> r;
    for (const auto &s : LerArquivoIni(arquivo, antes)) {
        if (s.nome.compare(secao, Qt::CaseInsensitive) != 0)
            continue;
        for (const QString &l : s.linhas) {
            const qsizetype igual = l.indexOf(QLatin1Char('='));
            if (igual > 0)
                r.emplace_back(l.left(igual).trimmed(), l.mid(igual + 1));
        }
    }
    return r;
}

} // namespace velta
