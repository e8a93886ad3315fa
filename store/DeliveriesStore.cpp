/*
 * Keeps one ENTREGAS row per courier booking, and what the platform later reports about it. add
 * inserts a row at stage 'procurando'. toFollow picks the rows still worth asking about, and each
 * answer comes back through update, or through countNotFound when the platform knows no such
 * request. onBoard, detailsOf and latestOf treat an order's booking with the highest ID as its
 * latest. The stamps this code writes itself come from the engine's strftime 'now', so the windows
 * and the purge compare text of one 'YYYY-MM-DD HH:MM:SS' shape.
 */
#include "DeliveriesStore.h"

#include "Database.h"
#include "ExtraTables.h"

namespace brisfold {

void DeliveriesStore::add(const BookingRecord &booking)
{
    // Made here because a booking may be the first row the table ever gets; the statement does
    // nothing when the table exists.
    db_->execute(deliveriesTableSql);
    // SOLICITADA_EM is the engine's current time in UTC, the clock that toFollow, onBoard and
    // purgeOld measure against. A true automatic flag is stored as 1 and false as 0.
    db_->execute(
        "INSERT INTO ENTREGAS (PEDIDO, IDPEDIDO, ID_MCH, SOLICITADA_EM, AGENDADA_DATA, AGENDADA_HORA, "
        "CATEGORIA, PAGAMENTO, RETORNO, AUTOMATICA, ESTIMATIVA, ETAPA) VALUES (:PEDIDO, :IDPEDIDO, "
        ":ID_MCH, strftime('%Y-%m-%d %H:%M:%S', 'now'), :DATA, :HORA, :CATEGORIA, :PAGAMENTO, :RETORNO, "
        ":AUTOMATICA, :ESTIMATIVA, 'procurando')",
        {{":PEDIDO", booking.orderId},
         {":IDPEDIDO", booking.IDPEDIDO},
         {":ID_MCH", booking.bookingId},
         {":DATA", booking.scheduledDate},
         {":HORA", booking.scheduledTime},
         {":CATEGORIA", booking.category},
         {":PAGAMENTO", booking.payment},
         {":RETORNO", booking.returnChoice},
         {":AUTOMATICA", qint64(booking.automatic ? 1 : 0)},
         {":ESTIMATIVA", booking.estimate}});
}

void DeliveriesStore::purgeOld()
{
    // Made first so the DELETE does not fail on a database that has never booked.
    db_->execute(deliveriesTableSql);
    // The cutoff is compared as text, so a row stamped 91 days ago sorts below it and goes, while
    // one stamped 89 days ago stays.
    db_->execute(
        "DELETE FROM ENTREGAS WHERE SOLICITADA_EM < strftime('%Y-%m-%d %H:%M:%S', 'now', '-90 days')");
}

std::vector<FollowedDelivery> DeliveriesStore::toFollow()
{
    std::vector<FollowedDelivery> rows;
    // A missing table means nothing has been booked yet, so an empty list comes back instead of an
    // error from the query.
    if (!db_->hasTable(QStringLiteral("ENTREGAS")))
        return rows;
    // ID_MCH <> '' also drops NULL ids, while COALESCE keeps rows whose stage was never set.
    // NAO_ENCONTRADA counts misses since the last answer: update resets it to 0 and countNotFound
    // adds 1, so a row missed at three checks in a row drops out. A booking stamped 14 hours ago
    // falls outside the 13-hour window.
    const ResultSet found =
        db_->query("SELECT ID, PEDIDO, IDPEDIDO, ID_MCH, ETAPA, NAO_ENCONTRADA, AGENDADA_DATA, AGENDADA_HORA "
                   "FROM ENTREGAS WHERE ID_MCH <> '' AND "
                   "COALESCE(ETAPA, '') NOT IN ('entregue', 'cancelada') AND NAO_ENCONTRADA < 3 AND "
                   "SOLICITADA_EM >= strftime('%Y-%m-%d %H:%M:%S', 'now', '-13 hours') ORDER BY ID");
    rows.reserve(size_t(found.rowCount()));
    // Columns are read by name, so the SELECT order does not matter; the braces must follow
    // FollowedDelivery's member order.
    for (int r = 0; r < found.rowCount(); ++r)
        rows.push_back({found.integer(r, u"ID"), found.integer(r, u"PEDIDO"), found.text(r, u"IDPEDIDO"),
                        found.text(r, u"ID_MCH"), found.text(r, u"ETAPA"),
                        int(found.integer(r, u"NAO_ENCONTRADA")), found.text(r, u"AGENDADA_DATA"),
                        found.text(r, u"AGENDADA_HORA")});
    return rows;
}

void DeliveriesStore::update(qint64 rowId, const DeliveryProgress &p)
{
    // Every column is overwritten, so a field left empty in the progress clears what an earlier
    // answer stored. An unset pickupEtaSeconds binds NULL, which onBoard and detailsOf read back
    // as unset, and NAO_ENCONTRADA = 0 restarts the count of misses.
    db_->execute(
        "UPDATE ENTREGAS SET ETAPA = :ETAPA, CODIGO = :CODIGO, ENTREGADOR = :ENTREGADOR, "
        "TELEFONE = :TELEFONE, PLACA = :PLACA, MODELO = :MODELO, ACEITA_EM = :ACEITA, "
        "PREVISAO_COLETA = :PREVISAO, NO_LOCAL_EM = :NO_LOCAL, SAIU_EM = :SAIU, ENTREGUE_EM = :ENTREGUE, "
        "VALOR_FINAL = :VALOR, CANCELADA_EM = :CANCELADA, MOTIVO_CANCELAMENTO = :MOTIVO, "
        "CANCELADA_POR = :POR, NAO_ENCONTRADA = 0, "
        "VERIFICADA_EM = strftime('%Y-%m-%d %H:%M:%S', 'now') WHERE ID = :ID",
        {{":ETAPA", p.stage},
         {":CODIGO", p.code},
         {":ENTREGADOR", p.courierName},
         {":TELEFONE", p.courierPhone},
         {":PLACA", p.plate},
         {":MODELO", p.model},
         {":ACEITA", p.acceptedAt},
         {":PREVISAO", p.pickupEtaSeconds ? SqlValue(qint64(*p.pickupEtaSeconds)) : SqlValue()},
         {":NO_LOCAL", p.atCounterAt},
         {":SAIU", p.leftAt},
         {":ENTREGUE", p.deliveredAt},
         {":VALOR", p.finalValue},
         {":CANCELADA", p.cancelledAt},
         {":MOTIVO", p.cancelReason},
         {":POR", p.cancelledBy},
         {":ID", rowId}});
}

std::vector<DeliveryOnCard> DeliveriesStore::onBoard()
{
    std::vector<DeliveryOnCard> rows;
    if (!db_->hasTable(QStringLiteral("ENTREGAS")))
        return rows;
    // The inner query takes the highest ID per order among the rows of the last 13 hours. An order
    // booked twice, as rows 12 and 15, shows only row 15.
    const ResultSet found = db_->query(
        "SELECT PEDIDO, ETAPA, ENTREGADOR, ACEITA_EM, PREVISAO_COLETA, NO_LOCAL_EM, SAIU_EM FROM ENTREGAS "
        "WHERE ID IN (SELECT MAX(ID) FROM ENTREGAS WHERE "
        "SOLICITADA_EM >= strftime('%Y-%m-%d %H:%M:%S', 'now', '-13 hours') GROUP BY PEDIDO)");
    rows.reserve(size_t(found.rowCount()));
    for (int r = 0; r < found.rowCount(); ++r) {
        DeliveryOnCard d;
        d.orderId = found.integer(r, u"PEDIDO");
        d.stage = found.text(r, u"ETAPA");
        d.courierName = found.text(r, u"ENTREGADOR");
        d.acceptedAt = found.text(r, u"ACEITA_EM");
        // NULL stays an empty optional instead of becoming 0 seconds.
        if (!found.isNull(r, u"PREVISAO_COLETA"))
            d.pickupEtaSeconds = int(found.integer(r, u"PREVISAO_COLETA"));
        d.atCounterAt = found.text(r, u"NO_LOCAL_EM");
        d.leftAt = found.text(r, u"SAIU_EM");
        rows.push_back(std::move(d));
    }
    return rows;
}

std::optional<DeliveryDetails> DeliveriesStore::detailsOf(qint64 orderId)
{
    if (!db_->hasTable(QStringLiteral("ENTREGAS")))
        return std::nullopt;
    // Only SOLICITADA_EM and VERIFICADA_EM, which the engine stamped in UTC, are turned to local
    // time; the platform's times are returned as stored.
    const ResultSet found =
        db_->query("SELECT *, datetime(SOLICITADA_EM, 'localtime') AS SOLICITADA_LOCAL, "
                   "datetime(VERIFICADA_EM, 'localtime') AS VERIFICADA_LOCAL FROM ENTREGAS WHERE ID = "
                   "(SELECT MAX(ID) FROM ENTREGAS WHERE PEDIDO = :PEDIDO)",
                   {{":PEDIDO", orderId}});
    // No row means the order was never booked; SELECT * supplies every column read below.
    if (found.isEmpty())
        return std::nullopt;
    DeliveryDetails d;
    d.rowId = found.integer(0, u"ID");
    d.IDPEDIDO = found.text(0, u"IDPEDIDO");
    d.bookingId = found.text(0, u"ID_MCH");
    d.requestedAt = found.text(0, u"SOLICITADA_LOCAL");
    d.category = found.text(0, u"CATEGORIA");
    d.automatic = found.integer(0, u"AUTOMATICA") != 0;
    d.estimate = found.text(0, u"ESTIMATIVA");
    d.checkedAt = found.text(0, u"VERIFICADA_LOCAL");
    DeliveryProgress &p = d.progress;
    p.stage = found.text(0, u"ETAPA");
    p.code = found.text(0, u"CODIGO");
    p.courierName = found.text(0, u"ENTREGADOR");
    p.courierPhone = found.text(0, u"TELEFONE");
    p.plate = found.text(0, u"PLACA");
    p.model = found.text(0, u"MODELO");
    p.acceptedAt = found.text(0, u"ACEITA_EM");
    if (!found.isNull(0, u"PREVISAO_COLETA"))
        p.pickupEtaSeconds = int(found.integer(0, u"PREVISAO_COLETA"));
    p.atCounterAt = found.text(0, u"NO_LOCAL_EM");
    p.leftAt = found.text(0, u"SAIU_EM");
    p.deliveredAt = found.text(0, u"ENTREGUE_EM");
    p.finalValue = found.text(0, u"VALOR_FINAL");
    p.cancelledAt = found.text(0, u"CANCELADA_EM");
    p.cancelReason = found.text(0, u"MOTIVO_CANCELAMENTO");
    p.cancelledBy = found.text(0, u"CANCELADA_POR");
    return d;
}

qint64 DeliveriesStore::latestOf(qint64 orderId)
{
    if (!db_->hasTable(QStringLiteral("ENTREGAS")))
        return 0;
    // Same choice of row as detailsOf: the highest ID among the order's bookings.
    const ResultSet found =
        db_->query("SELECT MAX(ID) AS ID FROM ENTREGAS WHERE PEDIDO = :PEDIDO", {{":PEDIDO", orderId}});
    return found.isEmpty() ? 0 : found.integer(0, u"ID");
}

void DeliveriesStore::countNotFound(qint64 rowId)
{
    // Each call also stamps VERIFICADA_EM. The third call without an update in between raises the
    // count to 3, after which toFollow no longer returns the row.
    db_->execute("UPDATE ENTREGAS SET NAO_ENCONTRADA = NAO_ENCONTRADA + 1, "
                 "VERIFICADA_EM = strftime('%Y-%m-%d %H:%M:%S', 'now') WHERE ID = :ID",
                 {{":ID", rowId}});
}

} // namespace brisfold
