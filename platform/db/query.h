// A statement object in the manner of the station's code: SQL text, parameters bound by name,
// open (rows) or execute, then first / next / eof and fields by name. The statement names its
// connection by database name ("Data_Base" unless told otherwise). The rows are copied out when
// the statement runs, so the session is never held between calls and a failing statement leaves
// nothing open behind it.
#pragma once

#include "resultado.h"

#include <QStringList>
#include <memory>

namespace velta::db {

class Session;

/// One column of the current row.
class Campo {
public:
    Campo(const Coluna *coluna, const Variante *valor) : m_coluna(coluna), m_valor(valor) {}
    QString nome() const { return m_coluna->nome; }
    TipoCampo tipo() const { return m_coluna->tipo; }
    bool isNull() const { return m_valor->isNull(); }
    const Variante &valor() const { return *m_valor; }
    /// Dates as "dd/mm/yyyy[ hh:mm:ss]", numbers with decimal ",", null as empty text.
    QString asString() const;
    double asFloat() const;
    qint32 asInteger() const;
    TDateTime asDateTime() const;
    QByteArray asBlob() const;

private:
    const Coluna *m_coluna;
    const Variante *m_valor;
};

/// A bind parameter; the setters give it its value and kind.
class Param {
public:
    void setAsString(const QString &v) { valor = Variante::Texto(v); }
    void setAsFloat(double v) { valor = Variante::Numero(v); }
    void setAsInteger(qint32 v) { valor = Variante::Inteiro(v); }
    void setAsDateTime(TDateTime v) { valor = Variante::Data(v); }
    void setAsBlob(const QByteArray &v) { valor = Variante::Binario(v); }
    void clear() { valor = Variante::Nulo(); }
    void setValue(const Variante &v) { valor = v; }

    QString nome;
    Variante valor = Variante::Nulo();
};

class Query {
public:
    explicit Query(QString nomeBanco = QStringLiteral("Data_Base"));
    /// Runs on the given session instead of looking the database name up.
    explicit Query(std::shared_ptr<Session> sessao);
    ~Query();

    QString databaseName() const { return m_nomeBanco; }
    void setDatabaseName(const QString &nome);

    /// Statement text, line by line; lines are joined with a line break (setSQL keeps its text as one entry).
    QStringList SQL;
    void setSQL(const QString &texto);
    QString textoSql() const { return SQL.join(QLatin1Char('\n')); }

    /// The parameter of that name (created on first use); a name that occurs several times in
    /// the statement receives this value at every occurrence.
    Param &paramByName(const QString &nome);
    void clearParams() { m_params.clear(); }

    /// Runs a statement that returns rows and positions on the first one.
    void open();
    /// Runs a statement without rows (DML, PL/SQL block).
    void execSQL();
    void close();

    bool active() const { return m_ativo; }
    bool first();
    bool next();
    /// Makes row `linha` (0-based) the current one; past the end is eof.
    void moveTo(int linha);
    bool eof() const;
    bool isEmpty() const { return m_resultado.linhas.empty(); }
    int recordCount() const { return static_cast<int>(m_resultado.linhas.size()); }
    int recNo() const { return m_linha; }
    qint64 rowsAffected() const { return m_resultado.linhasAfetadas; }

    int fieldCount() const { return static_cast<int>(m_resultado.colunas.size()); }
    /// Field of the current row; throws velta::Erro "Field 'X' not found" for an unknown name.
    Campo fieldByName(const QString &nome) const;
    Campo fields(int indice) const;
    /// Null when no field of that name exists.
    const Coluna *findField(const QString &nome) const;
    const Resultado &resultado() const { return m_resultado; }

private:
    void executar();
    std::shared_ptr<Session> sessao() const;

    QString m_nomeBanco;
    QString m_chaveBanco;  ///< m_nomeBanco as the registry keys it, worked out once
    std::shared_ptr<Session> m_sessaoFixa;
    std::vector<Param> m_params;
    QStringList m_sqlUnido;
    QString m_textoUnido;
    Resultado m_resultado;
    int m_linha = 0;
    bool m_ativo = false;
};

} // namespace velta::db
