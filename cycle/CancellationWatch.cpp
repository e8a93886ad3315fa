/*
 * Decides which watched orders to ask the marketplace about in one check, and records the answers.
 * The remembered ask times in asked_ are first trimmed to the orders still watched. The due orders
 * are then ranked and cut to a per-check quota, and before a dispatch the orders waiting for a
 * courier are added. Each answer stamps the order's time; an order newly found cancelled is
 * stored, logged and returned.
 */
#include "cycle/CancellationWatch.h"

#include "marketplace/MarketplaceClient.h"
#include "store/CancelledOrdersStore.h"
#include "store/Database.h"
#include "supportlog/EventLog.h"

#include <algorithm>

namespace brisfold {

std::vector<WatchedOrder> CancellationWatch::run(Database &db, const MarketplaceClient &client,
                                                 const QString &token, const QDateTime &now,
                                                 bool beforeDispatch)
{
    // Declared outside the try, so the orders already stored as cancelled before a database fault
    // are still returned.
    std::vector<WatchedOrder> cancelled;
    // Without a token nothing is asked, and the ask times stay as they were.
    if (token.isEmpty())
        return cancelled;
    try {
        CancelledOrdersStore store(db);
        std::vector<WatchedOrder> watched = store.toWatch();
        // Orders no longer watched are forgotten.
        QHash<qint64, QDateTime> stillWatched;
        for (const WatchedOrder &order : watched)
            if (const auto at = asked_.constFind(order.ID); at != asked_.constEnd())
                stillWatched.insert(order.ID, *at);
        asked_ = std::move(stillWatched);

        // The ceiling of watched over checksPerRound: 10 watched gives (10 + 3) / 4 = 3 per check,
        // so each order can be asked once in four checks; no watched orders gives 0.
        const qsizetype quota = (qsizetype(watched.size()) + checksPerRound - 1) / checksPerRound;
        std::vector<WatchedOrder> due;
        for (const WatchedOrder &order : watched) {
            const QDateTime last = asked_.value(order.ID);
            // Due when never asked, or asked intervalSeconds or more ago.
            if (!last.isValid() || last.secsTo(now) >= intervalSeconds)
                due.push_back(order);
        }
        // Never asked first, the newest of them first (a customer cancels soon after ordering);
        // then the longest ago.
        std::sort(due.begin(), due.end(), [this](const WatchedOrder &a, const WatchedOrder &b) {
            const QDateTime x = asked_.value(a.ID), y = asked_.value(b.ID);
            if (x.isValid() != y.isValid())
                return !x.isValid();
            // Among the never asked the higher ID goes first; among the asked, the older time goes
            // first, then the lower ID, so the order is total.
            return x.isValid() ? (x != y ? x < y : a.ID < b.ID) : a.ID > b.ID;
        });
        if (qsizetype(due.size()) > quota)
            due.resize(size_t(quota));
        if (beforeDispatch) {
            for (const WatchedOrder &order : watched) {
                const QDateTime last = asked_.value(order.ID);
                const bool recent = last.isValid() && last.secsTo(now) < beforeBookingSeconds;
                const bool inDue = std::any_of(due.cbegin(), due.cend(),
                                               [&order](const WatchedOrder &d) { return d.ID == order.ID; });
                // These go beyond the quota; an order already in due is not added twice.
                if (order.awaitingCourier && !recent && !inDue)
                    due.push_back(order);
            }
        }
        for (const WatchedOrder &order : due) {
            const std::optional<bool> isCancelled = client.isCancelled(token, order.IDPEDIDO);
            // Stamped even when no answer came, so a failing request waits its interval before the
            // order is asked again.
            asked_.insert(order.ID, now);
            // A missing answer counts as not cancelled.
            if (!isCancelled.value_or(false))
                continue;
            if (store.add(order.ID, order.IDPEDIDO)) {
                eventlog::write(eventlog::orderCancelledByMarketplace(order.IDPEDIDO, order.courierUnderWay));
                cancelled.push_back(order);
            }
            // Forgotten once found cancelled, whether or not add stored it; if the order is still
            // watched at the next check, it ranks as never asked.
            asked_.remove(order.ID);
        }
    } catch (const DatabaseError &) {
        // The next check watches again.
    }
    return cancelled;
}

} // namespace brisfold
