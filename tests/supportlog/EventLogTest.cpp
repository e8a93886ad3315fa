// The support log's lines: the text of each kind of event, and the lines a real check writes.
#include "supportlog/EventLog.h"

#include "courier/DeliveryDocument.h"
#include "cycle/CycleFixture.h"
#include "supportlog/SupportLog.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace brisfold;
using namespace brisfold::test;

namespace {

// The fixed choices behind every booking line in the first test: payment Z, category Moto,
// schedule 15/03/2024 15:20; the expected texts there spell out these exact values.
DeliveryChoices motoAt1520()
{
    DeliveryChoices choices;
    choices.paymentCode = QStringLiteral("Z");
    choices.returnChoice = QStringLiteral("Não");
    choices.category = QStringLiteral("Moto");
    choices.schedule = {QStringLiteral("15/03/2024"), QStringLiteral("15:20")};
    return choices;
}

// A booking of 12345 with motoAt1520(), as the booking procedure tells it.
eventlog::Booking bookingOf(const char *how, const char *text, qint64 milliseconds,
                            const char *bookingId = "", bool outcomeUnknown = false)
{
    // Taken from motoAt1520 so the event's fields and the expected head of each booking line stay
    // in step.
    const DeliveryChoices choices = motoAt1520();
    eventlog::Booking b;
    b.how = QString::fromUtf8(how);
    b.orderNumber = QStringLiteral("12345");
    b.category = choices.category;
    b.paymentCode = choices.paymentCode;
    b.date = choices.schedule.data;
    b.time = choices.schedule.hora;
    b.result = QString::fromUtf8(text);
    // Only the exact text TRUE counts as booked, so a refusal or a connection fault leaves booked
    // false.
    b.booked = b.result == u"TRUE";
    b.outcomeUnknown = outcomeUnknown;
    b.bookingId = QString::fromUtf8(bookingId);
    b.milliseconds = milliseconds;
    return b;
}

// Converts the marketplace result from UTF-8 so the rows can pass plain literals with accented
// text.
QString checkEnded(const char *marketplaceResult, int found, int fresh, int stored, qint64 milliseconds)
{
    return eventlog::checkEnded(QString::fromUtf8(marketplaceResult), found, fresh, stored, milliseconds);
}

} // namespace

