// Label layouts stored in the ERP database. A ZPL layout holds one template per printer
// resolution with "<<COLUMN>>" placeholders that every row of the layout's statement fills; a
// record layout is a list of records and fields from which a statement that formats every field
// is built. This file holds the layout parameters, the vocabulary of parameters a layout's
// statement may use, and the rules that turn rows into printer text.
#pragma once

#include "labels/etiqueta.h"
#include "platform/db/resultado.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velta {

namespace db {
class Query;
}

/// Data type of a layout parameter; the ordinals are those the parameter messages show.
enum class TFieldType { ftUnknown = 0, ftString = 1, ftInteger = 3, ftFloat = 6, ftDateTime = 11 };

struct TParametrosEtiqueta {
    QString nome;
    Variante valor;
    TFieldType tipoDados = TFieldType::ftUnknown;
};
using PParametrosEtiqueta = TParametrosEtiqueta *;

/// The parameters of one layout statement; owns its records.
class TParametrosEtiquetaList {
public:
    int Add(TParametrosEtiqueta p);
    PParametrosEtiqueta Get(int indice) const;
    /// The first record whose name equals `nome` ignoring letter case, or null.
    PParametrosEtiqueta GetParam(const QString &nome) const;
    int Count() const { return static_cast<int>(m_itens.size()); }

private:
    std::vector<std::unique_ptr<TParametrosEtiqueta>> m_itens;
};

/// Names of the bind parameters of a statement, in order of first use, each once (letter case of
/// the first use); quoted texts and comments are not looked into.
QStringList ParametrosDoSql(const QString &sql);

/// Which layouts a vocabulary parameter serves.
enum class TUsoParametro { Ambos, SomenteZpl };

/// Values that come from the database rather than from the label record; looked up only when
/// a statement uses the parameter that needs them.
struct TValoresBanco {
    std::function<Variante()> maquina;           // MAQUINA
    std::function<Variante()> empresaDaLinha;    // CODIGO_EMPRESA of the record's line (null: none)
    std::function<Variante()> empresaConectada;  // EMPRESA_CONECTADA
};

/// The layout parameter `nome` as filled from the record, or nothing when `nome` is not in the
/// vocabulary of that kind of layout.
std::optional<TParametrosEtiqueta> ParametroDoVocabulario(const QString &nome, const TEtiqueta &etq, bool zpl,
                                                          const TValoresBanco &banco);

/// Gives a statement's parameter its type and value; throws velta::Erro "Atenção Problemas no
/// parâmetro ..." when the value does not fit the type.
void VincularParametro(db::Query &q, const TParametrosEtiqueta &p);

/// Fills a ZPL template with one row: for each column, in order, a "<<NAME>>" found with its exact
/// letter case is replaced in any letter case by the value's text, then "<<UNICODE NAME>>" likewise
/// by the value read as hexadecimal UTF-16LE.
QString PreencherModeloZPL(QString modelo, const std::vector<db::Coluna> &colunas, const std::vector<Variante> &linha);

/// Template of a printer resolution ("1" 203 dpi, "2" 300 dpi, "3" 600 dpi); throws the layout's
/// message when the template of the resolution is blank; empty for any other resolution.
QString EscolherModeloZPL(const QString &resolucao, const QString &zpl203, const QString &zpl300,
                          const QString &zpl600, const QString &idLayout);

/// Prints every row of a ZPL layout's statement to the port and marks the layout as used per row.
/// Throws velta::Erro with the message of the failure.
bool ImprimirEtiquetaZPL(const TParametrosEtiquetaList &lista, const QString &porta, double idLayout,
                         const QString &nomeBanco = QStringLiteral("Data_Base"));

/// One field of a record layout, with its record's order and kind.
struct TCampoLayout {
    double ordemRegistro = 0;
    QString tipo;        // V value, U value as hexadecimal UTF-16LE, other: constant
    QString formato;     // TO_CHAR model
    Variante tamanho;    // width in a fixed record
    QString conteudo;    // column name or constant text
    int eliminaEspacoVazio = 0;
    int fixo = 0;
};

/// An SQL text literal: single quotes, inner quotes doubled.
QString LiteralSql(const QString &texto);
/// An SQL quoted identifier: double quotes, inner double quotes doubled.
QString IdentificadorSql(const QString &nome);

/// Select expression of one field, aliased X<record order>[UNICODE]; empty when a value field's
/// column has a type that is neither number, date nor text. `colunas` are the columns of the label
/// data statement; a value field whose column is not among them throws "Field '<name>' not found".
QString MontarCampoLayout(const TCampoLayout &campo, const std::vector<db::Coluna> &colunas);

/// Record order number carried by a column alias "X<n>" or "X<n>UNICODE".
QString RegistroDoAlias(const QString &alias);

/// Text lines of a record layout's result: per row, consecutive columns of one record form one
/// line (its outer blanks removed).
QStringList MontarLinhasEtiqueta(const std::vector<db::Coluna> &colunas, const std::vector<std::vector<Variante>> &linhas);
/// Text of a record layout with Unicode fields: every column of every row, joined; columns whose
/// alias names UNICODE decoded from hexadecimal UTF-16LE.
QString MontarTextoUnicode(const std::vector<db::Coluna> &colunas, const std::vector<std::vector<Variante>> &linhas);

/// The label file of a box: "<pasta>/etiqueta_<box number>", or, when that name is taken, the name
/// followed by the clock's time as DDMMYY_HH_NN_SS, asked again while the name is taken (a stamp
/// already tried is asked again in the clock's next second, waiting up to 2 s in all); throws
/// velta::Erro when the 11th stamped name is taken too. Path separators of the box number become "_".
/// `existe` says whether a name is taken; it may take the name for the caller at the same time.
QString NomeArquivoEtiqueta(const QString &pasta, const QString &numeroCaixa,
                            const std::function<bool(const QString &)> &existe,
                            const std::function<QDateTime()> &relogio);

/// Identifier written as a plain number, without decimals when whole ("3", "2,5").
QString TextoId(double id);

} // namespace velta
