/*
 * Covers the marketplace check one step at a time: the countdown text, walking the credentials
 * rows with each sign-in outcome reported, and the automatic dispatch step
 * AbrirEntregaAgendarAutomatico. The dispatch tests add orders with chosen ages and marks and
 * point the courier fake at booked, refused or failing answers. They then check which bodies were
 * posted, which orders received the MACHINE mark, and what ENTREGAS, HISTORICO_PEDIDOS and
 * SOLICITACOES_PENDENTES hold. The sync tests use the fixture's counting file layer to bound how
 * many file syncs an import or a run of bookings costs.
 */
#include "CycleFixture.h"
#include "store/DispatchClaim.h"
#include "store/HistoryStore.h"
#include "store/OrderStore.h"

using namespace brisfold;
using namespace brisfold::test;

TEST(CountdownText, CountsDownToTwoThenSaysChecking)
{
    EXPECT_EQ(countdownText(29), u"Proxima Verificação em 29 segundos");
    EXPECT_EQ(countdownText(2), u"Proxima Verificação em 2 segundos");
    // At one second and below the text changes to the checking message, so 2 is the last number
    // the countdown shows.
    EXPECT_EQ(countdownText(1), u"Verificando...");
    EXPECT_EQ(countdownText(0), u"Verificando...");
}

TEST_F(CycleTest, RowsAreWalkedInOrderAndEachOutcomeReported)
{
    // Row 1 has an empty login and is reported as not registered. Row 2 has a login with an empty
    // password and is still sent, so the rows are walked in ID order.
    db().execute("INSERT INTO CONFIGDELIVERY (ID, LOGIN, SENHA) VALUES (1, '', ''), (2, 'loja', '')");
    // A 401 from the token endpoint counts as refused credentials and is shown as both status and
    // notice.
    marketplace.setReply("POST", "/alfredo/auth/token", FakeReply::json(R"({"error":"x"})", 401));
    CheckInput input;
    // With the panel flagged as empty, the expected status list begins with the integration-check
    // text.
    input.statusPanelEmpty = true;

    check().run(input, events);

    EXPECT_EQ(events.status,
              QStringList({QStringLiteral("Verificando integração"), QStringLiteral("Aiqfome não cadastrado"),
                           QStringLiteral("Verificando token"),
                           QStringLiteral("LOGIN E SENHA AIQFOME INCORRETO")}));
    EXPECT_EQ(events.notices, QStringList{QStringLiteral("LOGIN E SENHA AIQFOME INCORRETO")});
    EXPECT_EQ(events.refused, 1);
    // A login without a password still goes to the marketplace.
    EXPECT_EQ(marketplace.lastRequest().body, R"(  {"username" : "loja","password" : ""})");
}

TEST_F(CycleTest, TokenOutcomesReachStatusAndNotice)
{
    db().execute("INSERT INTO CONFIGDELIVERY (ID, LOGIN, SENHA) VALUES (5, 'loja', 'pw')");
    // A good sign-in hides the notice once and stores a token in CONFIGDELIVERY.
    check().run(CheckInput{}, events);
    EXPECT_EQ(events.status.last(), u"Aiqfome conectado");
    EXPECT_EQ(events.notices, QStringList{QStringLiteral("<hidden>")});
    EXPECT_FALSE(db().query("SELECT TOKEN FROM CONFIGDELIVERY").isNull(0, u"TOKEN"));

    events = RecordingEvents();
    // A failure other than 401 passes the reply body through as both status and notice and counts
    // no refusal.
    marketplace.setReply("POST", "/alfredo/auth/token", FakeReply::json("manutencao", 503));
    check().run(CheckInput{}, events);
    EXPECT_EQ(events.status.last(), u"manutencao");
    EXPECT_EQ(events.notices, QStringList{QStringLiteral("manutencao")});
    EXPECT_EQ(events.refused, 0);
}

TEST_F(CycleTest, NoCredentialsRowStillDispatches)
{
    const qint64 id = addOrder(QStringLiteral("A1"));
    // With no credentials row the check reports nothing and never contacts the marketplace, yet
    // dispatch still books the order.
    check().run(dispatchOn(), events);
    EXPECT_TRUE(events.status.isEmpty());
    EXPECT_TRUE(marketplace.requests().isEmpty());
    EXPECT_EQ(markOf(id), u"MACHINE");
}

