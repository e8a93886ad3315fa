// Orders the marketplace cancels after their import: asked about again at most once every two
// minutes, spread over the checks; kept, told once, and never booked by the automatic dispatch.
#include "cycle/CancellationWatch.h"

#include "CycleFixture.h"
#include "store/CancelledOrdersStore.h"
#include "store/DeliveriesStore.h"

using namespace brisfold;
using namespace brisfold::test;

namespace {

QByteArray detail(bool cancelled)
{
    return QByteArray(R"({"data":{"is_cancelled":)") + (cancelled ? "true" : "false") + "}}";
}

class CancellationWatchTest : public CycleTest
{
protected:
    // The detail requests so far, by order number.
    QMap<QString, int> asked() const
    {
        QMap<QString, int> counts;
        for (const RecordedRequest &r : marketplace.requests())
            if (r.method == "GET" && r.path.startsWith("/alfredo/orders/") && !r.path.contains("search"))
                ++counts[QString::fromUtf8(r.path.mid(int(qstrlen("/alfredo/orders/"))))];
        return counts;
    }

    // A booking of `order` at `stage`, as the follow-up keeps it.
    void booked(qint64 order, const QString &number, const char *stage)
    {
        DeliveriesStore bookings(db());
        bookings.add({order, number, QStringLiteral("7"), {}, {}, {}, {}, {}, true, {}});
        DeliveryProgress p;
        p.stage = QString::fromLatin1(stage);
        bookings.update(bookings.latestOf(order), p);
    }

    std::vector<WatchedOrder> watchNow()
    {
        const MarketplaceClient client(marketplaceSettings(), clock);
        return watch.run(db(), client, QStringLiteral("tok"), clock.now());
    }

    CancellationWatch watch;
};

} // namespace

TEST_F(CancellationWatchTest, EachWatchedOrderIsAskedOnceEveryTwoMinutesAndTheOthersNever)
{
    for (const char *number : {"A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8"})
        addOrder(QString::fromLatin1(number));
    addOrder(QStringLiteral("JA"), 1, "JA ENTREGUE");
    addOrder(QStringLiteral("OLD"), 5);
    booked(addOrder(QStringLiteral("DELIVERED"), 1, "MACHINE"), QStringLiteral("DELIVERED"), "entregue");
    booked(addOrder(QStringLiteral("COMING"), 1, "MACHINE"), QStringLiteral("COMING"), "saiu");
    for (const QString &number : {QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A3"),
                                  QStringLiteral("A4"), QStringLiteral("A5"), QStringLiteral("A6"),
                                  QStringLiteral("A7"), QStringLiteral("A8"), QStringLiteral("COMING")})
        marketplace.setReply("GET", "/alfredo/orders/" + number.toUtf8(), FakeReply::json(detail(false)));

    // Four checks 30 s apart ask about each of the nine once, three at most a check.
    for (int check = 0; check < 4; ++check) {
        const qsizetype before = marketplace.requests().size();
        EXPECT_TRUE(watchNow().empty());
        EXPECT_LE(marketplace.requests().size() - before, 3);
        clock.advance(30);
    }
    const QMap<QString, int> once = asked();
    EXPECT_EQ(once.size(), 9) << QStringList(once.keys()).join(u' ').toStdString();
    for (auto it = once.begin(); it != once.end(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    // Two minutes after the first were asked (the newest orders), the round starts again.
    watchNow();
    EXPECT_EQ(asked().value(QStringLiteral("COMING")), 2);
    EXPECT_EQ(asked().value(QStringLiteral("A1")), 1);
}

TEST_F(CancellationWatchTest, ACancellationIsKeptToldOnceAndNeverBooked)
{
    const qint64 coming = addOrder(QStringLiteral("C1"), 1, "MACHINE");
    booked(coming, QStringLiteral("C1"), "aceita");
    const qint64 waiting = addOrder(QStringLiteral("C2"));
    const qint64 kept = addOrder(QStringLiteral("C3"));
    marketplace.setReply("GET", "/alfredo/orders/C1", FakeReply::json(detail(true)));
    marketplace.setReply("GET", "/alfredo/orders/C2", FakeReply::json(R"({"data":{"is_cancelled":"true"}})"));
    marketplace.setReply("GET", "/alfredo/orders/C3", FakeReply::json(detail(false)));

    std::vector<WatchedOrder> found;
    for (int check = 0; check < 4; ++check, clock.advance(30))
        for (const WatchedOrder &order : watchNow())
            found.push_back(order);
    // The newest first: C3, then C2, then C1.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].IDPEDIDO, u"C2");
    EXPECT_FALSE(found[0].courierUnderWay);
    EXPECT_EQ(found[1].IDPEDIDO, u"C1");
    EXPECT_TRUE(found[1].courierUnderWay);
    EXPECT_EQ(CancelledOrdersStore(db()).all(), (QSet<qint64>{coming, waiting}));
    clock.advance(300);
    EXPECT_TRUE(watchNow().empty()) << "told once";
    EXPECT_EQ(asked().value(QStringLiteral("C1")), 1) << "no longer watched";
    EXPECT_EQ(markOf(coming), u"MACHINE") << "PEDIDOS is left as it is";

    // The automatic dispatch books the order still standing, never the cancelled one.
    check().AbrirEntregaAgendarAutomatico(dispatchOn(), events);
    EXPECT_EQ(postedOrders(), QStringList{QStringLiteral("aiqfome C3")});
    EXPECT_EQ(markOf(kept), u"MACHINE");
    EXPECT_EQ(markOf(waiting), QString());
}

TEST_F(CancellationWatchTest, TheCheckWatchesWithItsTokenOnlyWhileSignedIn)
{
    addOrder(QStringLiteral("S1"));
    marketplace.setReply("GET", "/alfredo/orders/S1", FakeReply::json(detail(true)));
    CancellationWatch checkWatch;
    const MarketplaceCheck watching(db(), marketplaceSettings(), courierSettings(), clock, &checkWatch);
    db().execute(
        "INSERT INTO CONFIGDELIVERY (IDORIGEM, ORIGEM, LOGIN, SENHA) VALUES (1, 'AIQFOME', 'l', 's')");
    events.loggedIn = false;
    watching.run(CheckInput{}, events);
    EXPECT_FALSE(asked().contains(QStringLiteral("S1")));
    events.loggedIn = true;
    watching.run(CheckInput{}, events);
    EXPECT_EQ(asked().value(QStringLiteral("S1")), 1);
    EXPECT_EQ(marketplace.lastRequest().header("authorization"), "Bearer tok");
    EXPECT_EQ(events.cancelled, QStringList{QStringLiteral("S1")});
}

// The import has just read a new order's detail: the same check does not ask about it again.
TEST_F(CancellationWatchTest, AnOrderJustImportedIsNotAskedAboutAgainInTheSameCheck)
{
    // Today, for the search's window, and recent by the engine's clock, for the watch's.
    clock.set(QDateTime::currentDateTimeUtc());
    const QByteArray now = QDateTime::currentDateTimeUtc().toString(u"yyyy-MM-dd HH:mm:ss").toUtf8();
    marketplace.setReply("GET", "/alfredo/orders/search",
                         FakeReply::json(R"({"data":[{"order_id":"N1","created_at":")" + now +
                                         R"(","is_read":true,"is_ready":false,"order_is_pickup":false}]})"));
    marketplace.setReply(
        "GET", "/alfredo/orders/N1",
        FakeReply::json(R"({"data":{"is_ready":false,"is_pickup":false,"is_read":true,"is_cancelled":false,)"
                        R"("is_delivered":false,"created_at":")" +
                        now +
                        R"(","user":{"name":"Ana","surname":"S","address":{"street_name":"R","number":"1",)"
                        R"("complement":"","reference":"","phone":"44","mobile_phone":"","city_name":"C",)"
                        R"("state_uf":"PR","latitude":"-23","longitude":"-51"}}}})"));
    CancellationWatch checkWatch;
    const MarketplaceCheck watching(db(), marketplaceSettings(), courierSettings(), clock, &checkWatch);
    db().execute(
        "INSERT INTO CONFIGDELIVERY (IDORIGEM, ORIGEM, LOGIN, SENHA) VALUES (1, 'AIQFOME', 'l', 's')");
    events.loggedIn = true;
    watching.run(CheckInput{}, events);
    ASSERT_EQ(db().query("SELECT COUNT(*) AS N FROM PEDIDOS WHERE IDPEDIDO = 'N1'").integer(0, u"N"), 1);
    EXPECT_EQ(asked().value(QStringLiteral("N1")), 1) << "only the import's read";
}

