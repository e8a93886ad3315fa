#pragma once

// Orders and bookings seeded through the program's own writers, so the history has the shape the
// import, the booking procedure and the follow-up give it.
#include "store/CancelledOrdersStore.h"
#include "store/Database.h"
#include "store/DeliveriesStore.h"
#include "store/DispatchClaim.h"
#include "store/HistoryStore.h"
#include "store/OrderStore.h"
#include "support/TestDatabase.h"

#include <QString>
#include <ctime>

namespace brisfold::test {

// Set before main, so the engine's 'localtime' and Qt's local time both use it.
inline const bool saoPauloTime = [] {
    qputenv("TZ", "America/Sao_Paulo");
    tzset();
    return true;
}();

class HistoryFixture
{
public:
    Database &db() { return t.db(); }

    qint64 import(const QString &number, const QString &customer, const QString &arrival,
                  const QString &phone = QStringLiteral("(44) 99876-5432"))
    {
        return OrderStore(db()).storeImported({arrival, number, customer, phone,
                                               QStringLiteral("Rua das Flores, 10"), QStringLiteral("-23.41"),
                                               QStringLiteral("-51.93")});
    }

    // A booking the platform took, then what it said of it since.
    qint64 book(qint64 orderId, bool automatic, const QString &category, const QString &payment,
                const QString &estimate, const DeliveryProgress &progress)
    {
        DeliveriesStore bookings(db());
        bookings.add({orderId,
                      QString::number(orderId),
                      QStringLiteral("mch-%1").arg(orderId),
                      {},
                      {},
                      category,
                      payment,
                      {},
                      automatic,
                      estimate});
        const qint64 rowId = bookings.latestOf(orderId);
        bookings.update(rowId, progress);
        return rowId;
    }

    void settle(qint64 orderId, DispatchClaim::Outcome outcome)
    {
        DispatchClaim claim(db(), orderId);
        claim.recordPosting();
        claim.postingSent();
        claim.settle(outcome, nullptr);
    }

    void cancelByMarketplace(qint64 orderId)
    {
        CancelledOrdersStore(db()).add(orderId, QString::number(orderId));
    }

    TestDatabase t;
};

inline DeliveryProgress progress(const QString &stage, const QString &acceptedAt = {},
                                 const QString &atCounterAt = {}, const QString &finalValue = {},
                                 const QString &courier = {})
{
    DeliveryProgress p;
    p.stage = stage;
    p.acceptedAt = acceptedAt;
    p.atCounterAt = atCounterAt;
    p.finalValue = finalValue;
    p.courierName = courier;
    return p;
}

} // namespace brisfold::test
