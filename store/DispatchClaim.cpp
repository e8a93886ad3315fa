#include "DispatchClaim.h"

#include "Database.h"
#include "DeliveriesStore.h"
#include "ExtraTables.h"
#include "HistoryStore.h"

namespace brisfold {

void DispatchClaim::prepare(Database &db)
{
    db.execute("CREATE TEMP TABLE IF NOT EXISTS DISPATCH_CLAIMS (ID INTEGER PRIMARY KEY)");
    db.execute("CREATE TEMP TABLE IF NOT EXISTS DISPATCH_UNMARKED (ID INTEGER PRIMARY KEY)");
    db.execute(postingsTableSql);
    db.execute(deliveriesTableSql);
}

DispatchClaim::DispatchClaim(Database &db, qint64 orderId)
    : db_(db)
    , orderId_(orderId)
{
    db_.transaction([this] {
        prepare(db_);
        const ResultSet order = db_.query("SELECT ID_MCH FROM PEDIDOS WHERE ID = :ID", {{":ID", orderId_}});
        found_ = !order.isEmpty();
        mark_ = found_ ? order.text(0, u"ID_MCH") : QString();
        if (!found_ || !mark_.isEmpty())
            return;
        bookedUnmarked_ =
            db_.hasRow("SELECT ID FROM temp.DISPATCH_UNMARKED WHERE ID = :ID", {{":ID", orderId_}});
        if (bookedUnmarked_)
            return;
        outcomeUnknown_ =
            db_.hasRow("SELECT ID FROM main.SOLICITACOES_PENDENTES WHERE ID = :ID", {{":ID", orderId_}});
        held_ = db_.execute("INSERT OR IGNORE INTO temp.DISPATCH_CLAIMS (ID) VALUES (:ID)",
                            {{":ID", orderId_}}) == 1;
    });
}

DispatchClaim::~DispatchClaim()
{
    if (!held_)
        return;
    try {
        // Recorded with the booking before this one, but the run ended first: nothing went out.
        if (recordedAhead_ && !sent_)
            clearPosting();
    } catch (const DatabaseError &) {
        // The order is then asked about instead of booked by itself: safe, if needless.
    }
    try {
        db_.execute("DELETE FROM temp.DISPATCH_CLAIMS WHERE ID = :ID", {{":ID", orderId_}});
    } catch (const DatabaseError &) {
        // The claim then lasts until the program ends; the order's mark still tells the truth.
    }
}

void DispatchClaim::writeRecord()
{
    db_.execute("INSERT OR REPLACE INTO main.SOLICITACOES_PENDENTES (ID, DATAHORA) "
                "VALUES (:ID, strftime('%Y-%m-%d %H:%M:%S', 'now'))",
                {{":ID", orderId_}});
}

void DispatchClaim::recordPosting()
{
    writeRecord();
    recorded_ = true;
}

void DispatchClaim::clearPosting()
{
    db_.execute("DELETE FROM main.SOLICITACOES_PENDENTES WHERE ID = :ID", {{":ID", orderId_}});
    outcomeUnknown_ = false;
    recorded_ = recordedAhead_ = false;
}

void DispatchClaim::markBooked()
{
    settle(Outcome::Booked, nullptr);
}

void DispatchClaim::settle(Outcome outcome, DispatchClaim *next, const BookingRecord *booked)
{
    try {
        // One commit: a mark without its record gone, or the reverse, would tell a wrong story;
        // and the next post's record rides on it instead of costing a sync of its own.
        db_.transaction([&] {
            if (outcome == Outcome::Booked)
                db_.execute("UPDATE  PEDIDOS SET ID_MCH = 'MACHINE' where ID = :ID  ", {{":ID", orderId_}});
            if (outcome == Outcome::Booked && booked)
                DeliveriesStore(db_).add(*booked);
            if (outcome != Outcome::Unknown)
                db_.execute("DELETE FROM main.SOLICITACOES_PENDENTES WHERE ID = :ID", {{":ID", orderId_}});
            if (outcome == Outcome::Refused)
                HistoryStore(db_).countRefusal(orderId_);
            if (outcome == Outcome::Unknown)
                HistoryStore(db_).markOutcomeUnknown(orderId_);
            if (next)
                next->writeRecord();
        });
    } catch (const DatabaseError &) {
        if (outcome == Outcome::Booked)
            rememberBooked();
        throw;
    }
    if (next)
        next->recorded_ = next->recordedAhead_ = true;
    if (outcome == Outcome::Unknown)
        return;
    outcomeUnknown_ = false;
    recorded_ = recordedAhead_ = false;
    if (outcome == Outcome::Booked && bookedUnmarked_)
        db_.execute("DELETE FROM temp.DISPATCH_UNMARKED WHERE ID = :ID", {{":ID", orderId_}});
}

bool DispatchClaim::stillUnmarked()
{
    const ResultSet order = db_.query("SELECT ID_MCH FROM PEDIDOS WHERE ID = :ID", {{":ID", orderId_}});
    return !order.isEmpty() && order.text(0, u"ID_MCH").isEmpty();
}

void DispatchClaim::rememberBooked()
{
    try {
        db_.execute("INSERT OR IGNORE INTO temp.DISPATCH_UNMARKED (ID) VALUES (:ID)", {{":ID", orderId_}});
    } catch (const DatabaseError &) {
        // Nothing more to hold on to; the caller reports the first error.
    }
}

} // namespace brisfold
