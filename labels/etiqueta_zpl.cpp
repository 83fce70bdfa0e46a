#include "etiqueta_zpl.h"

#include "shared/rotinas_banco.h"
#include "labels/saida_impressora.h"
#include "platform/db/oracle_sql.h"
#include "platform/db/query.h"
#include "platform/erro.h"
#include "platform/formato.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace velta {

int TParametrosEtiquetaList::Add(TParametrosEtiqueta p)
{
    m_itens.push_back(std::make_unique<TParametrosEtiqueta>(std::move(p)));
    return Count() - 1;
}

PParametrosEtiqueta TParametrosEtiquetaList::Get(int indice) const
{
    if (indice < 0 || indice >= Count())
        throw Erro(QStringLiteral("List index out of bounds (%1)").arg(indice));
    return m_itens[static_cast<size_t>(indice)].get();
}

PParametrosEtiqueta TParametrosEtiquetaList::GetParam(const QString &nome) const
{
    for (const auto &p : m_itens)
        if (p->nome.compare(nome, Qt::CaseInsensitive) == 0)
            return p.get();
    return nullptr;
}

QStringList ParametrosDoSql(const QString &sql)
{
    QStringList nomes;
    for (const db::Token &t : db::Tokenizar(sql)) {
        if (t.tipo != db::Token::Tipo::Bind)
            continue;
        const QString nome = t.texto.mid(1);
        if (!nomes.contains(nome, Qt::CaseInsensitive))
            nomes << nome;
    }
    return nomes;
}

