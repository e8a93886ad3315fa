#pragma once

#include "store/OrderRecords.h"

#include <QDate>
#include <QString>
#include <optional>
#include <vector>

namespace brisfold {

class Database;

// HISTORICO_PEDIDOS: every imported order for 90 days, with what became of it, for the day's
// report and the search. Its bookings are those ENTREGAS keeps, its cancellations those of
// PEDIDOS_CANCELADOS. The writers run inside the caller's transaction and never fail it: the history
// is worth less than the order or the mark it rides with.
class HistoryStore final
{
public:
    explicit HistoryStore(Database &db)
        : db_(&db)
    {}

    static constexpr int keptDays = 90;

    // The order the import has just stored as `id`.
    void addImported(qint64 id, const ImportedOrder &order) noexcept;
    // The "Já foi entregue" mark.
    void markDeliveredWithoutCourier(qint64 id) noexcept;
    // The platform answered a booking of the order without booking it.
    void countRefusal(qint64 id) noexcept;
    // A post of the order went out and no answer came back.
    void markOutcomeUnknown(qint64 id) noexcept;

    // The orders, bookings and cancellations of more than keptDays ago, by the engine's clock.
    // Throws DatabaseError.
    void purgeOld();

    // The orders that arrived on that calendar day, in the order they arrived, with their
    // bookings. None while the table is missing. Throws DatabaseError.
    std::vector<HistoryOrder> day(const QDate &day);
    // Up to `limit` orders, newest first, whose number, customer or phone hold every word of
    // `text` as a person types them (accents, case and a phone's punctuation aside), with their
    // bookings. None for a text without words. Throws DatabaseError.
    std::vector<HistoryOrder> search(const QString &text, int limit = 100);

    // The text a search looks in for an order.
    static QString searchText(const QString &IDPEDIDO, const QString &CLIENTE, const QString &TELEFONE);

private:
    // A change of the order's row that the caller's commit must not fail for.
    void note(const char *sql, qint64 id) noexcept;

    Database *db_;
};

} // namespace brisfold
