/*
 * Inserts one test order into PEDIDOS through a parameterized statement and returns what db.insert
 * returns. Each unset optional column binds through textOrNull. When age is set, SQLite computes
 * DATAHORA from its UTC clock moved by that modifier: "-1 hours" run at 12:00:00 stores 11:00:00
 * of that day. Otherwise DATAHORA is bound as given.
 */
#include "Orders.h"

#include "store/Database.h"

namespace brisfold::test {

namespace {

SqlValue textOrNull(const std::optional<QString> &text)
{
    return text ? SqlValue(*text) : SqlValue();
}

} // namespace

qint64 insertOrder(Database &db, const OrderFixture &order)
{
    // The CASE chooses between the given DATAHORA and the computed time by whether :AGE is NULL,
    // so a set age overrides DATAHORA.
    return db.insert(
        "INSERT INTO PEDIDOS (ORIGEM, IDPEDIDO, CLIENTE, TELEFONE, ENDERECO, LATITUDE, LONGITUDE, ID_MCH, "
        "TAXAENTREGA, DATAHORA) VALUES (:ORIGEM, :IDPEDIDO, :CLIENTE, :TELEFONE, :ENDERECO, :LATITUDE, "
        ":LONGITUDE, :ID_MCH, :TAXAENTREGA, "
        "CASE WHEN :AGE IS NULL THEN :DATAHORA ELSE strftime('%Y-%m-%d %H:%M:%S', 'now', :AGE) END)",
        {{":ORIGEM", order.ORIGEM},
         {":IDPEDIDO", order.IDPEDIDO},
         {":CLIENTE", textOrNull(order.CLIENTE)},
         {":TELEFONE", textOrNull(order.TELEFONE)},
         {":ENDERECO", textOrNull(order.ENDERECO)},
         {":LATITUDE", textOrNull(order.LATITUDE)},
         {":LONGITUDE", textOrNull(order.LONGITUDE)},
         {":ID_MCH", textOrNull(order.ID_MCH)},
         {":TAXAENTREGA", textOrNull(order.TAXAENTREGA)},
         {":DATAHORA", textOrNull(order.DATAHORA)},
         {":AGE", textOrNull(order.age)}});
}

} // namespace brisfold::test