namespace {

Variante Numero(long double v)
{
    return Variante::Numero(static_cast<double>(v));
}

Variante EmpresaDaEtiqueta(const TEtiqueta &e, const TValoresBanco &banco, bool zpl)
{
    if (e.idLinhaProducao == 0)
        return e.codigoEmpresa;
    const Variante daLinha = banco.empresaDaLinha ? banco.empresaDaLinha() : Variante::Nulo();
    if (daLinha.isNull() && !zpl)
        return e.codigoEmpresa;
    return daLinha;
}

struct TermoVocabulario {
    const char *nome;
    TFieldType tipo;
    TUsoParametro uso;
    Variante (*valor)(const TEtiqueta &, const TValoresBanco &, bool zpl);
};

using TF = TFieldType;
using TU = TUsoParametro;

const TermoVocabulario kVocabulario[] = {
    {"ID_LOTE_ENTRADA", TF::ftFloat, TU::Ambos, [](const TEtiqueta &e, const TValoresBanco &, bool) { return e.idLoteEntrada; }},
    {"NUMERO_CAIXA", TF::ftString, TU::Ambos, [](const TEtiqueta &e, const TValoresBanco &, bool) { return Variante::Texto(e.numeroCaixa); }},
    {"ID_IDIOMA", TF::ftFloat, TU::Ambos, [](const TEtiqueta &e, const TValoresBanco &, bool) { return e.idIdioma; }},
    {"MAQUINA", TF::ftString, TU::Ambos, [](const TEtiqueta &, const TValoresBanco &b, bool) {
         return Variante::Texto(b.maquina ? b.maquina().toString() : QString());
     }},
    {"DATA_IMPRESSA", TF::ftDateTime, TU::Ambos, [](const TEtiqueta &e, const TValoresBanco &, bool) { return Variante::Data(e.dataImpressa); }},
    {"DATA_PRODUCAO", TF::ftDateTime, TU::Ambos, [](const TEtiqueta &e, const TValoresBanco &, bool) { return Variante::Data(e.dataProducao); }},
    {"DATA", TF::ftDateTime, TU::SomenteZpl, [](const TEtiqueta &e, const TValoresBanco &, bool) { return Variante::Data(e.dataProducao); }},
    {"PESO", TF::ftFloat, TU::Ambos, [](const TEtiqueta &e, const TValoresBanco &, bool) { return Numero(e.pesoLiquido); }},
    {"NUMERO_LOTE", TF::ftFloat, TU::Ambos, [](const TEtiqueta &e, const TValoresBanco &, bool) { return Variante::Numero(e.numeroLote); }},
    {"DATA_VALIDADE", TF::ftDateTime, TU::Ambos, [](const TEtiqueta &e, const TValoresBanco &, bool zpl) {
         return Variante::Data(zpl ? e.dataValidade : SomenteData(e.dataValidade));
     }},
    {"QUANTIDADE", TF::ftFloat, TU::Ambos, [](const TEtiqueta &e, const TValoresBanco &, bool) { return Variante::Numero(e.qtdPC); }},
    {"CODIGO_PRODUTO", TF::ftString, TU::Ambos, [](const TEtiqueta &e, const TValoresBanco &, bool) { return Variante::Texto(e.codigoProduto); }},
    {"TARA_CAIXA", TF::ftFloat, TU::Ambos, [](const TEtiqueta &e, const TValoresBanco &, bool) { return Numero(e.taraCaixa); }},
    {"TARA_EMBALAGEM", TF::ftFloat, TU::Ambos, [](const TEtiqueta &e, const TValoresBanco &, bool) { return Numero(e.taraEmbalagem); }},
    {"PESO_BRUTO", TF::ftFloat, TU::Ambos, [](const TEtiqueta &e, const TValoresBanco &, bool) { return Numero(e.pesoBruto); }},
    {"PESO_LIQUIDO", TF::ftFloat, TU::Ambos, [](const TEtiqueta &e, const TValoresBanco &, bool) { return Numero(e.pesoLiquido); }},
    {"SEQUENCIAL_PRODUTO", TF::ftFloat, TU::Ambos, [](const TEtiqueta &e, const TValoresBanco &, bool) { return Variante::Numero(e.sequencialProduto); }},
    {"CODIGO_EMPRESA", TF::ftFloat, TU::Ambos, EmpresaDaEtiqueta},
    {"EMPRESA", TF::ftFloat, TU::Ambos, EmpresaDaEtiqueta},
    {"CLIENTE", TF::ftFloat, TU::Ambos, [](const TEtiqueta &e, const TValoresBanco &, bool) { return e.codigoCliente; }},
    {"CODIGO_FABRICA", TF::ftString, TU::Ambos, [](const TEtiqueta &e, const TValoresBanco &, bool) { return Variante::Texto(e.codigoFabricaCodBar); }},
    {"PRODUTO_SIMILAR", TF::ftString, TU::Ambos, [](const TEtiqueta &e, const TValoresBanco &, bool) { return e.codigoProdutoSimilar; }},
    {"SEQUENCIAL_PRODUTO_SIMILAR", TF::ftFloat, TU::Ambos, [](const TEtiqueta &e, const TValoresBanco &, bool) { return e.sequencialProdutoSimilar; }},
    {"ID_CARCACA_PESAGEM", TF::ftFloat, TU::Ambos, [](const TEtiqueta &e, const TValoresBanco &, bool) { return e.idCarcacaPesagem; }},
    {"CRACHA", TF::ftString, TU::Ambos, [](const TEtiqueta &e, const TValoresBanco &, bool) { return Variante::Texto(e.cracha); }},
    {"DATA_ABATE", TF::ftDateTime, TU::Ambos, [](const TEtiqueta &e, const TValoresBanco &, bool) { return e.dataAbate; }},
    {"EMPRESA_CONECTADA", TF::ftFloat, TU::Ambos, [](const TEtiqueta &, const TValoresBanco &b, bool) {
         return b.empresaConectada ? b.empresaConectada() : Variante::Nulo();
     }},
    {"ID_PALLET", TF::ftFloat, TU::Ambos, [](const TEtiqueta &e, const TValoresBanco &, bool) { return e.idPallet; }},
    {"ID_GANCHEIRA", TF::ftFloat, TU::Ambos, [](const TEtiqueta &e, const TValoresBanco &, bool) { return e.idGancheira; }},
    {"BANDA", TF::ftInteger, TU::Ambos, [](const TEtiqueta &e, const TValoresBanco &, bool) { return Variante::Inteiro(e.banda); }},
    {"RASTREABILIDADE", TF::ftString, TU::SomenteZpl, [](const TEtiqueta &e, const TValoresBanco &, bool) { return Variante::Texto(e.rastreabilidade); }},
    {"ID_TABELA_PCP", TF::ftFloat, TU::SomenteZpl, [](const TEtiqueta &e, const TValoresBanco &, bool) { return e.idTabelaPcp; }},
    {"ID_ITEM_TABELA_PCP", TF::ftFloat, TU::SomenteZpl, [](const TEtiqueta &e, const TValoresBanco &, bool) { return e.idItemTabelaPcp; }},
};

} // namespace

