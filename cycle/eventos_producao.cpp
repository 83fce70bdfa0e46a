/*
 * Builds and inserts production event rows, and writes the query text of the error table. A row is
 * first filled as a TLinhaEvento, then inserted under a number drawn from the sequence, its texts
 * being cut to the column widths on the way in. The two failure writers run these steps
 * themselves; for a recorded box only the row is built here, and the caller draws the number and
 * inserts. Control characters are not replaced during the insert, so a record that needs it must
 * go through RegistroVisivel beforehand.
 */
#include "eventos_producao.h"

#include "core/catalogo_erros.h"
#include "core/dados_ciclo.h"
#include "shared/rotinas_banco.h"
#include "platform/db/query.h"
#include "platform/erro.h"
#include "platform/formato.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace velta {

namespace {

// Doubles each quote so that it does not end the SQL literal: d'agua becomes 'd''agua'. Needed
// because the error table is built as plain text, without bound parameters.
QString Literal(const QString &texto)
{
    return QLatin1Char('\'') + QString(texto).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

/// Example texts of the reader and the scale for a code (codes 1 to 10).
std::pair<QString, QString> ExemplosLeitura(int codigo)
{
    // The codes differ in small parts of the samples: 1 has a serial of zeros, 2 a zero weight, 6
    // lacks the part from the % on, and 10 ends the serial in 00 instead of PP. Other codes get
    // two empty texts.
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

// Makes one select from dual per described code and joins them with union all, so the final order
// by sorts the whole set by its first column, the code text.
QString TextoListError()
{
    QStringList linhas;
    for (const TErroCatalogo &e : CatalogoErros()) {
        if (e.descricao.isEmpty())
            continue;  // the supplier codes are not listed
        const auto [label1, label2] = ExemplosLeitura(e.codigo);
        // All four texts go into a single arg call on purpose. The samples contain %12345g, and
        // with chained calls Qt could take the %12 in an already inserted text for a place marker.
        // The code column is the part of the message before its first colon.
        linhas << QStringLiteral("select %1 CODIGO, %2 DESCRICAO, %3 LABEL1, %4 LABEL2 from dual")
                      .arg(Literal(e.mensagem.section(QLatin1Char(':'), 0, 0)), Literal(e.descricao), Literal(label1),
                           Literal(label2));
    }
    return linhas.join(QStringLiteral("\nunion all\n")) + QStringLiteral("\norder by 1");
}

// --- event rows -----------------------------------------------------------------------------------

namespace {
// Tab, carriage return and line feed count as control characters here; a space (0x20) does not.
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
        // Two digits are enough because the highest control code is 0x9F: 0x02 becomes \x02 and
        // 0x1B becomes \x1B. Each replacement grows one character to four, so a 200-character
        // record with one control character becomes 203 and is then cut when inserted.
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
    // The note is added before the message is measured, so that the result still fits its column.
    // A 250-character record adds "(registro de 250 caracteres cortado em 200)"; behind a message
    // already near 4000 characters the note itself loses its end.
    if (t.stringPlc.size() > kLarguraStringPlc) {
        t.mensagem += QStringLiteral(" (registro de %1 caracteres cortado em %2)").arg(stringPlc.size()).arg(kLarguraStringPlc);
        t.stringPlc.truncate(kLarguraStringPlc);
    }
    if (t.mensagem.size() > kLarguraMensagemErro)
        t.mensagem.truncate(kLarguraMensagemErro);
    return t;
}

// Each call uses up a sequence number, even when no insert follows or the insert is undone, so
// gaps in the event numbers are normal.
double ProximoEvento()
{
    db::Query q;
    q.setSQL(kSqlProximoEvento);
    q.open();
    return q.fieldByName(QStringLiteral("id_producao_automatica")).asFloat();
}

void InserirEvento(double idEvento, const TLinhaEvento &linha)
{
    db::Query q;
    q.setSQL(kSqlInsereProducaoAutomatica);
    // A null record is fitted as empty text only so that the message can be fitted too; the null
    // itself is bound below.
    const TTextosEvento textos = AjustarTextosEvento(linha.stringPlc.isNull() ? QString() : linha.stringPlc.toString(), linha.mensagem);
    q.paramByName(QStringLiteral("id_producao_automatica")).setAsFloat(idEvento);
    q.paramByName(QStringLiteral("id_linha_producao")).setValue(linha.idLinha);
    q.paramByName(QStringLiteral("id_pre_etiqueta")).setValue(linha.idPreEtiqueta);
    q.paramByName(QStringLiteral("id_lote_entrada")).setValue(linha.idLoteEntrada);
    q.paramByName(QStringLiteral("data_producao")).setValue(linha.dataProducao);
    if (linha.stringPlc.isNull())
        q.paramByName(QStringLiteral("string_plc")).setValue(linha.stringPlc);
    else
        q.paramByName(QStringLiteral("string_plc")).setAsString(textos.stringPlc);
    q.paramByName(QStringLiteral("mensagem_erro")).setAsString(textos.mensagem);
    q.paramByName(QStringLiteral("id_tabela_pcp")).setValue(linha.idTabelaPcp);
    q.execSQL();
}

bool LoteEntradaExiste(double idLoteEntrada)
{
    db::Query q;
    q.setSQL(QStringLiteral("select count(*) n from velta_pcp.lote_entrada where id_lote_entrada = :id_lote_entrada"));
    q.paramByName(QStringLiteral("id_lote_entrada")).setAsFloat(idLoteEntrada);
    q.open();
    // A count query returns one row even when nothing matches, so the field can be read without an
    // isEmpty test.
    return q.fieldByName(QStringLiteral("n")).asFloat() > 0;
}

TLinhaEvento EventoCaixaGravada(qint32 idLinha, double idPreEtiqueta, double idLoteEntrada, TDateTime dataProducao,
                                const QString &registro, const QString &numeroOrdem)
{
    // Filled by position: the values must stay in the field order of TLinhaEvento, and a field
    // added in its middle would shift those after it.
    return {Variante::Inteiro(idLinha), Variante::Numero(idPreEtiqueta), Variante::Numero(idLoteEntrada),
            Variante::Data(dataProducao), Variante::Texto(registro), kMensagemLoteGerado, Variante::Texto(numeroOrdem)};
}

TLinhaEvento EventoFalha(qint32 idLinha, const QString &mensagem, const TCaixaDaFalha &caixa)
{
    TLinhaEvento e;
    e.idLinha = Variante::Inteiro(idLinha);
    double serial = 0;
    // Parsing and writing back drops blanks and leading zeros: " 00123 " is stored as "123". With
    // code 4 the serial is left null, as it matches no pre-label.
    if (!caixa.serial.isEmpty() && caixa.codigoErro != 4 && TryStrToFloat(caixa.serial.trimmed(), serial))
        e.idPreEtiqueta = Variante::Texto(FloatToStr(serial));
    if (caixa.idLoteEntrada > 0)
        e.idLoteEntrada = Variante::Texto(FloatToStr(caixa.idLoteEntrada));
    if (!caixa.dataProducao.isNull())
        e.dataProducao = Variante::Texto(FormatarData(caixa.dataProducao.toDateTime()));
    e.stringPlc = Variante::Texto(caixa.registro);
    e.mensagem = mensagem;
    if (!caixa.numeroOrdem.isEmpty())
        e.idTabelaPcp = Variante::Texto(caixa.numeroOrdem);
    return e;
}

// The capture record stays null here, unlike in EventoFalha, where even an empty one is passed as
// text.
TLinhaEvento EventoFalhaInicio(qint32 idLinha, const QString &mensagem)
{
    TLinhaEvento e;
    e.idLinha = Variante::Inteiro(idLinha);
    e.mensagem = mensagem;
    return e;
}

double GravarEventoFalha(qint32 idLinha, const QString &mensagem, const TDadosCiclo &dados)
{
    const double idEvento = ProximoEvento();
    TCaixaDaFalha caixa;
    caixa.serial = dados.FNumeroCaixa;
    caixa.codigoErro = dados.vCodigoErro;
    // The database is asked only when the number is above zero. The 0 given otherwise makes
    // EventoFalha leave the stock entry null.
    caixa.idLoteEntrada = dados.vIdLoteEntrada > 0 && LoteEntradaExiste(dados.vIdLoteEntrada) ? dados.vIdLoteEntrada : 0;
    caixa.dataProducao = dados.data_producao;
    caixa.numeroOrdem = dados.numero_op;
    caixa.registro = dados.leitura.registro;
    InserirEvento(idEvento, EventoFalha(idLinha, mensagem, caixa));
    return idEvento;
}

// Takes the message before the line, the reverse of GravarEventoFalha, and does not hand back the
// event number.
void GravarFalhaInicio(const QString &mensagem, qint32 idLinha)
{
    const double idEvento = ProximoEvento();
    InserirEvento(idEvento, EventoFalhaInicio(idLinha, mensagem));
}

} // namespace velta
