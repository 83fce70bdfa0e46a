/*
 * Prints one copy of a label: ImprimirEtiqueta reads the row of the main or secondary layout, then
 * the copy is either filled as a ZPL template or built as text from the layout's field rows and
 * sent to a port or the spooler. ImprimirCopia runs both layouts and repeats a failed attempt
 * while its message stays on screen. Steps report trouble through Mensagem, which queues in
 * m_pendentes while m_coletando is set, so that an attempt never stops to wait for the operator. A
 * missing layout and an unreachable database travel as exceptions instead: the first ends the job,
 * the second makes the copy wait. The state lies in plain members without a lock, so one object
 * serves one thread at a time.
 */
#include "impressao_etiqueta.h"

#include "shared/rotinas_banco.h"
#include "labels/etiqueta_zpl.h"
#include "labels/mensagem_padrao.h"
#include "labels/saida_impressora.h"
#include "platform/codec1252.h"
#include "platform/db/query.h"
#include "platform/pastas.h"
#include "platform/spooler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>

namespace velta {

namespace {

// An Erro carries its text as a QString; the text of other exceptions is read from what() as
// UTF-8. The cast works on a pointer, so a different type gives null instead of throwing.
QString MensagemDe(const std::exception &e)
{
    if (const auto *erro = dynamic_cast<const Erro *>(&e))
        return erro->mensagem();
    return QString::fromUtf8(e.what());
}

/// Raised by a step that has already told the operator; the step's handler adds its own dialog.
class ErroOperacaoAbortada : public Erro {
public:
    ErroOperacaoAbortada() : Erro(QStringLiteral("Operation aborted")) {}
};

} // namespace

// The record is kept by reference: it must outlive this object, and changes made to it between
// copies are seen by the next attempt.
TImpressaoEtiqueta::TImpressaoEtiqueta(TEtiqueta &etq, QString nomeBanco, ExibidorMensagem exibir)
    : etiqueta(etq), dataBaseNameThread(std::move(nomeBanco)), m_exibir(std::move(exibir))
{
    pastaEtiquetas = PastaEtiquetasPadrao();
}

QString TImpressaoEtiqueta::TextoEsperaBanco(const QString &numeroCaixa, const QString &motivo)
{
    // The dialog turns each \r into a line break, so "\r\r" leaves one blank line before the
    // reason.
    return QStringLiteral("Banco de dados indisponível - a etiqueta da caixa ") + numeroCaixa
           + QStringLiteral(" será impressa quando ele voltar.\r\r") + motivo;
}

QString TImpressaoEtiqueta::PastaEtiquetasPadrao()
{
    return PastaTemporaria();
}

// Fills the three public message fields first, then queues or shows the message. Setting
// disparaSomErro is also how ImprimirArquivoPorta learns that one of its steps failed, so it must
// stay true here.
void TImpressaoEtiqueta::Mensagem(const QString &texto, int tamanhoFonte)
{
    mensagemSincronizada = texto;
    tamanhoFonteMsg = tamanhoFonte;
    disparaSomErro = true;
    // Queuing takes precedence over the blocking function; otherwise a retry would stop at a
    // dialog while the previous message is still open.
    if (m_coletando)
        m_pendentes.push_back({mensagemSincronizada, tamanhoFonteMsg, disparaSomErro});
    else if (m_exibir)
        m_exibir(mensagemSincronizada, tamanhoFonteMsg, disparaSomErro);
}

void TImpressaoEtiqueta::MostrarEEsperar(const Pendente &p, const std::function<bool()> &desistir)
{
    const auto m = abrirMensagem(p.texto, p.tamanhoFonte, p.som);
    // Waits in slices of 50 ms so that a request to give up is noticed soon even if nobody
    // answers. An opener that returns no message ends the wait at once.
    while (m && !m->esperarDispensa(50)) {
        if (desistir && desistir()) {
            m->fechar();
            return;
        }
    }
}

// Picks the reason in order: the recorded output failure, the attempt's last queued message, then
// the last message shown. It has to run before the output failure is cleared and before
// m_pendentes is emptied.
void TImpressaoEtiqueta::RelatarTentativa(bool impressa)
{
    if (!aoTentar)
        return;
    QString motivo;
    if (!impressa) {
        motivo = UltimaFalhaSaida();
        if (motivo.isEmpty())
            motivo = !m_pendentes.empty() ? m_pendentes.back().texto : mensagemSincronizada;
    }
    aoTentar(impressa, motivo);
}

bool TImpressaoEtiqueta::ImprimirCopia(const std::function<bool()> &desistir)
{
    // Drops a failure left by earlier output, so that a reason reported for this copy belongs to
    // this copy.
    LimparFalhaSaida();
    if (!abrirMensagem) {
        etiquetaImpressa = false;
        // Without an opener there is a single attempt. When no secondary layout is set, the second
        // call returns true without touching etiquetaImpressa, so the main layout's result stands.
        if (ImprimirEtiqueta(false))
            ImprimirEtiqueta(true);
        RelatarTentativa(etiquetaImpressa);
        return etiquetaImpressa;
    }

    // Lives outside the attempt on purpose: if the main layout prints and the secondary fails, the
    // next attempt starts at the secondary and the main one is not printed twice.
    bool principal = false;
    bool abortada = false;
    QString motivoAbortada;
    auto tentar = [&] {
        // Each attempt starts with an empty queue, so after several failed retries only the
        // messages of the latest attempt remain.
        m_pendentes.clear();
        m_coletando = true;
        etiquetaImpressa = false;
        bool impressa = false;
        try {
            if (!principal)
                principal = ImprimirEtiqueta(false);
            impressa = principal && ImprimirEtiqueta(true);
        } catch (const TErroEtiquetaAbortada &e) {
            // Kept as a flag rather than rethrown here, because the message queued before the
            // throw still has to be shown; the exception is raised again at the end.
            abortada = true;
            motivoAbortada = e.mensagem();
        } catch (const ErroConexaoBanco &e) {
            // The database cannot be reached just now: the copy waits for it as for its printer
            // (a layout that was printed is not printed again).
            m_pendentes.clear();
            m_pendentes.push_back({TextoEsperaBanco(etiqueta.numeroCaixa, e.mensagem()), 20, true});
        } catch (...) {
            // Queuing must be off before the exception leaves, or later messages would be stored
            // and never shown.
            m_coletando = false;
            throw;
        }
        m_coletando = false;
        etiquetaImpressa = impressa;
        if (!abortada)
            RelatarTentativa(impressa);
        // The reason has been reported by now; clearing it keeps it from being given for the next
        // attempt.
        LimparFalhaSaida();
        return impressa;
    };

    bool impressa = tentar();
    // Runs again only when a retry inside the loop ended by printing or aborting and left messages
    // of its own. A copy that prints without messages skips it.
    while (!m_pendentes.empty()) {
        // The messages move to a local list because tentar() clears and refills m_pendentes while
        // `ultima` below still refers to an element.
        const std::vector<Pendente> pendentes = std::move(m_pendentes);
        m_pendentes.clear();
        // Awaits all but the last message: of three, 0 and 1 are shown here and 2 is left for the
        // code below. Writing i + 1 avoids subtracting from an unsigned size.
        for (size_t i = 0; i + 1 < pendentes.size(); ++i)
            MostrarEEsperar(pendentes[i], desistir);
        // Nothing is left to retry, so the last message only needs the operator's answer.
        if (impressa || abortada) {
            MostrarEEsperar(pendentes.back(), desistir);
            break;
        }
        // The copy did not print: its message stays while the copy is tried again.
        const Pendente &ultima = pendentes.back();
        const auto mensagem = abrirMensagem(ultima.texto, ultima.tamanhoFonte, ultima.som);
        bool dispensada = false;
        for (;;) {
            // The wait doubles as the retry timer: with the default of 1000 ms, a new attempt
            // starts about one second after the previous one ended, unless the operator closes the
            // message or the job gives up.
            if (mensagem->esperarDispensa(intervaloNovaTentativaMs) || (desistir && desistir())) {
                dispensada = true;
                break;
            }
            impressa = tentar();
            if (impressa || abortada)
                break;
        }
        // Takes the dialog down when the copy printed or the job gave up; if the operator already
        // dismissed it, the call does nothing.
        mensagem->fechar();
        if (dispensada) {
            // Messages of the last failed retry are dropped, since the operator has already
            // dismissed this copy's failure.
            m_pendentes.clear();
            break;
        }
        // printed (or aborted) at last: what that attempt had to say is still shown
    }
    if (abortada)
        throw TErroEtiquetaAbortada(motivoAbortada);
    return impressa;
}

bool TImpressaoEtiqueta::ImprimirEtiqueta(bool secundaria)
{
    double id = etiqueta.idLayoutImpressao;
    if (secundaria) {
        // The id is a double and only its whole part counts: 0.9 truncates to 0 and means no
        // secondary layout, 1 is looked up.
        if (std::trunc(etiqueta.idLayoutImpressaoSecundaria) < 1)
            return true;
        id = etiqueta.idLayoutImpressaoSecundaria;
    }

    db::Query q(dataBaseNameThread);
    q.SQL << QStringLiteral("SELECT ID_LAYOUT_EXP, DESCRICAO, PREFIXO, EXTENSAO, TIPO, ID_IDIOMA, SQL, ATIVO,")
          << QStringLiteral("       NVL(NOVO_LAYOUT, 0) NOVO_LAYOUT")
          << QStringLiteral("  FROM VELTA_VEN.LAYOUT_EXP")
          << QStringLiteral(" WHERE ID_LAYOUT_EXP = :ID_LAYOUT");
    q.paramByName(QStringLiteral("ID_LAYOUT")).setAsFloat(id);
    q.open();
    if (q.isEmpty()) {
        const QString texto = QStringLiteral("Verifique a existência do Layout Informado(") + TextoId(id) + QStringLiteral(")!");
        Mensagem(texto, 20);
        // Thrown rather than returned as false, so that ImprimirCopia stops instead of retrying a
        // layout that is not there.
        throw TErroEtiquetaAbortada(texto);
    }
    const QString sql = q.fieldByName(QStringLiteral("SQL")).asString();
    // A null NOVO_LAYOUT is read as 0, so only an explicit 1 selects the ZPL template; other
    // values go to the record layout.
    const bool impresso = q.fieldByName(QStringLiteral("NOVO_LAYOUT")).asFloat() == 1
                              ? ImprimirLayoutZPL(id, sql)
                              : ImprimirLayoutRegistros(q.fieldByName(QStringLiteral("ID_LAYOUT_EXP")).asFloat(),
                                                        q.fieldByName(QStringLiteral("DESCRICAO")).asString(), sql,
                                                        q.fieldByName(QStringLiteral("ATIVO")).asFloat());
    etiquetaImpressa = impresso;
    return impresso;
}

namespace {

// Nothing is queried here: the result holds functions that do each lookup when they are called, so
// a label that needs none of these values costs no query.
TValoresBanco ValoresDoBanco(const TEtiqueta &e)
{
    TValoresBanco v;
    // Both sides are upper-cased, so a station named "Pc1" finds a row that holds "PC1" or "pc1".
    v.maquina = [] {
        return BuscarValorCampo(QStringLiteral("VELTA_PCP.PARAMETRO_BALANCA"), QStringLiteral("ID_PARAMETRO_BALANCA"),
                                QStringLiteral("UPPER(ESTACAO)"), Variante::Texto(NomeEstacao().toUpper()));
    };
    // Copied to a local that the lambda captures by value, so the lookup does not depend on the
    // record still existing.
    const double linha = static_cast<double>(e.idLinhaProducao);
    v.empresaDaLinha = [linha] {
        return BuscarValorCampo(QStringLiteral("VELTA_PCP.LINHA_PRODUCAO"), QStringLiteral("CODIGO_EMPRESA"),
                                QStringLiteral("ID_LINHA_PRODUCAO"), Variante::Numero(linha));
    };
    v.empresaConectada = [] { return BuscarEmpresaAtual(); };
    return v;
}

} // namespace

bool TImpressaoEtiqueta::ImprimirLayoutZPL(double idLayout, const QString &sql)
{
    TParametrosEtiquetaList lista;
    const TValoresBanco banco = ValoresDoBanco(etiqueta);
    try {
        // Names the vocabulary does not know are left out of the list; the record layout below
        // binds them as null instead.
        for (const QString &nome : ParametrosDoSql(sql))
            if (auto p = ParametroDoVocabulario(nome, etiqueta, true, banco))
                lista.Add(*p);
        return ImprimirEtiquetaZPL(lista, etiqueta.portaImpressora, idLayout, dataBaseNameThread);
    } catch (const ErroConexaoBanco &) {
        // This handler stands before the general one, which would turn the outage into an ordinary
        // layout failure.
        throw;  // the copy waits for the database
    } catch (const std::exception &e) {
        Mensagem(MensagemDe(e), 20);
        return false;
    }
}

// Works in three queries: the layout's own SQL gives the available columns, the field rows are
// turned into select expressions over them, and a final query wraps the same SQL to produce the
// label's values. The result goes straight to the port for a Unicode layout, otherwise through a
// temporary file.
bool TImpressaoEtiqueta::ImprimirLayoutRegistros(double idLayout, const QString &descricao, const QString &sql, double ativo)
{
    QString arquivo;
    bool arquivoEscrito = false;
    // Resets Impressaodll on each way out of the method, exceptions included.
    struct Unicode {
        bool &flag;
        ~Unicode() { flag = false; }
    } unicode{Impressaodll};
    // The file's name is taken by creating it (exclusively: another station of this machine may be
    // printing the same box number) and the file goes when the copy ends, however it ends.
    struct Reserva {
        QString arquivo;
        ~Reserva()
        {
            if (!arquivo.isEmpty())
                QFile::remove(arquivo);
        }
    } reserva;
    // Returns true for a name in use and false once the name is reserved. Other failures throw, so
    // an unwritable folder is reported as an error and not mistaken for a taken name.
    auto tomado = [&reserva](const QString &nome) {
        QFile f(nome);
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            reserva.arquivo = nome;
            return false;
        }
        // exists() follows links and is false for a link whose target is gone, hence the separate
        // test; such a name is taken too.
        if (QFileInfo(nome).exists() || QFileInfo(nome).isSymLink())
            return true;
        throw Erro(QStringLiteral("Cannot create file \"%1\". %2").arg(nome, f.errorString()));
    };