// Each row pairs a line built by one eventlog function with its exact expected text, which fixes
// the wording, the quoting and how empty or multi-line inputs are written.
TEST(EventLogLines, EachKindOfEventReadsAsOneLine)
{
    // A booking that was taken but whose mark could not be stored: its empty booking id must show
    // as ? and the mark's error must follow.
    eventlog::Booking unmarked = bookingOf("manual", "TRUE", 5);
    unmarked.markError = QStringLiteral("database is locked");
    // The head every booking line shares; %1 takes how the booking was made, automática or manual,
    // and the outcome is appended after it.
    const QString booking = QStringLiteral("Solicitação %1: pedido aiqfome 12345, categoria \"Moto\", "
                                           "pagamento Z, agendamento 15/03/2024 15:20, ");

    // The rows show the edge cases: an empty marketplace result reads as Aiqfome não cadastrado,
    // line breaks inside a text become " | ", a leading space and a trailing CRLF are trimmed from
    // a quoted answer, and percent escapes pass through unchanged.
    const struct
    {
        const char *kind;
        QString line;
        QString expected;
    } rows[] = {
        {"program started",
         eventlog::programStarted(QStringLiteral("5.6.0"), QStringLiteral("/opt/brisfold"),
                                  QStringLiteral("/opt/brisfold/BD/BANCO.db")),
         QStringLiteral(
             "Programa iniciado: versão 5.6.0, pasta /opt/brisfold, banco /opt/brisfold/BD/BANCO.db")},
        {"program ended", eventlog::programEnded(), QStringLiteral("Programa encerrado")},
        {"check started", eventlog::checkStarted(), QStringLiteral("Verificação iniciada")},
        {"check ended", checkEnded("Aiqfome conectado", 3, 2, 2, 1234),
         QStringLiteral(
             "Verificação concluída em 1234 ms: Aiqfome conectado; pedidos encontrados 3, novos 2, "
             "armazenados 2")},
        {"check ended without a credentials row", checkEnded("", 0, 0, 0, 7),
         QStringLiteral(
             "Verificação concluída em 7 ms: Aiqfome não cadastrado; pedidos encontrados 0, novos 0, "
             "armazenados 0")},
        // A fault text with percent escapes and a line break, as a web reply may carry them.
        {"check ended with a fault",
         checkEnded("Sem Conexão - Verifique sua Internet! ,\nfalha em /orders?q=a%2Cb", 1, 0, 0, 20001),
         QStringLiteral(
             "Verificação concluída em 20001 ms: Sem Conexão - Verifique sua Internet! , | falha em "
             "/orders?q=a%2Cb; pedidos encontrados 1, novos 0, armazenados 0")},
        {"order stored",
         eventlog::orderStored(
             {QStringLiteral("12345"), QStringLiteral("Maria Silva"), QStringLiteral("2024-03-15 13:30:00")}),
         QStringLiteral(
             "Pedido armazenado: aiqfome 12345, cliente \"Maria Silva\", chegada 2024-03-15 13:30:00")},
        {"automatic booking", eventlog::booking(bookingOf("automática", "TRUE", 850, "991")),
         booking.arg(QStringLiteral("automática")) + QStringLiteral("solicitado, id_mch 991 em 850 ms")},
        {"manual booking refused",
         eventlog::booking(
             bookingOf("manual", " - Endereço inválido: https://mapa.example/?q=Rua%20A%2C1", 120)),
         booking.arg(QStringLiteral("manual")) +
             QStringLiteral(
                 "recusado: \"- Endereço inválido: https://mapa.example/?q=Rua%20A%2C1\" em 120 ms")},
        {"booking without an answer",
         eventlog::booking(bookingOf(
             "automática", "Sem Conexão - Verifique sua Internet! ,Timeout was reached", 20000, "", true)),
         booking.arg(QStringLiteral("automática")) +
             QStringLiteral(
                 "resultado desconhecido (sem resposta depois do envio): \"Sem Conexão - Verifique sua "
                 "Internet! ,Timeout was reached\" em 20000 ms")},
        {"booking whose mark failed", eventlog::booking(unmarked),
         booking.arg(QStringLiteral("manual")) +
             QStringLiteral("solicitado, id_mch ?; marca não gravada: \"database is locked\" em 5 ms")},
        {"marked delivered", eventlog::markedDelivered(QStringLiteral("12345")),
         QStringLiteral("Pedido aiqfome 12345 marcado JA ENTREGUE")},
        {"unknown outcome, post again", eventlog::unknownOutcomeBookAgain(QStringLiteral("12345")),
         QStringLiteral("Resultado desconhecido do pedido aiqfome 12345: usuário pediu nova solicitação")},
        {"unknown outcome, booked", eventlog::unknownOutcomeAlreadyBooked(QStringLiteral("12345")),
         QStringLiteral(
             "Resultado desconhecido do pedido aiqfome 12345: usuário confirmou na Trevant, marcado "
             "MACHINE")},
        {"unknown outcome, later", eventlog::unknownOutcomeLater(QStringLiteral("12345")),
         QStringLiteral("Resultado desconhecido do pedido aiqfome 12345: usuário decidirá depois")},
        {"signed in", eventlog::signedIn(QStringLiteral("dono@pizzaria.com.br")),
         QStringLiteral("Login na Trevant: dono@pizzaria.com.br")},
        {"signed out", eventlog::signedOut(QStringLiteral("dono@pizzaria.com.br")),
         QStringLiteral("Logout da Trevant: dono@pizzaria.com.br")},
        {"sign-in refused",
         eventlog::signInRefused(QStringLiteral("dono@pizzaria.com.br"),
                                 QStringLiteral(" - Senha inválida\r\n")),
         QStringLiteral("Login na Trevant recusado: dono@pizzaria.com.br: \"- Senha inválida\"")},
        {"switch turned on", eventlog::switchChanged(QStringLiteral("som de alerta"), true),
         QStringLiteral("Configuração alterada: som de alerta \"desligado\" → \"ligado\"")},
        {"outage notice", eventlog::serviceNotice(QStringLiteral("Aiqfome sem conexão desde 19:02")),
         QStringLiteral("Aviso: Aiqfome sem conexão desde 19:02")},
        {"credentials saved", eventlog::credentialsSaved(QStringLiteral("loja")),
         QStringLiteral("Credenciais do Aiqfome salvas: usuário loja")},
        {"setting changed",
         eventlog::settingChanged(QStringLiteral("minutos"), QStringLiteral("60"), QStringLiteral("90")),
         QStringLiteral("Configuração alterada: minutos \"60\" → \"90\"")},
        {"setting set for the first time",
         eventlog::settingChanged(QStringLiteral("pagamento"), QString(), QStringLiteral("Pix")),
         QStringLiteral("Configuração alterada: pagamento \"\" → \"Pix\"")},
        {"multi-line message shown",
         eventlog::errorShown(QStringLiteral("FEntrega"),
                              QStringLiteral("Erro: Avise o Suporte\r\ndisk I/O error\nlinha 3\n")),
         QStringLiteral(
             "Mensagem ao usuário (FEntrega): \"Erro: Avise o Suporte | disk I/O error | linha 3\"")},
    };
    // Each row is checked twice: for its exact text and, since every event must fit on one line of
    // the file, for the absence of any CR or LF.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.kind);
        EXPECT_EQ(row.line, row.expected);
        EXPECT_FALSE(row.line.contains(u'\n') || row.line.contains(u'\r'));
    }
}