// Cancelled while the automatic dispatch was off: the check that finds it on again asks about each
// waiting order before booking it, not only its share of the round.
TEST_F(CancellationWatchTest, TheDispatchSwitchedOnAgainAsksAboutEveryWaitingOrderBeforeBookingIt)
{
    CancellationWatch checkWatch;
    const MarketplaceCheck watching(db(), marketplaceSettings(), courierSettings(), clock, &checkWatch);
    db().execute(
        "INSERT INTO CONFIGDELIVERY (IDORIGEM, ORIGEM, LOGIN, SENHA) VALUES (1, 'AIQFOME', 'l', 's')");
    for (int n = 1; n <= 8; ++n) {
        const QString number = QStringLiteral("W%1").arg(n);
        addOrder(number);
        marketplace.setReply("GET", "/alfredo/orders/" + number.toUtf8(), FakeReply::json(detail(false)));
    }
    // Dispatch off: four checks ask two each, W8 and W7 first, W6 and W5 at the second.
    for (int check = 0; check < 4; ++check, clock.advance(30))
        watching.run(CheckInput{}, events);
    EXPECT_TRUE(posted().isEmpty());
    ASSERT_EQ(asked().value(QStringLiteral("W5")), 1);

    // W5 is cancelled now; its turn would come in a minute, the dispatch is switched on at once.
    marketplace.setReply("GET", "/alfredo/orders/W5", FakeReply::json(detail(true)));
    watching.run(dispatchOn(), events);
    EXPECT_EQ(events.cancelled, QStringList{QStringLiteral("W5")});
    QStringList expected;
    for (const char *number : {"W1", "W2", "W3", "W4", "W6", "W7", "W8"})
        expected << QStringLiteral("aiqfome ") + QString::fromLatin1(number);
    QStringList booked = postedOrders();
    booked.sort();
    EXPECT_EQ(booked, expected);

    // Booked, they are back to the round's share: the next check asks two at most.
    const QMap<QString, int> before = asked();
    clock.advance(30);
    watching.run(dispatchOn(), events);
    const QMap<QString, int> after = asked();
    int more = 0;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        more += it.value() - before.value(it.key());
    EXPECT_LE(more, 2);
}
