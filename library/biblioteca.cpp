#include "biblioteca.h"

#include "shared/excecoes.h"
#include "shared/rotinas_banco.h"
#include "platform/db/query.h"
#include "platform/erro.h"
#include "platform/formato.h"
#include "station/tf_producao_automatizada.h"

#include <QApplication>
#include <QEventLoop>
#include <QLocale>
#include <QMessageBox>

namespace velta {

namespace {
std::unique_ptr<TObjetosBiblioteca> g_biblioteca;
} // namespace

TObjetosBiblioteca *Biblioteca()
{
    return g_biblioteca.get();
}

QPointer<TF_ProducaoAutomatizada> &F_ProducaoAutomatizada()
{
    static QPointer<TF_ProducaoAutomatizada> janela;
    return janela;
}

void InicializarBiblioteca()
{
    if (g_biblioteca || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    auto b = std::make_unique<TObjetosBiblioteca>();
    b->F_PesquisaGlobal = std::make_unique<TF_PesquisaGlobal>();
    b->F_PesquisaGlobal2 = std::make_unique<TF_PesquisaGlobal2>();
    b->F_PesquisaGlobal5 = std::make_unique<TF_PesquisaGlobal5>();
    b->F_PesquisaGlobal5Report = std::make_unique<TF_PesquisaGlobal5Report>();
    b->F_Erro = std::make_unique<TF_Erro>();
    b->DataModule_Library = std::make_unique<TDataModule_Library>(QCoreApplication::applicationDirPath());
    // dates of the library are "dd/mm/yyyy" (platform/datahora.h); the locale gives the decimal comma
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    g_biblioteca = std::move(b);
}

QString LerParametrosSessao()
{
    db::Query q;
    q.setSQL(QStringLiteral("select * from velta.velta_session where name like '*BDE*%' order by n_value"));
    q.open();
    QStringList linhas;
    for (q.first(); !q.eof(); q.next()) {
        QString nome = q.fieldByName(QStringLiteral("name")).asString();
        nome.remove(QStringLiteral("*BDE*"));
        linhas << nome + QLatin1Char('=') + q.fieldByName(QStringLiteral("c_value")).asString();
    }
    q.close();
    q.setSQL(QStringLiteral("delete velta.velta_session where name like '*BDE*%'"));
    q.execSQL();
    return linhas.join(QStringLiteral("\r\n"));
}

int IdiomaDosParametros(const QStringList &parametros)
{
    for (const QString &l : parametros) {
        if (l.startsWith(QLatin1String("LANGUAGE="), Qt::CaseInsensitive)) {
            qint64 v = 0;
            return TryStrToInt(l.mid(9), v) ? static_cast<int>(v) : 1;
        }
    }
    return 1;
}

void DBSyncSessao(const std::shared_ptr<db::Session> &sessao)
{
    InicializarBiblioteca();
    TObjetosBiblioteca *b = Biblioteca();
    if (!b)
        throw Erro(QStringLiteral("A biblioteca precisa de uma QApplication em execução."));
    if (!b->janelaAplicacao) {
        b->janelaAplicacao = std::make_unique<QWidget>();
        b->janelaAplicacao->setObjectName(QStringLiteral("Application"));
    }
    TF_Erro *erro = b->F_Erro.get();
    DefinirManipuladorExcecao([erro](QObject *sender, const std::exception &e) { erro->Translate(sender, e); });
    TDatabase *db = b->DataModule_Library->Database1();
    db->Close();
    db->AttachHandle(sessao);
    const QString texto = LerParametrosSessao();
    db->DetachHandle();
    db->Params = texto.isEmpty() ? QStringList() : texto.split(QStringLiteral("\r\n"));
    db->AttachHandle(sessao);
    b->DataModule_Library->siLangDispatcher_Main()->setActiveLanguage(IdiomaDosParametros(db->Params));
}

bool RelogiosDivergentes(TDateTime servidor, TDateTime local)
{
    return servidor - 0.125 > local || servidor + 0.125 < local;
}

void ExibirProducaoAutomatizada(bool modal)
{
    auto *janela = new TF_ProducaoAutomatizada();
    F_ProducaoAutomatizada() = janela;
    if (TObjetosBiblioteca *b = Biblioteca()) {
        janela->estacao().observador = b->observadorEstacao;
        // a line named by the host (an unattended station) starts as soon as the window shows
        const QString linha = b->DataModule_Library->Database1()->ParamValue(QStringLiteral("START LINE"));
        double idLinha = 0;
        if (!linha.isEmpty() && TryStrToFloat(linha, idLinha)) {
            QObject::connect(janela, &TF_ProducaoAutomatizada::mostrada, janela, [janela, idLinha] {
                QMetaObject::invokeMethod(janela, [janela, idLinha] {
                    Protegido(janela, [janela, idLinha] {
                        if (!janela->SelecionarLinha(idLinha))
                            throw Erro(QStringLiteral("Linha de produção %1 não disponível para este usuário.")
                                           .arg(FloatToStr(idLinha)));
                        if (!janela->executando())
                            janela->btnInicioClick();
                    });
                }, Qt::QueuedConnection);
            });
        }
    }
    if (!modal) {
        // no clock check without the modal loop
        janela->setAttribute(Qt::WA_DeleteOnClose);
        janela->show();
        return;
    }
    // owned from here on: a clock that cannot be read frees the window as any other way out does
    std::unique_ptr<TF_ProducaoAutomatizada> dono(janela);
    const TDateTime servidor = DataHoraServidor();
    const TDateTime local = AgoraLocal();
    if (RelogiosDivergentes(servidor, local)) {
        QMessageBox::warning(nullptr, QCoreApplication::applicationName(),
                             QStringLiteral("Data/hora do servidor é muito diferente do computador local."),
                             QMessageBox::Ok);
        return;
    }
    janela->setWindowModality(Qt::ApplicationModal);
    QEventLoop laco;
    janela->setAttribute(Qt::WA_DeleteOnClose, false);
    QObject::connect(janela, &TF_ProducaoAutomatizada::fechada, &laco, &QEventLoop::quit);
    janela->show();
    laco.exec();
}

void FinalizarBiblioteca()
{
    DefinirManipuladorExcecao({});
    if (!g_biblioteca)
        return;
    auto &b = *g_biblioteca;
    b.F_PesquisaGlobal.reset();
    b.F_PesquisaGlobal2.reset();
    b.F_PesquisaGlobal5.reset();
    b.F_PesquisaGlobal5Report.reset();
    b.F_Erro.reset();
    b.DataModule_Library.reset();
    b.janelaAplicacao.reset();
    g_biblioteca.reset();
}

} // namespace velta

namespace {
// The load step runs when the library is loaded into a process that already has its QApplication;
// otherwise the first export runs it.
__attribute__((constructor)) void CarregarBiblioteca()
{
    velta::InicializarBiblioteca();
}
} // namespace

extern "C" void DBSync(void *, void *sessaoHost, void *)
{
    auto *sessao = static_cast<velta::db::Session *>(sessaoHost);
    velta::DBSyncSessao(sessao ? sessao->shared_from_this() : nullptr);
}

extern "C" void Ex_F_ProducaoAutomatizada(void *, bool modal)
{
    velta::InicializarBiblioteca();
    velta::ExibirProducaoAutomatizada(modal);
}

extern "C" void DefinirObservadorEstacao(void *observador)
{
    velta::InicializarBiblioteca();
    if (velta::TObjetosBiblioteca *b = velta::Biblioteca())
        b->observadorEstacao = static_cast<velta::metricas::IObservadorEstacao *>(observador);
}

extern "C" void LibExit()
{
    velta::FinalizarBiblioteca();
}
