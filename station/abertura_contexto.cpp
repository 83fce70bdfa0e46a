#include "abertura_contexto.h"

#include "cycle/parametros_balanca_banco.h"
#include "platform/erro.h"
#include "platform/formato.h"
#include "station/sql_estacao.h"

namespace velta {

void AbrirListaLinhas(TContextoEstacao &e)
{
    e.Q_Empresa.close();
    e.Q_Empresa.setSQL(sql::Q_Empresa);
    e.Q_Empresa.open();
    e.Q_ValidaTodasLinhasAplipack.close();
    e.Q_ValidaTodasLinhasAplipack.setSQL(sql::Q_ValidaTodasLinhas(QStringLiteral("Aplipack")));
    e.Q_ValidaTodasLinhasAplipack.open();
    e.Q_ValidaTodasLinhasTorfresma.close();
    e.Q_ValidaTodasLinhasTorfresma.setSQL(sql::Q_ValidaTodasLinhas(QStringLiteral("Torfresma")));
    e.Q_ValidaTodasLinhasTorfresma.open();
}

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
    auto &p = e.Q_Processo;
    p.close();
    p.setSQL(sql::Q_Processo);
    p.paramByName(QStringLiteral("ID_LINHA_PRODUCAO"))
        .setAsFloat(e.Q_Empresa.fieldByName(QStringLiteral("ID_LINHA_PRODUCAO")).asFloat());
    p.open();
}

void AbrirParametrosEmpresa(TContextoEstacao &e, double empresa)
{
    e.Q_Parametros.close();
    e.Q_Parametros.setSQL(sql::Q_Parametros);
    e.Q_Parametros.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(empresa);
    e.Q_Parametros.open();
    e.Q_ParametrosProducao.close();
    e.Q_ParametrosProducao.setSQL(kSqlParametrosProducao);
    e.Q_ParametrosProducao.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(empresa);
    e.Q_ParametrosProducao.paramByName(QStringLiteral("NOME_ESTACAO")).setAsString(e.nomeEstacao);
    e.Q_ParametrosProducao.open();
}

void AbrirContextoLinha(TContextoEstacao &e, double idLinha)
{
    AbrirListaLinhas(e);
    if (!PosicionarLinha(e, idLinha))
        throw Erro(QStringLiteral("A linha %1 não está entre as linhas do operador.").arg(FloatToStr(idLinha)));
    AbrirProcessosLinha(e);
    AbrirParametrosEmpresa(e, e.Q_Empresa.fieldByName(QStringLiteral("codigo_empresa")).asFloat());
}

} // namespace velta
