// Following the booked couriers: one request per booking still under way, with the courier
// platform's credentials; what it says kept in ENTREGAS; the stage changes handed on.
#include "CycleFixture.h"
#include "cycle/CourierFollowUp.h"
#include "cycle/FollowUpRunner.h"
#include "store/DeliveriesStore.h"
#include "store/DispatchClaim.h"

#include <QSignalSpy>

using namespace brisfold;
using namespace brisfold::test;

namespace {

// Path prefix of courier status requests. askedPaths strips it, so each request reads as its
// booking id.
const QByteArray requestPath = "/api/integracao/v1/request/";

// A courier status in the accepted stage, with driver details and a pickup estimate of 420
// seconds. The cpf field is present so tests can check that it is never stored.
const QByteArray accepted = R"({"data":{"request_id":"11","external_id":"aiqfome A1","full_code":"ACCEPTED",
    "driver":{"name":"João Silva","phone":"44999990000","vehicle_plate":"ABC1D23","vehicle_model":"CG 160",
    "cpf":"123.456.789-00"},
    "progress":{"accepted_at":"2024-03-15T14:21:10-03:00","accept_eta_seconds":"420"}}})";

class FollowUp : public CycleTest
{
protected:
    void SetUp() override
    {
        CycleTest::SetUp();
        DispatchClaim::prepare(db());
    }

    // A booking kept as the booking procedure keeps it, booked `hoursAgo` hours ago.
    qint64 keep(const char *bookingId, double hoursAgo = 0.1, const char *stage = nullptr,
                const QString &scheduledDate = {}, const QString &scheduledTime = {})
    {
        // The order's IDPEDIDO is the booking id with an A in front, so "51" gives A51, the name
        // under which overdue bookings are reported.
        const qint64 order = addOrder(QStringLiteral("A%1").arg(QString::fromLatin1(bookingId)));
        // The booking is added through DeliveriesStore rather than raw SQL, so the row has the
        // shape that follow-up reads.
        DeliveriesStore(db()).add({order,
                                   QStringLiteral("A%1").arg(QString::fromLatin1(bookingId)),
                                   QString::fromLatin1(bookingId),
                                   scheduledDate,
                                   scheduledTime,
                                   {},
                                   {},
                                   {},
                                   true,
                                   {}});
        // The new row is taken as the largest ID, which holds because bookings are kept one after
        // another on one connection.
        const qint64 row = db().query("SELECT MAX(ID) AS ID FROM ENTREGAS").integer(0, u"ID");
        // The age is set in whole minutes against SQLite's clock, so 0.1 hours becomes "-6
        // minutes" and 14 hours becomes "-840 minutes".
        db().execute(
            "UPDATE ENTREGAS SET SOLICITADA_EM = strftime('%Y-%m-%d %H:%M:%S', 'now', :AGE) WHERE ID = :ID",
            {{":AGE", QStringLiteral("-%1 minutes").arg(qRound(hoursAgo * 60))}, {":ID", row}});
        if (stage)
            db().execute("UPDATE ENTREGAS SET ETAPA = :S WHERE ID = :ID",
                         {{":S", QString::fromLatin1(stage)}, {":ID", row}});
        return row;
    }

    QList<QByteArray> askedPaths() const
    {
        QList<QByteArray> paths;
        for (const RecordedRequest &r : courier.requests())
            if (r.path.startsWith(requestPath))
                paths << r.method + ' ' + r.path.mid(requestPath.size());
        return paths;
    }

    FollowUpResult round()
    {
        // A new follow-up per round, with "key" as the courier key that tests expect in the
        // api-key header.
        return CourierFollowUp(db(), courierSettings(), clock).run(QStringLiteral("key"));
    }
};

} // namespace

TEST_F(FollowUp, OneRequestPerBookingUnderWayWithThePlatformsCredentials)
{
    // Of the five bookings, only 11 is still under way. 12 and 13 have reached final stages, 14
    // was booked fourteen hours ago, and the last has an empty booking id, so only 11 is asked
    // about.
    const qint64 active = keep("11");
    keep("12", 0.1, "entregue");
    keep("13", 0.1, "cancelada");
    keep("14", 14);
    keep("", 0.1);
    courier.setReply("GET", requestPath + "11", FakeReply::json(accepted));

    const FollowUpResult result = round();

    EXPECT_EQ(askedPaths(), QList<QByteArray>{"GET 11"});
    const RecordedRequest asked = courier.lastRequest();
    EXPECT_EQ(asked.header("api-key"), "key");
    // The basic credentials are the company row's EMAIL and SENHA joined by a colon and
    // base64-encoded.
    EXPECT_EQ(asked.header("authorization"), "Basic " + QByteArray("loja@x.com:pw").toBase64());
    EXPECT_TRUE(asked.body.isEmpty());
    ASSERT_EQ(result.changes.size(), 1);
    EXPECT_EQ(result.changes.first().rowId, active);
    // A newly kept booking starts in the stage "procurando", which the change reports as the stage
    // it left.
    EXPECT_EQ(result.changes.first().from, QStringLiteral("procurando"));
    EXPECT_EQ(result.changes.first().status.stage, DeliveryStage::Accepted);
    const ResultSet kept =
        db().query("SELECT ETAPA, ENTREGADOR, TELEFONE, PLACA, MODELO, PREVISAO_COLETA, CODIGO, ACEITA_EM, "
                   "VERIFICADA_EM FROM ENTREGAS WHERE ID = :ID",
                   {{":ID", active}});
    EXPECT_EQ(kept.text(0, u"ETAPA"), QStringLiteral("aceita"));
    EXPECT_EQ(kept.text(0, u"ENTREGADOR"), QStringLiteral("João Silva"));
    EXPECT_EQ(kept.text(0, u"PLACA"), QStringLiteral("ABC1D23"));
    EXPECT_EQ(kept.integer(0, u"PREVISAO_COLETA"), 420);
    EXPECT_EQ(kept.text(0, u"CODIGO"), QStringLiteral("ACCEPTED"));
    EXPECT_FALSE(kept.text(0, u"ACEITA_EM").isEmpty());
    EXPECT_FALSE(kept.text(0, u"VERIFICADA_EM").isEmpty());
    // Every stored value is joined and searched for the CPF's leading digits, so the CPF may
    // appear in no column.
    EXPECT_TRUE(TestDatabase::contents(db(), "SELECT * FROM ENTREGAS").join(u'|').indexOf(u"123.456") < 0)
        << "the courier's CPF is never kept";

    // Every order's latest booking goes to the cards, the finished ones too.
    ASSERT_EQ(result.onBoard.size(), 4u) << "not the one booked 14 hours ago";
    const auto onCard = std::find_if(result.onBoard.begin(), result.onBoard.end(),
                                     [&](const DeliveryOnCard &d) { return d.stage == u"aceita"; });
    ASSERT_NE(onCard, result.onBoard.end());
    EXPECT_EQ(onCard->courierName, QStringLiteral("João Silva"));
    EXPECT_EQ(onCard->pickupEtaSeconds, 420);

    // The same stage again is no change.
    EXPECT_TRUE(round().changes.isEmpty());
}