namespace {

// A check against the fakes with the support log installed, read back from the day's file.
class CheckLog : public CycleTest
{
protected:
    // The support log is installed after the cycle fixture is ready, so the eventlog writes made
    // by the check under test reach this log.
    void SetUp() override
    {
        CycleTest::SetUp();
        // lines() finds the day's file by this clock's date, and offerOrders stamps the orders
        // with the same time.
        clock.set(QDateTime::currentDateTime());
        eventlog::install(&log);
    }
    // Uninstalling here keeps later eventlog writes from reaching a log that is about to be
    // destroyed.
    void TearDown() override { eventlog::install(nullptr); }

    // Flushes first so lines still waiting in the log reach the file; a missing file gives an
    // empty list, which then fails the count in the test.
    QStringList lines()
    {
        log.flush();
        QFile file(QDir(folder.path()).filePath(SupportLog::fileName(clock.now().date())));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // Empty pieces are dropped, so the final newline adds no entry; mid(24) below then removes
        // the 23-character stamp and the space after it.
        QStringList out = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        // Each without its "YYYY-MM-DD HH:MM:SS.mmm " stamp.
        for (QString &line : out)
            line = line.mid(24);
        return out;
    }

    // Makes the marketplace list the given orders, all created now, and answer each one's detail
    // request; the customer's surname is the order number, so stored rows can be told apart.
    void offerOrders(const QStringList &numbers)
    {
        const QByteArray now = clock.now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
        QByteArray listed;
        for (const QString &number : numbers) {
            const QByteArray n = number.toUtf8();
            // A comma goes before every entry but the first, so M1 and M2 give a two-entry JSON
            // array.
            listed += QByteArray(listed.isEmpty() ? "" : ",") + R"({"order_id":")" + n +
                      R"(","created_at":")" + now +
                      R"(","is_read":true,"is_ready":false,"order_is_pickup":false})";
            marketplace.setReply(
                "GET", "/alfredo/orders/" + n,
                FakeReply::json(
                    R"({"data":{"is_ready":false,"is_pickup":false,"is_read":true,"is_cancelled":false,)"
                    R"("is_delivered":false,"created_at":")" +
                    now + R"(","user":{"name":"Cliente","surname":")" + n +
                    R"(","address":{"street_name":"R","number":"1","complement":"","reference":"",)"
                    R"("phone":"44","mobile_phone":"","city_name":"C","state_uf":"PR","latitude":"-23",)"
                    R"("longitude":"-51"}}}})"));
        }
        // Set after the loop so the search reply carries every entry built above.
        marketplace.setReply("GET", "/alfredo/orders/search",
                             FakeReply::json(R"({"data":[)" + listed + "]}"));
    }

    QTemporaryDir folder;
    // folder is declared before log, so it exists when the log is built from its path and outlives
    // it; the callback does nothing here, while the window test uses it to carry the log's
    // notices.
    SupportLog log{folder.path(), clock, [](const QString &) {}};
};

