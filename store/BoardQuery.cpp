/*
 * Reads the board's orders with Database::read, stepping through the statement and copying nine
 * columns of each row into an OrderRow, without building a ResultSet. Column positions are found
 * by name, case-insensitively, before the first row is read. If any of the nine is missing,
 * DatabaseError leaves with its name and no rows are returned.
 */
#include "store/BoardQuery.h"

#include "store/Database.h"

namespace brisfold {

std::vector<OrderRow> readOrderRows(Database &db)
{
    std::vector<OrderRow> rows;
    // The reader runs under the connection's lock, and rows is filled through the captured
    // reference.
    db.read(FDQueryPedidosSql, {}, [&rows](Rows &result) {
        // Columns are looked up once, not once per row.
        const auto column = [&result](QStringView name) {
            const int index = result.columnIndex(name);
            if (index < 0)
                throw DatabaseError("Campo '" + name.toString().toStdString() + "' não encontrado");
            return index;
        };
        const int id = column(u"ID"), idPedido = column(u"IDPEDIDO"), cliente = column(u"CLIENTE"),
                  telefone = column(u"TELEFONE"), endereco = column(u"ENDERECO"),
                  latitude = column(u"LATITUDE"), longitude = column(u"LONGITUDE"),
                  dataHora = column(u"DATAHORA"), idMch = column(u"ID_MCH");
        while (result.next()) {
            // Only ID is read as an integer. The other columns go through text, so a null cell
            // becomes the empty text and a numeric LATITUDE becomes its text form.
            OrderRow &row = rows.emplace_back();
            row.ID = result.integer(id);
            row.IDPEDIDO = result.text(idPedido);
            row.CLIENTE = result.text(cliente);
            row.TELEFONE = result.text(telefone);
            row.ENDERECO = result.text(endereco);
            row.LATITUDE = result.text(latitude);
            row.LONGITUDE = result.text(longitude);
            row.DATAHORA = result.text(dataHora);
            row.ID_MCH = result.text(idMch);
        }
    });
    return rows;
}

} // namespace brisfold
