/*
 * Loads the station context for a production line: the line list, the line's process and the
 * parameters of its company. The current row of e.Q_Empresa links the steps, since
 * AbrirProcessosLinha reads its line id and AbrirContextoLinha its company code. The list
 * therefore has to be open and positioned before either is read.
 */
#include "abertura_contexto.h"

#include "cycle/parametros_balanca_banco.h"
#include "platform/erro.h"
#include "platform/formato.h"
#include "station/sql_estacao.h"

namespace velta {

namespace {

/// The controller of the first of a supplier's lines; none when it has none.
std::optional<TControladorLinha> PrimeiraLinhaDoFornecedor(const QString &fornecedor)
{
    db::Query q;
    q.setSQL(sql::Q_ValidaTodasLinhas(fornecedor));
    q.open();
    if (q.isEmpty())
        return std::nullopt;
    q.first();
    return ControladorDaLinha(q);
}

} // namespace

// Reads the row the statement stands on without moving it, so the caller must have placed it on a
// row first.
TControladorLinha ControladorDaLinha(const db::Query &q)
{
    TControladorLinha c;
    c.host = q.fieldByName(QStringLiteral("host_automatizacao")).asString();
    c.porta = q.fieldByName(QStringLiteral("port_automatizacao")).asInteger();
    return c;
}

void AbrirListaLinhas(TContextoEstacao &e)
{
    e.Q_Empresa.close();
    e.Q_Empresa.setSQL(sql::Q_Empresa);
    e.Q_Empresa.open();
    e.primeiraLinhaAplipack = PrimeiraLinhaDoFornecedor(QStringLiteral("Aplipack"));
    e.primeiraLinhaTorfresma = PrimeiraLinhaDoFornecedor(QStringLiteral("Torfresma"));
}

// Scans from the first row and stops on the match, leaving the cursor there for the later steps. A
// failed search goes back to the first row instead of staying past the end.
bool PosicionarLinha(TContextoEstacao &e, double idLinha)
{
    for (e.Q_Empresa.first(); !e.Q_Empresa.eof(); e.Q_Empresa.next())
        if (e.Q_Empresa.fieldByName(QStringLiteral("ID_LINHA_PRODUCAO")).asFloat() == idLinha)
            return true;
    e.Q_Empresa.first();
    return false;
}

void AbrirProcessosLinha(TContextoEstacao &e)
{
    db::Query p;
    p.setSQL(sql::Q_Processo);
    e.idLinhaProcesso = e.Q_Empresa.fieldByName(QStringLiteral("ID_LINHA_PRODUCAO")).asFloat();
    p.paramByName(QStringLiteral("ID_LINHA_PRODUCAO")).setAsFloat(e.idLinhaProcesso);
    p.open();
    // Cleared before the empty check, so a line without a process does not keep the previous
    // line's.
    e.processo.reset();
    if (p.isEmpty())
        return;
    p.first();
    TProcessoLinha processo;
    processo.idProcesso = p.fieldByName(QStringLiteral("ID_PROCESSO")).asFloat();
    processo.codigoAlmoxarifado = p.fieldByName(QStringLiteral("CODIGO_ALMOXARIFADO")).asFloat();
    processo.agrupar = p.fieldByName(QStringLiteral("AGRUPAR")).asString();
    processo.processosDoGrupo = p.fieldByName(QStringLiteral("POSSUI_PROCESSO_IRMAO")).asFloat();
    e.processo = processo;
}

void AbrirParametrosEmpresa(TContextoEstacao &e, double empresa)
{
    e.Q_Parametros.close();
    e.Q_Parametros.setSQL(sql::Q_Parametros);
    e.Q_Parametros.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(empresa);
    e.Q_Parametros.open();
    db::Query terminal;
    terminal.setSQL(kSqlParametrosProducao);
    terminal.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(empresa);
    // The station's name must already be in the context by now.
    terminal.paramByName(QStringLiteral("NOME_ESTACAO")).setAsString(e.nomeEstacao);
    terminal.open();
    e.portaImpressora = terminal.fieldByName(QStringLiteral("PORTA_IMPRESSORA_1")).asString();
}

void AbrirContextoLinha(TContextoEstacao &e, double idLinha)
{
    AbrirListaLinhas(e);
    // A refusal comes after the list was reopened but before the process and the parameters are
    // touched.
    if (!PosicionarLinha(e, idLinha))
        throw Erro(QStringLiteral("A linha %1 não está entre as linhas do operador.").arg(FloatToStr(idLinha)));
    AbrirProcessosLinha(e);
    AbrirParametrosEmpresa(e, e.Q_Empresa.fieldByName(QStringLiteral("codigo_empresa")).asFloat());
}

} // namespace velta
