// What the wall screen takes from a station's /metrics text (labels, labels waiting, last box,
// alarms), the alarms kept with their start and end across looks at the stations, and the token
// file that must be the monitor user's own.
#include "apps/velta-monitor/coletor_estacoes.h"
#include "apps/velta-monitor/servidor_painel.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace velta;
using namespace velta::monitor;

namespace {

const char *const kEstacao = "http://127.0.0.1:9464/metrics";

QJsonObject Linhas(const QByteArray &exposicao)
{
    QJsonObject linhas = EnlacesDasAmostras(metricas::LerExposicao(exposicao));
    for (auto it = linhas.begin(); it != linhas.end(); ++it) {
        QJsonObject l = it.value().toObject();
        l["estacao"] = kEstacao;
        it.value() = l;
    }
    return linhas;
}

QJsonArray Estacao(bool ok, const QString &erro = {})
{
    return {QJsonObject{{"url", kEstacao}, {"ok", ok}, {"erro", erro}}};
}

QByteArray Texto(int impressora, int parada, int aguardando)
{
    return QStringLiteral("velta_station_running{line=\"4\"} 1\n"
                          "velta_link_up{line=\"4\",link=\"printer\"} %1\n"
                          "velta_labels_total{line=\"4\",result=\"printed\"} 12\n"
                          "velta_labels_total{line=\"4\",result=\"failed\"} 2\n"
                          "velta_labels_waiting{line=\"4\"} %3\n"
                          "velta_last_box_timestamp_seconds{line=\"4\"} 1765000000\n"
                          "velta_alarm{line=\"4\",kind=\"printer\"} %2\n"
                          "velta_alarm{line=\"4\",kind=\"stalled\"} %4\n")
        .arg(1 - impressora).arg(impressora).arg(aguardando).arg(parada)
        .toUtf8();
}

} // namespace

TEST(AmostrasDoPainel, FigurasEAlarmesDeUmaLinha)
{
    const QJsonObject l = Linhas(Texto(1, 0, 3))["4"].toObject();
    EXPECT_TRUE(l["rodando"].toBool());
    EXPECT_EQ(l["enlaces"]["printer"].toInt(), 0);
    EXPECT_EQ(l["etiquetas"]["printed"].toDouble(), 12);
    EXPECT_EQ(l["etiquetas"]["failed"].toDouble(), 2);
    EXPECT_EQ(l["aguardando"].toDouble(), 3);
    EXPECT_EQ(l["ultimaCaixa"].toDouble(), 1765000000);
    EXPECT_EQ(l["alarmes"]["printer"].toInt(), 1);
    EXPECT_EQ(l["alarmes"]["stalled"].toInt(), 0);
}

TEST(HistoricoAlarmes, ComecaTerminaESobrevive)
{
    THistoricoAlarmes h;
    const QDateTime t0 = QDateTime::fromString("2026-12-17T08:00:00", Qt::ISODate);
    h.observar(Linhas(Texto(0, 0, 0)), Estacao(true), t0);
    EXPECT_TRUE(h.json().isEmpty());

    // the printer fault starts, lasts (one alarm, its start kept, the labels waiting followed), ends
    h.observar(Linhas(Texto(1, 0, 1)), Estacao(true), t0.addSecs(2));
    h.observar(Linhas(Texto(1, 0, 4)), Estacao(true), t0.addSecs(4));
    ASSERT_EQ(h.json().size(), 1);
    QJsonObject a = h.json()[0].toObject();
    EXPECT_EQ(a["tipo"].toString(), "printer");
    EXPECT_EQ(a["linha"].toString(), "4");
    EXPECT_EQ(a["desde"].toString(), "08:00:02");
    EXPECT_TRUE(a["ativo"].toBool());
    EXPECT_EQ(a["aguardando"].toDouble(), 4);
    h.observar(Linhas(Texto(0, 1, 0)), Estacao(true), t0.addSecs(6));
    ASSERT_EQ(h.json().size(), 2);
    // active first: the stall; then the ended printer fault with its end
    EXPECT_EQ(h.json()[0].toObject()["tipo"].toString(), "stalled");
    EXPECT_TRUE(h.json()[0].toObject()["ativo"].toBool());
    EXPECT_EQ(h.json()[1].toObject()["tipo"].toString(), "printer");
    EXPECT_EQ(h.json()[1].toObject()["ate"].toString(), "08:00:06");

    // the station stops answering: its own alarm, and the stall stays as it was (nothing is known)
    h.observar({}, Estacao(false, "Connection refused"), t0.addSecs(8));
    ASSERT_EQ(h.json().size(), 3);
    EXPECT_EQ(h.json()[0].toObject()["tipo"].toString(), "stalled");
    EXPECT_TRUE(h.json()[0].toObject()["ativo"].toBool());
    EXPECT_EQ(h.json()[1].toObject()["tipo"].toString(), "estacao");
    EXPECT_TRUE(h.json()[1].toObject()["ativo"].toBool());
    // it answers again without the line (restarted, line not started): both end
    h.observar({}, Estacao(true), t0.addSecs(10));
    for (const QJsonValue &v : h.json())
        EXPECT_FALSE(v["ativo"].toBool()) << v["tipo"].toString().toStdString();
    // a station never asked yet raises nothing
    THistoricoAlarmes novo;
    novo.observar({}, Estacao(false, "ainda não consultada"), t0);
    EXPECT_TRUE(novo.json().isEmpty());

    // the shift's start forgets what ended before it, not what is active
    h.observar(Linhas(Texto(1, 0, 1)), Estacao(true), t0.addSecs(12));
    h.esquecerAntes(t0.addSecs(9));
    ASSERT_EQ(h.json().size(), 3);
    EXPECT_TRUE(h.json()[0].toObject()["ativo"].toBool());
    h.esquecerAntes(t0.addSecs(11));
    ASSERT_EQ(h.json().size(), 1);
    EXPECT_EQ(h.json()[0].toObject()["tipo"].toString(), "printer");
}

TEST(SegredoDoPainel, SoDoDono)
{
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath("token");
    QString segredo, erro;
    EXPECT_FALSE(LerSegredo(arquivo, segredo, erro));
    EXPECT_TRUE(erro.contains("não existe"));
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("0123456789abcdef-segredo\nsegunda linha\n");
    f.close();
    ::chmod(QFile::encodeName(arquivo).constData(), 0644);
    EXPECT_FALSE(LerSegredo(arquivo, segredo, erro));
    EXPECT_TRUE(erro.contains("chmod 600")) << erro.toStdString();
    ::chmod(QFile::encodeName(arquivo).constData(), 0600);
    ASSERT_TRUE(LerSegredo(arquivo, segredo, erro)) << erro.toStdString();
    EXPECT_EQ(segredo, "0123456789abcdef-segredo");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("curto\n");
    f.close();
    EXPECT_FALSE(LerSegredo(arquivo, segredo, erro));
    EXPECT_TRUE(erro.contains("16 caracteres"));
}
