#pragma once

#include "store/OrderRecords.h"

#include <QSet>
#include <vector>

namespace brisfold {

class Database;

// PEDIDOS_CANCELADOS: the orders the marketplace cancelled after their import. PEDIDOS itself is
// never changed for it.
class CancelledOrdersStore final
{
public:
    explicit CancelledOrdersStore(Database &db)
        : db_(&db)
    {}

    // Marketplace orders imported in the last four hours that may still be cancelled: not marked
    // "JA ENTREGUE", not delivered by a courier booked here, not known cancelled. Throws
    // DatabaseError.
    std::vector<WatchedOrder> toWatch();
    // Keeps the cancellation; false when it was kept already. Throws DatabaseError.
    bool add(qint64 orderId, const QString &IDPEDIDO);
    // The orders known cancelled; none while the table is missing. Throws DatabaseError.
    QSet<qint64> all();
    bool contains(qint64 orderId);

private:
    Database *db_;
};

} // namespace brisfold
