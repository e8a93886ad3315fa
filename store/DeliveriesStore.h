#pragma once

#include "store/OrderRecords.h"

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

private:
    Database *db_;
};

} // namespace brisfold
