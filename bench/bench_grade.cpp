// The station grid's refresh (MainTable re-opened and its first page fetched) for a day of 1,000
// and of 20,000 event rows on the same line: only the rows shown are fetched, so the busy day
// should cost about what the quiet one does.
#include "erpdb/erpdb.h"
#include "platform/db/query.h"
#include "station/modelo_grade.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace velta;

namespace {

struct Planta {
    QTemporaryDir dir;
    std::shared_ptr<db::Session> sessao;
    Planta()
    {
        erpdb::CriarBanco(dir.path(), true, false);
        sessao = erpdb::AbrirSessao(dir.path(), QStringLiteral("OPERADOR"));
        db::RegistroBancos::Registrar(QStringLiteral("Data_Base"), sessao);
        // two days of event rows on line 3: 1,000 today, 20,000 yesterday, refused boxes with pre-labels
        db::Transacao t;
        auto inserir = [&](int n, int deslocamento, double dia) {
            for (int i = 0; i < n; ++i)
                sessao->executar(QStringLiteral(
                                     "insert into velta_pcp.producao_automatica (id_producao_automatica, id_linha_producao, "
                                     "id_pre_etiqueta, data_criacao, usuario_criacao, mensagem_erro) values "
                                     "(:id, 3, 100011, trunc(sysdate) - :dia + :f, 'OPERADOR', 'ERROR_0008: Peso abaixo do permitido')"),
                                 {{QStringLiteral("id"), Variante::Inteiro(deslocamento + i)},
                                  {QStringLiteral("dia"), Variante::Numero(dia)},
                                  {QStringLiteral("f"), Variante::Numero(0.1 + 0.8 * i / n)}});
        };
        inserir(1000, 1000000, 0);
        inserir(20000, 2000000, 1);
        t.confirmar();
    }
};

void Grade(benchmark::State &estado)
{
    static Planta planta;
    TModeloGrade modelo;
    const TDateTime hoje = SomenteData(AgoraLocal());
    const TDateTime dia = hoje - static_cast<double>(estado.range(0));
    for (auto _ : estado) {
        modelo.abrir(dia, 3);
        benchmark::DoNotOptimize(modelo.rowCount());
    }
    estado.SetLabel(estado.range(0) == 0 ? "1.000 linhas no dia" : "20.000 linhas no dia");
}

} // namespace

BENCHMARK(Grade)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
