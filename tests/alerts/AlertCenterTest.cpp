/*
 * Exercises AlertCenter with a settable clock, a sound that counts plays and a surface that
 * records notices, tooltips and flashes, so no platform is involved. The fixture passes the center
 * a callback that plays the recording sound. pass() moves the clock one second at a time and calls
 * tick(), as the repeat timer would. The tests cover the ten-second repetition, one notice per
 * check, alerts that stay quiet until acknowledged, outage and recovery notices, the tooltip, the
 * sound switch, and questions that are handed over at the acknowledgement or put off.
 */
#include "alerts/AlertCenter.h"

#include "platform/AlertSound.h"
#include "support/SettableClock.h"

#include <gtest/gtest.h>

namespace brisfold::test {
namespace {

class RecordingSound final : public AlertSound
{
public:
    void play() override { ++plays; }
    int plays = 0;
};

class RecordingSurface final : public AlertSurface
{
public:
    void notify(const QString &text) override { notices << text; }
    void setToolTip(const QString &text) override { toolTip = text; }
    void flash() override { ++flashes; }
    QStringList notices;
    QString toolTip;
    int flashes = 0;
};

StoredOrder order(const QString &number, const QString &customer = QStringLiteral("Maria Silva"))
{
    // Every test order arrives at the same fixed time; only the number and the customer vary.
    return StoredOrder{number, customer, QStringLiteral("2024-03-15 19:00:00")};
}

CheckSummary connected()
{
    CheckSummary summary;
    summary.marketplaceTried = true;
    summary.marketplaceConnected = true;
    return summary;
}

// The marketplace was tried but not connected: the failing summary for the outage test.
CheckSummary unreachable()
{
    CheckSummary summary;
    summary.marketplaceTried = true;
    return summary;
}

class AlertCenterTest : public ::testing::Test
{
protected:
    SettableClock clock{QDateTime(QDate(2024, 3, 15), QTime(19, 0, 0))};
    RecordingSound sound;
    RecordingSurface surface;
    // Declared after clock, sound and surface, so those members are built before the center that
    // refers to them.
    AlertCenter center{[this] { sound.play(); }, surface, clock};