std::optional<TParametrosEtiqueta> ParametroDoVocabulario(const QString &nome, const TEtiqueta &etq, bool zpl,
                                                          const TValoresBanco &banco)
{
    for (const TermoVocabulario &t : kVocabulario) {
        if (nome.compare(QLatin1String(t.nome), Qt::CaseInsensitive) != 0)
            continue;
        if (t.uso == TUsoParametro::SomenteZpl && !zpl)
            return std::nullopt;
        return TParametrosEtiqueta{QString::fromLatin1(t.nome), t.valor(etq, banco, zpl), t.tipo};
    }
    return std::nullopt;
}

void VincularParametro(db::Query &q, const TParametrosEtiqueta &p)
{
    db::Param &par = q.paramByName(p.nome);
    if (p.valor.isNull()) {
        par.clear();
        return;
    }
    try {
        switch (p.tipoDados) {
        case TFieldType::ftString:
            par.setAsString(p.valor.toString());
            break;
        case TFieldType::ftInteger: {
            const double v = p.valor.toDouble();
            if (std::trunc(v) != v || std::abs(v) > 2147483647.0)
                throw Erro(QString());
            par.setAsInteger(static_cast<qint32>(v));
            break;
        }
        case TFieldType::ftFloat:
            par.setAsFloat(p.valor.toDouble());
            break;
        case TFieldType::ftDateTime:
            par.setAsDateTime(p.valor.toDateTime());
            break;
        case TFieldType::ftUnknown:
            par.setValue(p.valor);
            break;
        }
    } catch (const std::exception &) {
        throw Erro(QStringLiteral("Atenção Problemas no parâmetro ") + p.nome + QStringLiteral(" com valor ")
                   + p.valor.toString() + QStringLiteral(" e tipo de dados ")
                   + QString::number(static_cast<int>(p.tipoDados)));
    }
}