TEST_F(CycleTest, DispatchOffOrSignedOutBooksNothing)
{
    const qint64 id = addOrder(QStringLiteral("A1"));
    CheckInput off = dispatchOn();
    off.dispatch.enabled = false;
    // Dispatch is called directly, first disabled and then with sign-in reported as false, and
    // neither call may post.
    check().AbrirEntregaAgendarAutomatico(off, events);
    events.loggedIn = false;
    check().AbrirEntregaAgendarAutomatico(dispatchOn(), events);

    EXPECT_TRUE(courier.requests().isEmpty());
    EXPECT_EQ(markOf(id), u"");
}

TEST_F(CycleTest, DispatchBooksRecentUnmarkedOrdersInAscendingIdAtOneMoment)
{
    // The cut-off lies between twelve and fourteen hours: an order twelve hours old is booked,
    // while fourteen-hour-old orders are not, whether their mark is NULL or empty. Any non-empty
    // mark, such as JA ENTREGUE or MACHINE, also excludes the order.
    const qint64 first = addOrder(QStringLiteral("A1"), 12);
    const qint64 oldNull = addOrder(QStringLiteral("OLD1"), 14);
    const qint64 oldEmpty = addOrder(QStringLiteral("OLD2"), 14, "");
    addOrder(QStringLiteral("DELIV"), 1, "JA ENTREGUE");
    addOrder(QStringLiteral("BOOKED"), 1, "MACHINE");
    const qint64 second = addOrder(QStringLiteral("A2"), 1, "");

    check().AbrirEntregaAgendarAutomatico(dispatchOn(), events);

    const QList<QJsonObject> documents = posted();
    ASSERT_EQ(documents.size(), 2);
    EXPECT_EQ(postedOrders(), QStringList({QStringLiteral("aiqfome A1"), QStringLiteral("aiqfome A2")}));
    for (const QJsonObject &d : documents) {
        // Every booking in one run carries the same date and time, an hour after the clock, so
        // 14:20 gives 15:20.
        EXPECT_EQ(d.value(QStringLiteral("data")).toString(), u"15/03/2024");
        EXPECT_EQ(d.value(QStringLiteral("hora")).toString(), u"15:20");
        EXPECT_EQ(d.value(QStringLiteral("forma_pagamento")).toString(), u"X");
        EXPECT_EQ(d.value(QStringLiteral("categoria_nome")).toString(), u"Moto");
    }
    EXPECT_EQ(courier.lastRequest().header("api-key"), "key");
    EXPECT_EQ(markOf(first), u"MACHINE");
    EXPECT_EQ(markOf(second), u"MACHINE");
    const ResultSet kept =
        db().query("SELECT PEDIDO, ID_MCH, AUTOMATICA, ESTIMATIVA FROM ENTREGAS ORDER BY ID");
    ASSERT_EQ(kept.rowCount(), 2);
    EXPECT_EQ(kept.integer(0, u"PEDIDO"), first);
    EXPECT_EQ(kept.integer(1, u"PEDIDO"), second);
    // ENTREGAS keeps the courier's id_mch of 9 from the reply, while the order itself receives the
    // MACHINE mark.
    EXPECT_EQ(kept.text(1, u"ID_MCH"), QStringLiteral("9"));
    EXPECT_EQ(kept.integer(1, u"AUTOMATICA"), 1);
    EXPECT_EQ(kept.text(1, u"ESTIMATIVA"), QString());
    EXPECT_TRUE(
        db().query("SELECT ID_MCH FROM PEDIDOS WHERE ID = :ID", {{":ID", oldNull}}).isNull(0, u"ID_MCH"));
    EXPECT_EQ(markOf(oldEmpty), u"");
    EXPECT_TRUE(events.status.isEmpty());
}

