// The controllers' messages framed by their own format, the reception's bounds (work per read,
// a flood of refusals), and the checks that refuse a malformed capture record or Aplipack message,
// as tables of cases.
#include "apoio_devices.h"

#include "devices/enquadrador.h"
#include "devices/fila_entradas.h"
#include "devices/recepcao.h"
#include "devices/validacao_captura.h"
#include "platform/formato.h"

#include <gtest/gtest.h>

using namespace velta;
using namespace velta::teste;

namespace {

QStringList Textos(const std::vector<TMensagemRecebida> &m, QStringList *falhas = nullptr)
{
    QStringList r;
    for (const auto &x : m) {
        r << x.texto;
        if (falhas)
            *falhas << x.falha;
    }
    return r;
}

const QString kRegistro = QStringLiteral("0000001010000100003R1A10%20650g");
const QString kOutro = QStringLiteral("0000001010000100004R1A10%20480g");

} // namespace

TEST(Enquadramento, TorfresmaPorRegistroENaoPorSegmento)
{
    struct Caso {
        const char *nome;
        QStringList pedacos;
        QStringList esperado;
    };
    const std::vector<Caso> casos = {
        {"inteiro", {kRegistro}, {kRegistro}},
        {"partido em dois", {kRegistro.left(12), kRegistro.mid(12)}, {kRegistro}},
        {"partido em tres", {kRegistro.left(3), kRegistro.mid(3, 25), kRegistro.mid(28)}, {kRegistro}},
        {"dois num envio", {kRegistro + kOutro}, {kRegistro, kOutro}},
        {"um e meio", {kRegistro + kOutro.left(10), kOutro.mid(10)}, {kRegistro, kOutro}},
        {"com fim de linha", {kRegistro + QStringLiteral("\r\n") + kOutro + QStringLiteral("\r\n")}, {kRegistro, kOutro}},
        {"marca de erro e registro", {QStringLiteral("ERRO3") + kRegistro}, {QStringLiteral("ERRO3"), kRegistro}},
    };
    for (const auto &c : casos) {
        TEnquadrador e(TEnquadrador::Formato::Torfresma);
        QStringList saida;
        for (const QString &p : c.pedacos)
            saida += Textos(e.receber(p));
        EXPECT_EQ(saida, c.esperado) << c.nome;
        EXPECT_FALSE(e.pendente()) << c.nome;
    }
}

TEST(Enquadramento, TorfresmaSemFimRecusadoUmaVez)
{
    // 10 000 zeros, then a good record: one refusal (cut to the record's maximum), the rest of the
    // run dropped up to its end, and the good record taken.
    TEnquadrador e(TEnquadrador::Formato::Torfresma);
    QStringList falhas;
    QStringList saida;
    for (int i = 0; i < 10; ++i)
        saida += Textos(e.receber(QString(1000, QLatin1Char('0'))), &falhas);
    saida += Textos(e.receber(QStringLiteral("0g") + kRegistro), &falhas);
    ASSERT_EQ(saida.size(), 2);
    EXPECT_EQ(saida[0].size(), TLayoutRegistro::kTamanhoMaximo);
    EXPECT_FALSE(falhas[0].isEmpty());
    EXPECT_EQ(saida[1], kRegistro);
    EXPECT_TRUE(falhas[1].isEmpty());

    // A rest that nothing completes is refused when it expires.
    EXPECT_TRUE(e.receber(kRegistro.left(20)).empty());
    EXPECT_TRUE(e.pendente());
    QStringList expiradas;
    EXPECT_EQ(Textos(e.expirar(), &expiradas), QStringList{kRegistro.left(20)});
    EXPECT_FALSE(expiradas[0].isEmpty());
    EXPECT_FALSE(e.pendente());
}

