#include "apoio_etiquetas.h"

#include "labels/mensagem_padrao.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <sys/stat.h>

namespace velta::teste {

void GarantirAplicacao()
{
    if (QApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("ClientName", kEstacaoTeste.toUtf8());
    static int argc = 1;
    static char nome[] = "labels_test";
    static char *argv[] = {nome, nullptr};
    new QApplication(argc, argv);
}

bool EsperarAte(const std::function<bool()> &condicao, int ms)
{
    return QTest::qWaitFor(condicao, ms);
}

namespace {

Variante ParaVariante(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return Variante::Nulo();
    if (v.typeId() == QMetaType::QString)
        return Variante::Texto(v.toString());
    return Variante::Numero(v.toDouble());
}

} // namespace

PlantaEtiquetas::PlantaEtiquetas()
{
    GarantirAplicacao();
    executar(QStringLiteral("insert into velta_fis.empresa (codigo_empresa, razao_social, sif) values (1, 'FRIGORIFICO TESTE', 1234)"));
    executar(QStringLiteral("insert into velta_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, codigo_fabrica) "
                            "values (10, 1, 'LINHA 10', 12)"));
    executar(QStringLiteral("insert into velta_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao, "
                            "resolucao_impressora_zebra) values (77, 1, :estacao, '1')"),
             {db::Parametro{QStringLiteral("estacao"), Variante::Texto(kEstacaoTeste)}});
    executar(QStringLiteral("BEGIN VELTA.PKG_VELTA.SET_EMPRESA(1); END;"));
}

void PlantaEtiquetas::executar(const QString &sql, std::vector<db::Parametro> p)
{
    m_planta.sessao()->executar(sql, p);
}

db::Resultado PlantaEtiquetas::consultar(const QString &sql, std::vector<db::Parametro> p)
{
    return m_planta.sessao()->executar(sql, p);
}

void PlantaEtiquetas::layoutZpl(int id, const QString &sql, const QString &zpl203, const QString &zpl300, const QString &zpl600)
{
    executar(QStringLiteral("insert into velta_ven.layout_exp (id_layout_exp, descricao, sql, ativo, novo_layout, "
                            "layout_etiqueta, layout_etiqueta_300dpi, layout_etiqueta_600dpi) "
                            "values (:id, 'ZPL DE TESTE', :sql, 1, 1, :z1, :z2, :z3)"),
             {{QStringLiteral("id"), Variante::Numero(id)},
              {QStringLiteral("sql"), Variante::Texto(sql)},
              {QStringLiteral("z1"), Variante::Texto(zpl203)},
              {QStringLiteral("z2"), Variante::Texto(zpl300)},
              {QStringLiteral("z3"), Variante::Texto(zpl600)}});
}

void PlantaEtiquetas::layoutRegistros(int id, const QString &sql, int ativo)
{
    executar(QStringLiteral("insert into velta_ven.layout_exp (id_layout_exp, descricao, sql, ativo, novo_layout) "
                            "values (:id, 'REGISTROS DE TESTE', :sql, :ativo, NULL)"),
             {{QStringLiteral("id"), Variante::Numero(id)},
              {QStringLiteral("sql"), Variante::Texto(sql)},
              {QStringLiteral("ativo"), Variante::Numero(ativo)}});
}

void PlantaEtiquetas::registro(int idRegistro, int idLayout, int ordem, int fixo)
{
    executar(QStringLiteral("insert into velta_ven.layout_exp_registro (id_layout_exp_registro, id_layout_exp, ordem, fixo) "
                            "values (:r, :l, :o, :f)"),
             {{QStringLiteral("r"), Variante::Numero(idRegistro)},
              {QStringLiteral("l"), Variante::Numero(idLayout)},
              {QStringLiteral("o"), Variante::Numero(ordem)},
              {QStringLiteral("f"), Variante::Numero(fixo)}});
}

void PlantaEtiquetas::campo(int idRegistro, int ordem, const QString &tipo, const QVariant &formato, const QVariant &tamanho,
                            const QString &conteudo, int elimina)
{
    executar(QStringLiteral("insert into velta_ven.layout_exp_campo (id_layout_exp_campo, id_layout_exp_registro, ordem, tipo, "
                            "formato, tamanho, conteudo, nome, elimina_espaco_vazio) "
                            "values (:id, :r, :o, :t, :fmt, :tam, :c, 'campo', :e)"),
             {{QStringLiteral("id"), Variante::Numero(m_proximoCampo++)},
              {QStringLiteral("r"), Variante::Numero(idRegistro)},
              {QStringLiteral("o"), Variante::Numero(ordem)},
              {QStringLiteral("t"), Variante::Texto(tipo)},
              {QStringLiteral("fmt"), ParaVariante(formato)},
              {QStringLiteral("tam"), ParaVariante(tamanho)},
              {QStringLiteral("c"), Variante::Texto(conteudo)},
              {QStringLiteral("e"), Variante::Numero(elimina)}});
}

void PlantaEtiquetas::resolucao(const QString &resolucao)
{
    executar(QStringLiteral("update velta_pcp.parametro_balanca set resolucao_impressora_zebra = :r where id_parametro_balanca = 77"),
             {{QStringLiteral("r"), Variante::Texto(resolucao)}});
}

void PlantaEtiquetas::proximoNumeroCaixa(qint64 valor)
{
#ifdef VELTA_TESTE_PG
    m_planta.executarNativo(QStringLiteral("select setval('velta_pcp.sq_numero_caixa', %1)").arg(valor - 1));
#else
    executar(QStringLiteral("update velta_pcp.velta_sequence set last_value = :v where sequence_name = 'SQ_NUMERO_CAIXA'"),
             {{QStringLiteral("v"), Variante::Numero(static_cast<double>(valor - 1))}});
#endif
}

ColetorMensagens::ColetorMensagens()
{
    GarantirAplicacao();
    connect(&m_timer, &QTimer::timeout, this, &ColetorMensagens::verificar);
    m_timer.start(10);
}

QStringList ColetorMensagens::textos() const
{
    QStringList t;
    for (const auto &m : mensagens)
        t << m.texto;
    return t;
}

void ColetorMensagens::verificar()
{
    auto *dialogo = qobject_cast<TF_MensagemPadrao *>(QApplication::activeModalWidget());
    if (!dialogo || !dialogo->isVisible())
        return;
    Mensagem m;
    m.texto = dialogo->lblMsg->text();
    m.tamanhoFonte = dialogo->lblMsg->font().pointSize();
    m.som = dialogo->DisparaSomErro();
    m.somenteOk = dialogo->btnOk->isVisible() && !dialogo->btnSim->isVisible() && !dialogo->btnNao->isVisible();
    mensagens << m;
    dialogo->btnOk->click();
}

quint16 PortaLivre()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

ServidorCupsPrivado::~ServidorCupsPrivado()
{
    if (m_cupsd.state() != QProcess::NotRunning) {
        m_cupsd.terminate();
        if (!m_cupsd.waitForFinished(5000)) {
            m_cupsd.kill();
            m_cupsd.waitForFinished(2000);
        }
    }
}

bool ServidorCupsPrivado::iniciar(const std::vector<Fila> &filas)
{
    const QString cupsd = QStandardPaths::findExecutable(QStringLiteral("cupsd"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
    if (cupsd.isEmpty()) {
        m_motivo = QStringLiteral("cupsd não está instalado (pacote cups)");
        return false;
    }
    if (!m_dir.isValid()) {
        m_motivo = QStringLiteral("sem pasta temporária");
        return false;
    }
    const QDir base(m_dir.path());
    // The backends run as the spooler's user and open the job files below this folder.
    ::chmod(QFile::encodeName(base.path()).constData(), 0755);
    for (const char *sub : {"root", "spool", "tmp", "cache", "state", "log"}) {
        base.mkpath(QString::fromLatin1(sub));
        ::chmod(QFile::encodeName(base.filePath(QString::fromLatin1(sub))).constData(), 0755);
    }
    const quint16 porta = PortaLivre();
    auto gravar = [&](const QString &nome, const QString &texto) {
        QFile f(base.filePath(QStringLiteral("root/") + nome));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(texto.toUtf8());
    };
    gravar(QStringLiteral("cups-files.conf"),
           QStringLiteral("ServerRoot %1/root\nRequestRoot %1/spool\nTempDir %1/tmp\nCacheDir %1/cache\nStateDir %1/state\n"
                          "ErrorLog %1/log/error_log\nAccessLog %1/log/access_log\nPageLog %1/log/page_log\n"
                          "DataDir /usr/share/cups\nServerBin /usr/lib/cups\nUser lp\nGroup lp\nSystemGroup root\n")
               .arg(base.path()));
    gravar(QStringLiteral("cupsd.conf"),
           QStringLiteral("LogLevel warn\nListen 127.0.0.1:%1\nBrowsing Off\nDefaultAuthType None\nWebInterface No\n"
                          "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                          "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
               .arg(porta));
    QString impressoras;
    for (const Fila &f : filas)
        impressoras += QStringLiteral("<%1 %2>\nInfo Impressora virtual\nDeviceURI socket://127.0.0.1:%3\nState Idle\n"
                                      "Accepting Yes\nShared No\n</%1>\n")
                           .arg(f.padrao ? QStringLiteral("DefaultPrinter") : QStringLiteral("Printer"), f.nome)
                           .arg(f.portaDispositivo);
    gravar(QStringLiteral("printers.conf"), impressoras);

    qputenv("CUPS_SERVER", QStringLiteral("127.0.0.1:%1").arg(porta).toUtf8());
    qunsetenv("LPDEST");
    qunsetenv("PRINTER");
    m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
    m_cupsd.start(cupsd, {QStringLiteral("-f"), QStringLiteral("-c"), base.filePath(QStringLiteral("root/cupsd.conf")),
                          QStringLiteral("-s"), base.filePath(QStringLiteral("root/cups-files.conf"))});
    if (!m_cupsd.waitForStarted(5000)) {
        m_motivo = QStringLiteral("cupsd não iniciou: ") + m_cupsd.errorString();
        return false;
    }
    // Ready when the server accepts connections.
    const bool pronto = QTest::qWaitFor(
        [&] {
            if (m_cupsd.state() == QProcess::NotRunning)
                return true;
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, porta);
            return s.waitForConnected(200);
        },
        15000);
    if (!pronto || m_cupsd.state() == QProcess::NotRunning) {
        QFile log(base.filePath(QStringLiteral("log/error_log")));
        log.open(QIODevice::ReadOnly);
        m_motivo = QStringLiteral("cupsd não atendeu: ") + QString::fromUtf8(m_cupsd.readAll()) + QString::fromUtf8(log.readAll());
        return false;
    }
    return true;
}

TEtiqueta EtiquetaBasica(const QString &porta, double idLayout, const QString &numeroCaixa)
{
    TEtiqueta e;
    e.qtdEtiquetas = 1;
    e.numeroCaixa = numeroCaixa;
    e.portaImpressora = porta;
    e.idLayoutImpressao = idLayout;
    return e;
}

} // namespace velta::teste
