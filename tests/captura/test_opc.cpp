// The Asuan mode through the OPC client module loaded at run time (a test module that keeps the
// tag values in memory): the start with its failures and event rows, the items in their order,
// the capture from the identifier and data tags, the handshake writes and the disconnection.
#include "apoio_captura.h"

#include "core/catalogo_erros.h"
#include "devices/captura_asuan.h"

#include <QLibrary>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace velta;
using namespace velta::teste;

namespace {

/// The test module's scripting entry points.
struct ModuloOPC {
    QLibrary lib{QStringLiteral(VELTA_OPC_TESTE)};
    ModuloOPC()
    {
        if (!lib.load())
            throw std::runtime_error(lib.errorString().toStdString());
        reinterpret_cast<void (*)()>(lib.resolve("TesteReiniciar"))();
    }
    void definir(const QString &tag, const QString &valor)
    {
        reinterpret_cast<void (*)(const char *, const char *)>(lib.resolve("TesteDefinir"))(tag.toLatin1().constData(),
                                                                                            valor.toLatin1().constData());
    }
    QString valor(const QString &tag)
    {
        char buf[256] = {};
        reinterpret_cast<void (*)(const char *, char *, int32_t)>(lib.resolve("TesteValor"))(tag.toLatin1().constData(), buf,
                                                                                            sizeof buf);
        return QString::fromLatin1(buf);
    }
    void chamar(const char *funcao, const QString &arg)
    {
        reinterpret_cast<void (*)(const char *)>(lib.resolve(funcao))(arg.toLatin1().constData());
    }
    QStringList registro()
    {
        static char buf[65536];
        reinterpret_cast<void (*)(char *, int32_t)>(lib.resolve("TesteRegistro"))(buf, sizeof buf);
        return QString::fromLatin1(buf).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

const QString kDtr = QStringLiteral("LINHA05.DTR");
const QString kDsr = QStringLiteral("LINHA05.DSR");
QString Dado(int i)
{
    return QStringLiteral("LINHA05.BALANCA[%1]").arg(i);
}

class Asuan : public ::testing::Test {
protected:
    Asuan() { qputenv("VELTA_OPC_LIB", VELTA_OPC_TESTE); }
    ~Asuan() override { qunsetenv("VELTA_OPC_LIB"); }

    void Iniciar()
    {
        PrepararContexto(estacao, 5);
        estacao.Monitoragem = [this](const QString &l) {
            std::lock_guard trava(m_trava);
            monitor << l;
        };
        dados.vEsteira = QStringLiteral("Asuan");
        perifericos.reset(static_cast<TCapturaAsuan *>(CriarCaptura(estacao, dados, [this](const QString &erro, qint32 linha) {
                                                            linhasErro << QStringLiteral("%1|%2").arg(erro).arg(linha);
                                                        }).release()));
        perifericos->Preparar();
        EsperarInicio(*perifericos);
    }
    /// The start's attempt runs in the background: until its outcome is in.
    static void EsperarInicio(TCapturaAsuan &p)
    {
        EsperarAte([&] { return p.link()->estado() != TEstadoLink::Conectando; }, 10000);
        QCoreApplication::processEvents();  // the start's warning, queued by the outcome
    }
    QString Capturar() { return LerCaixa(*perifericos, dados, parar).registro; }
    QStringList Monitor()
    {
        std::lock_guard trava(m_trava);
        return monitor;
    }

    PlantaTemporaria planta;
    VigiaCaixas caixas;
    ModuloOPC modulo;
    TContextoEstacao estacao;
    TDadosCiclo dados;
    std::unique_ptr<TCapturaAsuan> perifericos;
    std::atomic<bool> parar{false};
    QStringList linhasErro;
    std::mutex m_trava;
    QStringList monitor;
};

} // namespace

TEST_F(Asuan, ItensNaOrdemCapturaEHandshake)
{
    Iniciar();
    EXPECT_EQ(dados.vERRO, QString());
    EXPECT_TRUE(linhasErro.isEmpty());
    EXPECT_EQ(perifericos->mynumselecteditems(), 34);
    QStringList esperado = {QStringLiteral("ConnectOPC |127.0.0.1:9204|-1"), QStringLiteral("AddOPCGroup 7||0|0.000000"),
                            QStringLiteral("AddOPCItem ") + kDsr, QStringLiteral("AddOPCItem ") + kDtr};
    for (int i = 0; i < 32; ++i)
        esperado << QStringLiteral("AddOPCItem ") + Dado(i);
    EXPECT_EQ(modulo.registro(), esperado);

    // No box in the data tags yet.
    modulo.definir(kDtr, QStringLiteral("0"));
    EXPECT_EQ(Capturar(), QString());
    EXPECT_EQ(dados.vERRO, QString());

    modulo.definir(kDtr, QStringLiteral("1"));
    modulo.definir(Dado(0), QStringLiteral("48"));
    modulo.definir(Dado(1), QStringLiteral("49"));
    modulo.definir(Dado(2), QStringLiteral("103"));
    // Three characters are no capture record: the box is refused with the reason.
    EXPECT_EQ(NaOutraThread([&] { return Capturar(); }), QStringLiteral("01g"));
    EXPECT_EQ(dados.vERRO, MensagemErro(9999) + QStringLiteral("-registro incompleto (3 caracteres)"));
    EXPECT_TRUE(Monitor().contains(QStringLiteral("\"GetValue myitemdata2\" : valor retornado 103")));

    // The same data read again (the handshake not done yet) is not a new box.
    EXPECT_EQ(Capturar(), QString());
    EXPECT_EQ(modulo.valor(kDtr), QStringLiteral("1"));

    perifericos->Sincronizar();
    EXPECT_EQ(modulo.valor(kDsr), QStringLiteral("0"));
    EXPECT_EQ(modulo.valor(kDtr), QStringLiteral("0"));
    perifericos->Aguardando();
    EXPECT_EQ(modulo.valor(kDsr), QStringLiteral("1"));
    const QStringList linhas = Monitor();
    const qsizetype dsr0 = linhas.indexOf(QStringLiteral("DSR: LINHA05.DSR = 0"));
    EXPECT_GE(dsr0, 0);
    EXPECT_EQ(linhas.value(dsr0 + 1), QStringLiteral("DTR: LINHA05.DTR = 0"));
    EXPECT_TRUE(linhas.contains(QStringLiteral("DSR: LINHA05.DSR = 1")));

    // The PLC sends the same record again after the handshake: not a new box, but the handshake is
    // completed again so that the PLC goes on.
    modulo.definir(kDtr, QStringLiteral("1"));
    modulo.definir(kDsr, QStringLiteral("0"));
    EXPECT_EQ(Capturar(), QString());
    EXPECT_EQ(dados.vERRO, QString());
    EXPECT_EQ(modulo.valor(kDtr), QStringLiteral("0"));
    EXPECT_EQ(modulo.valor(kDsr), QStringLiteral("1"));

    // A data tag that is not a character code.
    modulo.definir(kDtr, QStringLiteral("1"));
    modulo.definir(Dado(1), QStringLiteral("x"));
    EXPECT_EQ(Capturar(), QStringLiteral("0"));
    EXPECT_EQ(dados.vERRO, MensagemErro(9997));

    perifericos->PararEstacao();
    EXPECT_EQ(modulo.valor(kDsr), QStringLiteral("0"));
    perifericos->DesconectarThread();
    EXPECT_EQ(perifericos->myconnectionhandle(), -1);
    EXPECT_EQ(perifericos->mynumselecteditems(), 0);
    const QStringList fim = modulo.registro();
    EXPECT_EQ(fim.filter(QStringLiteral("RemoveOPCItem")).size(), 34);
    EXPECT_EQ(fim.value(fim.size() - 2), QStringLiteral("RemoveOPCGroup 11"));
    EXPECT_EQ(fim.last(), QStringLiteral("DisconnectOPC 7"));

    // Disconnected by the station's stop: the identifier cannot be read, which is no fault of the
    // PLC and writes no error.
    EXPECT_EQ(Capturar(), QString());
    EXPECT_EQ(dados.vERRO, QString());
}

TEST_F(Asuan, FalhasDoInicio)
{
    // The module that cannot be loaded stops the start at once, with its row. The PLC's own
    // failures come from the link's first attempt, made in the background: a PLC that does not
    // answer is warned of once (the station starts and the link is retried); refused items refuse
    // the reading thread's first capture with their code, which writes the row (recusaPrimeira).
    struct Caso {
        const char *nome;
        std::function<void()> preparar;
        int codigo;
        QString linhaGravada;  // empty: no row from the start itself
        bool caixa;
        int recusaPrimeira;
    };
    const std::vector<Caso> casos = {
        {"modulo ausente", [] { qputenv("VELTA_OPC_LIB", "/nao/existe/libwtclient.so"); }, 9994,
         MensagemErro(9994) + QStringLiteral("|5"), false, 0},
        {"servidor recusa", [this] { modulo.chamar("TesteAceitarServidor", QStringLiteral("OUTRO")); }, 0, QString(),
         true, 0},
        {"identificador recusado", [this] { modulo.chamar("TesteRecusarItem", kDtr); }, 0, QString(), false, 9996},
        {"um dado recusado", [this] { modulo.chamar("TesteRecusarItem", Dado(7)); }, 0, QString(), false, 9993},
    };
    for (const auto &c : casos) {
        ModuloOPC limpo;
        qputenv("VELTA_OPC_LIB", VELTA_OPC_TESTE);
        caixas.caixas.clear();
        linhasErro.clear();
        dados = TDadosCiclo{};
        estacao.vErroThread = false;
        estacao.vReiniciaThread = true;
        c.preparar();
        Iniciar();
        EXPECT_EQ(dados.vERRO, c.codigo ? MensagemErro(c.codigo) : QString()) << c.nome;
        EXPECT_EQ(dados.vCodigoErro, c.codigo) << c.nome;
        EXPECT_EQ(estacao.vErroThread, c.codigo != 0) << c.nome;
        EXPECT_EQ(estacao.vReiniciaThread, c.codigo == 0) << c.nome;
        EXPECT_EQ(linhasErro, c.linhaGravada.isEmpty() ? QStringList() : QStringList{c.linhaGravada}) << c.nome;
        if (c.caixa) {
            ASSERT_EQ(caixas.caixas.size(), 1) << c.nome;
            EXPECT_EQ(caixas.caixas[0].texto, MensagemErro(9995));
            EXPECT_EQ(caixas.caixas[0].titulo, QStringLiteral(".:: Advertência ::."));
        } else {
            EXPECT_TRUE(caixas.caixas.isEmpty()) << c.nome;
        }
        if (c.recusaPrimeira) {
            EXPECT_EQ(Capturar(), QString()) << c.nome;
            EXPECT_EQ(dados.vERRO, MensagemErro(c.recusaPrimeira)) << c.nome;
            EXPECT_EQ(dados.vCodigoErro, c.recusaPrimeira) << c.nome;
            // once: the next capture is an ordinary one
            Capturar();
            EXPECT_NE(dados.vCodigoErro, c.recusaPrimeira) << c.nome;
        }
        perifericos.reset();
    }
}

// Only a PLC server that is not named stops the station; one that does not answer is retried
// until it does, and is then told that the station is ready.
TEST_F(Asuan, ServidorSemNomeParaAEstacaoServidorAusenteEhTentadoDeNovo)
{
    Executar(QStringLiteral("UPDATE velta_pcp.parametro_balanca SET plc_tag_server = ''"));
    PrepararContexto(estacao, 5);
    dados.vEsteira = QStringLiteral("Asuan");
    // (kept until the end: its module stays loaded for the test's scripting)
    TCapturaAsuan semNome(AmbienteDe(estacao, TFornecedor::Asuan), dados);
    QSignalSpy paradaSemNome(&semNome, &TCaptura::estacaoDeveParar);
    semNome.Preparar();
    EXPECT_EQ(paradaSemNome.count(), 1);
    EXPECT_EQ(semNome.myconnectionhandle(), -1);
    Executar(QStringLiteral("UPDATE velta_pcp.parametro_balanca SET plc_tag_server = '127.0.0.1:9204'"));
    modulo.chamar("TesteAceitarServidor", QStringLiteral("OUTRO"));
    TCapturaAsuan p(AmbienteDe(estacao, TFornecedor::Asuan), dados);
    QSignalSpy parada(&p, &TCaptura::estacaoDeveParar);
    p.Preparar();
    EsperarInicio(p);
    p.Aguardando();  // the station is ready, the PLC not there
    EXPECT_EQ(parada.count(), 0);
    EXPECT_EQ(p.link()->estado(), TEstadoLink::Caido);
    EXPECT_TRUE(p.links()->textoStatus().startsWith(QStringLiteral("CLP sem conexão desde "))) << p.links()->textoStatus().toStdString();
    modulo.chamar("TesteAceitarServidor", QString());
    ASSERT_TRUE(EsperarAte([&] { return p.link()->estado() == TEstadoLink::Conectado; }, 10000));
    EXPECT_EQ(p.mynumselecteditems(), 34);
    EXPECT_EQ(modulo.valor(kDsr), QStringLiteral("1"));
    EXPECT_EQ(p.links()->textoStatus(), QString());
}

// The PLC link lost during the shift: the read that found it lost is refused with ERROR_9996 once;
// while it is away captures wait and write nothing (also when it answers but its identifier still
// cannot be read); once it is back it is told that the station is ready and boxes are taken again.
TEST_F(Asuan, CLPPerdidoUmaLinhaEVoltaSozinho)
{
    Iniciar();
    ASSERT_EQ(perifericos->link()->estado(), TEstadoLink::Conectado);
    perifericos->Aguardando();
    modulo.chamar("TesteRecusarLeitura", kDtr);
    EXPECT_EQ(Capturar(), QString());
    EXPECT_EQ(dados.vERRO, MensagemErro(9996));
    EXPECT_EQ(dados.vCodigoErro, 9996);
    ASSERT_TRUE(EsperarAte([&] { return perifericos->link()->estado() == TEstadoLink::Caido; }));
    EXPECT_TRUE(perifericos->links()->textoStatus().startsWith(QStringLiteral("CLP sem conexão desde ")));
    for (int i = 0; i < 3; ++i) {
        EsperarAte([] { return false; }, 300);  // retried meanwhile
        EXPECT_EQ(Capturar(), QString());
        EXPECT_EQ(dados.vERRO, QString()) << i;
    }
    EXPECT_NE(perifericos->link()->estado(), TEstadoLink::Conectado);

    modulo.chamar("TesteRecusarLeitura", QString());
    modulo.definir(kDsr, QStringLiteral("0"));
    ASSERT_TRUE(EsperarAte([&] { return perifericos->link()->estado() == TEstadoLink::Conectado; }, 10000));
    EXPECT_EQ(modulo.valor(kDsr), QStringLiteral("1"));
    modulo.definir(kDtr, QStringLiteral("1"));
    const QString registro = QStringLiteral("0000000120000000041RA105%5230g");
    for (int i = 0; i < registro.size(); ++i)
        modulo.definir(Dado(i), QString::number(registro.at(i).unicode()));
    EXPECT_EQ(Capturar(), registro);
    EXPECT_EQ(dados.vERRO, QString());
}
