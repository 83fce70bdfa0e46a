#include "numero_caixa.h"

#include "shared/rotinas_banco.h"
#include "platform/db/query.h"
#include "platform/erro.h"
#include "platform/formato.h"

namespace velta {

QString FormatarNumeroCaixa(double valor, const QString &formato, bool imprimeEmpresa, const QString &codigoFabrica)
{
    QString numero = FormatFloat(formato.isEmpty() ? kFormatoNumeroCaixaPadrao : formato, valor);
    if (imprimeEmpresa)
        numero += FormatFloat(QStringLiteral("000"), StrToFloat(codigoFabrica.trimmed()));
    return numero;
}

QString GerarNumeroCaixa(double idLinhaProducao, QString &codigoFabrica, const QString &nomeBanco)
{
    try {
        db::Query q(nomeBanco);
        q.SQL << QStringLiteral("select codigo_fabrica from velta_pcp.linha_producao")
              << QStringLiteral(" where id_linha_producao = :id_linha_producao");
        q.paramByName(QStringLiteral("id_linha_producao")).setAsFloat(idLinhaProducao);
        q.open();
        if (!q.isEmpty())
            codigoFabrica = q.fieldByName(QStringLiteral("codigo_fabrica")).asString();
    } catch (const std::exception &) {
    }
    // without the line (no row or a failed lookup) the creator's factory code stands

    try {
        const Variante empresa = BuscarValorCampo(QStringLiteral("VELTA_PCP.LINHA_PRODUCAO"), QStringLiteral("CODIGO_EMPRESA"),
                                                  QStringLiteral("ID_LINHA_PRODUCAO"), Variante::Numero(idLinhaProducao));
        db::Query q(nomeBanco);
        q.SQL << QStringLiteral("select p.*, e.sif")
              << QStringLiteral("  from velta_pcp.parametro_numero_etiqueta p")
              << QStringLiteral("  join velta_fis.empresa e on e.codigo_empresa = p.codigo_empresa")
              << QStringLiteral(" where p.codigo_empresa = :codigo_empresa");
        if (empresa.isNull())
            q.paramByName(QStringLiteral("codigo_empresa")).clear();
        else
            q.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(empresa.toDouble());
        q.open();
        const QString formato = q.fieldByName(QStringLiteral("formato_numero_caixa")).asString();
        const double imprimeEmpresa = q.fieldByName(QStringLiteral("imprime_empresa")).asFloat();
        const double valor = ProximoValorSequencia(QStringLiteral("VELTA_PCP.SQ_NUMERO_CAIXA"));
        return FormatarNumeroCaixa(valor, formato, imprimeEmpresa == 1, codigoFabrica);
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace velta
