#include "ExtraTables.h"

#include "Database.h"

namespace brisfold {

void ensureExtraTables(Database &db)
{
    db.execute(preferencesTableSql);
    db.execute(postingsTableSql);
    db.execute(deliveriesTableSql);
    db.execute(cancelledOrdersTableSql);
}

} // namespace brisfold
