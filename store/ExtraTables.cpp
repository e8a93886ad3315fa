/*
 * Creates each of the program's own tables when missing, every table before the indexes built on
 * it.
 */
#include "ExtraTables.h"

#include "Database.h"

namespace brisfold {

void ensureExtraTables(Database &db)
{
    db.execute(preferencesTableSql);
    db.execute(postingsTableSql);
    db.execute(deliveriesTableSql);
    db.execute(cancelledOrdersTableSql);
    db.execute(deliveriesOrderIndexSql);
    db.execute(deliveriesTimeIndexSql);
    db.execute(historyTableSql);
    db.execute(historyDayIndexSql);
}

} // namespace brisfold
