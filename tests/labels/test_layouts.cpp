// Label layouts: the pure rules (placeholders, templates, field expressions, lines, file names)
// as tables, and whole copies printed by TImpressaoEtiqueta on a real plant into a real file.
#include "apoio_etiquetas.h"

#include "labels/etiqueta_zpl.h"
#include "labels/impressao_etiqueta.h"
#include "platform/erro.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <set>

using namespace velta;
using namespace velta::teste;
using db::Coluna;
using db::TipoCampo;

namespace {

// --- placeholders -------------------------------------------------------------------------------

TEST(ModeloZpl, PreencheComCaixaExataEmQualquerCaixa)
{
    // Values are matched to columns by position: linha[0] belongs to NUMERO_CAIXA and linha[1] to
    // NOME. The null in NOME is there for the last case, where the marker has to vanish and not
    // leave the word null or the marker itself.
    const std::vector<Coluna> cols{{QStringLiteral("NUMERO_CAIXA"), TipoCampo::Texto}, {QStringLiteral("NOME"), TipoCampo::Texto}};
    const std::vector<Variante> linha{Variante::Texto(QStringLiteral("345")), Variante::Nulo()};
    struct {
        const char *modelo;
        const char *esperado;
    } casos[] = {
        {"^XA^FD<<NUMERO_CAIXA>>^FS^XZ", "^XA^FD345^FS^XZ"},
        {"^XA^FD<<numero_caixa>>^FS^XZ", "^XA^FD<<numero_caixa>>^FS^XZ"},  // only the exact case is looked for
        {"<<NUMERO_CAIXA>>/<<numero_caixa>>", "345/345"},                  // ... and then replaced in any case
        {"[<<NOME>>]", "[]"},                                              // null: empty text
    };
    // The template is streamed into the failure message because all cases share one EXPECT line
    // and could not be told apart otherwise.
    for (const auto &c : casos)
        EXPECT_EQ(PreencherModeloZPL(QString::fromUtf8(c.modelo), cols, linha), QString::fromUtf8(c.esperado)) << c.modelo;
}

// A value is written once and never looked into again: a marker inside a value stays text, and
// ZPL's command characters in a value cannot start a command. Inside a field opened with ^FH they
// take the field-hex form (with the field's own indicator); anywhere else they become blanks.
TEST(ModeloZpl, ValoresNaoViramMarcasNemComandos)
{
    // The order of the columns matters. The value of NUMERO_CAIXA is the marker of DESCRICAO, so a
    // filler that went over the whole text once per column could expand it a second time.
    const std::vector<Coluna> cols{{QStringLiteral("DESCRICAO"), TipoCampo::Texto},
                                   {QStringLiteral("NUMERO_CAIXA"), TipoCampo::Texto},
                                   {QStringLiteral("HEX"), TipoCampo::Texto}};
    // The first value carries both ZPL command characters. In a ^FH field ^ becomes 5E and ~
    // becomes 7E after the indicator, so ^FS~JA turns into _5EFS_7EJA; outside such a field it
    // turns into blanks, " FS JA". The third value is UTF-16LE hex: 4100 is A and E700 is ç.
    const std::vector<Variante> linha{Variante::Texto(QStringLiteral("PICANHA^FS^FO50,400^BCN,100^FD99999999999^FS~JA")),
                                      Variante::Texto(QStringLiteral("<<DESCRICAO>>")),
                                      Variante::Texto(QStringLiteral("4100E700"))};
    struct {
        const char *modelo;
        const char *esperado;
    } casos[] = {
        {"^XA^FO10,10^FD<<DESCRICAO>>^FS^XZ", "^XA^FO10,10^FDPICANHA FS FO50,400 BCN,100 FD99999999999 FS JA^FS^XZ"},
        {"^XA^FO10,10^FH^FD<<DESCRICAO>>^FS^XZ",
         "^XA^FO10,10^FH^FDPICANHA_5EFS_5EFO50,400_5EBCN,100_5EFD99999999999_5EFS_7EJA^FS^XZ"},
        {"^XA^FH\\^FD<<DESCRICAO>>^FS^XZ",
         "^XA^FH\\^FDPICANHA\\5EFS\\5EFO50,400\\5EBCN,100\\5EFD99999999999\\5EFS\\7EJA^FS^XZ"},
        // ^FH belongs to its own field only
        {"^FH^FDA^FS^FD<<DESCRICAO>>^FS", "^FH^FDA^FS^FDPICANHA FS FO50,400 BCN,100 FD99999999999 FS JA^FS"},
        {"^FD<<NUMERO_CAIXA>>|<<DESCRICAO>>^FS",
         "^FD<<DESCRICAO>>|PICANHA FS FO50,400 BCN,100 FD99999999999 FS JA^FS"},
        {"^FH^FD<<NUMERO_CAIXA>>_<<UNICODE HEX>>^FS", "^FH^FD<<DESCRICAO>>_Aç^FS"},
        // a '<' before a marker, a marker of no column, an unclosed marker
        {"<<<NUMERO_CAIXA>>", "<<<DESCRICAO>>"},
        {"<<OUTRA>><<NUMERO_CAIXA>><<", "<<OUTRA>><<DESCRICAO>><<"},
    };
    for (const auto &c : casos)
        EXPECT_EQ(PreencherModeloZPL(QString::fromUtf8(c.modelo), cols, linha), QString::fromUtf8(c.esperado)) << c.modelo;

    // in a ^FH field the indicator itself is written in hex too, so the printer prints it as it was
    const std::vector<Coluna> um{{QStringLiteral("V"), TipoCampo::Texto}};
    // Left as it was, the _1F of A_1F would be read by the printer as one hex byte. Written as
    // A_5F1F, the _5F prints the underscore and 1F stays text. The second field has no ^FH, so the
    // same value goes in unchanged.
    EXPECT_EQ(PreencherModeloZPL(QStringLiteral("^FH^FD<<V>>^FS^FD<<V>>^FS"), um, {Variante::Texto(QStringLiteral("A_1F"))}),
              QStringLiteral("^FH^FDA_5F1F^FS^FDA_1F^FS"));
}

TEST(ModeloZpl, CampoUnicodeEmHexadecimal)
{
    const std::vector<Coluna> cols{{QStringLiteral("DESC"), TipoCampo::Texto}};
    // "Ação" as UTF-16LE hex
    const std::vector<Variante> linha{Variante::Texto(QStringLiteral("4100E700E3006F00"))};
    // The word UNICODE in the marker asks for decoding and is not part of the column name, which
    // is looked up as DESC. Each character takes four hex digits, low byte first: E700 is U+00E7,
    // ç.
    EXPECT_EQ(PreencherModeloZPL(QStringLiteral("^FD<<UNICODE DESC>>^FS"), cols, linha), QStringLiteral("^FDAção^FS"));
}

TEST(ModeloZpl, ModeloDaResolucao)
{
    // The resolution code picks the template by position: 1 the first, 2 the second (300 dpi in
    // the message below), 3 the third. The last argument is the layout number, needed for the
    // error text.
    EXPECT_EQ(EscolherModeloZPL(QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("5")),
              QStringLiteral("A"));
    EXPECT_EQ(EscolherModeloZPL(QStringLiteral("3"), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("5")),
              QStringLiteral("C"));
    // An unknown code gives empty text and no exception. ResolucaoDesconhecidaNaoImprimeNada shows
    // the effect on a whole copy: nothing is printed, yet the call succeeds.
    EXPECT_EQ(EscolherModeloZPL(QStringLiteral("4"), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("5")),
              QString());
    // A try block is used instead of EXPECT_THROW because the message itself is checked; FAIL()
    // catches the case where nothing is thrown. Only blanks in the chosen template count as empty.
    try {
        EscolherModeloZPL(QStringLiteral("2"), QStringLiteral("A"), QStringLiteral("  "), QStringLiteral("C"), QStringLiteral("5"));
        FAIL();
    } catch (const Erro &e) {
        EXPECT_EQ(e.mensagem(), QStringLiteral("O campo Código ZPL 300 dpi do Layout Etiqueta (5) está vazio. Por favor verifique."));
    }
}

TEST(ModeloZpl, ParametrosDoSqlForaDeTextos)
{
    // Of the six names after a colon, :B and :C stand inside quotes and :D inside a comment, so
    // they are no parameters. :a is the same parameter as :A, which keeps its first spelling, and
    // the list follows the order of first appearance.
    EXPECT_EQ(ParametrosDoSql(QStringLiteral("select :A, ':B', \":C\" from x where y = :a and z = :Peso -- :D\n")),
              (QStringList{QStringLiteral("A"), QStringLiteral("Peso")}));
}

TEST(ModeloZpl, VocabularioPorTipoDeLayout)
{
    // The boolean passed below tells the two vocabularies apart: true is a ZPL layout, false a
    // record layout. A name outside the vocabulary gives an empty optional, which the ZPL print
    // turns into its message about a parameter not foreseen.
    TEtiqueta e;
    e.numeroCaixa = QStringLiteral("77");
    // Date and time of day are added into one value, so the checks on DATA_VALIDADE can tell
    // whether the 13:00 was kept or cut off.
    e.dataValidade = CodificarData(2024, 5, 10) + CodificarHora(13, 0, 0);
    e.rastreabilidade = QStringLiteral("R");
    // The values from the database stay at their defaults, so what is expected below has to come
    // from the label record.
    const TValoresBanco banco;
    // Parameter names are found in any case, since the SQL of a layout may spell them freely.
    EXPECT_EQ(ParametroDoVocabulario(QStringLiteral("numero_caixa"), e, false, banco)->valor.toString(), QStringLiteral("77"));
    EXPECT_FALSE(ParametroDoVocabulario(QStringLiteral("RASTREABILIDADE"), e, false, banco).has_value());
    EXPECT_TRUE(ParametroDoVocabulario(QStringLiteral("RASTREABILIDADE"), e, true, banco).has_value());
    // LOTE is refused for ZPL layouts only. The record layout in SemLinhaInativoENomeOcupado uses
    // :LOTE and gets an empty value for it.
    EXPECT_FALSE(ParametroDoVocabulario(QStringLiteral("LOTE"), e, true, banco).has_value());
    // record layouts get the expiry date without its time of day
    EXPECT_EQ(ParametroDoVocabulario(QStringLiteral("DATA_VALIDADE"), e, false, banco)->valor.toDateTime(), CodificarData(2024, 5, 10));
    EXPECT_EQ(ParametroDoVocabulario(QStringLiteral("DATA_VALIDADE"), e, true, banco)->valor.toDateTime(), e.dataValidade);
    // the company of the label: the record's own when there is no line
    e.codigoEmpresa = Variante::Numero(3);
    EXPECT_EQ(ParametroDoVocabulario(QStringLiteral("EMPRESA"), e, true, banco)->valor.toDouble(), 3);
}

// --- record layout expressions ------------------------------------------------------------------

TEST(CampoLayout, ExpressoesPorTipoDeRegistroECampo)
{
    // The type the data query reports decides the wrapping: numbers get TO_CHAR with the mask and
    // the NLS text, dates TO_CHAR with the mask alone, texts stay bare, and a binary column gives
    // an empty expression.
    const std::vector<Coluna> cols{{QStringLiteral("PESO"), TipoCampo::Numero},
                                   {QStringLiteral("DATA"), TipoCampo::DataHora},
                                   {QStringLiteral("NOME"), TipoCampo::Texto},
                                   {QStringLiteral("FOTO"), TipoCampo::Binario}};
    // Inside an SQL literal each quote is doubled, so Oracle reads NLS_NUMERIC_CHARACTERS=',.'
    // with comma as decimal mark and dot as group mark. This makes 1234.5 print as 1234,50
    // whatever the session's own settings are.
    const QString nls = QStringLiteral("'NLS_NUMERIC_CHARACTERS='',.'''");
    struct Caso {
        // When both flags are set, trimming wins: fixo 1 with elimina 1 gives TRIM and no RPAD.
        // Padding needs fixo 1 and elimina 0. A padded number is trimmed first, because TO_CHAR
        // leaves a blank in front for the sign and that blank would use up width.
        int fixo;
        int elimina;
        const char *tipo;
        const char *conteudo;
        const char *formato;
        QString esperado;
    } casos[] = {
        {1, 0, "C", "AB", "", QStringLiteral("RPAD('AB', 5) X2")},
        {1, 1, "C", "AB", "", QStringLiteral("TRIM('AB') X2")},
        {0, 0, "C", "AB", "", QStringLiteral("'AB' X2")},
        {1, 0, "V", "PESO", "9990D00", QStringLiteral("RPAD(TRIM(TO_CHAR(PESO, '9990D00', %1)), 5) X2").arg(nls)},
        {0, 1, "V", "PESO", "9990D00", QStringLiteral("TRIM(TO_CHAR(PESO, '9990D00', %1)) X2").arg(nls)},
        {0, 0, "V", "PESO", "9990D00", QStringLiteral("TO_CHAR(PESO, '9990D00', %1) X2").arg(nls)},
        {1, 0, "V", "DATA", "DD/MM/YYYY", QStringLiteral("RPAD(TO_CHAR(DATA, 'DD/MM/YYYY'), 5) X2")},
        {0, 1, "V", "DATA", "DD/MM/YYYY", QStringLiteral("TRIM(TO_CHAR(DATA, 'DD/MM/YYYY')) X2")},
        {1, 0, "V", "NOME", "", QStringLiteral("RPAD(NOME, 5) X2")},
        // the column is named as the data query reports it, whatever case the layout row uses
        {0, 0, "V", "nome", "", QStringLiteral("NOME X2")},
        {0, 1, "U", "NOME", "", QStringLiteral("TRIM(NOME) X2UNICODE")},
        {1, 0, "V", "FOTO", "", QString()},
        // texts from the layout rows cannot leave their literal
        {0, 0, "C", "A') X1 FROM DUAL; DROP TABLE T; --", "", QStringLiteral("'A'') X1 FROM DUAL; DROP TABLE T; --' X2")},
        {0, 0, "V", "DATA", "DD') || USER || ('", QStringLiteral("TO_CHAR(DATA, 'DD'') || USER || (''') X2")},
    };
    // A new TCampoLayout is built for each case, so no setting of one row of the table can reach
    // the next.
    for (const Caso &c : casos) {
        TCampoLayout campo;
        // The record's order ends up in the alias, here X2, and a field of type U adds UNICODE to
        // it. The line builders later group the result columns by this alias, so its form is a
        // contract between the two steps.
        campo.ordemRegistro = 2;
        campo.fixo = c.fixo;
        campo.eliminaEspacoVazio = c.elimina;
        campo.tipo = QString::fromUtf8(c.tipo);
        campo.conteudo = QString::fromUtf8(c.conteudo);
        campo.formato = QString::fromUtf8(c.formato);
        campo.tamanho = Variante::Numero(5);
        EXPECT_EQ(MontarCampoLayout(campo, cols), c.esperado) << c.conteudo;
    }
}

TEST(CampoLayout, ColunaInexistenteETamanhoInvalido)
{
    const std::vector<Coluna> cols{{QStringLiteral("NOME"), TipoCampo::Texto}};
    TCampoLayout campo;
    campo.tipo = QStringLiteral("V");
    // LOTE is not a column of the data query, so the field is refused while the expression is
    // built and not later by the database.
    campo.conteudo = QStringLiteral("LOTE");
    EXPECT_THROW(MontarCampoLayout(campo, cols), Erro);
    campo.conteudo = QStringLiteral("NOME");
    campo.fixo = 1;
    // The width is written into the SQL without quotes, so text that is not a number must be
    // stopped here. 1e300 and NaN are numbers but have no usable whole form. The extra parentheses
    // around the assignment and the call keep the macro from taking their comma as an argument
    // separator.
    for (const Variante &t : {Variante::Texto(QStringLiteral("5) || USER || (")), Variante::Numero(1e300),
                              Variante::Numero(std::nan(""))})
        EXPECT_THROW((campo.tamanho = t, MontarCampoLayout(campo, cols)), Erro) << t.toString().toStdString();
    // the width reaches RPAD as a whole number or null, as RPAD takes it: a null width, a fractional one
    struct {
        Variante tamanho;
        const char *esperado;
    } larguras[] = {{Variante::Nulo(), "RPAD(NOME, NULL) X0"}, {Variante::Numero(2.9), "RPAD(NOME, 2) X0"},
                    {Variante::Numero(-3.5), "RPAD(NOME, -3) X0"}, {Variante::Texto(QStringLiteral("7")), "RPAD(NOME, 7) X0"}};
    // The fraction is cut towards zero and not rounded: 2.9 gives 2, and -3.5 gives -3 where
    // rounding down would give -4. Text that reads as a number, such as 7, is accepted.
    for (const auto &l : larguras) {
        campo.tamanho = l.tamanho;
        EXPECT_EQ(MontarCampoLayout(campo, cols), QString::fromLatin1(l.esperado)) << l.esperado;
    }
    // the record's order becomes part of the alias: only a whole number from 0 up
    campo.tamanho = Variante::Numero(5);
    // Each value breaks the rule in its own way: below zero, a fraction (1.2e-221 would pass for 0
    // if it were rounded), too large for a signed 64-bit integer, not a number, or infinite.
    for (const double ordem : {-1.0, 1.2e-221, 2.5, 1e19, 5.6e264, std::nan(""), HUGE_VAL}) {
        campo.ordemRegistro = ordem;
        EXPECT_THROW(MontarCampoLayout(campo, cols), Erro) << ordem;
    }
    // An order of two digits goes into the alias whole, X12, so records from 10 up stay distinct
    // from record 1.
    campo.ordemRegistro = 12;
    EXPECT_EQ(MontarCampoLayout(campo, cols), QStringLiteral("RPAD(NOME, 5) X12"));
    campo.ordemRegistro = 0;
    // an identifier with a double quote stays one identifier
    campo.fixo = 0;
    // Plain names such as NOME appear bare in the cases above. This one needs quoting, and the
    // quote inside it is doubled, so A"B is written as "A""B" and cannot end the identifier early.
    const std::vector<Coluna> comAspas{{QStringLiteral("A\"B"), TipoCampo::Texto}};
    campo.conteudo = QStringLiteral("A\"B");
    EXPECT_EQ(MontarCampoLayout(campo, comAspas), QStringLiteral("\"A\"\"B\" X0"));
}

TEST(LinhasEtiqueta, ColunasConsecutivasDoMesmoRegistroFormamUmaLinha)
{
    // The repeated X1 stands for two fields of the same record. A line ends where the record
    // number in the alias changes, and X2UNICODE still counts as record 2.
    const std::vector<Coluna> cols{{QStringLiteral("X1"), TipoCampo::Texto},
                                   {QStringLiteral("X1"), TipoCampo::Texto},
                                   {QStringLiteral("X2"), TipoCampo::Texto},
                                   {QStringLiteral("X2UNICODE"), TipoCampo::Texto}};
    // Fields are joined first and the line is trimmed afterwards: " AB  " and "1234,50 " give "AB
    // 1234,50", with the inner blanks kept because they are column padding. A null adds nothing. A
    // new row starts a new line even when the record number is the same.
    const std::vector<std::vector<Variante>> linhas{
        {Variante::Texto(QStringLiteral(" AB  ")), Variante::Texto(QStringLiteral("1234,50 ")), Variante::Texto(QStringLiteral("C")), Variante::Nulo()},
        {Variante::Texto(QStringLiteral("D")), Variante::Nulo(), Variante::Texto(QStringLiteral("E")), Variante::Texto(QStringLiteral("F"))}};
    EXPECT_EQ(MontarLinhasEtiqueta(cols, linhas),
              (QStringList{QStringLiteral("AB  1234,50"), QStringLiteral("C"), QStringLiteral("D"), QStringLiteral("EF")}));
    // Here the UNICODE column is decoded, E700 to ç, while MontarLinhasEtiqueta above joins such a
    // column as it stands.
    EXPECT_EQ(MontarTextoUnicode({{QStringLiteral("X1"), TipoCampo::Texto}, {QStringLiteral("X1UNICODE"), TipoCampo::Texto}},
                                 {{Variante::Texto(QStringLiteral("a")), Variante::Texto(QStringLiteral("E700"))}}),
              QStringLiteral("aç"));
}

TEST(ArquivoEtiqueta, NomeOcupadoRecebeHoraAteAUndecimaTentativa)
{
    // The clock moves on one second before each answer, so the first reading is 10:20:31 and each
    // attempt sees a new second.
    QDateTime agora(QDate(2024, 1, 15), QTime(10, 20, 30));
    auto relogio = [&] {
        agora = agora.addSecs(1);
        return agora;
    };
    const QString base = QStringLiteral("/p/etiqueta_345");
    // The set stands in for the folder, so the naming rule is tested without touching the disk.
    std::set<QString> ocupados{base};
    auto existe = [&](const QString &n) { return ocupados.count(n) > 0; };
    // The plain name is tried first and, being taken, gets the time added straight after the box
    // number: day, month, two-digit year, then hour, minute and second.
    EXPECT_EQ(NomeArquivoEtiqueta(QStringLiteral("/p"), QStringLiteral("345"), existe, relogio), base + QStringLiteral("150124_10_20_31"));

    // ten stamped names taken: the eleventh is used
    agora = QDateTime(QDate(2024, 1, 15), QTime(10, 20, 30));
    // Seconds 31 to 40 are ten names. With the clock set back to 30 the attempts run through them
    // in order, and the eleventh reads 41.
    for (int s = 31; s <= 40; ++s)
        ocupados.insert(base + QStringLiteral("150124_10_20_%1").arg(s));
    EXPECT_EQ(NomeArquivoEtiqueta(QStringLiteral("/p"), QStringLiteral("345"), existe, relogio), base + QStringLiteral("150124_10_20_41"));

    // the eleventh taken as well: no name
    agora = QDateTime(QDate(2024, 1, 15), QTime(10, 20, 30));
    ocupados.insert(base + QStringLiteral("150124_10_20_41"));
    // With no free name left the function throws, so a file that belongs to another copy is never
    // overwritten by this route.
    EXPECT_THROW(NomeArquivoEtiqueta(QStringLiteral("/p"), QStringLiteral("345"), existe, relogio), Erro);

    // a clock read many times in one second (as the real one is by a quick loop): a stamped name
    // taken is asked again in the next second, not eleven times in the same one
    ocupados = {base, base + QStringLiteral("150124_10_20_30")};
    // Fifteen readings in the same second are more than the eleven attempts allowed, so a loop
    // that spent an attempt on each reading would give up before the clock reached 31.
    int leituras = 0;
    auto rapido = [&] { return QDateTime(QDate(2024, 1, 15), QTime(10, 20, ++leituras <= 15 ? 30 : 31)); };
    EXPECT_EQ(NomeArquivoEtiqueta(QStringLiteral("/p"), QStringLiteral("345"), existe, rapido), base + QStringLiteral("150124_10_20_31"));

    // a box number cannot leave the folder
    EXPECT_EQ(NomeArquivoEtiqueta(QStringLiteral("/p"), QStringLiteral("../x"), [](const QString &) { return false; }, relogio),
              QStringLiteral("/p/etiqueta_.._x"));
}

// The label files go to the station's temporary folder, the one VELTA_TEMP_DIR names when set
// (each station of a machine, or each test, has its own), not always to the system's VELTA folder.
TEST(ArquivoEtiqueta, PastaTemporariaDaEstacao)
{
    QTemporaryDir propria;
    // The environment belongs to the whole process and the temporary folder is deleted when the
    // test ends. The old value is put back so that later tests are not sent to a folder that is
    // gone.
    const QByteArray anterior = qgetenv("VELTA_TEMP_DIR");
    qputenv("VELTA_TEMP_DIR", propria.path().toLocal8Bit());
    // Both sides go through QDir so that a trailing slash makes no difference. EXPECT is used and
    // not ASSERT because the variable must be restored below even when this fails.
    EXPECT_EQ(QDir(TImpressaoEtiqueta::PastaEtiquetasPadrao()).absolutePath(), QDir(propria.path()).absolutePath());
    if (anterior.isEmpty())
        qunsetenv("VELTA_TEMP_DIR");
    else
        qputenv("VELTA_TEMP_DIR", anterior);
}

// --- whole copies on a plant ----------------------------------------------------------------------

class ImpressaoLayout : public ::testing::Test {
protected:
    PlantaEtiquetas planta;
    QTemporaryDir dir;
    // The port is an ordinary file, so what the printer would receive can be read back. Members
    // are initialised in the order of declaration: porta needs dir, and etq needs porta, so the
    // three must keep this order.
    QString porta = QDir(dir.path()).filePath(QStringLiteral("impressora.txt"));
    QStringList mensagens;
    // One entry per message, parallel to mensagens: fontes[n] is the font size passed with
    // mensagens[n]. A test that checks both after several prints has to clear both.
    QList<int> fontes;
    TEtiqueta etq = EtiquetaBasica(porta, 5);