namespace {

/// A piece of what a connection delivers; kPausa stands for a silence (the framing's expirar).
const QString kPausa = QStringLiteral("<pausa>");

/// The messages of `pedacos` framed as delivered, and framed again one character at a time (the
/// same messages, however the connection splits the text). "!" marks a message the framing refused.
QStringList Enquadrar(TEnquadrador::Formato formato, const QStringList &pedacos)
{
    auto rotular = [](const std::vector<TMensagemRecebida> &ms, QStringList &r) {
        for (const auto &m : ms)
            r << (m.falha.isEmpty() ? m.texto : QStringLiteral("!") + m.texto);
    };
    TEnquadrador inteiro(formato), partido(formato);
    QStringList a, b;
    for (const QString &p : pedacos) {
        if (p == kPausa) {
            rotular(inteiro.expirar(), a);
            rotular(partido.expirar(), b);
            continue;
        }
        rotular(inteiro.receber(p), a);
        for (const QChar c : p)
            rotular(partido.receber(QString(c)), b);
    }
    EXPECT_EQ(a, b) << pedacos.join(QLatin1Char('|')).left(200).toStdString();
    return a;
}

struct CasoEnquadramento {
    const char *nome;
    QStringList pedacos;
    QStringList esperado;
};

} // namespace

TEST(Enquadramento, TorfresmaLixoSemFimNaoLevaORegistroSeguinte)
{
    const QString zeros80(80, QLatin1Char('0'));
    const QString recusa = QStringLiteral("!") + QString(TLayoutRegistro::kTamanhoMaximo, QLatin1Char('0'));
    const QString x80(80, QLatin1Char('X'));
    const QString recusaX = QStringLiteral("!") + QString(TLayoutRegistro::kTamanhoMaximo, QLatin1Char('X'));
    const std::vector<CasoEnquadramento> casos = {
        // the run is dropped only up to the pause; the record after it is taken
        {"zeros, pausa, registro", {zeros80, kPausa, kRegistro}, {recusa, kRegistro}},
        {"X, pausa, registro", {x80, kPausa, kRegistro}, {recusaX, kRegistro}},
        // in one burst: the record at the end of the run is taken
        {"zeros e registro juntos", {zeros80 + kRegistro + kOutro}, {recusa, kRegistro, kOutro}},
        {"recusa cortada dentro do registro",
         {QString(40, QLatin1Char('0')) + kRegistro},
         {QStringLiteral("!") + (QString(40, QLatin1Char('0')) + kRegistro).left(TLayoutRegistro::kTamanhoMaximo), kRegistro}},
        {"X e registro juntos", {x80 + QStringLiteral("gXg") + kRegistro}, {recusaX, kRegistro}},
        {"fim de linha encerra o descarte", {x80 + QStringLiteral("\r\n") + QStringLiteral("ABC"), kPausa}, {recusaX, QStringLiteral("!ABC")}},
        // a short text joined before a record is a message of its own
        {"lixo curto e registro", {QStringLiteral("XYZ") + kRegistro}, {QStringLiteral("XYZ"), kRegistro}},
        {"registro mal formado inteiro", {QStringLiteral("0000001010000100003R1A10%2x650g")}, {QStringLiteral("0000001010000100003R1A10%2x650g")}},
        {"um zero a mais", {QStringLiteral("0") + kRegistro}, {QStringLiteral("0"), kRegistro}},
    };
    for (const auto &c : casos)
        EXPECT_EQ(Enquadrar(TEnquadrador::Formato::Torfresma, c.pedacos), c.esperado) << c.nome;

    // a run that waits is something pending, so that the pause ends it
    TEnquadrador e(TEnquadrador::Formato::Torfresma);
    e.receber(zeros80);
    EXPECT_TRUE(e.pendente());
    EXPECT_TRUE(e.expirar().empty());
    EXPECT_FALSE(e.pendente());
}

