#include "apoio_ciclo.h"

#include "platform/db/session.h"

#include <QCoreApplication>
#include <QFile>

namespace velta::teste {

namespace {

const QString kSqlEmpresa = QStringLiteral(
    "select l.* from velta_pcp.linha_producao l where l.id_linha_producao = :id_linha_producao");
const QString kSqlProcesso = QStringLiteral(
    "select lp.ID_PROCESSO, p.DESCRICAO_PROCESSO, lp.CODIGO_ALMOXARIFADO, lp.AGRUPAR,\n"
    "       (select count(*) from velta_pcp.linha_producao_processo x\n"
    "         where x.id_linha_producao = lp.id_linha_producao and x.agrupar = lp.agrupar) POSSUI_PROCESSO_IRMAO\n"
    "  from velta_pcp.linha_producao_processo lp\n"
    "  join velta_pcp.processo p on p.id_processo = lp.id_processo\n"
    " where lp.ID_LINHA_PRODUCAO = :ID_LINHA_PRODUCAO and lp.PESAGEM_SAIDA = 'M'\n"
    " order by lp.SEQUENCIA");
const QString kSqlParametros = QStringLiteral(
    "select t.*, p.formato_numero_caixa, p.imprime_empresa, to_char(sysdate, 'HH24:MI') hora_transacao\n"
    "  from velta_pcp.parametros t\n"
    "  left join velta_pcp.parametro_numero_etiqueta p on p.codigo_empresa = t.codigo_empresa\n"
    " where t.codigo_empresa = :codigo_empresa");
const QString kSqlParametrosProducao = QStringLiteral(
    "select * from velta_pcp.parametro_balanca where codigo_empresa = :codigo_empresa and estacao = :NOME_ESTACAO");

} // namespace

QString RegistroCaptura(qint64 codigoProduto, qint64 serial, int pecas, const QString &gramas)
{
    return QStringLiteral("%1").arg(codigoProduto, 9, 10, QLatin1Char('0'))
           + QStringLiteral("%1").arg(serial, 10, 10, QLatin1Char('0')) + QStringLiteral("R10")
           + QStringLiteral("%1").arg(pecas, 2, 10, QLatin1Char('0')) + QStringLiteral("%") + gramas
           + QStringLiteral("g");
}

CicloTeste::CicloTeste(qint32 linha)
{
    static int argc = 1;
    static char nome[] = "test_cycle";
    static char *argv[] = {nome, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    m_arquivoImpressora = m_dir.filePath(QStringLiteral("impressora.zpl"));
    Exec(QStringLiteral("update velta_pcp.parametro_balanca set porta_impressora_1 = '%1'").arg(m_arquivoImpressora));
    estacao.nomeEstacao = QStringLiteral("ESTACAO01");
    estacao.Q_Empresa.setSQL(kSqlEmpresa);
    estacao.Q_Processo.setSQL(kSqlProcesso);
    estacao.Q_Parametros.setSQL(kSqlParametros);
    estacao.Q_ParametrosProducao.setSQL(kSqlParametrosProducao);
    estacao.Monitoragem = [this](const QString &linhaLog) { monitor << linhaLog; };
    SelecionarLinha(linha);
    regras = std::make_unique<TRegrasCaixa>(estacao, dados);
    regras->SemearAleatorio(1234u);
}

void CicloTeste::SelecionarLinha(qint32 linha)
{
    estacao.Q_Empresa.paramByName(QStringLiteral("id_linha_producao")).setAsInteger(linha);
    estacao.Q_Empresa.open();
    const double empresa = estacao.Q_Empresa.fieldByName(QStringLiteral("codigo_empresa")).asFloat();
    estacao.Q_Processo.paramByName(QStringLiteral("ID_LINHA_PRODUCAO")).setAsInteger(linha);
    estacao.Q_Processo.open();
    estacao.Q_Parametros.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(empresa);
    estacao.Q_Parametros.open();
    estacao.Q_ParametrosProducao.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(empresa);
    estacao.Q_ParametrosProducao.paramByName(QStringLiteral("NOME_ESTACAO")).setAsString(estacao.nomeEstacao);
    estacao.Q_ParametrosProducao.open();
    dados.vEsteira = estacao.Q_Empresa.fieldByName(QStringLiteral("fornecedor_esteira_automat")).asString();
    dados.vImprimiEtiquetaErro = estacao.Q_Empresa.fieldByName(QStringLiteral("imprime_etiqueta_erro")).asInteger();
}

void CicloTeste::NovoCiclo(const QString &registro)
{
    TDadosCiclo &d = dados;
    d.vERRO.clear();
    d.FCodigoProduto.clear();
    d.FNumeroCaixa.clear();
    d.FPecas.clear();
    d.FPeso.clear();
    d.FSequencialProduto.clear();
    d.numero_op.clear();
    d.data_producao = Variante::Nulo();
    d.data_Validade = Variante::Nulo();
    d.data_abate = Variante::Nulo();
    d.vIdLoteEntrada = 0;
    d.vPesoPadraoReal = 0;
    d.vIdProcesso = 0;
    d.vEmpresa = 0;
    d.FRetorno = registro;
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