TEST_F(CycleTest, RefusedOrdersStayOpenAndTheRestAreStillTried)
{
    const qint64 a = addOrder(QStringLiteral("A1"));
    // Only A1 has a history row, so only A1 can have a refusal counted in RECUSAS.
    HistoryStore(db()).addImported(a, {{}, QStringLiteral("A1"), {}, {}, {}, {}, {}});
    const qint64 b = addOrder(QStringLiteral("A2"));
    courier.setReply("POST", "/api/integracao/abrirEntrega",
                     FakeReply::json(R"({"response":{"erros":["Saldo insuficiente"]}})"));

    check().AbrirEntregaAgendarAutomatico(dispatchOn(), events);

    EXPECT_EQ(courier.requests().size(), 2);
    // The status carries the courier's error list. Each refused order reports once, and the first
    // refusal does not stop the second order from being tried.
    EXPECT_EQ(events.status, QStringList(2, QStringLiteral("Erro:  - Saldo insuficiente")));
    EXPECT_EQ(markOf(a), u"");
    // The refusal is kept for the day's report.
    EXPECT_EQ(db().query("SELECT RECUSAS FROM HISTORICO_PEDIDOS WHERE PEDIDO = :ID", {{":ID", a}})
                  .integer(0, u"RECUSAS"),
              1);

    // Accepted at the next check.
    courier.setReply("POST", "/api/integracao/abrirEntrega",
                     FakeReply::json(R"({"response":{"id_mch":"9"}})"));
    check().AbrirEntregaAgendarAutomatico(dispatchOn(), events);
    // Both refused orders are posted again at the next run, which makes two more requests, and
    // this time both are marked.
    EXPECT_EQ(courier.requests().size(), 4);
    EXPECT_EQ(markOf(a), u"MACHINE");
    EXPECT_EQ(markOf(b), u"MACHINE");
}

// A disk that refuses the mark after the platform took the booking: the order is marked at a
// later check, never posted again.
TEST_F(CycleTest, ABookingWhoseMarkFailedIsMarkedLaterNotPostedAgain)
{
    const qint64 a = addOrder(QStringLiteral("A1"));
    courier.setReply("POST", "/api/integracao/abrirEntrega",
                     FakeReply::json(R"({"response":{"id_mch":"9"}})"));
    // Every change of ID_MCH now fails, so the mark fails after the courier has already accepted
    // the booking.
    db().execute("CREATE TRIGGER recusa BEFORE UPDATE OF ID_MCH ON PEDIDOS BEGIN "
                 "SELECT RAISE(ABORT, 'disco cheio'); END");

    for (int i = 0; i < 2; ++i)
        check().AbrirEntregaAgendarAutomatico(dispatchOn(), events);
    // The second run cannot mark either, yet it does not post again, leaving one request over both
    // runs.
    EXPECT_EQ(courier.requests().size(), 1);
    EXPECT_EQ(events.status, QStringList(2, QStringLiteral("DatabaseError")));
    EXPECT_EQ(markOf(a), u"");
    EXPECT_FALSE(db().hasRow("SELECT ID FROM ENTREGAS")) << "the booking's row goes with its mark";

    db().execute("DROP TRIGGER recusa");
    // Once marks can be written, the earlier booking is marked without a new post, and the request
    // count stays at one.
    check().AbrirEntregaAgendarAutomatico(dispatchOn(), events);
    EXPECT_EQ(courier.requests().size(), 1);
    EXPECT_EQ(markOf(a), u"MACHINE");
}

// The dispatch dialog books an order while the automatic run is busy with the one before.
TEST_F(CycleTest, OrderMarkedDuringTheRunIsNotPostedAgain)
{
    addOrder(QStringLiteral("A1"));
    const qint64 b = addOrder(QStringLiteral("A2"));
    addOrder(QStringLiteral("A3"));
    courier.setReply("POST", "/api/integracao/abrirEntrega",
                     FakeReply::json(R"({"response":{"erros":["x"]}})"));
    // Each status report, starting with A1's refusal, marks A2 as booked elsewhere before the run
    // reaches it.
    events.onStatus = [&](const QString &) {
        db().execute("UPDATE PEDIDOS SET ID_MCH = 'MACHINE' WHERE ID = :ID", {{":ID", b}});
    };

    check().AbrirEntregaAgendarAutomatico(dispatchOn(), events);

    EXPECT_EQ(postedOrders(), QStringList({QStringLiteral("aiqfome A1"), QStringLiteral("aiqfome A3")}));
    // Its record, written ahead with A1's answer, went with it: nothing to ask about.
    EXPECT_FALSE(db().hasRow("SELECT ID FROM SOLICITACOES_PENDENTES"));
}

