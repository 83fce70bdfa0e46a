// Support of the label tests: the Qt application, a plant with the label tables filled by the
// test, a helper that answers the label message dialog as an operator would, a private CUPS
// server whose queues print to virtual label printers, and waits that keep events flowing.
#pragma once

#include "tests/support/planta_temporaria.h"

#include "labels/etiqueta.h"
#include "platform/db/resultado.h"

#include <QObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>

namespace velta::teste {

/// The QApplication of the test program (offscreen), created on first use; "ClientName" names the
/// test station ESTACAO_TESTE.
void GarantirAplicacao();
inline const QString kEstacaoTeste = QStringLiteral("ESTACAO_TESTE");

/// Keeps events flowing until `condicao` holds or `ms` have passed.
bool EsperarAte(const std::function<bool()> &condicao, int ms = 20000);

/// A plant built by the project's schema with company 1 (the session's company), production
/// line 10 of company 1 with factory code 12, and the test station's terminal row (203 dpi).
class PlantaEtiquetas {
public:
    PlantaEtiquetas();
    void executar(const QString &sql, std::vector<db::Parametro> p = {});
    db::Resultado consultar(const QString &sql, std::vector<db::Parametro> p = {});
    /// A ZPL layout with its statement and the three templates.
    void layoutZpl(int id, const QString &sql, const QString &zpl203, const QString &zpl300 = QString(),
                   const QString &zpl600 = QString());
    /// A record layout with its statement; fields are added with campo().
    void layoutRegistros(int id, const QString &sql, int ativo = 1);
    void registro(int idRegistro, int idLayout, int ordem, int fixo);
    void campo(int idRegistro, int ordem, const QString &tipo, const QVariant &formato, const QVariant &tamanho,
               const QString &conteudo, int elimina = 0);
    void resolucao(const QString &resolucao);
    /// Sets the next value that SQ_NUMERO_CAIXA will return.
    void proximoNumeroCaixa(qint64 valor);
    PlantaTemporaria &planta() { return m_planta; }

private:
    PlantaTemporaria m_planta{PlantaTemporaria::Conteudo::Esquema};
    int m_proximoCampo = 1;
};

/// Answers every label message dialog that opens: records it and presses Ok.
class ColetorMensagens : public QObject {
public:
    struct Mensagem {
        QString texto;
        int tamanhoFonte = 0;
        bool som = false;
        bool somenteOk = false;  // Ok shown, Sim and Não hidden
    };
    ColetorMensagens();
    QList<Mensagem> mensagens;
    QStringList textos() const;

private:
    void verificar();
    QTimer m_timer;
};

/// A CUPS server of the test alone: its own configuration folder, listening on 127.0.0.1 on a
/// free port, with raw queues whose device is a socket (a virtual label printer). CUPS_SERVER
/// points libcups at it for every thread started afterwards.
class ServidorCupsPrivado {
public:
    struct Fila {
        QString nome;
        quint16 portaDispositivo;
        bool padrao = false;
    };
    ~ServidorCupsPrivado();
    /// False, with motivo(), when cupsd cannot run here.
    bool iniciar(const std::vector<Fila> &filas);
    QString motivo() const { return m_motivo; }

private:
    QTemporaryDir m_dir;
    QProcess m_cupsd;
    QString m_motivo;
};

/// A free TCP port on 127.0.0.1 at the time of the call.
quint16 PortaLivre();

/// A record with what a box label needs: one copy, the box number, the port, the layout.
TEtiqueta EtiquetaBasica(const QString &porta, double idLayout, const QString &numeroCaixa = QStringLiteral("345"));

} // namespace velta::teste