TEST(Enquadramento, TorfresmaMarcaDeErroComTextoEUmaMensagem)
{
    const QString falha = QStringLiteral("ERRO1 FALHA NA LEITURA");
    const std::vector<CasoEnquadramento> casos = {
        {"ate a pausa", {falha, kPausa}, {falha}},
        {"partida", {falha.left(7), falha.mid(7), kPausa}, {falha}},
        {"ate o fim de linha", {falha + QStringLiteral("\r\n")}, {falha}},
        {"com um g no texto", {QStringLiteral("ERRO3 balança desligada"), kPausa}, {QStringLiteral("ERRO3 balança desligada")}},
        {"seguida de registro", {falha + kRegistro}, {falha, kRegistro}},
        {"marcas seguidas", {QStringLiteral("ERRO1ERRO2 SEM PESOERRO4"), kPausa},
         {QStringLiteral("ERRO1"), QStringLiteral("ERRO2 SEM PESO"), QStringLiteral("ERRO4")}},
        {"marca depois de lixo sem fim", {QString(80, QLatin1Char('X')) + QStringLiteral("ERRO2"), kPausa},
         {QStringLiteral("!") + QString(64, QLatin1Char('X')), QStringLiteral("ERRO2")}},
        // a mark whose text runs too long is still the mark's message, cut
        {"texto longo", {QStringLiteral("ERRO1 ") + QString(100, QLatin1Char('A')), kPausa},
         {QStringLiteral("ERRO1 ") + QString(58, QLatin1Char('A'))}},
        {"texto longo de g", {QStringLiteral("ERRO4 ") + QString(100, QLatin1Char('g')), kPausa},
         {QStringLiteral("ERRO4 ") + QString(58, QLatin1Char('g'))}},
    };
    for (const auto &c : casos)
        EXPECT_EQ(Enquadrar(TEnquadrador::Formato::Torfresma, c.pedacos), c.esperado) << c.nome;
}

TEST(Enquadramento, AplipackAteOFimDeLinhaOuAPausa)
{
    const QString m1 = QStringLiteral("01PE00011;001001010;20.50");
    const QString m2 = QStringLiteral("01PE00012;001001010;20.35");
    const QString curta = QStringLiteral("01PE00011;001001010;5.50");  // 24 characters
    const std::vector<CasoEnquadramento> casos = {
        {"inteira e pausa", {m1, kPausa}, {m1}},
        {"partida", {m1.left(7), m1.mid(7), kPausa}, {m1}},
        {"24 caracteres", {curta, kPausa}, {curta}},
        {"com fim de linha", {m1 + QStringLiteral("\r\n") + m2 + QStringLiteral("\n")}, {m1, m2}},
        // what follows the 25th character on the line belongs to the message
        {"mais de 25", {m1 + QStringLiteral(" FIM\r\n")}, {m1 + QStringLiteral(" FIM")}},
        {"nao lido com texto", {QStringLiteral("01NO LEIDO 0000000000000000\r\n")}, {QStringLiteral("01NO LEIDO 0000000000000000")}},
        {"longa demais", {QString(70, QLatin1Char('9')), kPausa, m1, kPausa}, {QStringLiteral("!") + QString(64, QLatin1Char('9')), m1}},
    };
    for (const auto &c : casos)
        EXPECT_EQ(Enquadrar(TEnquadrador::Formato::Aplipack, c.pedacos), c.esperado) << c.nome;
}

TEST(Enquadramento, RecepcaoLimitaOTrabalhoDeUmaLeitura)
{
    TFilaEntradas fila;
    TRecepcao recepcao(TEnquadrador::Formato::Torfresma, fila, 1000);
    QList<bool> pausas;
    recepcao.pausarLeitura = [&](quint64 origem, bool pausar) {
        EXPECT_EQ(origem, 7u);
        pausas << pausar;
    };
    // 100 000 characters in one read: a bounded part is framed at once, the rest in later turns,
    // with the connection not read meanwhile
    const QString rajada = QString(100000, QLatin1Char('X')) + QStringLiteral("\n") + kRegistro + kOutro;
    recepcao.receber(rajada, 7);
    EXPECT_GE(recepcao.aguardando(), rajada.size() - TRecepcao::kFatiaCaracteres);
    EXPECT_EQ(pausas, QList<bool>{true});
    ASSERT_TRUE(EsperarAte([&] { return recepcao.aguardando() == 0; }));
    EXPECT_EQ(pausas, (QList<bool>{true, false}));
    EXPECT_EQ(fila.tamanho(), 3);  // the run refused once, and the two records
}

