#pragma once

#include "store/OrderRecords.h"

#include <QDateTime>
#include <QHash>
#include <vector>

namespace brisfold {

class Database;
class MarketplaceClient;

// The marketplace may cancel an order after it was imported. Each check asks it again about the
// orders of the last four hours that may still be cancelled, each at most once every two minutes,
// about a quarter of them per check, the newly imported and then the longest unasked first, so
// the requests spread over the checks. Kept between checks; used by one check at a time, on the check's
// worker.
class CancellationWatch final
{
public:
    static constexpr int intervalSeconds = 120;
    // Checks between two requests about one order: every 30 s, four to the two minutes.
    static constexpr int checksPerRound = 4;

    // An order the automatic dispatch is about to book is asked about first unless asked this
    // recently (the import's own read, or the check before).
    static constexpr int beforeBookingSeconds = 25;

    // The orders found cancelled now, each kept in PEDIDOS_CANCELADOS. With `beforeDispatch`, every
    // order waiting for a courier is asked about too, beyond the check's share, so an order
    // cancelled while the dispatch was off or its bookings were refused is not booked. Never
    // throws: a database fault ends the watch for this check.
    std::vector<WatchedOrder> run(Database &db, const MarketplaceClient &client, const QString &token,
                                  const QDateTime &now, bool beforeDispatch = false);

    // The import has just read the order's detail: that counts as asking about it.
    void justRead(qint64 orderId, const QDateTime &now) { asked_.insert(orderId, now); }

private:
    QHash<qint64, QDateTime> asked_;
};

} // namespace brisfold