    // Moves the clock a second at a time, as the repeat timer would tick.
    void pass(int seconds)
    {
        for (int i = 0; i < seconds; ++i) {
            clock.advance(1);
            center.tick();
        }
    }
};

TEST_F(AlertCenterTest, ANewOrderSoundsAtOnceRepeatsEveryTenSecondsUntilAcknowledged)
{
    center.orderStored(order(QStringLiteral("12345")));
    EXPECT_EQ(sound.plays, 1) << "at once, before the check ends";
    EXPECT_EQ(surface.flashes, 1);
    // After nine seconds there is still one play; the tenth second brings the second play, so the
    // repetition is exactly ten seconds.
    pass(9);
    EXPECT_EQ(sound.plays, 1);
    pass(1);
    EXPECT_EQ(sound.plays, 2);
    pass(10);
    EXPECT_EQ(sound.plays, 3);

    center.acknowledge();
    EXPECT_FALSE(center.isActive());
    pass(60);
    EXPECT_EQ(sound.plays, 3);
}

TEST_F(AlertCenterTest, MoreNewOrdersBeforeTheAcknowledgementKeepOneRepetition)
{
    center.orderStored(order(QStringLiteral("1")));
    center.checkEnded(connected());
    pass(5);
    // The second order comes five seconds into the standing alert and does not restart it: the
    // next play still falls at second ten from the first order.
    center.orderStored(order(QStringLiteral("2")));
    center.checkEnded(connected());
    EXPECT_EQ(sound.plays, 1) << "the standing alert is not started again";
    pass(5);
    EXPECT_EQ(sound.plays, 2) << "still on the first alert's ten seconds";
    pass(9);
    EXPECT_EQ(sound.plays, 2);
    EXPECT_EQ(surface.flashes, 1);
}

TEST_F(AlertCenterTest, OneNotificationPerCheckNamesTheOrderOrTheCount)
{
    // The trailing space in the customer's name is gone from the expected notice "... 12345 —
    // Maria Silva".
    center.orderStored(order(QStringLiteral("12345"), QStringLiteral("Maria Silva ")));
    EXPECT_TRUE(surface.notices.isEmpty()) << "told when the check ends";
    center.checkEnded(connected());
    center.orderStored(order(QStringLiteral("2")));
    center.orderStored(order(QStringLiteral("3")));
    center.orderStored(order(QStringLiteral("4")));
    center.checkEnded(connected());
    // A check that stored nothing new adds no notice, so three orders in one check give exactly
    // two notices in all.
    center.checkEnded(connected());
    EXPECT_EQ(surface.notices, (QStringList{QStringLiteral("Novo pedido aiqfome 12345 — Maria Silva"),
                                            QStringLiteral("3 novos pedidos aiqfome")}));
}

TEST_F(AlertCenterTest, ABookingFailingAtEveryCheckAlertsOnceUntilAcknowledged)
{
    for (int check = 0; check < 3; ++check) {
        // The same order failing with the same text at each of three checks; thirty seconds pass
        // between checks.
        center.bookingFailed(QStringLiteral("12345"), QStringLiteral(" - Saldo insuficiente"));
        center.checkEnded(connected());
        pass(30);
    }
    EXPECT_EQ(surface.notices,
              QStringList{QStringLiteral(
                  "Falha ao solicitar entregador — pedido aiqfome 12345: - Saldo insuficiente")});
    EXPECT_EQ(surface.flashes, 1);
    const int playsBefore = sound.plays;
    // Worked out: one play at once, then one every ten seconds over 3 × 30 = 90 seconds, which is
    // 9 more plays.
    EXPECT_EQ(playsBefore, 1 + 9) << "one alert, repeating over the 90 seconds";

    // A failure of a different order is told even while the first order's alert stands.
    center.bookingFailed(QStringLiteral("777"), QStringLiteral("Sem saldo"));
    EXPECT_EQ(surface.notices.size(), 2) << "another order's failure is told";

    center.acknowledge();
    center.bookingFailed(QStringLiteral("12345"), QStringLiteral(" - Saldo insuficiente"));
    EXPECT_EQ(surface.notices.size(), 3) << "after the acknowledgement it alerts again";
    EXPECT_TRUE(center.isActive());
}

TEST_F(AlertCenterTest, ThreeFailedChecksGiveOneOutageNoticeThenOneRecovery)
{
    struct Service
    {
        const char *name;
        CheckSummary failed;
        CheckSummary succeeded;
        QString outage;
        QString recovery;
    };
    // For the courier platform, a failed check is one in which every post went unreached (2 of 2);
    // one answered post out of two counts as reached.
    CheckSummary courierUnreached = connected();
    courierUnreached.bookingsPosted = 2;
    courierUnreached.bookingsUnreached = 2;
    CheckSummary courierAnswered = connected();
    courierAnswered.bookingsPosted = 2;
    courierAnswered.bookingsUnreached = 1;
    const Service services[] = {
        {"marketplace", unreachable(), connected(), QStringLiteral("Aiqfome sem conexão desde 19:00"),
         QStringLiteral("Aiqfome conectado novamente")},
        {"courier platform", courierUnreached, courierAnswered,
         QStringLiteral("Trevant sem conexão desde 19:00"), QStringLiteral("Trevant conectada novamente")},
    };
    for (const Service &service : services) {
        SCOPED_TRACE(service.name);
        // The clock starts at 19:00:40 and the outage notice reads "desde 19:00", so the time is
        // given to the minute.
        SettableClock at{QDateTime(QDate(2024, 3, 15), QTime(19, 0, 40))};
        RecordingSurface seen;
        AlertCenter watch{[this] { sound.play(); }, seen, at};
        // Starting with a success means the outage is counted from a connected state; five
        // failures 30 seconds apart then give only one outage notice.
        watch.checkEnded(service.succeeded);
        for (int check = 0; check < 5; ++check) {
            watch.checkEnded(service.failed);
            at.advance(30);
        }
        // A check that posted nothing says nothing about the courier platform.
        watch.checkEnded(CheckSummary{});
        watch.checkEnded(service.succeeded);
        watch.checkEnded(service.succeeded);
        EXPECT_EQ(seen.notices, (QStringList{service.outage, service.recovery}));
    }
}

TEST_F(AlertCenterTest, TheToolTipShowsTheCountLineAndTheLastSuccessfulCheck)
{
    center.setCountLine(QStringLiteral("3 PEDIDOS INTEGRADOS"));
    EXPECT_EQ(surface.toolTip, u"3 PEDIDOS INTEGRADOS");
    clock.set(QDateTime(QDate(2024, 3, 15), QTime(19, 4, 5)));
    center.checkEnded(connected());
    clock.advance(30);
    // A failed check leaves the tooltip's time at the last successful check, 19:04:05, joined to
    // the count line by a line break.
    center.checkEnded(unreachable());
    EXPECT_EQ(surface.toolTip, u"3 PEDIDOS INTEGRADOS\nÚltima verificação: 19:04:05");
}

TEST_F(AlertCenterTest, WithTheSoundOffTheAlertStillFlashesAndNotifies)
{
    center.setSoundOn(false);
    center.orderStored(order(QStringLiteral("1")));
    center.checkEnded(connected());
    pass(30);
    EXPECT_EQ(sound.plays, 0);
    EXPECT_EQ(surface.flashes, 1);
    EXPECT_EQ(surface.notices.size(), 1);
    // Turning the sound back on while the alert stands makes the next repetition audible.
    center.setSoundOn(true);
    pass(10);
    EXPECT_EQ(sound.plays, 1) << "switched on again, the standing alert is heard";
}

TEST_F(AlertCenterTest, AnUnknownBookingAlertsOnceAndIsHandedOverToBeAskedAtTheAcknowledgement)
{
    QList<UnknownBooking> asked;
    QObject::connect(&center, &AlertCenter::unknownBookingsToAsk,
                     [&](const QList<UnknownBooking> &bookings) { asked += bookings; });
    center.bookingOutcomeUnknown(7, QStringLiteral("12345"));
    center.checkEnded(connected());
    // The same booking found again before the acknowledgement neither plays nor notifies a second
    // time.
    center.bookingOutcomeUnknown(7, QStringLiteral("12345"));
    EXPECT_EQ(sound.plays, 1);
    EXPECT_EQ(surface.notices.size(), 1);

    center.acknowledge();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.front().orderId, 7);
    EXPECT_EQ(asked.front().orderNumber, u"12345");