// The record that a post is going out is synced before the post, but a run pays one sync per
// booking: each answer's commit carries the next order's record.
// A power cut may undo an import, which the next check makes again; never a mark, whose commit
// syncs the imports before it too.
TEST_F(CycleTest, ImportsAreNotSyncedOneByOneAndTheNextMarkSyncsThem)
{
    // Counts file syncs from here on, leaving out those made during SetUp.
    syncs.reset();
    qint64 id = 0;
    for (int i = 0; i < 5; ++i)
        id = OrderStore(db()).storeImported({QStringLiteral("2026-12-12 10:00:00"),
                                             QStringLiteral("I%1").arg(i),
                                             QStringLiteral("Ana"),
                                             {},
                                             {},
                                             {},
                                             {}});
    EXPECT_EQ(syncs.syncs(), 0);
    // Marking one order costs at least one sync, and the five earlier imports become durable with
    // it.
    OrderStore(db()).markDelivered(id);
    EXPECT_GE(syncs.syncs(), 1);
    // Each import also wrote a history row, five in all.
    EXPECT_EQ(db().query("SELECT COUNT(*) AS N FROM HISTORICO_PEDIDOS").integer(0, u"N"), 5);
}

TEST_F(CycleTest, ARunOfBookingsSyncsOncePerBooking)
{
    const struct
    {
        const char *what;
        FakeReply reply;
        const char *mark;
        bool recordsLeft;
    } cases[] = {
        {"booked", FakeReply::json(R"({"response":{"id_mch":"9"}})"), "MACHINE", false},
        {"refused", FakeReply::json(R"({"response":{"erros":["Saldo insuficiente"]}})"), "", false},
        {"unknown", FakeReply::json("<html>Bad gateway</html>", 502), "", true},
    };
    constexpr int orders = 6;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        db().execute("DELETE FROM PEDIDOS");
        // Runs DispatchClaim::prepare again after the orders are cleared, then empties the pending
        // records so the count below reflects only this run.
        DispatchClaim::prepare(db());
        db().execute("DELETE FROM SOLICITACOES_PENDENTES");
        QList<qint64> ids;
        for (int i = 0; i < orders; ++i)
            ids << addOrder(QStringLiteral("S%1").arg(i));
        courier.setReply("POST", "/api/integracao/abrirEntrega", c.reply);
        syncs.reset();

        check().AbrirEntregaAgendarAutomatico(dispatchOn(), events);

        // The bound allows one sync per booking plus one, which is 7 for six orders, against the
        // 12 that separate syncs for each record and each answer would cost.
        EXPECT_LE(syncs.syncs(), orders + 1) << "two syncs a booking would be " << 2 * orders;
        for (const qint64 id : ids)
            EXPECT_EQ(markOf(id), QString::fromUtf8(c.mark));
        // Only the unreadable 502 answer leaves all six pending records behind; booked and refused
        // answers both clear them.
        EXPECT_EQ(db().query("SELECT COUNT(*) AS N FROM SOLICITACOES_PENDENTES").integer(0, u"N"),
                  c.recordsLeft ? orders : 0);
    }
}

TEST_F(CycleTest, PaymentAndMinutesProblemsBookNothing)
{
    CheckInput noPayment = dispatchOn();
    noPayment.dispatch.payment.clear();
    // No order waiting: no message either.
    check().AbrirEntregaAgendarAutomatico(noPayment, events);
    EXPECT_TRUE(events.payment.isEmpty());

    addOrder(QStringLiteral("A1"));
    check().AbrirEntregaAgendarAutomatico(noPayment, events);
    // The message arrives through paymentTypeMissing, not through status.
    EXPECT_EQ(events.payment, QStringList{QStringLiteral("Tipo do pagamento da entrega não especificado!")});

    CheckInput badMinutes = dispatchOn();
    // A letter O in place of a zero makes the minutes unreadable. The check then reports a
    // conversion error and books nothing.
    badMinutes.dispatch.minutes = QStringLiteral("1O");
    check().AbrirEntregaAgendarAutomatico(badMinutes, events);
    EXPECT_EQ(events.status, QStringList{QStringLiteral("ConversionError")});
    EXPECT_TRUE(courier.requests().isEmpty());
}