    try {
        QDir().mkpath(pastaEtiquetas);
        arquivo = NomeArquivoEtiqueta(pastaEtiquetas, etiqueta.numeroCaixa, tomado, relogio);

        if (ativo == 0) {
            Mensagem(QStringLiteral("O Layout Informado(") + TextoId(idLayout)
                         + QStringLiteral(") encontra-se inativo! Por favor, verifique!"),
                     20);
            // Not a TErroEtiquetaAbortada, so the handler below turns it into a second message and
            // false. The copy is then retried, and it can print once the layout is active again,
            // because each attempt reads the layout anew.
            throw ErroOperacaoAbortada();
        }

        // Label data: the vocabulary binds the parameters it knows; any other parameter stays null.
        const TValoresBanco banco = ValoresDoBanco(etiqueta);
        // Kept in a list because the same values are bound twice: to the layout's SQL here and to
        // the final query that embeds it.
        std::vector<TParametrosEtiqueta> parametros;
        for (const QString &nome : ParametrosDoSql(sql)) {
            auto p = ParametroDoVocabulario(nome, etiqueta, false, banco);
            parametros.push_back(p ? TParametrosEtiqueta{nome, p->valor, p->tipoDados}
                                   : TParametrosEtiqueta{nome, Variante::Nulo(), TFieldType::ftUnknown});
        }
        db::Query qDados(dataBaseNameThread);
        qDados.setSQL(sql);
        for (const auto &p : parametros)
            VincularParametro(qDados, p);
        qDados.open();

        db::Query qCampos(dataBaseNameThread);
        // The order by record and then by field fixes the order of the select expressions, and so
        // the order of the label's columns.
        qCampos.SQL << QStringLiteral("SELECT R.ORDEM ORDEM_REGISTRO, C.ID_LAYOUT_EXP_CAMPO, C.ID_LAYOUT_EXP_REGISTRO, C.ORDEM,")
                    << QStringLiteral("       C.TIPO, C.FORMATO, C.TAMANHO, C.CONTEUDO, C.NOME, C.ELIMINA_ESPACO_VAZIO, R.FIXO")
                    << QStringLiteral("  FROM VELTA_VEN.LAYOUT_EXP_CAMPO C")
                    << QStringLiteral("  JOIN VELTA_VEN.LAYOUT_EXP_REGISTRO R ON R.ID_LAYOUT_EXP_REGISTRO = C.ID_LAYOUT_EXP_REGISTRO")
                    << QStringLiteral(" WHERE R.ID_LAYOUT_EXP = :id_layout_exp")
                    << QStringLiteral(" ORDER BY R.ORDEM, C.ORDEM");
        qCampos.paramByName(QStringLiteral("id_layout_exp")).setAsFloat(idLayout);
        qCampos.open();

        QString select;
        bool temUnicode = false;
        for (qCampos.first(); !qCampos.eof(); qCampos.next()) {
            TCampoLayout campo;
            campo.ordemRegistro = qCampos.fieldByName(QStringLiteral("ORDEM_REGISTRO")).asFloat();
            campo.tipo = qCampos.fieldByName(QStringLiteral("TIPO")).asString();
            campo.formato = qCampos.fieldByName(QStringLiteral("FORMATO")).asString();
            campo.tamanho = qCampos.fieldByName(QStringLiteral("TAMANHO")).valor();
            campo.conteudo = qCampos.fieldByName(QStringLiteral("CONTEUDO")).asString();
            campo.eliminaEspacoVazio = qCampos.fieldByName(QStringLiteral("ELIMINA_ESPACO_VAZIO")).asInteger();
            campo.fixo = qCampos.fieldByName(QStringLiteral("FIXO")).asInteger();
            // One field of type "U" is enough to send the whole label down the Unicode path.
            temUnicode = temUnicode || campo.tipo == QLatin1String("U");
            const QString expressao = MontarCampoLayout(campo, qDados.resultado().colunas);
            if (expressao.isEmpty())
                continue;
            // Two expressions A and B give "SELECT A, \rB"; the FROM part is added below. Fields
            // without an expression add no column.
            select += select.isEmpty() ? QStringLiteral("SELECT ") + expressao : QStringLiteral(", \r") + expressao;
        }

        db::Query qEtiqueta(dataBaseNameThread);
        // Without any field the query still has to be valid, so it selects one null column; the
        // test for missing rows then works the same way.
        qEtiqueta.setSQL(select.isEmpty() ? QStringLiteral("SELECT NULL LINHA FROM (") + sql + QStringLiteral(") registro")
                                          : select + QStringLiteral("   FROM (") + sql + QStringLiteral(") registro"));
        for (const auto &p : parametros)
            VincularParametro(qEtiqueta, p);
        qEtiqueta.open();

        if (qEtiqueta.isEmpty()) {
            // Lists each parameter with the value that was bound, so that whoever reads the
            // message can see which one found no data.
            QString texto = QStringLiteral("Etiqueta não impressa, faça a pesagem novamente.Layout (") + TextoId(idLayout)
                            + QStringLiteral(") ! Parametros: ");
            for (const auto &p : parametros)
                texto += p.nome + QStringLiteral(" = ") + p.valor.toString() + QLatin1Char('\r');
            texto += QStringLiteral("Total parametros: ") + QString::number(parametros.size());
            Mensagem(texto, 20);
            return false;
        }

        const db::Resultado &r = qEtiqueta.resultado();
        if (temUnicode) {
            // This branch leaves the reserved file empty and arquivoEscrito false, which tells the
            // end of the method that there is nothing more to send.
            Impressaodll = true;
            try {
                ImprimirTextoPorta(MontarTextoUnicode(r.colunas, r.linhas), etiqueta.portaImpressora);
            } catch (const std::exception &) {
                return false;
            }
        } else {
            QFile f(arquivo);
            // ExistingOnly insists on the file reserved above: if it has vanished, this is an
            // error and the name is not silently created again.
            if (!f.open(QIODevice::WriteOnly | QIODevice::ExistingOnly | QIODevice::Truncate))
                throw Erro(QStringLiteral("Cannot create file \"%1\". %2").arg(arquivo, f.errorString()));
            arquivoEscrito = true;
            QByteArray bytes;
            for (const QString &linha : MontarLinhasEtiqueta(r.colunas, r.linhas))
                bytes += ParaWindows1252(linha) + "\r\n";
            // A short write, a failed write (-1) and a failed flush all count as errors, so a
            // truncated label is not sent on.
            if (f.write(bytes) != bytes.size() || !f.flush())
                throw Erro(QStringLiteral("I/O error: %1").arg(f.errorString()));
            f.close();
        }
    } catch (const ErroConexaoBanco &) {
        throw;  // the copy waits for the database
    } catch (const std::exception &e) {
        Mensagem(QStringLiteral("Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !\r") + TextoId(idLayout)
                     + QStringLiteral(" - ") + descricao + QStringLiteral("!\r\r") + MensagemDe(e),
                 9);
        return false;
    }