    // Found again by the next check while the question stands: no second alert.
    center.bookingOutcomeUnknown(7, QStringLiteral("12345"));
    EXPECT_FALSE(center.isActive());
    // Answered, and its post again ended unknown: it alerts again.
    center.unknownBookingSettled(7);
    center.bookingOutcomeUnknown(7, QStringLiteral("12345"));
    EXPECT_TRUE(center.isActive());
}

// On a busy day every click acknowledges something: a question put off must not stand over the
// window again at each of them, only once its minutes are up, with an alert of its own.
TEST_F(AlertCenterTest, QuestionsPutOffComeBackOnlyWhenTheirMinutesAreUp)
{
    QList<UnknownBooking> unknownAsked;
    QList<CancelledDelivery> cancelledAsked;
    QObject::connect(&center, &AlertCenter::unknownBookingsToAsk,
                     [&](const QList<UnknownBooking> &bookings) { unknownAsked += bookings; });
    QObject::connect(&center, &AlertCenter::cancelledDeliveriesToAsk,
                     [&](const QList<CancelledDelivery> &deliveries) { cancelledAsked += deliveries; });
    // The fields are given positionally; orderId is the second, 8, as the later check on
    // cancelledAsked shows.
    const CancelledDelivery cancelled{40, 8, QStringLiteral("222"), QStringLiteral("Sem entregadores")};
    center.bookingOutcomeUnknown(7, QStringLiteral("111"));
    // Answered with true; from here this delivery, like the unknown booking put off below, alerts
    // and is asked only once putOffMinutes have passed.
    center.cancelledDeliveryAnswered(cancelled, true);
    center.acknowledge();
    ASSERT_EQ(unknownAsked.size(), 1);
    center.unknownBookingPutOff(7);
    unknownAsked.clear();
    // Kept so the clock can later be set to exactly putOffMinutes after the put-off.
    const QDateTime putOffAt = clock.now();

    // Four busy minutes: the checks find the unknown booking again, new orders alert and are
    // acknowledged; nothing put off alerts or is asked.
    for (int check = 0; check < 8; ++check) {
        center.bookingOutcomeUnknown(7, QStringLiteral("111"));
        center.orderStored(order(QString::number(check)));
        center.checkEnded(connected());
        center.acknowledge();
        clock.advance(30);
    }
    EXPECT_TRUE(unknownAsked.isEmpty());
    EXPECT_TRUE(cancelledAsked.isEmpty());
    EXPECT_FALSE(center.isActive());
    EXPECT_FALSE(surface.notices.contains(QStringLiteral("Entrega do pedido aiqfome 222 cancelada pela "
                                                         "Trevant: Sem entregadores")));

    // Due: each alerts once more and is asked at the acknowledgement.
    clock.set(putOffAt.addSecs(AlertCenter::putOffMinutes * 60));
    const int played = sound.plays;
    center.bookingOutcomeUnknown(7, QStringLiteral("111"));
    center.checkEnded(connected());
    EXPECT_TRUE(center.isActive());
    EXPECT_GT(sound.plays, played);
    EXPECT_TRUE(surface.notices.contains(QStringLiteral("Entrega do pedido aiqfome 222 cancelada pela "
                                                        "Trevant: Sem entregadores")));
    center.acknowledge();
    ASSERT_EQ(unknownAsked.size(), 1);
    EXPECT_EQ(unknownAsked.front().orderId, 7);
    ASSERT_EQ(cancelledAsked.size(), 1);
    EXPECT_EQ(cancelledAsked.front().orderId, 8);
    // A second acknowledgement with nothing new asks neither question again.
    center.acknowledge();
    EXPECT_EQ(unknownAsked.size(), 1) << "asked once";
    EXPECT_EQ(cancelledAsked.size(), 1);
}

} // namespace
} // namespace brisfold::test
