#include "eventos_producao.h"

#include "core/catalogo_erros.h"
#include "cycle/regras_caixa.h"
#include "host/rotinas_banco.h"
#include "labels/etiqueta.h"
#include "labels/gera_etiqueta.h"
#include "platform/erro.h"
#include "platform/formato.h"

#include <QStringList>
#include <algorithm>
#include <QThread>
#include <cmath>

namespace velta {

namespace {

QString Literal(const QString &texto)
{
    return QLatin1Char('\'') + QString(texto).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

/// Example texts of the reader and the scale for a code (codes 1 to 10).
std::pair<QString, QString> ExemplosLeitura(int codigo)
{
    const QString leitor = QStringLiteral("CB1_Balanza = ");
    const QString pre = QStringLiteral("CCCCCCCCCSSSSSSSSSSTPP");
    switch (codigo) {
    case 1:
        return {leitor + QStringLiteral("0000000000000000000000 Peso = 12345g"), QStringLiteral("0000000000000000000000%12345g")};
    case 2:
        return {leitor + pre + QStringLiteral(" Peso = 00000g"), pre + QStringLiteral("%00000g")};
    case 3: case 4: case 5: case 7: case 8: case 9:
        return {leitor + pre + QStringLiteral(" Peso = 12345g"), pre + QStringLiteral("%12345g")};
    case 6:
        return {leitor + pre + QStringLiteral(" Peso = 12345g"), pre};
    case 10:
        return {leitor + pre + QStringLiteral(" Peso = 12345g"), QStringLiteral("CCCCCCCCCSSSSSSSSSST00%12345g")};
    default:
        return {};
    }
}

} // namespace

QString TextoListError()
{
    QStringList linhas;
    for (const TErroCatalogo &e : CatalogoErros()) {
        if (e.descricao.isEmpty())
            continue;  // the supplier codes are not listed
        const auto [label1, label2] = ExemplosLeitura(e.codigo);
        linhas << QStringLiteral("select %1 CODIGO, %2 DESCRICAO, %3 LABEL1, %4 LABEL2 from dual")
                      .arg(Literal(e.mensagem.section(QLatin1Char(':'), 0, 0)), Literal(e.descricao), Literal(label1),
                           Literal(label2));
    }
    return linhas.join(QStringLiteral("\nunion all\n")) + QStringLiteral("\norder by 1");
}

// --- event rows -----------------------------------------------------------------------------------

namespace {
bool Controle(QChar c)
{
    const ushort u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}
} // namespace

bool RegistroComControle(const QString &registro)
{
    return std::any_of(registro.begin(), registro.end(), Controle);
}

QString RegistroVisivel(const QString &registro)
{
    QString visivel;
    visivel.reserve(registro.size());
    for (const QChar c : registro) {
        if (Controle(c))
            visivel += QStringLiteral("\\x") + QString::number(c.unicode(), 16).rightJustified(2, QLatin1Char('0')).toUpper();
        else
            visivel += c;
    }
    return visivel;
}

TTextosEvento AjustarTextosEvento(const QString &stringPlc, const QString &mensagem)
{
    TTextosEvento t{stringPlc, mensagem};
    if (t.stringPlc.size() > kLarguraStringPlc) {
        t.mensagem += QStringLiteral(" (registro de %1 caracteres cortado em %2)").arg(stringPlc.size()).arg(kLarguraStringPlc);
        t.stringPlc.truncate(kLarguraStringPlc);
    }
    if (t.mensagem.size() > kLarguraMensagemErro)
        t.mensagem.truncate(kLarguraMensagemErro);
    return t;
}

double TRegrasCaixa::ProximoEvento()
{
    Q_Aux.close();
    Q_Aux.setSQL(kSqlProximoEvento);
    Q_Aux.open();
    return Q_Aux.fieldByName(QStringLiteral("id_producao_automatica")).asFloat();
}

void TRegrasCaixa::InserirEvento(double idEvento, const Variante &idLinha, const Variante &idPreEtiqueta,
                                 const Variante &idLoteEntrada, const Variante &dataProducao,
                                 const Variante &stringPlc, const QString &mensagem, const Variante &idTabelaPcp)
{
    db::Query &q = Q_InsereProducao_Automatica;
    const TTextosEvento textos = AjustarTextosEvento(stringPlc.isNull() ? QString() : stringPlc.toString(), mensagem);
    q.paramByName(QStringLiteral("id_producao_automatica")).setAsFloat(idEvento);
    q.paramByName(QStringLiteral("id_linha_producao")).setValue(idLinha);
    q.paramByName(QStringLiteral("id_pre_etiqueta")).setValue(idPreEtiqueta);
    q.paramByName(QStringLiteral("id_lote_entrada")).setValue(idLoteEntrada);
    q.paramByName(QStringLiteral("data_producao")).setValue(dataProducao);
    if (stringPlc.isNull())
        q.paramByName(QStringLiteral("string_plc")).setValue(stringPlc);
    else
        q.paramByName(QStringLiteral("string_plc")).setAsString(textos.stringPlc);
    q.paramByName(QStringLiteral("mensagem_erro")).setAsString(textos.mensagem);
    q.paramByName(QStringLiteral("id_tabela_pcp")).setValue(idTabelaPcp);
    q.execSQL();
}

bool TRegrasCaixa::LoteEntradaExiste(double idLoteEntrada)
{
    Q_Aux.close();
    Q_Aux.setSQL(QStringLiteral("select count(*) n from velta_pcp.lote_entrada where id_lote_entrada = :id_lote_entrada"));
    Q_Aux.paramByName(QStringLiteral("id_lote_entrada")).setAsFloat(idLoteEntrada);
    Q_Aux.open();
    const bool existe = Q_Aux.fieldByName(QStringLiteral("n")).asFloat() > 0;
    Q_Aux.close();
    return existe;
}

void TRegrasCaixa::InserirEventoFalha(double idEvento, qint32 idLinha, const QString &mensagem)
{
    const TDadosCiclo &d = m_dados;
    // The serial goes in as a number written as text; a serial that is not a number, an empty one,
    // or a pre-label that does not exist leaves the column empty.
    Variante preEtiqueta = Variante::Nulo();
    double serial = 0;
    if (!d.FNumeroCaixa.isEmpty() && d.vCodigoErro != 4
        && TryStrToFloat(d.FNumeroCaixa.trimmed(), serial))
        preEtiqueta = Variante::Texto(FloatToStr(serial));
    // Only a stock-entry number whose row exists: a recording that was undone leaves none behind,
    // so that its pre-label is not taken for used when the box comes again.
    const Variante loteEntrada = d.vIdLoteEntrada > 0 && LoteEntradaExiste(d.vIdLoteEntrada)
                                     ? Variante::Texto(FloatToStr(d.vIdLoteEntrada))
                                     : Variante::Nulo();
    const Variante dataProducao = d.data_producao.isNull() ? Variante::Nulo()
                                                           : Variante::Texto(FormatarData(d.data_producao.toDateTime()));
    const Variante ordem = d.numero_op.isEmpty() ? Variante::Nulo() : Variante::Texto(d.numero_op);
    InserirEvento(idEvento, Variante::Inteiro(idLinha), preEtiqueta, loteEntrada, dataProducao,
                  Variante::Texto(d.leitura.registro), mensagem, ordem);
}

qint32 TRegrasCaixa::LinhaDaFalha() const
{
    // the line of the last pre-label read, or the window's selected line before any was read
    qint32 linha = m_dados.vLinhaProducao;
    if (linha == 0 && m_estacao.Q_Empresa.active())
        linha = m_estacao.Q_Empresa.fieldByName(QStringLiteral("id_linha_producao")).asInteger();
    return linha;
}

void TRegrasCaixa::GravarFalhaCiclo()
{
    const double idEvento = ProximoEvento();
    InserirEventoFalha(idEvento, LinhaDaFalha(), m_dados.vERRO);
    // the error label carries the event number
    if (m_dados.vImprimiEtiquetaErro == 1)
        ImpressaoErro(1, FloatToStr(idEvento), m_dados.idioma_padrao);
}

void TRegrasCaixa::GravarFalhaGeral(const QString &mensagemExcecao)
{
    // on the line being run, so that the line's grid shows it
    const double idEvento = ProximoEvento();
    InserirEventoFalha(idEvento, LinhaDaFalha(), mensagemExcecao);
}

void TRegrasCaixa::GravarFalhaEtiqueta()
{
    const double idEvento = ProximoEvento();
    InserirEventoFalha(idEvento, m_dados.vLinhaProducao, MensagemErro(9992));
}

void TRegrasCaixa::GravarFalhaInicio(const QString &mensagem, qint32 idLinha)
{
    const double idEvento = ProximoEvento();
    InserirEvento(idEvento, Variante::Inteiro(idLinha), Variante::Nulo(), Variante::Nulo(), Variante::Nulo(),
                  Variante::Nulo(), mensagem, Variante::Nulo());
}

// --- error label ----------------------------------------------------------------------------------

TEtiqueta TRegrasCaixa::MontarEtiquetaErro(qint32 quantidade, const QString &numero, double idioma)
{
    TEtiqueta etq;
    etq.imprimeTesteira = true;
    etq.geraLoteEntrada = false;
    etq.validaTesteira = false;
    etq.atualizaPrateleira = false;
    etq.validaPeso = false;
    etq.validaPcPrdRastreabilidade = false;
    etq.atualizaLoteAbate = 0;
    etq.sqlFixaImpressao.clear();
    etq.portaImpressora = m_estacao.portaImpressora.trimmed();
    // The error layout of the pre-label's line; before any pre-label was read, that of the
    // window's selected line.
    if (Q_LinhaProducao.active()) {
        etq.idLayoutImpressao = Q_LinhaProducao.fieldByName(QStringLiteral("ID_LAYOUT_PRE_ETQ_ERRO")).asFloat();
    } else if (m_estacao.Q_Empresa.active() && m_estacao.Q_Empresa.findField(QStringLiteral("ID_LAYOUT_PRE_ETQ_ERRO"))) {
        etq.idLayoutImpressao = m_estacao.Q_Empresa.fieldByName(QStringLiteral("ID_LAYOUT_PRE_ETQ_ERRO")).asFloat();
    }
    etq.codigoEmpresa = BuscarEmpresaAtual();
    etq.idIdioma = Variante::Numero(idioma != 0 ? idioma : 14);
    etq.qtdEtiquetas = quantidade;
    etq.usaSpoolImpressora = true;
    etq.numeroCaixa = numero;
    etq.dataBaseName = QStringLiteral("data_base");
    etq.nomeTerminal = m_estacao.nomeEstacao;
    etq.idLayoutImpressaoSecundaria = 0;
    return etq;
}

bool TRegrasCaixa::ImpressaoErro(qint32 quantidade, const QString &numero, double idioma)
{
    try {
        const TEtiqueta etq = MontarEtiquetaErro(quantidade, numero, idioma);
        // A box refused because its line gives no error layout (an inactive line has no row) gets
        // no error label: a dialog about a missing layout would halt the automated line.
        if (std::trunc(etq.idLayoutImpressao) < 1) {
            m_estacao.Monitoragem(
                QStringLiteral("Etiqueta de erro %1 não impressa: a linha não informa o layout de erro").arg(numero));
            return false;
        }
        return ExecutarEtiqueta(etq, false);
    } catch (...) {
        return false;
    }
}

void TRegrasCaixa::RelatarEtiqueta(bool impressa)
{
    // counted on the station's selected line, as its boxes are
    if (m_estacao.observador)
        m_estacao.observador->etiquetaImpressa(
            m_estacao.Q_Empresa.active() ? m_estacao.Q_Empresa.fieldByName(QStringLiteral("id_linha_producao")).asInteger()
                                         : m_dados.vLinhaProducao,
            impressa);
}

bool TRegrasCaixa::ExecutarEtiqueta(const TEtiqueta &etq, bool registrarNoMonitor)
{
    if (registrarNoMonitor)
        m_estacao.Monitoragem(QStringLiteral("Inicio TGeraEtiquetaTesteira.CriarEtq(etq)"));
    std::unique_ptr<TGeraEtiquetaTesteira> job = TGeraEtiquetaTesteira::CriarEtq(etq, opcoesEtiqueta);
    if (!job) {
        RelatarEtiqueta(false);
        throw Erro(QStringLiteral("Tarefa de etiqueta não criada"));
    }
    if (registrarNoMonitor)
        m_estacao.Monitoragem(QStringLiteral("Fim TGeraEtiquetaTesteira.CriarEtq(etq)"));
    // checked every 10 ms, but a job that ends sooner is seen at once
    QThread *leitura = QThread::currentThread();
    while (!job->processoTerminado()) {
        if (leitura->isInterruptionRequested())
            job->Terminate();
        job->wait(10);
    }
    const bool impressa = job->etiquetasImpressas();
    RelatarEtiqueta(impressa);
    return impressa;
}

} // namespace velta
