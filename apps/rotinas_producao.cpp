// Stored routines of the production, product, layout and accounting packages of the stand-in.
// Each body runs on the calling session, inside the statement that called it.
#include "erpdb.h"

namespace velta::erpdb {

namespace {

using db::ContextoRotina;
using db::Parametro;

Variante Argumento(const std::vector<Variante> &a, size_t i)
{
    return i < a.size() ? a[i] : Variante::Nulo();
}

/// First column of the first row, null without a row.
Variante PrimeiroValor(ContextoRotina &c, const QString &sql, const std::vector<Parametro> &p = {})
{
    const db::Resultado r = c.executar(sql, p);
    if (r.linhas.empty() || r.linhas.front().empty())
        return Variante::Nulo();
    return r.linhas.front().front();
}

/// Shift filter of a production line: 1 when the order has no shift or the server's time of day
/// lies within its shift's hours (a night shift ends on the next day), 0 outside them; null when
/// the order does not exist. The line and the mode ('I') are accepted and not needed here.
Variante VisualizaOpTurno(ContextoRotina &c, const std::vector<Variante> &a)
{
    const db::Resultado r = c.executar(
        QStringLiteral("select t.id_turno, u.hora_inicio, u.hora_fim, to_char(sysdate, 'HH24:MI') agora "
                       "from velta_pcp.tabela_pcp t left join velta_pcp.turno u on u.id_turno = t.id_turno "
                       "where t.id_tabela_pcp = :id_tabela_pcp"),
        {Parametro{QStringLiteral("id_tabela_pcp"), Variante::Numero(Argumento(a, 0).toDouble())}});
    if (r.linhas.empty())
        return Variante::Nulo();
    const auto &l = r.linhas.front();
    if (l[0].isNull())
        return Variante::Numero(1);
    const QString inicio = l[1].toString(), fim = l[2].toString(), agora = l[3].toString();
    if (inicio.isEmpty() || fim.isEmpty())
        return Variante::Numero(1);
    const bool dentro = inicio <= fim ? (agora >= inicio && agora < fim) : (agora >= inicio || agora < fim);
    return Variante::Numero(dentro ? 1 : 0);
}

/// Production-control state of an order: "Iniciada" while a history row has no end, "Parada" when
/// every row has ended, "Não Iniciada" without history.
Variante SituacaoTabelaPcp(ContextoRotina &c, const std::vector<Variante> &a)
{
    const db::Resultado r = c.executar(
        QStringLiteral("select count(*) total, sum(case when data_fim is null then 1 else 0 end) abertas "
                       "from velta_pcp.historico_horas_tabela_pcp where id_tabela_pcp = :id_tabela_pcp"),
        {Parametro{QStringLiteral("id_tabela_pcp"), Variante::Numero(Argumento(a, 0).toDouble())}});
    const double total = r.linhas.front()[0].toDouble();
    const double abertas = r.linhas.front()[1].toDouble();
    if (total == 0)
        return Variante::Texto(QStringLiteral("Não Iniciada"));
    return Variante::Texto(abertas > 0 ? QStringLiteral("Iniciada") : QStringLiteral("Parada"));
}

/// Situation of the order's latest history row; null without history.
Variante SituacaoHistorico(ContextoRotina &c, const std::vector<Variante> &a)
{
    return PrimeiroValor(c,
                         QStringLiteral("select situacao from velta_pcp.historico_horas_tabela_pcp "
                                        "where id_tabela_pcp = :id_tabela_pcp "
                                        "order by data_inicio desc, id_historico_horas_tabela_pcp desc"),
                         {Parametro{QStringLiteral("id_tabela_pcp"), Variante::Numero(Argumento(a, 0).toDouble())}});
}

/// Printed code of a separation lot: the lot date as DDMMYY followed by its running number in
/// three digits ("100324007"); null for an unknown lot.
Variante EtiquetaLote(ContextoRotina &c, const std::vector<Variante> &a)
{
    return PrimeiroValor(c,
                         QStringLiteral("select to_char(data_lote, 'DDMMYY') || lpad(to_char(nvl(sequencia_lote, 0)), 3, '0') "
                                        "from velta_pcp.lote_separacao where id_lote_separacao = :id_lote_separacao"),
                         {Parametro{QStringLiteral("id_lote_separacao"), Variante::Numero(Argumento(a, 0).toDouble())}});
}

/// Box tare of a product (product, 0, pieces, 1, order tare): the order tare when it is greater
/// than 0, else the packaging's weight, plus the pieces times the product's packaging weight per
/// piece. Null for an unknown product.
Variante PesoBrutoProduto(ContextoRotina &c, const std::vector<Variante> &a)
{
    const db::Resultado r = c.executar(
        QStringLiteral("select nvl(e.peso, 0) peso, nvl(p.tara_embalagem_peca, 0) tara_peca "
                       "from velta_ven.produto p left join velta_ven.embalagem e on e.id_embalagem = p.id_embalagem "
                       "where p.sequencial_produto = :sequencial_produto"),
        {Parametro{QStringLiteral("sequencial_produto"), Variante::Numero(Argumento(a, 0).toDouble())}});
    if (r.linhas.empty())
        return Variante::Nulo();
    const double taraOrdem = Argumento(a, 4).isNull() ? 0 : Argumento(a, 4).toDouble();
    const double pecas = Argumento(a, 2).isNull() ? 0 : Argumento(a, 2).toDouble();
    const double base = taraOrdem > 0 ? taraOrdem : r.linhas.front()[0].toDouble();
    return Variante::Numero(base + pecas * r.linhas.front()[1].toDouble());
}

void RegistrarLayout(db::RegistroRotinas &r)
{
    r.registrar(QStringLiteral("VELTA_VEN.PKG_LAYOUT_EXP.SETAR_DATA_UTILIZACAO"),
                [](ContextoRotina &c, const std::vector<Variante> &a) {
                    c.executar(QStringLiteral("update velta_ven.layout_exp set data_utilizacao = sysdate "
                                              "where id_layout_exp = :id_layout_exp"),
                               {Parametro{QStringLiteral("id_layout_exp"), Variante::Numero(Argumento(a, 0).toDouble())}});
                    return Variante::Nulo();
                });
}

void RegistrarContabil(db::RegistroRotinas &r)
{
    // The pending inconsistencies are the package's state: grava_inconsistencia publishes them in
    // the table the error dialog lists; zera_inconsistencia forgets them.
    r.registrar(QStringLiteral("VELTA_FIS.PKG_INCONSISTENCIA_CONTABIL.GRAVA_INCONSISTENCIA"),
                [](ContextoRotina &c, const std::vector<Variante> &) {
                    c.executar(QStringLiteral(
                        "insert into velta_fis.inconsistencia_contabilizacao "
                        "(codigo_empresa, data, chave, especie, documento, descricao_erro) "
                        "select codigo_empresa, data, chave, especie, documento, descricao_erro "
                        "from velta_fis.inconsistencia_contabil_pendente"));
                    c.executar(QStringLiteral("delete from velta_fis.inconsistencia_contabil_pendente"));
                    return Variante::Nulo();
                });
    r.registrar(QStringLiteral("VELTA_FIS.PKG_INCONSISTENCIA_CONTABIL.ZERA_INCONSISTENCIA"),
                [](ContextoRotina &c, const std::vector<Variante> &) {
                    c.executar(QStringLiteral("delete from velta_fis.inconsistencia_contabil_pendente"));
                    return Variante::Nulo();
                });
}

} // namespace

void RegistrarRotinasProducao(db::RegistroRotinas &r)
{
    r.registrar(QStringLiteral("VELTA_PCP.PKG_LINHA_PRODUCAO.VISUALIZAOPTURNO"), VisualizaOpTurno);
    r.registrar(QStringLiteral("VELTA_PCP.PKG_HISTORICO_HORAS_TABELA_PCP.SITUACAO_TABELA_PCP"), SituacaoTabelaPcp);
    r.registrar(QStringLiteral("VELTA_PCP.PKG_HISTORICO_HORAS_TABELA_PCP.SITUACAO_HISTORICO"), SituacaoHistorico);
    r.registrar(QStringLiteral("VELTA_PCP.PKG_LOTE_SEPARACAO.ETIQUETA_LOTE"), EtiquetaLote);
    r.registrar(QStringLiteral("VELTA_VEN.PESO_BRUTO_PRODUTO"), PesoBrutoProduto);
    RegistrarLayout(r);
    RegistrarContabil(r);
    // Serial port of a scale item, saved by the station when it found the scale on another port.
    r.registrar(QStringLiteral("VELTA_PCP.PKG_PARAMETRO_BALANCA_ITEM.SETAR_PORTA_SERIAL_BALANCA"),
                [](ContextoRotina &c, const std::vector<Variante> &a) {
                    c.executar(QStringLiteral("update velta_pcp.parametro_balanca_item set porta = :porta "
                                              "where id_parametro_balanca_item = :id_parametro_balanca_item"),
                               {Parametro{QStringLiteral("porta"), Variante::Texto(Argumento(a, 1).toString())},
                                Parametro{QStringLiteral("id_parametro_balanca_item"),
                                          Variante::Numero(Argumento(a, 0).toDouble())}});
                    return Variante::Nulo();
                });
}

} // namespace velta::erpdb
