/*
 * Answers small questions through one statement per call, each on a local Query, so no result
 * outlives its call. Values travel as bound parameters, while table, column and sequence names are
 * joined into the SQL text because identifiers cannot be bound. Failure is reported in different
 * ways: lookups return null for a missing row, the logo falls back to a null image, and the rest
 * let the exception through or reword it. The station name and the hexadecimal conversion need no
 * database.
 */
#include "rotinas_banco.h"

#include "platform/db/query.h"
#include "platform/erro.h"
#include "platform/formato.h"

#include <QHostInfo>
#include <QProcessEnvironment>
#include <QSysInfo>

namespace velta {

using db::Query;

TDateTime DataHoraServidor()
{
    Query q;
    q.setSQL(QStringLiteral("SELECT SYSDATE \"Data\" FROM DUAL"));
    q.open();
    return q.fieldByName(QStringLiteral("Data")).asDateTime();
}

double ProximoValorSequencia(const QString &nomeSequencia)
{
    const QString nome = nomeSequencia.trimmed();
    // The connection error has its own clause ahead of the general one, since the first matching
    // clause wins; in the other order an outage would be reported as a missing sequence. NEXTVAL
    // uses up a number on each successful call, and a rollback does not give it back.
    try {
        Query q;
        q.setSQL(QStringLiteral("SELECT ") + nome + QStringLiteral(".NEXTVAL SEQUENCIAL FROM DUAL"));
        q.open();
        return q.fieldByName(QStringLiteral("SEQUENCIAL")).asFloat();
    } catch (const ErroConexaoBanco &) {
        throw;  // the server is away just now: the sequence is there
    } catch (const std::exception &) {
        throw Erro(QStringLiteral("Sequence ") + nome + QStringLiteral(" não existe!"));
    }
}

Variante BuscarValorCampo(const QString &tabela, const QString &coluna, const QString &colunaChave,
                          const Variante &valorChave, const QString &condicaoExtra)
{
    Query q;
    q.SQL << QStringLiteral("SELECT ") + coluna + QStringLiteral(" FROM ") + tabela + QStringLiteral(" WHERE ")
                 + colunaChave + QStringLiteral(" = :1");
    // The parentheses keep an OR inside the extra condition from escaping the key test: "A = 1 OR
    // B = 2" becomes "key = :1 AND (A = 1 OR B = 2)".
    if (!condicaoExtra.isEmpty())
        q.SQL << QStringLiteral("AND (") + condicaoExtra + QStringLiteral(")");
    q.paramByName(QStringLiteral("1")).setAsString(valorChave.toString());
    q.open();
    if (q.isEmpty())
        return Variante::Nulo();
    return q.fields(0).valor();
}

Variante BuscarConfiguracaoSistema(const QString &coluna)
{
    Query q;
    q.setSQL(QStringLiteral("SELECT ") + coluna + QStringLiteral(" FROM VELTA.CONFIG_VELTA"));
    q.open();
    if (q.isEmpty())
        return Variante::Nulo();
    // The same text selects the column and finds it in the result, so coluna has to be a plain
    // column name, not an expression.
    return q.fieldByName(coluna).valor();
}

Variante BuscarEmpresaAtual()
{
    Query q;
    q.setSQL(QStringLiteral("select VELTA.PKG_VELTA.Get_Empresa EMPRESA from dual"));
    q.open();
    return Variante::Inteiro(q.fieldByName(QStringLiteral("EMPRESA")).asInteger());
}

QString BuscarNomeEmpresa(double codigoEmpresa)
{
    // Codes of 0 or less stand for all companies and are answered without a query.
    if (codigoEmpresa <= 0)
        return QStringLiteral("<Todas>");
    Query q;
    q.setSQL(QStringLiteral("select RAZAO_SOCIAL NOME from VELTA_FIS.EMPRESA WHERE Codigo_Empresa=:empresa"));
    q.paramByName(QStringLiteral("empresa")).setAsFloat(codigoEmpresa);
    q.open();
    return q.fieldByName(QStringLiteral("NOME")).asString().toUpper();
}

QImage BuscarLogotipoEmpresa()
{
    // The logo is optional, so an absent row, an empty column, undecodable image data and a failed
    // query all end in the same null image; the caller cannot tell them apart.
    try {
        Query q;
        q.SQL << QStringLiteral("SELECT LOGOTIPO FROM VELTA_FIS.EMPRESA")
              << QStringLiteral(" WHERE CODIGO_EMPRESA = VELTA.PKG_VELTA.GET_EMPRESA");
        q.open();
        if (q.isEmpty() || q.fieldByName(QStringLiteral("LOGOTIPO")).isNull())
            return {};
        QImage imagem;
        if (!imagem.loadFromData(q.fieldByName(QStringLiteral("LOGOTIPO")).asBlob()))
            return {};
        return imagem;
    } catch (const std::exception &) {
        return {};
    }
}

QString BuscarUsuarioBanco()
{
    Query q;
    // USER is a reserved word in Oracle, so it needs the quotes to serve as a column alias.
    q.setSQL(QStringLiteral("select user \"USER\" from dual"));
    q.open();
    return q.fieldByName(QStringLiteral("USER")).asString();
}

void LimparClausulaIn(qint32 chave)
{
    Query q;
    q.setSQL(QStringLiteral("DELETE VELTA.CLAUSULA_IN WHERE CHAVE = :Chave"));
    q.paramByName(QStringLiteral("Chave")).setAsInteger(chave);
    q.execSQL();
}

void InserirClausulaIn(qint32 chave, const Variante &valor)
{
    QString linha;
    // The fragment names the value's column and also closes the column list, giving for an Integer
    // "( CHAVE , NUMERO ) VALUES ( :CHAVE , :DADOS )". Kinds outside the cases are refused before
    // a statement exists.
    switch (valor.tipo()) {
    case TipoVariante::SmallInt:
    case TipoVariante::Integer:
    case TipoVariante::Single:
    case TipoVariante::Double:
    case TipoVariante::Currency:
    case TipoVariante::Byte:
        linha = QStringLiteral("NUMERO ) ");
        break;
    case TipoVariante::Date:
        linha = QStringLiteral("DATA )");
        break;
    case TipoVariante::String:
    case TipoVariante::UString:
        linha = QStringLiteral("CARACTER ) ");
        break;
    default:
        throw Erro(QStringLiteral("Tipo de dado inválido!"));
    }
    Query q;
    q.SQL << QStringLiteral("INSERT INTO VELTA.CLAUSULA_IN ( CHAVE , ") << linha
          << QStringLiteral("VALUES ( :CHAVE , :DADOS )");
    q.paramByName(QStringLiteral("CHAVE")).setAsInteger(chave);
    // The value is bound as text whatever its kind, which leaves any conversion to the column's
    // type to the server.
    q.paramByName(QStringLiteral("DADOS")).setAsString(valor.toString());
    q.execSQL();
}

QString EscolherNomeEstacao(const std::optional<QString> &clientName, const QString &nomeComputador)
{
    const QString valor = clientName.value_or(QString());
    const QString aparado = valor.trimmed();
    // Length and fixed names are tested on the trimmed text, so " PC1 " counts as 3 characters and
    // is rejected. The comparison with the fixed names is case-sensitive.
    const bool usarComputador = aparado.isEmpty() || aparado == QLatin1String("Console")
                                || aparado == QLatin1String("MS Sans Serif") || aparado.size() < 4
                                || valor.contains(QLatin1Char('?')) || valor.contains(QChar(0x00FF));
    // The 15-character cut applies to the computer name alone: "workstation-0042" becomes
    // "WORKSTATION-004", while an accepted client name keeps its full length.
    return (usarComputador ? nomeComputador.left(15) : valor).toUpper();
}

QString NomeEstacao()
{
    const auto env = QProcessEnvironment::systemEnvironment();
    std::optional<QString> cliente;
    if (env.contains(QStringLiteral("ClientName")))
        cliente = env.value(QStringLiteral("ClientName"));
    return EscolherNomeEstacao(cliente, QSysInfo::machineHostName());
}

void SetarDataUtilizacaoLayout(const QString &nomeBanco, double idLayout)
{
    Query q(nomeBanco);
    q.SQL << QStringLiteral(" begin ")
          << QStringLiteral("   velta_ven.pkg_layout_exp.setar_data_utilizacao(:id_layout_exp); ")
          << QStringLiteral(" end; ");
    q.paramByName(QStringLiteral("ID_LAYOUT_EXP")).setAsFloat(idLayout);
    q.execSQL();
}

QString HexParaTextoUnicode(const QByteArray &hex)
{
    QByteArray bytes;
    const int nBytes = static_cast<int>(hex.size() / 2);
    bytes.reserve(nBytes);
    for (int i = 0; i < nBytes; ++i) {
        bool ok = false;
        const int b = hex.mid(i * 2, 2).toInt(&ok, 16);
        if (!ok)
            break;  // what was converted so far stands
        bytes.append(static_cast<char>(b));
    }
    QString texto;
    // Pairs of bytes form one UTF-16 unit, low byte first: "41004200" gives 0x0041 and 0x0042,
    // "AB", and a third byte without a partner is left out. The casts to quint8 prevent sign
    // extension, which would turn E9 00 into 0xFFE9 instead of 0x00E9.
    for (int i = 0; i + 1 < bytes.size(); i += 2)
        texto.append(QChar(static_cast<char16_t>(static_cast<quint8>(bytes[i]) | (static_cast<quint8>(bytes[i + 1]) << 8))));
    return texto;
}

} // namespace velta
