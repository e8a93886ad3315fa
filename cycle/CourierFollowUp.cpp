/*
 * Follows each booked courier once per round. It reads the company's account and asks the courier
 * platform about every booking still under way, turning each answer into the progress kept in
 * ENTREGAS. Answers and not-found counts are gathered during the requests and written in one
 * transaction at the end. The latest booking of every order is then read back for the cards. Stage
 * changes are logged and returned, and bookings still searching well past their scheduled moment
 * are reported as unaccepted.
 */
#include "cycle/CourierFollowUp.h"

#include "common/Clock.h"
#include "store/CompanyStore.h"
#include "store/Database.h"
#include "store/DeliveriesStore.h"
#include "supportlog/EventLog.h"

namespace brisfold {

namespace {

QString timeText(const QDateTime &at)
{
    // A moment that is not set gives an empty text.
    return at.isValid() ? at.toString(u"yyyy-MM-dd HH:mm:ss") : QString();
}

// The runs of digits in `text`, however they are separated.
QList<int> numbersIn(const QString &text)
{
    QList<int> numbers;
    // -1 means no digit run is open.
    int value = -1;
    for (const QChar c : text) {
        if (c.isDigit()) {
            value = (value < 0 ? 0 : value * 10) + c.digitValue();
            // A run longer than five digits makes the whole text unreadable, and the empty list
            // then fails the count test in scheduledMoment.
            if (value > 99999)
                return {};
        } else if (value >= 0) {
            // Any non-digit closes a run, so "14h30" and "14:30" both give 14 and 30.
            numbers.append(value);
            value = -1;
        }
    }
    if (value >= 0)
        numbers.append(value);
    return numbers;
}

} // namespace

QDateTime scheduledMoment(const QString &date, const QString &hour)
{
    const QList<int> d = numbersIn(date);
    const QList<int> t = numbersIn(hour);
    // Exactly three date numbers and two hour numbers are needed; "14:30:00" gives three and is
    // unreadable.
    if (d.size() != 3 || t.size() != 2)
        return {};
    // Read day first, then month, then year.
    const QDate day(d[2], d[1], d[0]);
    const QTime time(t[0], t[1]);
    // Qt takes an invalid time as midnight.
    return day.isValid() && time.isValid() ? QDateTime(day, time) : QDateTime();
}

DeliveryProgress progressOf(const DeliveryStatus &s)
{
    DeliveryProgress p;
    p.stage = stageText(s.stage);
    p.code = s.fullCode;
    p.courierName = s.driverName;
    p.courierPhone = s.driverPhone;
    p.plate = s.vehiclePlate;
    p.model = s.vehicleModel;
    p.acceptedAt = timeText(s.acceptedAt);
    p.pickupEtaSeconds = s.acceptEtaSeconds;
    p.atCounterAt = timeText(s.pickupArrival);
    p.leftAt = timeText(s.startTrip);
    p.deliveredAt = timeText(s.finishedAt);
    p.finalValue = s.finalValue;
    p.cancelledAt = timeText(s.cancelledAt);
    p.cancelReason = s.cancelledReason;
    // The canceller's name when the platform gives one, else its cancelledBy field.
    p.cancelledBy = s.cancelledByName.isEmpty() ? s.cancelledBy : s.cancelledByName;
    return p;
}

CourierFollowUp::CourierFollowUp(Database &db, CourierSettings courier, const Clock &clock)
    : db_(db)
    , courier_(std::move(courier))
    , clock_(clock)
{}

FollowUpResult CourierFollowUp::run(const QString &courierKey) const
{
    FollowUpResult result;
    try {
        const std::optional<CompanyProfile> company = CompanyStore(db_).read();
        // Signed out: no request is made, and the result stays empty.
        if (!company)
            return result;
        DeliveriesStore store(db_);
        const CourierClient client(courier_);
        // Kept in one commit at the round's end: one disk sync a round, not one a booking.
        std::vector<std::pair<qint64, DeliveryProgress>> answers;
        std::vector<qint64> missing;
        for (const FollowedDelivery &booking : store.toFollow()) {
            const DeliveryLookup lookup =
                client.requestDetails(courierKey, company->EMAIL, company->SENHA, booking.bookingId);
            ++result.asked;
            // The remaining bookings are not asked this round, and their rows keep what they had.
            if (lookup.outcome == DeliveryLookup::Outcome::Unreachable) {
                ++result.unreachable;
                break;
            }
            if (lookup.outcome == DeliveryLookup::Outcome::NotFound) {
                // Counted in the same closing commit, not acted on here.
                missing.push_back(booking.rowId);
                continue;
            }
            // Any other outcome leaves the booking's row as it is.
            if (lookup.outcome != DeliveryLookup::Outcome::Found)
                continue;
            const DeliveryProgress &progress =
                answers.emplace_back(booking.rowId, progressOf(lookup.status)).second;
            if (lookup.status.stage == DeliveryStage::Searching) {
                const QDateTime due = scheduledMoment(booking.scheduledDate, booking.scheduledTime);
                // Reported every round while the booking stays searching: with a time of 14:30 it
                // is reported from 14:30 plus noCourierMinutes on. An unreadable schedule is never
                // reported.
                if (due.isValid() && due.addSecs(noCourierMinutes * 60) <= clock_.now())
                    result.unaccepted.append(
                        {booking.rowId, booking.orderId, booking.IDPEDIDO, booking.stage, lookup.status});
            }
            // Compared as stage texts against the stage kept in ENTREGAS.
            if (progress.stage == booking.stage)
                continue;
            eventlog::write(eventlog::deliveryStage({booking.IDPEDIDO, booking.bookingId, booking.stage,
                                                     progress.stage, progress.courierName, progress.plate,
                                                     progress.code, progress.cancelReason}));
            result.changes.append(
                {booking.rowId, booking.orderId, booking.IDPEDIDO, booking.stage, lookup.status});
        }
        // If this commit throws, the result still carries the round's changes and unaccepted
        // bookings, but onBoard stays empty.
        db_.transaction([&] {
            for (const auto &[rowId, progress] : answers)
                store.update(rowId, progress);
            for (const qint64 rowId : missing)
                store.countNotFound(rowId);
        });
        // Read after the commit, so the cards show this round's answers.
        result.onBoard = store.onBoard();
    } catch (const DatabaseError &) {
        // The next round asks again.
    }
    return result;
}

} // namespace brisfold