// Turns expected text into a literal pattern so its quotes, parentheses and dots are not read as
// regex syntax.
QString escaped(const QString &text)
{
    return QRegularExpression::escape(text);
}

} // namespace

// One check stores two orders and books both, and the log must hold exactly six lines in this
// order: start, two stores, two bookings, end.
TEST_F(CheckLog, ACheckThatStoresAndBooksTwoOrdersWritesItsLinesInOrder)
{
    // Without a credentials row the check would end as não cadastrado, as the first test's rows
    // show.
    db().execute("INSERT INTO CONFIGDELIVERY (ID, LOGIN, SENHA) VALUES (1, 'loja', 'pw')");
    offerOrders({QStringLiteral("M1"), QStringLiteral("M2")});
    // The first booking is refused; the second, posted after the refusal was reported, is taken.
    const FakeReply refused = FakeReply::json(R"({"response":{"erros":["Saldo insuficiente"]}})");
    courier.setReply("POST", "/api/integracao/abrirEntrega", refused);
    // The courier reply switches once the first refusal is reported through a status text starting
    // with Erro: , so M1 is refused and M2 is booked with id_mch 4711.
    events.onStatus = [&](const QString &text) {
        if (text.startsWith(QStringLiteral("Erro: ")))
            courier.setReply("POST", "/api/integracao/abrirEntrega",
                             FakeReply::json(R"({"response":{"id_mch":"4711"}})"));
    };

    check().run(dispatchOn(), events);

    const ResultSet stored =
        db().query("SELECT IDPEDIDO, CLIENTE, DATAHORA, ID_MCH FROM PEDIDOS ORDER BY ID");
    // Row 0 was refused and keeps an empty mark; row 1 is marked MACHINE, while the id 4711
    // appears only in the log line.
    ASSERT_EQ(stored.rowCount(), 2);
    EXPECT_EQ(stored.text(0, u"ID_MCH"), u"");
    EXPECT_EQ(stored.text(1, u"ID_MCH"), u"MACHINE");
    const QList<QJsonObject> documents = posted();
    ASSERT_EQ(documents.size(), 2);
    // The schedule and payment code as the courier received them.
    const QString payment = documents[0].value(QStringLiteral("forma_pagamento")).toString();
    const QString schedule = documents[0].value(QStringLiteral("data")).toString() + u' ' +
                             documents[0].value(QStringLiteral("hora")).toString();
    const auto bookingOf = [&](const char *number) {
        return QStringLiteral("Solicitação automática: pedido aiqfome %1, categoria \"Moto\", pagamento %2, "
                              "agendamento %3, ")
            .arg(QString::fromUtf8(number), payment, schedule);
    };
    const auto storedLine = [&](int row) {
        return QStringLiteral("Pedido armazenado: aiqfome %1, cliente \"%2\", chegada %3")
            .arg(stored.text(row, u"IDPEDIDO"), stored.text(row, u"CLIENTE"), stored.text(row, u"DATAHORA"));
    };

    const QStringList written = lines();
    // Durations change from run to run, so each count of milliseconds is matched by \d+ and the
    // rest is escaped literal text.
    const QStringList patterns = {
        escaped(QStringLiteral("Verificação iniciada")),
        escaped(storedLine(0)),
        escaped(storedLine(1)),
        escaped(bookingOf("M1") + QStringLiteral("recusado: \"- Saldo insuficiente\" em ")) +
            QStringLiteral("\\d+ ms"),
        escaped(bookingOf("M2") + QStringLiteral("solicitado, id_mch 4711 em ")) + QStringLiteral("\\d+ ms"),
        escaped(QStringLiteral("Verificação concluída em ")) + QStringLiteral("\\d+") +
            escaped(QStringLiteral(" ms: Aiqfome conectado; pedidos encontrados 2, novos 2, armazenados 2")),
    };
    // The count is checked first so the loop below never reads past the written lines; on failure
    // every written line is printed.
    ASSERT_EQ(written.size(), patterns.size()) << written.join(u'\n').toStdString();
    // Anchored with ^ and $, so a pattern only matches a whole line.
    for (qsizetype i = 0; i < patterns.size(); ++i)
        EXPECT_TRUE(QRegularExpression(u'^' + patterns[i] + u'$').match(written[i]).hasMatch())
            << "line " << i << ": " << written[i].toStdString();
}

