/*
 * Reads and changes PEDIDOS for the import, the dispatch windows, the labels and the automatic
 * dispatch. storeImported writes the order and its history row inside one transaction. purgeOld
 * drops orders after two days, and labelOrder then falls back to HISTORICO_PEDIDOS and ENTREGAS.
 * outcomeUnknown, settleAsBooked and forgetPosting work on DispatchClaim's pending-post record.
 * The two that touch it directly call DispatchClaim::prepare before any statement that names its
 * tables. markDelivered changes PEDIDOS and the history together.
 */
#include "store/OrderStore.h"

#include "store/CancelledOrdersStore.h"
#include "store/Database.h"
#include "store/ExtraTables.h"
#include "store/HistoryStore.h"

namespace brisfold {

namespace {

// Builds one DispatchOrder per result row, in the result's order; an empty result gives an empty
// vector. The query must supply every column read here, which "SELECT *" and "P.*" do.
std::vector<DispatchOrder> dispatchOrders(const ResultSet &rows)
{
    std::vector<DispatchOrder> orders;
    orders.reserve(size_t(rows.rowCount()));
    for (int i = 0; i < rows.rowCount(); ++i) {
        DispatchOrder &order = orders.emplace_back();
        order.ID = rows.integer(i, u"ID");
        order.IDPEDIDO = rows.text(i, u"IDPEDIDO");
        order.CLIENTE = rows.text(i, u"CLIENTE");
        order.TELEFONE = rows.text(i, u"TELEFONE");
        order.ENDERECO = rows.text(i, u"ENDERECO");
        order.LATITUDE = rows.text(i, u"LATITUDE");
        order.LONGITUDE = rows.text(i, u"LONGITUDE");
    }
    return orders;
}

} // namespace

bool OrderStore::isImported(const QString &IDPEDIDO) const
{
    // Any row with that number counts, however old, since the check has no date limit.
    return db_->hasRow("SELECT * FROM PEDIDOS WHERE ORIGEM = 1 AND IDPEDIDO = :IDPEDIDO",
                       {{":IDPEDIDO", IDPEDIDO}});
}

qint64 OrderStore::storeImported(const ImportedOrder &order)
{
    // The history's row in the same commit, never an order without it. Not synced: a power cut
    // that undoes it leaves the order on the marketplace's list, and the next check imports it
    // again; the marks that must survive one are synced, and sync it with them.
    qint64 id = 0;
    // The lambda stores the new row's ID in `id` before the history insert, which needs that ID.
    db_->unsyncedTransaction([&] {
        id = insertImported(order);
        HistoryStore(*db_).addImported(id, order);
    });
    return id;
}

qint64 OrderStore::insertImported(const ImportedOrder &order)
{
    // ID_MCH and the fee columns are not written here, and VALUE is bound to an empty QString.
    return db_->insert(
        "INSERT INTO PEDIDOS "
        "(ORIGEM,DATAHORA,IDPEDIDO,VALUE,CLIENTE,TELEFONE,ENDERECO,LATITUDE,LONGITUDE)"
        " VALUES (:ORIGEM,:DATAHORA,:IDPEDIDO,:VALUE,:CLIENTE,:TELEFONE,:ENDERECO,:LATITUDE,:LONGITUDE) ",
        {{":ORIGEM", marketplaceOrigin},
         {":DATAHORA", order.DATAHORA},
         {":IDPEDIDO", order.IDPEDIDO},
         {":VALUE", QString()},
         {":CLIENTE", order.CLIENTE},
         {":TELEFONE", order.TELEFONE},
         {":ENDERECO", order.ENDERECO},
         {":LATITUDE", order.LATITUDE},
         {":LONGITUDE", order.LONGITUDE}});
}

std::optional<qint64> OrderStore::importedId(const QString &IDPEDIDO) const
{
    // Should the same number sit in more than one row, the highest ID is returned.
    const ResultSet rows = db_->query(
        "SELECT ID FROM PEDIDOS WHERE ORIGEM = :ORIGEM AND IDPEDIDO = :IDPEDIDO ORDER BY ID DESC LIMIT 1",
        {{":ORIGEM", marketplaceOrigin}, {":IDPEDIDO", IDPEDIDO}});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.integer(0, u"ID");
}

bool OrderStore::cancelledByMarketplace(qint64 id) const
{
    return CancelledOrdersStore(*db_).contains(id);
}

std::optional<LabelOrder> OrderStore::labelOrder(qint64 id) const
{
    // One statement, so the company name and the order are read at the same moment.
    ResultSet rows =
        db_->query("SELECT ID, IDPEDIDO, CLIENTE, TELEFONE, ENDERECO, ID_MCH, TAXAENTREGA, LATITUDE, "
                   "LONGITUDE, DATAHORA, (SELECT NOME FROM EMPRESA LIMIT 1) AS EMPRESA_NOME FROM PEDIDOS "
                   "WHERE ID = :ID",
                   {{":ID", id}});
    // Gone from PEDIDOS after its two days: the history has it, its mark told by what became of it
    // and its fee by its latest booking.
    if (rows.isEmpty() && db_->hasTable(QStringLiteral("HISTORICO_PEDIDOS"))) {
        // Runs the ENTREGAS table statement before the history query, whose subqueries name
        // ENTREGAS.
        db_->execute(deliveriesTableSql);
        // Rebuilds the mark from the history. A nonzero SEM_ENTREGADOR gives "JA ENTREGUE", any
        // ENTREGAS row for the order gives "MACHINE", and otherwise it is empty. The fee is
        // ESTIMATIVA of the booking with the highest ID. For example, bookings 7 and 9 give
        // booking 9's estimate and "MACHINE".
        rows = db_->query(
            "SELECT H.PEDIDO AS ID, H.IDPEDIDO, H.CLIENTE, H.TELEFONE, H.ENDERECO, CASE WHEN "
            "H.SEM_ENTREGADOR <> 0 "
            "THEN 'JA ENTREGUE' WHEN EXISTS (SELECT 1 FROM ENTREGAS E WHERE E.PEDIDO = H.PEDIDO) THEN "
            "'MACHINE' "
            "ELSE '' END AS ID_MCH, (SELECT E.ESTIMATIVA FROM ENTREGAS E WHERE E.PEDIDO = H.PEDIDO ORDER BY "
            "E.ID DESC LIMIT 1) AS TAXAENTREGA, H.LATITUDE, H.LONGITUDE, H.DATAHORA, (SELECT NOME FROM "
            "EMPRESA "
            "LIMIT 1) AS EMPRESA_NOME FROM HISTORICO_PEDIDOS H WHERE H.PEDIDO = :ID",
            {{":ID", id}});
    }
    if (rows.isEmpty())
        return std::nullopt;
    LabelOrder order;
    order.ID = rows.integer(0, u"ID");
    order.IDPEDIDO = rows.text(0, u"IDPEDIDO");
    order.CLIENTE = rows.text(0, u"CLIENTE");
    order.TELEFONE = rows.text(0, u"TELEFONE");
    order.ENDERECO = rows.text(0, u"ENDERECO");
    order.LATITUDE = rows.text(0, u"LATITUDE");
    order.LONGITUDE = rows.text(0, u"LONGITUDE");
    order.DATAHORA = rows.text(0, u"DATAHORA");
    order.ID_MCH = rows.text(0, u"ID_MCH");
    order.TAXAENTREGA = rows.text(0, u"TAXAENTREGA");
    order.restaurantName = rows.text(0, u"EMPRESA_NOME");
    // Only the booking with the highest ID is considered. If that one is "cancelada" the subquery
    // yields no row, and the courier fields stay empty even when an earlier booking named a
    // courier.
    if (db_->hasTable(QStringLiteral("ENTREGAS"))) {
        const ResultSet courier =
            db_->query("SELECT ENTREGADOR, PLACA FROM ENTREGAS WHERE ID = (SELECT MAX(ID) FROM ENTREGAS "
                       "WHERE PEDIDO = :ID) AND COALESCE(ETAPA, '') <> 'cancelada'",
                       {{":ID", id}});
        if (!courier.isEmpty()) {
            order.courierName = courier.text(0, u"ENTREGADOR").trimmed();
            order.courierPlate = courier.text(0, u"PLACA").trimmed();
        }
    }
    return order;
}

std::vector<DispatchOrder> OrderStore::awaitingCourier() const
{
    // DATAHORA is compared as text with the engine's "now" minus 13 hours, so it must keep the
    // "YYYY-MM-DD HH:MM:SS" form for the window to hold.
    return dispatchOrders(
        db_->query("SELECT * FROM PEDIDOS WHERE (ID_MCH = '' OR ID_MCH is null) AND "
                   "DATAHORA >= strftime('%Y-%m-%d %H:%M:%S', 'now', '-13 hours') ORDER BY id ASC;"));
}

std::vector<DispatchOrder> OrderStore::outcomeUnknown() const
{
    // Prepared first because the query names SOLICITACOES_PENDENTES and the two temp tables of
    // DispatchClaim.
    DispatchClaim::prepare(*db_);
    // An order being booked right now, or booked in this run without its mark, is no question.
    return dispatchOrders(
        db_->query("SELECT P.* FROM PEDIDOS P JOIN SOLICITACOES_PENDENTES S ON S.ID = P.ID "
                   "WHERE (P.ID_MCH = '' OR P.ID_MCH IS NULL) "
                   "AND P.ID NOT IN (SELECT ID FROM temp.DISPATCH_CLAIMS) "
                   "AND P.ID NOT IN (SELECT ID FROM temp.DISPATCH_UNMARKED) ORDER BY P.ID ASC"));
}

void OrderStore::settleAsBooked(qint64 id)
{
    // The same mark, and the record's removal with it, as after a booking.
    DispatchClaim(*db_, id).markBooked();
}

void OrderStore::forgetPosting(qint64 id)
{
    // As in outcomeUnknown, prepared before touching SOLICITACOES_PENDENTES. An ID with no record
    // deletes nothing.
    DispatchClaim::prepare(*db_);
    db_->execute("DELETE FROM SOLICITACOES_PENDENTES WHERE ID = :ID", {{":ID", id}});
}

std::optional<DispatchOrder> OrderStore::order(qint64 id) const
{
    std::vector<DispatchOrder> found =
        dispatchOrders(db_->query("SELECT * FROM PEDIDOS WHERE ID = :ID", {{":ID", id}}));
    if (found.empty())
        return std::nullopt;
    return found.front();
}

std::optional<QString> OrderStore::deliveryFee(qint64 id) const
{
    // An order that is present but has no estimate still returns a value, so nullopt means only
    // that the row is gone.
    const ResultSet row = db_->query("SELECT * FROM PEDIDOS where ID = :ID  ", {{":ID", id}});
    if (row.isEmpty())
        return std::nullopt;
    return row.text(0, u"TAXAENTREGA");
}

void OrderStore::storeEstimate(qint64 id, const QString &fee, const QString &latitude,
                               const QString &longitude)
{
    // The platform's coordinates go to the MCH columns, leaving the imported LATITUDE and
    // LONGITUDE as they were.
    db_->execute(
        "UPDATE PEDIDOS SET TAXAENTREGA = :TAXAENTREGA , LATITUDEMCH = :LATITUDEMCH , "
        "LONGITUDEMCH = :LONGITUDEMCH \nWHERE ID = :ID",
        {{":TAXAENTREGA", fee}, {":LATITUDEMCH", latitude}, {":LONGITUDEMCH", longitude}, {":ID", id}});
}

void OrderStore::markDelivered(qint64 id)
{
    // One transaction, so the order's mark and the history's no-courier flag change together.
    db_->transaction([&] {
        db_->execute("UPDATE  PEDIDOS SET ID_MCH = 'JA ENTREGUE' where ID = :ID  ", {{":ID", id}});
        HistoryStore(*db_).markDeliveredWithoutCourier(id);
    });
}

void OrderStore::purgeOld()
{
    // Uses the engine clock, as awaitingCourier does. Orders removed here are then served by
    // labelOrder from the history.
    db_->execute(" DELETE FROM PEDIDOS \n"
                 "WHERE DATAHORA < strftime('%Y-%m-%d %H:%M:%S', 'now', '-2 days')");
}

} // namespace brisfold
