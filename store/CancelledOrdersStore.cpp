/*
 * Keeps the marketplace's cancellations of imported orders in PEDIDOS_CANCELADOS and lists the
 * orders still worth checking for one. toWatch and add run the ExtraTables statements before their
 * own. all and contains first check that the table exists, and answer empty or false without
 * running those statements.
 */
#include "CancelledOrdersStore.h"

#include "Database.h"
#include "ExtraTables.h"

namespace brisfold {

std::vector<WatchedOrder> CancelledOrdersStore::toWatch()
{
    db_->execute(cancelledOrdersTableSql);
    db_->execute(deliveriesTableSql);
    // The order's latest booking tells whether a courier delivered it or is on his way.
    const ResultSet found =
        db_->query("SELECT P.ID, P.IDPEDIDO, COALESCE(P.ID_MCH, '') = '' AS AGUARDA, (SELECT "
                   "COALESCE(E.ETAPA, '') FROM ENTREGAS E WHERE E.PEDIDO = P.ID "
                   "ORDER BY E.ID DESC LIMIT 1) AS ETAPA FROM PEDIDOS P WHERE P.ORIGEM = :ORIGEM AND "
                   "COALESCE(P.ID_MCH, '') <> 'JA ENTREGUE' AND "
                   "P.DATAHORA >= strftime('%Y-%m-%d %H:%M:%S', 'now', '-4 hours') AND "
                   "P.ID NOT IN (SELECT PEDIDO FROM PEDIDOS_CANCELADOS) ORDER BY P.ID",
                   {{":ORIGEM", marketplaceOrigin}});
    std::vector<WatchedOrder> orders;
    // rowCount is an upper bound, since delivered orders are dropped below.
    orders.reserve(size_t(found.rowCount()));
    for (int r = 0; r < found.rowCount(); ++r) {
        const QString stage = found.text(r, u"ETAPA");
        // Orders whose latest booking is delivered are skipped here rather than in the query.
        if (stage == u"entregue")
            continue;
        // The booking flag is set only when a latest booking exists and is not cancelled. For
        // example, with no booking ETAPA is null and the flag is false; "cancelada" gives false;
        // any other stage gives true. AGUARDA is 1 when ID_MCH is empty or null.
        orders.push_back({found.integer(r, u"ID"), found.text(r, u"IDPEDIDO"),
                          !found.isNull(r, u"ETAPA") && stage != u"cancelada",
                          found.integer(r, u"AGUARDA") != 0});
    }
    return orders;
}

bool CancelledOrdersStore::add(qint64 orderId, const QString &IDPEDIDO)
{
    db_->execute(cancelledOrdersTableSql);
    // execute returns the number of changed rows, and an insert the engine ignores changes none,
    // so that case makes add return false.
    return db_->execute("INSERT OR IGNORE INTO PEDIDOS_CANCELADOS (PEDIDO, IDPEDIDO, CANCELADO_EM) VALUES "
                        "(:PEDIDO, :IDPEDIDO, strftime('%Y-%m-%d %H:%M:%S', 'now'))",
                        {{":PEDIDO", orderId}, {":IDPEDIDO", IDPEDIDO}}) == 1;
}

QSet<qint64> CancelledOrdersStore::all()
{
    QSet<qint64> ids;
    // A file without the table answers an empty set, and the table is not created here.
    if (!db_->hasTable(QStringLiteral("PEDIDOS_CANCELADOS")))
        return ids;
    const ResultSet found = db_->query("SELECT PEDIDO FROM PEDIDOS_CANCELADOS");
    for (int r = 0; r < found.rowCount(); ++r)
        ids.insert(found.integer(r, u"PEDIDO"));
    return ids;
}

bool CancelledOrdersStore::contains(qint64 orderId)
{
    // The short-circuit keeps hasRow from preparing a statement that names a missing table, which
    // the engine would reject with a DatabaseError.
    return db_->hasTable(QStringLiteral("PEDIDOS_CANCELADOS")) &&
           db_->hasRow("SELECT PEDIDO FROM PEDIDOS_CANCELADOS WHERE PEDIDO = :PEDIDO",
                       {{":PEDIDO", orderId}});
}

} // namespace brisfold