// Replies that echo a secret: the courier platform's refusal repeats the company's password, the
// marketplace's error repeats its token and the Bearer credential. Neither reaches the log folder.
TEST_F(CheckLog, AReplyThatEchoesASecretLeavesNoTraceOfItInTheLog)
{
    const QString password = QStringLiteral("Trevant-s3nha!");
    const QByteArray token = "tok-9f8e7d6c5b4a39281706";
    // The courier password lives in EMPRESA and the marketplace password in CONFIGDELIVERY.
    db().execute("UPDATE EMPRESA SET SENHA = :SENHA", {{":SENHA", password}});
    db().execute("INSERT INTO CONFIGDELIVERY (ID, LOGIN, SENHA) VALUES (1, 'loja', 'mkt-Senha#9')");
    offerOrders({QStringLiteral("M1")});
    marketplace.setReply(
        "POST", "/alfredo/auth/token",
        FakeReply::json(R"({"data":{"access_token":")" + token + R"(","expires_in":3600}})"));
    // The search fails with a 500 whose body repeats the token twice, once after Bearer, so the
    // end line must mask both.
    marketplace.setReply(
        "GET", "/alfredo/orders/search",
        FakeReply::json("token " + token + " expirado (Authorization: Bearer " + token + ")", 500));
    // A stored order gives the check a booking to post even though the search fails, and so a
    // courier refusal to write.
    db().execute("INSERT INTO PEDIDOS (ORIGEM, IDPEDIDO, CLIENTE, DATAHORA) VALUES "
                 "(1, 'E1', 'Ana', strftime('%Y-%m-%d %H:%M:%S', 'now'))");
    courier.setReply(
        "POST", "/api/integracao/abrirEntrega",
        FakeReply::json(R"({"response":{"erros":["senha )" + password.toUtf8() + R"( incorreta"]}})"));

    check().run(dispatchOn(), events);

    const QString text = lines().join(u'\n');
    // Each secret is replaced by *** and the text around it is kept: senha *** incorreta.
    EXPECT_TRUE(text.contains(QStringLiteral("recusado: \"- senha *** incorreta\""))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("token *** expirado (Authorization: Bearer ***)")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(password));
    EXPECT_FALSE(text.contains(QString::fromLatin1(token)));
    // Nothing else in the folder holds them either.
    log.flush();
    // Every file in the folder is read as raw bytes, so a secret held in another file, or next to
    // bytes that are not UTF-8, is still found.
    for (const QFileInfo &file : QDir(folder.path()).entryInfoList(QDir::Files)) {
        QFile f(file.filePath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        EXPECT_FALSE(bytes.contains(password.toUtf8())) << file.fileName().toStdString();
        EXPECT_FALSE(bytes.contains(token)) << file.fileName().toStdString();
    }
}