    // Stands outside the try block, so an exception raised here is not reported as a layout error;
    // the guards above still remove the file.
    if (idLayout != 0)
        SetarDataUtilizacaoLayout(dataBaseNameThread, idLayout);

    if (!arquivoEscrito)
        return true;
    // The file is sent before `reserva` is destroyed and deletes it. The empty printer name
    // selects the current printer.
    return etiqueta.usaSpoolImpressora ? ImprimirArquivoSpool(arquivo, QString()) == 0
                                       : ImprimirArquivoPorta(arquivo, etiqueta.portaImpressora);
}

// Uses disparaSomErro as its failure flag: cleared first, set by any Mensagem call, and returned
// negated. A step can therefore report a problem and let the following ones run.
bool TImpressaoEtiqueta::ImprimirArquivoPorta(const QString &arquivo, const QString &porta)
{
    disparaSomErro = false;
    if (!QFileInfo::exists(arquivo)) {
        disparaSomErro = true;
        return false;
    }

    QString texto;
    {
        QFile f(arquivo);
        if (!f.open(QIODevice::ReadOnly)) {
            Mensagem(QStringLiteral("Problemas ao acessar o arquivo de impressão \"") + arquivo + QStringLiteral("\"!"), 20);
        } else {
            const QByteArray bytes = f.readAll();
            if (f.error() != QFileDevice::NoError)
                Mensagem(QStringLiteral("Problemas ao ler o arquivo de impressão \"") + arquivo + QStringLiteral("\"!"), 20);
            // Line ends are removed and the lines joined: "A\r\nB\r\n" splits into "A\r", "B\r"
            // and "", and gives "AB".
            for (const QString &linha : DeWindows1252(bytes).split(QLatin1Char('\n')))
                texto += linha.endsWith(QLatin1Char('\r')) ? linha.chopped(1) : linha;
        }
    }
    // An empty file counts as printed; a file that could not be opened also ends here, but with
    // the flag set, and gives false.
    if (texto.isEmpty())
        return !disparaSomErro;

    try {
        if (ClassificarPorta(porta, true) == TTipoPorta::Generic) {
            ImprimirTextoSpool(porta, texto);
        } else {
            TSaidaImpressora saida;
            if (!saida.abrir(porta, true, TSaidaImpressora::Codificacao::Windows1252)) {
                Mensagem(QStringLiteral("Problemas ao abrir a porta ") + porta + QStringLiteral(" da impressora !"), 20);
            } else {
                if (!saida.escrever(texto + kQuebraLinhaImpressora))
                    Mensagem(QStringLiteral("Problemas ao enviar dados para a impressora !"), 20);
                // Closing is attempted even after a failed write, and its failure gets a message
                // of its own.
                if (!saida.fechar())
                    Mensagem(QStringLiteral("Problemas ao fechar a conexão com a impressora !"), 20);
            }
        }
    } catch (const std::exception &) {
        Mensagem(QStringLiteral("Problemas ao abrir conexão com a porta ") + porta + QStringLiteral(" da impressora !"), 20);
    }
    return !disparaSomErro;
}