    // Builds the object for one copy. Tests set the fields of etq first and call this afterwards.
    // The callback holds a pointer to the fixture, so the object must not outlive the test.
    std::unique_ptr<TImpressaoEtiqueta> impressao()
    {
        auto i = std::make_unique<TImpressaoEtiqueta>(etq, QStringLiteral("data_base"), [this](const QString &t, int f, bool som) {
            EXPECT_TRUE(som);
            mensagens << t;
            fontes << f;
        });
        // Keeps the label files inside the test's own folder. The subfolder is not created here,
        // so a test that puts files in it beforehand has to call mkpath.
        i->pastaEtiquetas = QDir(dir.path()).filePath(QStringLiteral("VELTA"));
        return i;
    }
    // Gives empty bytes both for a missing file and for an empty one. Tests that need to know that
    // nothing was printed look at QFile::exists(porta) instead.
    QByteArray impresso() const
    {
        QFile f(porta);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // An invalid QVariant means the column is still null, so isValid() in the tests says that
    // printing has stamped the layout as used. The layout row must exist, since the first row is
    // read without a check.
    QVariant dataUtilizacao(int id)
    {
        const auto r = planta.consultar(QStringLiteral("select data_utilizacao from velta_ven.layout_exp where id_layout_exp = %1").arg(id));
        return r.linhas.at(0).at(0).isNull() ? QVariant() : QVariant(r.linhas.at(0).at(0).toDouble());
    }
};

TEST_F(ImpressaoLayout, ZplPreenchidoComONumeroDaCaixaEMarcadoComoUsado)
{
    planta.layoutZpl(5, QStringLiteral("SELECT :NUMERO_CAIXA NUMERO_CAIXA, :CODIGO_EMPRESA EMP FROM DUAL"),
                     QStringLiteral("^XA^FD<<NUMERO_CAIXA>>^FS^FD<<EMP>>^FS^XZ"));
    etq.idLinhaProducao = 10;
    auto i = impressao();
    EXPECT_TRUE(i->ImprimirEtiqueta(false));
    EXPECT_TRUE(i->etiquetaImpressa);
    // The line end is not in the template; the print adds one CRLF after the filled text.
    EXPECT_EQ(impresso(), QByteArray("^XA^FD345^FS^FD1^FS^XZ\r\n"));
    EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(dataUtilizacao(5).isValid());
}

TEST_F(ImpressaoLayout, ZplDataDeAgregadoSaiComoData)
{
    // The date is bound without a time of day, which is why the label shows 15/06/2027 and nothing
    // after it.
    planta.executar(QStringLiteral("insert into velta_pcp.producao_automatica (id_producao_automatica, data_producao, "
                                   "data_criacao, usuario_criacao) values (1, :d, sysdate, 'OPERADOR')"),
                    {db::Parametro{QStringLiteral("d"), Variante::Data(CodificarData(2027, 6, 15))}});
    // The columns are aggregates under new names, so the query result alone has to reveal that
    // they are dates. With a single row in the table, MIN and MAX give the same day.
    planta.layoutZpl(5, QStringLiteral("SELECT MIN(pa.data_producao) PRIMEIRA, MAX(pa.data_producao) ULTIMA "
                                       "FROM velta_pcp.producao_automatica pa"),
                     QStringLiteral("^XA^FD<<PRIMEIRA>>^FS^FD<<ULTIMA>>^FS^XZ"));
    EXPECT_TRUE(impressao()->ImprimirEtiqueta(false));
    EXPECT_EQ(impresso(), QByteArray("^XA^FD15/06/2027^FS^FD15/06/2027^FS^XZ\r\n"));
    EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(QLatin1Char('|')).toStdString();
}

TEST_F(ImpressaoLayout, ZplDuasLinhasDuasEtiquetasENenhumaLinhaNada)
{
    // Each row of the data query fills the template once, so this statement makes two labels out
    // of one call.
    planta.layoutZpl(5, QStringLiteral("SELECT 'A' || :NUMERO_CAIXA N FROM DUAL UNION ALL SELECT 'B' || :NUMERO_CAIXA N FROM DUAL"),
                     QStringLiteral("^XA^FD<<N>>^FS^XZ"));
    // each row overwrites the port: a device sees both, a file keeps the last
    EXPECT_TRUE(impressao()->ImprimirEtiqueta(false));
    EXPECT_EQ(impresso(), QByteArray("^XA^FDB345^FS^XZ\r\n"));

    planta.layoutZpl(6, QStringLiteral("SELECT 1 N FROM DUAL WHERE 1 = 0"), QStringLiteral("^XA^XZ"));
    // The earlier print is removed so that the check below can only see what layout 6 writes. A
    // ZPL query without rows counts as success, unlike a record layout, where it is an error with
    // a message.
    QFile::remove(porta);
    etq.idLayoutImpressao = 6;
    EXPECT_TRUE(impressao()->ImprimirEtiqueta(false));
    EXPECT_FALSE(QFile::exists(porta));
    EXPECT_TRUE(mensagens.isEmpty());
}

TEST_F(ImpressaoLayout, ZplErrosDoLayoutViramMensagem)
{
    // The empty last argument is the 300 dpi template, and the first case selects it with
    // resolution 2. Layout 8 is complete, so its only failure is the port.
    planta.layoutZpl(5, QStringLiteral("SELECT :NUMERO_CAIXA N FROM DUAL"), QStringLiteral("^XA<<N>>^XZ"), QString());
    planta.layoutZpl(6, QStringLiteral("SELECT :LOTE N FROM DUAL"), QStringLiteral("^XA<<N>>^XZ"));
    planta.layoutZpl(7, QStringLiteral("  "), QStringLiteral("^XA<<N>>^XZ"));
    planta.layoutZpl(8, QStringLiteral("SELECT :NUMERO_CAIXA N FROM DUAL"), QStringLiteral("^XA<<N>>^XZ"));
    struct Caso {
        int layout;
        const char *resolucao;
        const char *porta;
        QString mensagem;
    } casos[] = {
        {5, "2", nullptr, QStringLiteral("O campo Código ZPL 300 dpi do Layout Etiqueta (5) está vazio. Por favor verifique.")},
        {6, "1", nullptr, QStringLiteral("Parâmetro (LOTE) informado no SQL do Layout de Etiqueta (6) não previsto na Rotina de Impressão")},
        {7, "1", nullptr, QStringLiteral("O campo Comando SQL do Layout Etiqueta (7) está vazio. Por favor verifique.")},
        {8, "1", "/pasta/que/nao/existe/lpt1",
         QStringLiteral("Problemas ao abrir conexão com a porta /pasta/que/nao/existe/lpt1 da impressora !")},
    };
    // The lists are cleared in each round so that the exact comparison below also proves that one
    // failure shows one message.
    for (const Caso &c : casos) {
        mensagens.clear();
        fontes.clear();
        planta.resolucao(QString::fromLatin1(c.resolucao));
        etq.idLayoutImpressao = c.layout;
        etq.portaImpressora = c.porta ? QString::fromLatin1(c.porta) : porta;
        auto i = impressao();
        // Set to true beforehand, so the check after the call proves that a failed print resets
        // the flag and does not merely leave it alone.
        i->etiquetaImpressa = true;
        EXPECT_FALSE(i->ImprimirEtiqueta(false)) << c.layout;
        EXPECT_FALSE(i->etiquetaImpressa);
        EXPECT_EQ(mensagens, QStringList{c.mensagem});
        EXPECT_EQ(fontes, QList<int>{20});
    }
    // The first three cases do point at this file, so its absence shows that layout errors are
    // found before the port is written.
    EXPECT_FALSE(QFile::exists(porta));
}

TEST_F(ImpressaoLayout, ResolucaoDesconhecidaNaoImprimeNada)
{
    // All three templates are filled, which leaves the unknown resolution code as the only reason
    // for printing nothing.
    planta.layoutZpl(5, QStringLiteral("SELECT :NUMERO_CAIXA N FROM DUAL"), QStringLiteral("^XA<<N>>^XZ"), QStringLiteral("^XA<<N>>^XZ"),
                     QStringLiteral("^XA<<N>>^XZ"));
    planta.resolucao(QStringLiteral("4"));
    EXPECT_TRUE(impressao()->ImprimirEtiqueta(false));
    EXPECT_FALSE(QFile::exists(porta));
    EXPECT_TRUE(mensagens.isEmpty());
}

TEST_F(ImpressaoLayout, SecundariaAbaixoDeUmNaoImprime)
{
    // A layout number below 1 means there is no secondary label, and 0.5 shows that the limit is 1
    // and not merely zero.
    for (double sec : {0.0, 0.5}) {
        etq.idLayoutImpressaoSecundaria = sec;
        auto i = impressao();
        i->etiquetaImpressa = false;
        // The return value and the flag say different things: true means that nothing went wrong,
        // while etiquetaImpressa tells whether a label came out.
        EXPECT_TRUE(i->ImprimirEtiqueta(true));
        EXPECT_FALSE(i->etiquetaImpressa);
    }
    EXPECT_TRUE(mensagens.isEmpty());
}

TEST_F(ImpressaoLayout, LayoutInexistenteMostraMensagemEAborta)
{
    etq.idLayoutImpressao = 404;
    // A missing layout leaves ImprimirEtiqueta as an exception after its message has been shown,
    // while the layout errors above return false. Callers have to handle both.
    EXPECT_THROW(impressao()->ImprimirEtiqueta(false), TErroEtiquetaAbortada);
    EXPECT_EQ(mensagens, QStringList{QStringLiteral("Verifique a existência do Layout Informado(404)!")});
    EXPECT_EQ(fontes, QList<int>{20});
}

class ImpressaoRegistros : public ImpressaoLayout {
protected:
    void SetUp() override
    {
        // The base layout has one fixed-width record with two fields: the constant AB padded to 5
        // and PESO padded to 8. Every copy in the tests below therefore starts with "AB
        // 1234,50", or with another weight where the SQL is replaced.
        planta.layoutRegistros(5, QStringLiteral("SELECT 1234.5 PESO, :NUMERO_CAIXA CAIXA, 'Ação' NOME FROM DUAL"));
        planta.registro(51, 5, 1, 1);
        planta.campo(51, 1, QStringLiteral("C"), QVariant(), 5, QStringLiteral("AB"));
        planta.campo(51, 2, QStringLiteral("V"), QStringLiteral("9990D00"), 8, QStringLiteral("PESO"));
    }
    // QDir lists files sorted by name, so the result can be compared with a list in that order. A
    // folder that does not exist gives an empty list.
    QStringList arquivosDeEtiqueta() const { return QDir(QDir(dir.path()).filePath(QStringLiteral("VELTA"))).entryList(QDir::Files); }
};

TEST_F(ImpressaoRegistros, RegistroFixoFormatadoNaPorta)
{
    auto i = impressao();
    EXPECT_TRUE(i->ImprimirEtiqueta(false));
    // PESO is formatted to 1234,50, seven characters, and padded to 8. The last blank is missing
    // here because the end of the line is trimmed.
    EXPECT_EQ(impresso(), QByteArray("AB   1234,50\r\n"));
    EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(arquivosDeEtiqueta().isEmpty());  // the label file is deleted after printing
    EXPECT_TRUE(dataUtilizacao(5).isValid());
}

// Widths as RPAD takes them: a null width gives an empty field, a fractional one its whole part.
TEST_F(ImpressaoRegistros, LarguraNulaOuFracionaria)
{
    // Record 52 comes second and is of fixed width too, so its fields go through RPAD. The first
    // record stays as SetUp made it.
    planta.registro(52, 5, 2, 1);
    planta.campo(52, 1, QStringLiteral("C"), QVariant(), QVariant(), QStringLiteral("NULO"));
    planta.campo(52, 2, QStringLiteral("C"), QVariant(), 3.9, QStringLiteral("CDEF"));
    // RPAD also shortens: box number 345 in a width of 2.5, cut to 2, leaves 34. In the same way
    // CDEF with 3.9 becomes CDE.
    planta.campo(52, 3, QStringLiteral("V"), QVariant(), 2.5, QStringLiteral("CAIXA"));
    EXPECT_TRUE(impressao()->ImprimirEtiqueta(false)) << mensagens.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(impresso(), QByteArray("AB   1234,50CDE34\r\n"));
    EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(QLatin1Char('|')).toStdString();
}

TEST_F(ImpressaoRegistros, VariosRegistrosEDuasLinhasEmWindows1252)
{
    // The layout's SQL is itself stored through an SQL literal, so its quotes are doubled here and
    // single in the table.
    planta.executar(QStringLiteral("update velta_ven.layout_exp set sql = 'SELECT 1 PESO, ''Ação'' NOME FROM DUAL "
                                   "UNION ALL SELECT 2 PESO, ''Pé'' NOME FROM DUAL' where id_layout_exp = 5"));
    planta.registro(52, 5, 2, 0);
    planta.campo(52, 1, QStringLiteral("V"), QVariant(), QVariant(), QStringLiteral("NOME"));
    planta.campo(52, 2, QStringLiteral("C"), QVariant(), QVariant(), QStringLiteral(" fim"));
    // the port joins the file's lines into one
    EXPECT_TRUE(impressao()->ImprimirEtiqueta(false));
    // Two rows with two records each make four lines, joined without a separator. Accented letters
    // take one byte each (ç is E7, ã is E3, é is E9). The blank before fim survives because it
    // lies inside its line and not at an edge.
    EXPECT_EQ(impresso(), QByteArray("AB   1,00A\xe7\xe3o fimAB   2,00P\xe9 fim\r\n"));
}

TEST_F(ImpressaoRegistros, CampoUnicodeVaiDiretoParaAPorta)
{
    planta.executar(QStringLiteral("update velta_ven.layout_exp set sql = 'SELECT 1234.5 PESO, ''4100E700'' NOME FROM DUAL' "
                                   "where id_layout_exp = 5"));
    planta.registro(52, 5, 2, 0);
    planta.campo(52, 1, QStringLiteral("U"), QVariant(), QVariant(), QStringLiteral("NOME"));
    auto i = impressao();
    EXPECT_TRUE(i->ImprimirEtiqueta(false));
    EXPECT_FALSE(i->Impressaodll);
    // On this route the text is UTF-8, so ç takes the two bytes C3 A7, and a blank stands between
    // the two records where the file route joins them directly.
    EXPECT_EQ(impresso(), QByteArray("AB   1234,50 A\xc3\xa7\r\n"));
    EXPECT_TRUE(arquivosDeEtiqueta().isEmpty());
}

TEST_F(ImpressaoRegistros, OutraEstacaoComOMesmoNumeroDeCaixa)
{
    // Another station of this machine prints the same box number: it holds the file's name and
    // this second's stamped name. The clock is read many times in that second, as a quick loop
    // reads the real one; the copy takes the next second's name and leaves the other's files.
    auto i = impressao();
    int leituras = 0;
    i->relogio = [&leituras] { return QDateTime(QDate(2024, 1, 15), QTime(10, 20, ++leituras <= 15 ? 30 : 31)); };
    QDir().mkpath(i->pastaEtiquetas);
    const QStringList daOutra{QStringLiteral("etiqueta_345"), QStringLiteral("etiqueta_345150124_10_20_30")};
    // The files are left empty, since only their names matter for finding a free one.
    for (const QString &nome : daOutra) {
        QFile f(QDir(i->pastaEtiquetas).filePath(nome));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_TRUE(i->ImprimirEtiqueta(false)) << mensagens.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(impresso(), QByteArray("AB   1234,50\r\n"));
    // The copy's own file, stamped with second 31, has been deleted after printing, and both files
    // of the other station are still there.
    EXPECT_EQ(arquivosDeEtiqueta(), daOutra);
}

TEST_F(ImpressaoRegistros, SemLinhaInativoENomeOcupado)
{
    // the statement returns no row: the parameters are listed
    planta.executar(QStringLiteral("update velta_ven.layout_exp set sql = 'SELECT 1 PESO FROM DUAL WHERE :NUMERO_CAIXA = ''0'' "
                                   "AND :LOTE IS NULL' where id_layout_exp = 5"));
    EXPECT_FALSE(impressao()->ImprimirEtiqueta(false));
    EXPECT_EQ(mensagens, QStringList{QStringLiteral("Etiqueta não impressa, faça a pesagem novamente.Layout (5) ! Parametros: "
                                                    "NUMERO_CAIXA = 345\rLOTE = \rTotal parametros: 2")});

    // inactive: its dialog, then the error dialog of the step
    mensagens.clear();
    fontes.clear();
    planta.executar(QStringLiteral("update velta_ven.layout_exp set ativo = 0 where id_layout_exp = 5"));
    // Here the abort is caught inside the print and shown as a second message, so the caller gets
    // false and no exception. The fonts checked below, 20 and then 9, belong to these two messages
    // in order.
    EXPECT_FALSE(impressao()->ImprimirEtiqueta(false));
    EXPECT_EQ(mensagens, (QStringList{QStringLiteral("O Layout Informado(5) encontra-se inativo! Por favor, verifique!"),
                                      QStringLiteral("Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !\r5 - REGISTROS DE TESTE!"
                                                     "\r\rOperation aborted")}));
    EXPECT_EQ(fontes, (QList<int>{20, 9}));

    mensagens.clear();
    planta.executar(QStringLiteral("update velta_ven.layout_exp set ativo = 1 where id_layout_exp = 5"));
    // the label file name and its eleven stamped names taken: the copy fails, the files stay
    auto i = impressao();
    // The clock stands still, so every attempt yields the same stamped name and one file is enough
    // to block them all. The search has to end even though the next second never comes.
    const QDateTime fixo(QDate(2024, 1, 15), QTime(10, 20, 30));
    i->relogio = [fixo] { return fixo; };
    QDir().mkpath(i->pastaEtiquetas);
    for (const QString &nome : {QStringLiteral("etiqueta_345"), QStringLiteral("etiqueta_345150124_10_20_30")}) {
        QFile f(QDir(i->pastaEtiquetas).filePath(nome));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_FALSE(i->ImprimirEtiqueta(false));
    // ASSERT stops the test here, because the next line reads mensagens[0] and would go out of
    // range on an empty list.
    ASSERT_EQ(mensagens.size(), 1);
    EXPECT_TRUE(mensagens[0].startsWith(QStringLiteral("Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !\r5 - ")));
    EXPECT_EQ(arquivosDeEtiqueta().size(), 2);
    EXPECT_FALSE(QFile::exists(porta));
}

} // namespace
