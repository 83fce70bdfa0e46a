// Stored routines of the ERP database stand-in, with the effects the station relies on.
// Each body runs on the calling session, inside the statement that called it.
#include "erpdb.h"

#include "platform/erro.h"

namespace velta::erpdb {

namespace {

using db::ContextoRotina;
using db::Parametro;

Variante Arg(const std::vector<Variante> &a, size_t i)
{
    return i < a.size() ? a[i] : Variante::Nulo();
}

void RegistrarSessao(db::RegistroRotinas &r)
{
    // Current company of the session: package state, as a package variable would be.
    r.registrar(QStringLiteral("VELTA.PKG_VELTA.SET_EMPRESA"), [](ContextoRotina &c, const std::vector<Variante> &a) {
        c.estado(QStringLiteral("PKG_VELTA.EMPRESA")) = Variante::Numero(Arg(a, 0).toDouble());
        return Variante::Nulo();
    });
    r.registrar(QStringLiteral("VELTA.PKG_VELTA.GET_EMPRESA"), [](ContextoRotina &c, const std::vector<Variante> &) {
        const Variante v = c.estado(QStringLiteral("PKG_VELTA.EMPRESA"));
        return v.isNull() ? Variante::Nulo() : Variante::Numero(v.toDouble());
    });
    // Date and number formats of the session: the stand-in always speaks dd/mm/yyyy and the
    // decimal comma; the call records that the session asked for them.
    r.registrar(QStringLiteral("VELTA.SET_NLS_PARAMETERS"), [](ContextoRotina &c, const std::vector<Variante> &) {
        c.estado(QStringLiteral("NLS")) = Variante::Texto(QStringLiteral("NLS_DATE_FORMAT=DD/MM/YYYY;NLS_NUMERIC_CHARACTERS=,."));
        return Variante::Nulo();
    });
    // Operator message of a database error: the message of the first known error text that the
    // raw text contains, the raw text otherwise.
    r.registrar(QStringLiteral("VELTA.PKG_ERRO.MENSAGEM_ERRO"), [](ContextoRotina &c, const std::vector<Variante> &a) {
        const QString texto = Arg(a, 0).toString();
        const auto res = c.executar(QStringLiteral("select texto_erro, mensagem from velta.mensagem_erro order by length(texto_erro) desc"));
        for (const auto &linha : res.linhas) {
            const QString chave = linha[0].toString();
            if (!chave.isEmpty() && texto.contains(chave))
                return linha[1];
        }
        return texto.isEmpty() ? Variante::Nulo() : Variante::Texto(texto);
    });
}

} // namespace

void RegistrarRotinasProducao(db::RegistroRotinas &r);

db::RegistroRotinas Rotinas()
{
    db::RegistroRotinas r;
    RegistrarSessao(r);
    RegistrarRotinasProducao(r);
    return r;
}

} // namespace velta::erpdb