TEST_F(FollowUp, ThreeAnswersOfNoSuchRequestInARowEndTheFollowing)
{
    keep("21");
    // A 404 counts as no such request. Each round still asks until three such misses have
    // accumulated.
    courier.setReply("GET", requestPath + "21", FakeReply::json(R"({"message":"not found"})", 404));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(round().asked, 1);
    // The fourth round asks nothing, so over all rounds the courier sees exactly three requests.
    EXPECT_EQ(round().asked, 0);
    EXPECT_EQ(askedPaths().size(), 3);
}

TEST_F(FollowUp, SignedOutOrWithoutThePlatformTheRoundAsksNothingMoreThanOnce)
{
    keep("31");
    keep("32");
    // No listener at the platform's address: the first failure ends the round.
    CourierSettings nowhere = courierSettings();
    // Port 1 on loopback has no listener, so the connection fails and the round stops after its
    // first booking.
    nowhere.baseUrl = QStringLiteral("https://127.0.0.1:1");
    const FollowUpResult unreachable = CourierFollowUp(db(), nowhere, clock).run(QStringLiteral("key"));
    EXPECT_EQ(unreachable.asked, 1);
    EXPECT_EQ(unreachable.unreachable, 1);

    // Without the company row there are no credentials, and the round asks nothing at all.
    db().execute("DELETE FROM EMPRESA");
    EXPECT_EQ(round().asked, 0);
    EXPECT_TRUE(askedPaths().isEmpty());
}

TEST_F(FollowUp, TheRunnerAsksOnlyWhileSignedInAndOneRoundAtATime)
{
    keep("41");
    courier.setReply("GET", requestPath + "41", FakeReply::json(accepted));
    bool signedIn = false;
    FollowUpRunner runner(
        db(), courierSettings(), clock, [&] { return signedIn; }, [] { return QStringLiteral("key"); });
    QSignalSpy changes(&runner, &FollowUpRunner::stageChanged);
    QSignalSpy ended(&runner, &FollowUpRunner::roundEnded);
    // Signed out, runNow returns false and starts no round.
    EXPECT_FALSE(runner.runNow());
    signedIn = true;
    EXPECT_TRUE(runner.runNow());
    // The first round is still running in the background, so this second request is turned down.
    EXPECT_FALSE(runner.runNow()) << "never two rounds at once";
    // Waits up to ten seconds for the background round. Its one acceptance must arrive as exactly
    // one stage change.
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(askedPaths().size(), 1);
}

TEST_F(FollowUp, ABookingStillWithoutACourierFiveMinutesPastItsTimeIsReported)
{
    // The clock stands at 14:20:45 on 15 March 2024.
    const struct
    {
        const char *id;
        const char *date;
        const char *time;
        bool reported;
    } cases[] = {
        {"51", "15/03/2024", "14:15", true},  // five minutes and more past
        {"52", "15/03/2024", "14:16", false}, // not yet
        {"53", "15.03.2024", "14:00", true},  // other regional separators
        {"54", "14/03/2024", "23:59", true},  // the day before
        {"55", "", "", false},                // no time kept
        {"56", "15/03/2024", "25:99", false}, // unreadable
    };
    // Each of these bookings answers with the NEW stage, so none has a courier yet.
    for (const auto &c : cases) {
        keep(c.id, 0.1, nullptr, QString::fromLatin1(c.date), QString::fromLatin1(c.time));
        courier.setReply("GET", requestPath + c.id,
                         FakeReply::json(R"({"request_id":"x","full_code":"NEW"})"));
    }
    // This booking is long past its time but already accepted, so it is never reported.
    keep("57", 0.1, nullptr, QStringLiteral("15/03/2024"), QStringLiteral("14:00"));
    courier.setReply("GET", requestPath + "57", FakeReply::json(accepted));

    // With the clock at 14:20:45, a booking due at 14:15 is 5 min 45 s past its time and is
    // reported, while one due at 14:16 is only 4 min 45 s past. The expected list follows the
    // order in which the bookings were kept.
    QStringList reported;
    for (const StageChange &c : round().unaccepted)
        reported << c.IDPEDIDO;
    EXPECT_EQ(reported, (QStringList{QStringLiteral("A51"), QStringLiteral("A53"), QStringLiteral("A54")}));
}
