#pragma once

#include "store/OrderRecords.h"

#include <optional>
#include <vector>

namespace brisfold {

class Database;

// ENTREGAS: the bookings made, one row each, kept 90 days.
class DeliveriesStore final
{
public:
    explicit DeliveriesStore(Database &db)
        : db_(&db)
    {}

    static constexpr int keptDays = 90;

    // A new row for a booking the platform took; inside the caller's transaction when there is
    // one. Makes the table when missing. Throws DatabaseError.
    void add(const BookingRecord &booking);
    // The rows booked more than keptDays ago by the engine's clock. Throws DatabaseError.
    void purgeOld();

    // Bookings to ask the platform about: with an id, neither delivered nor cancelled, booked in
    // the last 13 hours, and not reported missing three times in a row; oldest first. None while
    // the table is missing. Throws DatabaseError.
    std::vector<FollowedDelivery> toFollow();
    // What the platform said of the booking, and when it was asked. Throws DatabaseError.
    void update(qint64 rowId, const DeliveryProgress &progress);
    // The latest booking of each order booked in the last 13 hours, for the cards. None while the
    // table is missing. Throws DatabaseError.
    std::vector<DeliveryOnCard> onBoard();
    // Everything kept of the order's latest booking; none when it has none. Throws DatabaseError.
    std::optional<DeliveryDetails> detailsOf(qint64 orderId);
    // The order's latest booking (ENTREGAS.ID); 0 when it has none. Throws DatabaseError.
    qint64 latestOf(qint64 orderId);
    // The platform knows no such request: counted, and followed no more at the third in a row.
    void countNotFound(qint64 rowId);

private:
    Database *db_;
};

} // namespace brisfold