// Opens the printer, creates the job, sends the bytes and schedules it, in that order; the first
// failing step shows its message and returns its code.
int TImpressaoEtiqueta::ImprimirArquivoSpool(const QString &arquivo, const QString &impressora)
{
    const QString nome = impressora.isEmpty() ? spooler::ImpressoraAtual() : impressora;
    const QString detalhe = QStringLiteral("\r\rCódigo Técnico do Erro => ");
    spooler::TrabalhoBruto trabalho;
    if (!trabalho.abrir(nome)) {
        Mensagem(QStringLiteral("Impressora Padrão não localizada !\rCaso não exista impressora Padrão Instale uma ou use "
                                "impressão diretamente para porta da Impressora selecionando por exemplo a porta \"LPT1\"!"),
                 9);
        return trabalho.ultimoErro();
    }
    if (!trabalho.criar(QFileInfo(arquivo).fileName())) {
        Mensagem(QStringLiteral("Problemas ao adicionar a impressão na fila de Impressão!") + detalhe
                     + QString::number(trabalho.ultimoErro()),
                 9);
        return trabalho.ultimoErro();
    }
    QFile f(arquivo);
    // Holds either a QFile error or a spooler error; 0 means that all bytes were read and sent.
    int erro = 0;
    if (!f.open(QIODevice::ReadOnly))
        erro = static_cast<int>(f.error());
    else {
        const QByteArray bytes = f.readAll();
        // readAll() returns what it got before an error, so the error is checked before anything
        // is sent.
        if (f.error() != QFileDevice::NoError)
            erro = static_cast<int>(f.error());
        else if (!trabalho.enviar(bytes))
            erro = trabalho.ultimoErro();
    }
    if (erro != 0) {
        Mensagem(QStringLiteral("Problemas ao transferir dados da impressão para fila de Impressão!") + detalhe
                     + QString::number(erro),
                 9);
        return erro;
    }
    if (!trabalho.escalonar()) {
        Mensagem(QStringLiteral("Problemas ao escalonar impressão na fila de Impressão!") + detalhe
                     + QString::number(trabalho.ultimoErro()),
                 9);
        return trabalho.ultimoErro();
    }
    return 0;
}

} // namespace velta
