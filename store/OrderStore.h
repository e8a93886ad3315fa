#pragma once

#include "store/DispatchClaim.h"
#include "store/OrderRecords.h"

#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>
#include <vector>

namespace brisfold {

class Database;

// PEDIDOS as the import, the windows, the labels and the automatic dispatch read and change it,
// over a connection that outlives this handle. The board's query is in BoardQuery.h. Every call
// throws DatabaseError.
class OrderStore final
{
public:
    explicit OrderStore(Database &db)
        : db_(&db)
    {}

    // Whether the marketplace's order of that number is stored already.
    bool isImported(const QString &IDPEDIDO) const;
    // Stores a marketplace order in one statement, so a crash never leaves half of it; the new
    // row's ID.
    qint64 storeImported(const ImportedOrder &order);
    // The newest stored order of that marketplace number; none when it is gone.
    std::optional<qint64> importedId(const QString &IDPEDIDO) const;
    // What the order's delivery label prints, from the history once PEDIDOS has let it go; none
    // when neither has it.
    std::optional<LabelOrder> labelOrder(qint64 id) const;

    // The automatic dispatch's selection: the orders of the last 13 hours without a courier
    // mark, null or empty alike, in ascending ID.
    std::vector<DispatchOrder> awaitingCourier() const;
    // One order by its row ID; none when it is gone.
    std::optional<DispatchOrder> order(qint64 id) const;
    // The order's estimated fee as stored; none when the order is gone.
    std::optional<QString> deliveryFee(qint64 id) const;
    // Keeps a fee estimate and the coordinates the platform resolved with it.
    void storeEstimate(qint64 id, const QString &fee, const QString &latitude, const QString &longitude);
    // The "Já foi entregue" mark.
    void markDelivered(qint64 id);
    // Whether the marketplace cancelled the order after its import. Throws DatabaseError.
    bool cancelledByMarketplace(qint64 id) const;
    // Takes a booking's claim on the order (see DispatchClaim).
    DispatchClaim claim(qint64 id) { return DispatchClaim(*db_, id); }
    // The same, for a booking whose post and mark run on a worker that keeps the claim.
    std::shared_ptr<DispatchClaim> sharedClaim(qint64 id)
    {
        return std::make_shared<DispatchClaim>(*db_, id);
    }
    // The same, for a run of bookings that holds the next order's claim beside the current one.
    std::unique_ptr<DispatchClaim> ownedClaim(qint64 id) { return std::make_unique<DispatchClaim>(*db_, id); }
    // Unmarked orders whose post may have reached the platform, in ascending ID (see
    // DispatchClaim); none while the record's table is missing.
    std::vector<DispatchOrder> outcomeUnknown() const;
    // The user saw the booking on the platform: the "MACHINE" mark, and the record goes with it.
    void settleAsBooked(qint64 id);
    // The user wants it posted again: the record goes, so the next booking may post it.
    void forgetPosting(qint64 id);
    // The sign-in's purge: orders that arrived more than two days ago by the engine's clock.
    void purgeOld();

private:
    qint64 insertImported(const ImportedOrder &order);

    Database *db_;
};

} // namespace brisfold
