#include "DeliveriesStore.h"

#include "Database.h"
#include "ExtraTables.h"

namespace brisfold {

void DeliveriesStore::add(const BookingRecord &booking)
{
    db_->execute(deliveriesTableSql);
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
    db_->execute(deliveriesTableSql);
    db_->execute(
        "DELETE FROM ENTREGAS WHERE SOLICITADA_EM < strftime('%Y-%m-%d %H:%M:%S', 'now', '-90 days')");
}

} // namespace brisfold
