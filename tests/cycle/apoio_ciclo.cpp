/*
 * Sets up the plant, the selected line and the printer file that the cycle tests share, and gives
 * them SQL and label access. The constructor fills the station, selects a line and seeds the draw;
 * a test then calls NovoCiclo for each record, runs the steps and looks at the outcome through
 * Valor and lerImpressora.
 */
#include "apoio_ciclo.h"

#include "platform/db/session.h"
#include "cycle/contexto_linha.h"

#include <QCoreApplication>
#include <QFile>

namespace velta::teste {

QString RegistroCaptura(qint64 codigoProduto, qint64 serial, int pecas, const QString &gramas)
{
    // The widths pad but never cut, so a longer number would shift the fields after it. Example:
    // 1005, 100003, 12 and "12345" give 0000010050000100003R1012%12345g.
    return QStringLiteral("%1").arg(codigoProduto, 9, 10, QLatin1Char('0'))
           + QStringLiteral("%1").arg(serial, 10, 10, QLatin1Char('0')) + QStringLiteral("R10")
           + QStringLiteral("%1").arg(pecas, 2, 10, QLatin1Char('0')) + QStringLiteral("%") + gramas
           + QStringLiteral("g");
}

CicloTeste::CicloTeste(qint32 linha)
{
    // QCoreApplication keeps references to argc and argv, so they must outlive this constructor.
    static int argc = 1;
    static char nome[] = "test_cycle";
    static char *argv[] = {nome, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    m_arquivoImpressora = m_dir.filePath(QStringLiteral("impressora.zpl"));
    Exec(QStringLiteral("update velta_pcp.parametro_balanca set porta_impressora_1 = '%1'").arg(m_arquivoImpressora));
    estacao.nomeEstacao = QStringLiteral("ESTACAO01");
    estacao.Monitoragem = [this](const QString &linhaLog) { monitor << linhaLog; };
    SelecionarLinha(linha);
    ciclo.aleatorio.seed(1234u);
}

void CicloTeste::SelecionarLinha(qint32 linha)
{
    // The context must be open first: the lines below copy their values out of it.
    AbrirContextoLinha(estacao, linha);
    ciclo.linhaIniciada = LinhaDoCiclo(estacao);
    dados.vEsteira = estacao.LinhaOuNula().fornecedorEsteira;
    dados.vImprimiEtiquetaErro = estacao.LinhaOuNula().imprimeEtiquetaErro;
}

void CicloTeste::NovoCiclo(const QString &registro)
{
    dados.LimparCiclo();
    dados.leitura = TLeituraCaixa::DoRegistro(registro, dados.Fornecedor());
    // Without this, lerImpressora could return labels of the box before.
    QFile::remove(m_arquivoImpressora);
}

void CicloTeste::Exec(const QString &sql)
{
    db::Query q;
    q.setSQL(sql);
    q.execSQL();
}

Variante CicloTeste::Valor(const QString &sql)
{
    db::Query q;
    q.setSQL(sql);
    q.open();
    return q.isEmpty() ? Variante::Nulo() : q.fields(0).valor();
}

QString CicloTeste::lerImpressora() const
{
    QFile f(m_arquivoImpressora);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.readAll());
}

} // namespace velta::teste
