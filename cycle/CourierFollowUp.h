#pragma once

#include "BuildConfig.h"
#include "courier/CourierClient.h"
#include "courier/DeliveryStatus.h"
#include "store/OrderRecords.h"

#include <QList>
#include <QMetaType>
#include <vector>

namespace brisfold {

class Clock;
class Database;

// A booking whose stage changed in a round.
struct StageChange
{
    qint64 rowId = 0; // ENTREGAS.ID
    qint64 orderId = 0;
    QString IDPEDIDO;
    QString from; // the stage kept before
    DeliveryStatus status;
};

// How one round went.
struct FollowUpResult
{
    QList<StageChange> changes;
    int asked = 0;       // requests made
    int unreachable = 0; // of them, ended without a connection
    // Bookings still without a courier noCourierMinutes after the time they were asked for.
    QList<StageChange> unaccepted;
    // Every order's latest booking after the round, for the cards.
    std::vector<DeliveryOnCard> onBoard;
};

// What ENTREGAS keeps of the platform's answer.
DeliveryProgress progressOf(const DeliveryStatus &status);
// The local time a booking asked its courier for, from its "dd/mm/yyyy" and "hh:nn" in any
// regional separators; invalid when unreadable.
QDateTime scheduledMoment(const QString &date, const QString &time);

// One round of following the booked couriers: a request per booking still under way (see
// DeliveriesStore::toFollow), the answer kept in ENTREGAS, one log line per stage change. A
// round without the platform stops at its first unreachable request: the others would wait out
// the same time-out.
class CourierFollowUp final
{
public:
    // How long a booking may go without a courier past its time before it is reported.
    static constexpr int noCourierMinutes = config::noCourierAlertMinutes;

    CourierFollowUp(Database &db, CourierSettings courier, const Clock &clock);

    // Signed out (no company row) it asks nothing. Never throws: a database fault ends the round
    // with what it had.
    FollowUpResult run(const QString &courierKey) const;

private:
    Database &db_;
    CourierSettings courier_;
    const Clock &clock_;
};

} // namespace brisfold

Q_DECLARE_METATYPE(brisfold::StageChange)
Q_DECLARE_METATYPE(brisfold::FollowUpResult)