TEST(Enquadramento, RecepcaoFechaAConexaoQueSoMandaRecusas)
{
    TFilaEntradas fila;
    TRecepcao recepcao(TEnquadrador::Formato::Torfresma, fila, 1000);
    recepcao.recusavel = [](const QString &t) { return CodigoErroTorfresma(t) != 0 || static_cast<bool>(ValidarRegistroCaptura(t)); };
    QList<quint64> fechadas;
    QString motivo;
    recepcao.aoExceder = [&](quint64 origem, const QString &m) {
        fechadas << origem;
        motivo = m;
    };
    int respondidas = 0;
    recepcao.aoRecusar = [&](const TEntrada &) { ++respondidas; };

    // a good record and a refusal now and then are no flood
    recepcao.receber(kRegistro + QStringLiteral("ERRO3\r\n") + kOutro + QStringLiteral("ERRO3\r\n"), 1);
    EXPECT_EQ(fila.tamanho(), 4);
    // 1 MB of marks: one row and one reply for each refusal up to the bound, then the connection is
    // given up with one row that says why, and nothing more of it is framed
    QString marcas;
    for (int i = 0; i < 1024 * 1024 / 5; ++i)
        marcas += QStringLiteral("ERRO1");
    recepcao.receber(marcas, 2);
    EXPECT_EQ(fechadas, QList<quint64>{2});
    EXPECT_TRUE(motivo.contains(QStringLiteral("recusadas"))) << motivo.toStdString();
    EXPECT_EQ(recepcao.aguardando(), 0);
    EXPECT_EQ(fila.tamanho(), 4 + TRecepcao::kRecusasMaximas + 2);
    EXPECT_EQ(respondidas, 0);
    std::atomic<bool> parar{false};
    TEntrada e;
    for (int i = 0; i < 4 + TRecepcao::kRecusasMaximas + 1; ++i)
        ASSERT_TRUE(fila.tirar(e, parar, 0));
    ASSERT_TRUE(fila.tirar(e, parar, 0));
    EXPECT_EQ(e.origem, 2u);
    EXPECT_EQ(e.falha, motivo);
    EXPECT_TRUE(e.semResposta);
    // another connection of the controller is taken afresh
    recepcao.receber(kRegistro, 3);
    EXPECT_EQ(fila.tamanho(), 1);

    // good records faster than the station takes them: the reads beyond the queue are refused (and
    // answered) one by one, and the connection is kept up to the queue's own bound of refusals
    TFilaEntradas cheia;
    TRecepcao outra(TEnquadrador::Formato::Torfresma, cheia, 1000);
    outra.aoExceder = recepcao.aoExceder;
    outra.aoRecusar = recepcao.aoRecusar;
    QString registros;
    for (int i = 0; i < TFilaEntradas::kLimite + 100; ++i)
        registros += QStringLiteral("000000101%1R1A10%20650g").arg(100000 + i, 10, 10, QLatin1Char('0'));
    outra.receber(registros, 4);
    ASSERT_TRUE(EsperarAte([&] { return outra.aguardando() == 0; }));
    EXPECT_EQ(respondidas, 100);
    EXPECT_EQ(fechadas, QList<quint64>{2});
}

