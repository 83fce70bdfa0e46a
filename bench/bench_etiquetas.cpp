// Label output, in microseconds per label:
//  - Preencher: a ZPL template of 40 placeholders filled from one row of 40 columns.
//  - CopiaCompleta: a label job for one copy of a 40-column ZPL layout (statement on the plant,
//    template filled, sent over TCP to the virtual label printer on 127.0.0.1) without the pause
//    after the copy, from the job's creation until the printer holds the label.
#include "apoio_etiquetas.h"

#include "impressora_virtual.h"
#include "labels/etiqueta_zpl.h"
#include "labels/gera_etiqueta.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <thread>

using namespace velta;
using namespace velta::teste;

namespace {

/// Ends a benchmark with a message (the library keeps only the pointer, so the text is kept here).
void Falhar(benchmark::State &estado, std::string mensagem)
{
    static std::string guardada;
    guardada = std::move(mensagem);
    estado.SkipWithError(guardada.c_str());
}

constexpr int kCampos = 40;

/// Keeps the main thread's events flowing until `condicao` holds; polls every 50 µs so that the
/// wait adds little to what it measures.
bool Aguardar(const std::function<bool()> &condicao, int ms)
{
    const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (condicao())
            return true;
        if (std::chrono::steady_clock::now() > limite)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

QString NomeCampo(int i)
{
    return QStringLiteral("CAMPO%1").arg(i + 1, 2, 10, QLatin1Char('0'));
}

/// A 203 dpi box label: one text field per placeholder, with the framing a real layout has.
QString Modelo()
{
    QString zpl = QStringLiteral("^XA^CI28^PW812^LL1218^LH0,0\r\n^FO20,20^GB772,1178,3^FS\r\n");
    for (int i = 0; i < kCampos; ++i)
        zpl += QStringLiteral("^FO%1,%2^A0N,24,24^FD%3: <<%4>>^FS\r\n")
                   .arg(30 + (i % 2) * 390)
                   .arg(40 + (i / 2) * 56)
                   .arg(i % 3 == 0 ? QStringLiteral("PRODUTO") : QStringLiteral("CAMPO"))
                   .arg(NomeCampo(i));
    zpl += QStringLiteral("^FO200,1150^BY3^BCN,80,Y,N,N^FD<<CAMPO01>>^FS\r\n^PQ1,0,1,Y^XZ");
    return zpl;
}

/// Values of a row: texts, whole and decimal numbers, dates.
Variante ValorCampo(int i)
{
    switch (i % 4) {
    case 0: return Variante::Texto(QStringLiteral("CONTRA FILÉ RESFRIADO %1").arg(i));
    case 1: return Variante::Inteiro(100000 + i);
    case 2: return Variante::Numero(20.7 + i / 10.0);
    default: return Variante::Texto(QStringLiteral("%1/06/2024").arg(10 + i % 18));
    }
}

void Preencher(benchmark::State &estado)
{
    const QString modelo = Modelo();
    std::vector<db::Coluna> colunas;
    std::vector<Variante> linha;
    for (int i = 0; i < kCampos; ++i) {
        colunas.push_back({NomeCampo(i), i % 4 == 1 || i % 4 == 2 ? db::TipoCampo::Numero : db::TipoCampo::Texto});
        linha.push_back(ValorCampo(i));
    }
    const QString amostra = PreencherModeloZPL(modelo, colunas, linha);
    if (amostra.contains(QLatin1String("<<")) || !amostra.contains(QStringLiteral("CONTRA FILÉ RESFRIADO 36"))) {
        Falhar(estado, "the template was not filled");
        return;
    }
    for (auto _ : estado) {
        QString zpl = PreencherModeloZPL(modelo, colunas, linha);
        benchmark::DoNotOptimize(zpl);
    }
    estado.SetItemsProcessed(estado.iterations());
}

void CopiaCompleta(benchmark::State &estado)
{
    GarantirAplicacao();
    PlantaEtiquetas planta;
    QTemporaryDir pasta;
    TImpressoraVirtual impressora;
    ColetorMensagens coletor;
    if (!impressora.ouvir(QHostAddress::LocalHost, 0)) {
        Falhar(estado, "the virtual printer cannot listen");
        return;
    }
    QString sql = QStringLiteral("SELECT :NUMERO_CAIXA CAMPO01");
    for (int i = 1; i < kCampos; ++i) {
        const Variante v = ValorCampo(i);
        sql += QStringLiteral(", ")
               + (v.isNull() ? QStringLiteral("NULL")
                  : i % 4 == 1 || i % 4 == 2 ? v.toString().replace(QLatin1Char(','), QLatin1Char('.'))
                                             : LiteralSql(v.toString()))
               + QLatin1Char(' ') + NomeCampo(i);
    }
    sql += QStringLiteral(" FROM DUAL");
    planta.layoutZpl(5, sql, Modelo());

    TOpcoesEtiqueta opcoes;
    opcoes.pausaAposCopia = std::chrono::milliseconds(0);
    opcoes.pastaEtiquetas = QDir(pasta.path()).filePath(QStringLiteral("VELTA"));
    const QString porta = QStringLiteral("tcp://127.0.0.1:%1").arg(impressora.porta());
    qint64 numero = 1000;
    for (auto _ : estado) {
        TEtiqueta e = EtiquetaBasica(porta, 5, QString::number(++numero));
        e.idLinhaProducao = 10;
        const qsizetype antes = impressora.etiquetas().size();
        auto job = TGeraEtiquetaTesteira::CriarEtq(e, opcoes);
        if (!Aguardar([&] { return job->processoTerminado() && impressora.etiquetas().size() > antes; }, 5000)) {
            Falhar(estado, "the label did not reach the printer within 5 s");
            break;
        }
    }
    if (!coletor.mensagens.isEmpty())
        Falhar(estado, ("the job showed a message: " + coletor.textos().join(QLatin1Char('|'))).toStdString());
    else if (!impressora.etiquetas().isEmpty()
             && !impressora.etiquetas().last().contains(QByteArray::number(numero) + "^FS"))
        Falhar(estado, "the last label does not carry its box number");
    estado.SetItemsProcessed(estado.iterations());
}

} // namespace

BENCHMARK(Preencher)->Unit(benchmark::kMicrosecond);
BENCHMARK(CopiaCompleta)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(3.0);

BENCHMARK_MAIN();