namespace {

/// How a value must be written at a position of a ZPL template. ZPL takes '^' and '~' as the start
/// of a command anywhere, also inside field data, so a value may never carry them as they are.
/// Inside the data of a field that the template opened with ^FH, the field-hex form writes them
/// (and the hex indicator itself) as indicator + two hex digits, and the printer prints them as
/// they were; anywhere else they cannot be written and become blanks.
struct ContextoZpl {
    bool campoHex = false;
    QChar indicador = QLatin1Char('_');
};

/// Context of position `pos` of the template: whether it lies inside the data of a field (after
/// ^FD or ^FV and before the ^FS that ends it) whose field started with ^FH before its ^FD.
ContextoZpl ContextoNaPosicao(const QString &modelo, qsizetype pos)
{
    ContextoZpl c;
    const QString antes = modelo.left(pos);
    const qsizetype fd = std::max(antes.lastIndexOf(QLatin1String("^FD"), -1, Qt::CaseInsensitive),
                                  antes.lastIndexOf(QLatin1String("^FV"), -1, Qt::CaseInsensitive));
    if (fd < 0 || antes.indexOf(QLatin1String("^FS"), fd, Qt::CaseInsensitive) >= 0)
        return c;  // not inside field data
    const qsizetype inicioCampo = antes.lastIndexOf(QLatin1String("^FS"), fd, Qt::CaseInsensitive);
    const qsizetype fh = antes.lastIndexOf(QLatin1String("^FH"), fd, Qt::CaseInsensitive);
    if (fh < 0 || fh < inicioCampo)
        return c;
    c.campoHex = true;
    const QChar depois = fh + 3 < antes.size() ? antes.at(fh + 3) : QChar();
    if (!depois.isNull() && depois != QLatin1Char('^') && depois != QLatin1Char('~') && !depois.isSpace())
        c.indicador = depois;
    return c;
}

QString ValorNeutro(const QString &valor, const ContextoZpl &c)
{
    QString saida;
    saida.reserve(valor.size());
    for (const QChar ch : valor) {
        const bool comando = ch == QLatin1Char('^') || ch == QLatin1Char('~');
        if (c.campoHex && (comando || ch == c.indicador))
            saida += c.indicador + QStringLiteral("%1").arg(ch.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else if (comando)
            saida += QLatin1Char(' ');
        else
            saida += ch;
    }
    return saida;
}

} // namespace

QString PreencherModeloZPL(QString modelo, const std::vector<db::Coluna> &colunas, const std::vector<Variante> &linha)
{
    // Which markers this row fills, by name in upper case: a column fills its markers (in any letter
    // case) when the template holds its marker with the column's exact letter case; of columns whose
    // names differ only in letter case, the first one that qualifies fills.
    QHash<QString, QString> valores, valoresUnicode;
    for (size_t i = 0; i < colunas.size() && i < linha.size(); ++i) {
        const QString &nome = colunas[i].nome;
        const QString chave = nome.toUpper();
        const QString texto = linha[i].isNull() ? QString() : linha[i].toString();
        if (!valores.contains(chave) && modelo.contains(QStringLiteral("<<") + nome + QStringLiteral(">>"), Qt::CaseSensitive))
            valores.insert(chave, texto);
        if (!valoresUnicode.contains(chave)
            && modelo.contains(QStringLiteral("<<UNICODE ") + nome + QStringLiteral(">>"), Qt::CaseSensitive))
            valoresUnicode.insert(chave, HexParaTextoUnicode(texto.toLatin1()));
    }
    if (valores.isEmpty() && valoresUnicode.isEmpty())
        return modelo;

    // One pass over the template: a value is written once and never looked into again, so a value
    // holding a marker (or ZPL) stays text.
    QString saida;
    saida.reserve(modelo.size() + 64);
    qsizetype pos = 0;
    const QLatin1String prefixoUnicode("UNICODE ");
    while (pos < modelo.size()) {
        const qsizetype abre = modelo.indexOf(QLatin1String("<<"), pos);
        if (abre < 0)
            break;
        const qsizetype fecha = modelo.indexOf(QLatin1String(">>"), abre + 2);
        if (fecha < 0)
            break;
        const QString nome = modelo.mid(abre + 2, fecha - abre - 2).toUpper();
        const QString *valor = nullptr;
        if (auto it = valores.constFind(nome); it != valores.cend())
            valor = &it.value();
        else if (nome.startsWith(prefixoUnicode))
            if (auto u = valoresUnicode.constFind(nome.mid(prefixoUnicode.size())); u != valoresUnicode.cend())
                valor = &u.value();
        if (!valor) {
            saida += modelo.mid(pos, abre + 1 - pos);  // not a marker of this row: go on after its first '<'
            pos = abre + 1;
            continue;
        }
        saida += modelo.mid(pos, abre - pos);
        saida += ValorNeutro(*valor, ContextoNaPosicao(modelo, abre));
        pos = fecha + 2;
    }
    saida += modelo.mid(pos);
    return saida;
}

QString EscolherModeloZPL(const QString &resolucao, const QString &zpl203, const QString &zpl300,
                          const QString &zpl600, const QString &idLayout)
{
    struct Opcao {
        const char *resolucao;
        const QString &modelo;
        const char *dpi;
    };
    const Opcao opcoes[] = {{"1", zpl203, "203"}, {"2", zpl300, "300"}, {"3", zpl600, "600"}};
    for (const Opcao &o : opcoes) {
        if (resolucao != QLatin1String(o.resolucao))
            continue;
        if (o.modelo.trimmed().isEmpty())
            throw Erro(QStringLiteral("O campo Código ZPL %1 dpi do Layout Etiqueta (%2) está vazio. Por favor verifique.")
                           .arg(QLatin1String(o.dpi), idLayout));
        return o.modelo;
    }
    return {};
}

bool ImprimirEtiquetaZPL(const TParametrosEtiquetaList &lista, const QString &porta, double idLayout, const QString &nomeBanco)
{
    const QString id = TextoId(idLayout);

    db::Query qResolucao(nomeBanco);
    qResolucao.SQL << QStringLiteral(" select B.RESOLUCAO_IMPRESSORA_ZEBRA ")
                   << QStringLiteral("   from velta_pcp.parametro_balanca b ")
                   << QStringLiteral("  where b.codigo_empresa = :codigo_empresa ")
                   << QStringLiteral("    and b.estacao = :estacao ");
    qResolucao.paramByName(QStringLiteral("codigo_empresa")).setValue(BuscarEmpresaAtual());
    qResolucao.paramByName(QStringLiteral("estacao")).setAsString(NomeEstacao());
    qResolucao.open();
    const QString resolucao = qResolucao.isEmpty() ? QStringLiteral("1") : qResolucao.fields(0).asString();

    db::Query qLayout(nomeBanco);
    qLayout.SQL << QStringLiteral("SELECT L.SQL, L.LAYOUT_ETIQUETA, L.LAYOUT_ETIQUETA_300dpi, L.LAYOUT_ETIQUETA_600dpi ")
                << QStringLiteral("  FROM VELTA_VEN.LAYOUT_EXP L ")
                << QStringLiteral(" WHERE L.ID_LAYOUT_EXP = :ID_LAYOUT_EXP ")
                << QStringLiteral("   AND L.NOVO_LAYOUT = 1 ");
    qLayout.paramByName(QStringLiteral("ID_LAYOUT_EXP")).setAsFloat(idLayout);
    qLayout.open();
    if (qLayout.isEmpty())
        throw Erro(QStringLiteral("Layout Etiqueta (%1) não localizado. Por favor verifique.").arg(id));
    const QString sql = qLayout.fieldByName(QStringLiteral("SQL")).asString();
    if (sql.trimmed().isEmpty())
        throw Erro(QStringLiteral("O campo Comando SQL do Layout Etiqueta (%1) está vazio. Por favor verifique.").arg(id));
    const QString modelo = EscolherModeloZPL(resolucao, qLayout.fieldByName(QStringLiteral("LAYOUT_ETIQUETA")).asString(),
                                             qLayout.fieldByName(QStringLiteral("LAYOUT_ETIQUETA_300dpi")).asString(),
                                             qLayout.fieldByName(QStringLiteral("LAYOUT_ETIQUETA_600dpi")).asString(), id);

    db::Query qDados(nomeBanco);
    qDados.setSQL(sql);
    for (const QString &nome : ParametrosDoSql(sql)) {
        const PParametrosEtiqueta p = lista.GetParam(nome);
        if (!p)
            throw Erro(QStringLiteral("Parâmetro (") + nome + QStringLiteral(") informado no SQL do Layout de Etiqueta (")
                       + id + QStringLiteral(") não previsto na Rotina de Impressão"));
        VincularParametro(qDados, TParametrosEtiqueta{nome, p->valor, p->tipoDados});
    }
    qDados.open();
    const db::Resultado &r = qDados.resultado();
    for (const auto &linha : r.linhas) {
        ImprimirTextoPorta(PreencherModeloZPL(modelo, r.colunas, linha), porta);
        // The label is at the printer: a database that cannot be reached just now must not make
        // the copy fail and be printed again; the layout's date of use is set by its next label.
        try {
            SetarDataUtilizacaoLayout(QStringLiteral("Data_Base"), idLayout);
        } catch (const ErroConexaoBanco &) {
        }
    }
    return true;
}

QString LiteralSql(const QString &texto)
{
    QString s = texto;
    s.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

QString IdentificadorSql(const QString &nome)
{
    QString s = nome;
    s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

namespace {

const QString kNls = QStringLiteral("'NLS_NUMERIC_CHARACTERS='',.'''");

/// The record's order in the alias X<order>: a whole number from 0 up, written as digits, so that no
/// row can put anything else into the statement.
QString OrdemNoAlias(const TCampoLayout &c)
{
    const double ordem = c.ordemRegistro;
    if (!std::isfinite(ordem) || ordem < 0 || ordem > 2147483647.0 || std::trunc(ordem) != ordem)
        throw Erro(QStringLiteral("Ordem (%1) do registro do campo %2 inválida").arg(FloatToStr(ordem), c.conteudo));
    return QString::number(static_cast<qint64>(ordem));
}

/// The width of a fixed field as the statement receives it: a whole number literal, so that no row
/// can put anything else there. As RPAD takes its length: a null width gives a null (empty) field,
/// a fractional one its whole part.
QString TamanhoSql(const TCampoLayout &c)
{
    if (c.tamanho.isNull())
        return QStringLiteral("NULL");
    double v = 0;
    bool ok = true;
    try {
        v = c.tamanho.toDouble();
    } catch (const std::exception &) {
        ok = false;
    }
    if (!ok || !std::isfinite(v) || std::abs(v) > 4000)
        throw Erro(QStringLiteral("Tamanho (%1) do campo %2 inválido").arg(c.tamanho.toString(), c.conteudo));
    return QString::number(static_cast<qint64>(std::trunc(v)));
}

} // namespace

QString MontarCampoLayout(const TCampoLayout &campo, const std::vector<db::Coluna> &colunas)
{
    const bool fixo = campo.fixo == 1;
    const bool elimina = campo.eliminaEspacoVazio == 1;
    const bool unicode = campo.tipo == QLatin1String("U");
    const QString alias = QStringLiteral(" X") + OrdemNoAlias(campo) + (unicode ? QStringLiteral("UNICODE") : QString());
    auto rpad = [&](const QString &e) { return QStringLiteral("RPAD(") + e + QStringLiteral(", ") + TamanhoSql(campo) + QLatin1Char(')'); };
    auto trim = [](const QString &e) { return QStringLiteral("TRIM(") + e + QLatin1Char(')'); };

    if (campo.tipo != QLatin1String("V") && !unicode) {
        const QString literal = LiteralSql(campo.conteudo);
        return (elimina ? trim(literal) : fixo ? rpad(literal) : literal) + alias;
    }
    const db::Coluna *coluna = nullptr;
    for (const auto &c : colunas)
        if (c.nome.compare(campo.conteudo, Qt::CaseInsensitive) == 0) {
            coluna = &c;
            break;
        }
    if (!coluna)
        throw Erro(QStringLiteral("Field '%1' not found").arg(campo.conteudo));
    // A plain name is left unquoted, so that the database folds it as it folded the data query's
    // own unquoted names (upper case on Oracle, lower case on PostgreSQL); any other name is quoted.
    static const QRegularExpression simples(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$#]*$"));
    const QString col = simples.match(coluna->nome).hasMatch() ? coluna->nome : IdentificadorSql(coluna->nome);
    QString expr;
    switch (coluna->tipo) {
    case db::TipoCampo::Numero: {
        const QString base = QStringLiteral("TO_CHAR(") + col + QStringLiteral(", ") + LiteralSql(campo.formato)
                             + QStringLiteral(", ") + kNls + QLatin1Char(')');
        expr = elimina ? trim(base) : fixo ? rpad(trim(base)) : base;
        break;
    }
    case db::TipoCampo::DataHora: {
        const QString base = QStringLiteral("TO_CHAR(") + col + QStringLiteral(", ") + LiteralSql(campo.formato) + QLatin1Char(')');
        expr = elimina ? trim(base) : fixo ? rpad(base) : base;
        break;
    }
    case db::TipoCampo::Texto:
        expr = elimina ? trim(col) : fixo ? rpad(col) : col;
        break;
    default:
        return {};
    }
    return expr + alias;
}

QString RegistroDoAlias(const QString &alias)
{
    QString s = alias.trimmed();
    if (!s.startsWith(QLatin1Char('X'), Qt::CaseInsensitive))
        return {};
    s = s.mid(1);
    if (s.endsWith(QLatin1String("UNICODE"), Qt::CaseInsensitive))
        s.chop(7);
    return s;
}

QStringList MontarLinhasEtiqueta(const std::vector<db::Coluna> &colunas, const std::vector<std::vector<Variante>> &linhas)
{
    QStringList saida;
    for (const auto &linha : linhas) {
        QString atual;
        QString registroAnterior;
        bool temAnterior = false;
        for (size_t i = 0; i < colunas.size() && i < linha.size(); ++i) {
            const QString registro = RegistroDoAlias(colunas[i].nome);
            if (temAnterior && registro != registroAnterior) {
                saida << atual.trimmed();
                atual.clear();
            }
            atual += linha[i].isNull() ? QString() : linha[i].toString();
            registroAnterior = registro;
            temAnterior = true;
        }
        saida << atual.trimmed();
    }
    return saida;
}

QString MontarTextoUnicode(const std::vector<db::Coluna> &colunas, const std::vector<std::vector<Variante>> &linhas)
{
    QString texto;
    for (const auto &linha : linhas)
        for (size_t i = 0; i < colunas.size() && i < linha.size(); ++i) {
            const QString valor = linha[i].isNull() ? QString() : linha[i].toString();
            texto += colunas[i].nome.contains(QLatin1String("UNICODE"), Qt::CaseInsensitive)
                         ? HexParaTextoUnicode(valor.toLatin1())
                         : valor;
        }
    return texto;
}

QString NomeArquivoEtiqueta(const QString &pasta, const QString &numeroCaixa,
                            const std::function<bool(const QString &)> &existe, const std::function<QDateTime()> &relogio)
{
    QString numero = numeroCaixa;
    numero.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    const QString base = QDir(pasta).filePath(QStringLiteral("etiqueta_") + numero);
    if (!existe(base))
        return base;
    constexpr int kTentativas = 11;
    // The stamp has whole seconds, so a stamped name taken (by another station of this machine
    // printing the same box number) is asked again only once the clock shows the next second;
    // at most kEsperaMaximaMs of waiting in all, so that a stopped clock still ends.
    constexpr int kEsperaMaximaMs = 2000, kPassoMs = 50;
    auto carimbado = [&] { return base + relogio().toString(QStringLiteral("ddMMyy_HH_mm_ss")); };
    int esperado = 0;
    QString anterior;
    for (int i = 0; i < kTentativas; ++i) {
        QString nome = carimbado();
        while (nome == anterior && esperado < kEsperaMaximaMs) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kPassoMs));
            esperado += kPassoMs;
            nome = carimbado();
        }
        if (!existe(nome))
            return nome;
        anterior = nome;
    }
    throw Erro(QStringLiteral("Não foi possível criar o arquivo de etiqueta: ") + base
               + QStringLiteral(" e os nomes seguintes já existem."));
}

QString TextoId(double id)
{
    return FloatToStr(id);
}

} // namespace velta