TEST(Enquadramento, RegistroMalFormadoRecusado)
{
    struct Caso {
        QString registro;
        int codigo;
    };
    const std::vector<Caso> casos = {
        {kRegistro, 0},
        {QStringLiteral("   101   0000100003R1A10%20650g"), 0},  // product padded with blanks
        {QStringLiteral("0000001010000100003R1A10%20650,5g"), 0},
        // a product, serial or pieces that are not numbers are taken: the box's rules fail it
        // as a general failure when they read them as numbers
        {QStringLiteral("ABCDEFGHI0000100003R1A10%20650g"), 0},
        {QStringLiteral("1E19     0000100003R1A10%20650g"), 0},
        {QStringLiteral("000000101000010000XR1A10%20650g"), 0},
        {QStringLiteral("0000001010000100003R1AX0%20650g"), 0},
        {QStringLiteral("0000001010000100003R1A10%2x650g"), 2},     // weight
        {QStringLiteral("0000001010000100003R1A10%20650"), 2},      // no "g"
        {QStringLiteral("0000001010000100003R1A10%1,2,3g"), 2},
        {QStringLiteral("0000001010000100003R1A10%1234567890123g"), 2},
        // a weight part of "g" alone, or none at all, is a weight that was not read
        {QStringLiteral("0000001010000100003R1A10%g"), 2},
        {QStringLiteral("0000001010000100003R1A10%"), 2},
        {QStringLiteral("0000001010000100003R1A10%0g"), 0},         // zero grams: the weight rule's
        {QStringLiteral("0000001010000100003R1A10"), 9999},         // too short for its fields
        {QStringLiteral("00000010100001\x01\x02" "0003R1A10%20650g"), 9999},
        {kRegistro + QString(60, QLatin1Char('0')), 9999},           // too long
    };
    for (const auto &c : casos)
        EXPECT_EQ(ValidarRegistroCaptura(c.registro).codigo, c.codigo) << c.registro.toStdString();
    EXPECT_FALSE(ValidarRegistroCaptura(QStringLiteral("0000001010000100003R1A10")).motivo.isEmpty());

    // An Aplipack message is cut by position, whatever its length past the weight's start.
    const std::vector<Caso> aplipack = {
        {QStringLiteral("01PE00011;001001010;20.50"), 0},
        {QStringLiteral("01PE00011;001001010;5.50"), 0},
        {QStringLiteral("01PE00011;001001010;20.50 MAIS TEXTO"), 0},
        {QStringLiteral("01PE00011;001001010;5"), 0},
        {QStringLiteral("01PE00011;001001010;"), 9999},  // no weight field
        {QStringLiteral("01NO LEIDO 0000000000"), 23},
        {QStringLiteral("01PE00011;001001010;5,x0"), 2},
        {QStringLiteral("01PE00011;001001010;00.00"), 2},
        {QStringLiteral("010000000;001001010;20.50"), 1},
        {QStringLiteral("01PE00011;0A1001010;20.50"), 9999},
    };
    for (const auto &c : aplipack)
        EXPECT_EQ(ValidarMensagemAplipack(c.registro).codigo, c.codigo) << c.registro.toStdString();
    EXPECT_EQ(FloatToStr(GramasAplipack(CortarMensagemAplipack(QStringLiteral("01PE00011;001001010;5.50")).peso)),
              QStringLiteral("5500"));

    EXPECT_EQ(ValidarCodigoLeitor(CodigoLeitor(100003)).codigo, 0);
    // a serial that is not a number is read as one when the pre-label is looked up (a general failure)
    EXPECT_EQ(ValidarCodigoLeitor(QStringLiteral("000000101ABCDEFGHIJR1A10%")).codigo, 0);
    EXPECT_EQ(ValidarCodigoLeitor(QStringLiteral("000000101000010\x01" "003R1A10%")).codigo, 1);
    EXPECT_EQ(ParaColuna(QString(500, QLatin1Char('0')) + QChar(0)).size(), TLayoutRegistro::kTamanhoColuna);
    EXPECT_EQ(ParaColuna(QStringLiteral("a\x01" "b\nc")), QStringLiteral("a?b?c"));
}
