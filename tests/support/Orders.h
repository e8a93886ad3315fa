#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace brisfold {
class Database;
} // namespace brisfold

namespace brisfold::test {

// An order row as the tests set one up; a column left unset is NULL. Every member has its
// default, so a designated initializer names only the columns a test cares about.
struct OrderFixture
{
    qint64 ORIGEM = 1;
    QString IDPEDIDO = {};
    std::optional<QString> CLIENTE = {};
    std::optional<QString> TELEFONE = {};
    std::optional<QString> ENDERECO = {};
    std::optional<QString> LATITUDE = {};
    std::optional<QString> LONGITUDE = {};
    std::optional<QString> ID_MCH = {};
    std::optional<QString> TAXAENTREGA = {};
    // Stored as given, unless `age` is set.
    std::optional<QString> DATAHORA = {};
    // An SQLite modifier such as "-1 hours" or "+0 seconds": DATAHORA becomes the engine's UTC
    // clock moved by it, as the board's window reads it.
    std::optional<QString> age = {};
};

// Inserts the order into PEDIDOS and returns its new ID. Throws DatabaseError.
qint64 insertOrder(Database &db, const OrderFixture &order);

} // namespace brisfold::test
