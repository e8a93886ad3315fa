/*
 * Writes and reads the order history kept beside ENTREGAS and PEDIDOS_CANCELADOS. The writers
 * catch every DatabaseError, so the caller's transaction goes on; addImported also remakes its
 * table once when its insert fails. The readers day and search first fetch orders through
 * orderColumns, then attach bookings fetched through bookingColumns. orderOf and bookingOf read
 * both by column position, so a change to either SELECT must move those indexes with it.
 */
#include "HistoryStore.h"

#include "Database.h"
#include "ExtraTables.h"
#include "common/TextConversion.h"

#include <QHash>
#include <QStringList>
#include <algorithm>

namespace brisfold {

namespace {

// Read by position: orderOf uses 0 to 8 and 10, and search reads BUSCA at 9 to check its further
// words. CANCELADO is 1 when PEDIDOS_CANCELADOS holds the order. The trailing space lets a WHERE
// clause be appended.
constexpr char orderColumns[] =
    "SELECT H.PEDIDO, H.IDPEDIDO, H.CLIENTE, H.TELEFONE, H.ENDERECO, H.DATAHORA, H.SEM_ENTREGADOR, "
    "H.RECUSAS, H.SEM_RESPOSTA, H.BUSCA, EXISTS (SELECT 1 FROM PEDIDOS_CANCELADOS C WHERE C.PEDIDO = "
    "H.PEDIDO) "
    "AS CANCELADO FROM HISTORICO_PEDIDOS H ";

HistoryOrder orderOf(Rows &rows)
{
    HistoryOrder order;
    order.ID = rows.integer(0);
    order.IDPEDIDO = rows.text(1);
    order.CLIENTE = rows.text(2);
    order.TELEFONE = rows.text(3);
    order.ENDERECO = rows.text(4);
    order.DATAHORA = rows.text(5);
    order.deliveredWithoutCourier = rows.integer(6) != 0;
    order.refusals = int(rows.integer(7));
    order.outcomeUnknown = rows.integer(8) != 0;
    order.cancelledByMarketplace = rows.integer(10) != 0;
    return order;
}

// Position 0, E.PEDIDO, is not read here: day uses it to find the order the booking belongs to.
HistoryBooking bookingOf(Rows &rows)
{
    HistoryBooking booking;
    booking.rowId = rows.integer(1);
    booking.automatic = rows.integer(2) != 0;
    booking.category = rows.text(3);
    booking.payment = rows.text(4);
    booking.estimate = rows.text(5);
    booking.finalValue = rows.text(6);
    booking.stage = rows.text(7);
    booking.courierName = rows.text(8);
    booking.requestedAt = rows.text(9);
    booking.acceptedAt = rows.text(10);
    booking.atCounterAt = rows.text(11);
    return booking;
}

// Only SOLICITADA_EM is turned to local time, because the engine stamped it in UTC.
constexpr char bookingColumns[] =
    "SELECT E.PEDIDO, E.ID, E.AUTOMATICA, E.CATEGORIA, E.PAGAMENTO, E.ESTIMATIVA, E.VALOR_FINAL, E.ETAPA, "
    "E.ENTREGADOR, datetime(E.SOLICITADA_EM, 'localtime'), E.ACEITA_EM, E.NO_LOCAL_EM FROM ENTREGAS E ";

// A word of a search: folded, and a phone number's digits without its punctuation.
QStringList searchWords(const QString &text)
{
    QStringList words;
    for (QString word : TextConversion::foldedForSearch(text).split(u' ', Qt::SkipEmptyParts)) {
        // A word counts as a phone when it has a digit and nothing but digits and the listed
        // punctuation, so '(11)' and '98765-4321' become '11' and '987654321', while '12b' stays
        // as folded. BUSCA keeps the phone as bare digits, so '987654321' is found inside
        // '11987654321'.
        const bool phoneLike = std::any_of(word.cbegin(), word.cend(), [](QChar c) { return c.isDigit(); }) &&
                               std::all_of(word.cbegin(), word.cend(), [](QChar c) {
                                   return c.isDigit() || QStringView(u"()-.+/").contains(c);
                               });
        if (phoneLike)
            word.removeIf([](QChar c) { return !c.isDigit(); });
        if (!word.isEmpty())
            words << word;
    }
    return words;
}

QString likePattern(QString word)
{
    // Backslash is escaped first; done last, it would double the backslashes just put before % and
    // _. '50%' becomes '%50\%%', which search's ESCAPE '\\' reads as a literal percent.
    word.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'%', QStringLiteral("\\%"))
        .replace(u'_', QStringLiteral("\\_"));
    return u'%' + word + u'%';
}

} // namespace

QString HistoryStore::searchText(const QString &IDPEDIDO, const QString &CLIENTE, const QString &TELEFONE)
{
    // The number and name are folded and the phone keeps only its digits, the same forms
    // searchWords makes of typed text. The fields are joined by spaces, and a typed word has none,
    // so no word matches across two fields.
    QString digits = TELEFONE;
    digits.removeIf([](QChar c) { return !c.isDigit(); });
    return TextConversion::foldedForSearch(IDPEDIDO) + u' ' + TextConversion::foldedForSearch(CLIENTE) +
           u' ' + digits;
}

void HistoryStore::addImported(qint64 id, const ImportedOrder &order) noexcept
{
    const auto insert = [&] {
        // INSERT OR REPLACE lets a second import of the same id rewrite the row; the three
        // counters, not listed, go back to their default of 0.
        db_->execute(
            "INSERT OR REPLACE INTO HISTORICO_PEDIDOS (PEDIDO, IDPEDIDO, CLIENTE, TELEFONE, ENDERECO, "
            "LATITUDE, LONGITUDE, DATAHORA, BUSCA) VALUES (:PEDIDO, :IDPEDIDO, :CLIENTE, :TELEFONE, "
            ":ENDERECO, :LATITUDE, :LONGITUDE, :DATAHORA, :BUSCA)",
            {{":PEDIDO", id},
             {":IDPEDIDO", order.IDPEDIDO},
             {":CLIENTE", order.CLIENTE},
             {":TELEFONE", order.TELEFONE},
             {":ENDERECO", order.ENDERECO},
             {":LATITUDE", order.LATITUDE},
             {":LONGITUDE", order.LONGITUDE},
             {":DATAHORA", order.DATAHORA},
             {":BUSCA", searchText(order.IDPEDIDO, order.CLIENTE, order.TELEFONE)}});
    };
    // The first try assumes the table exists. On failure the table and its index are made and the
    // insert retried once; a second failure is dropped, since noexcept lets nothing escape.
    try {
        insert();
    } catch (const DatabaseError &) {
        // Made at start; a file that lost it, or was read-only then, gets it here.
        try {
            db_->execute(historyTableSql);
            db_->execute(historyDayIndexSql);
            insert();
        } catch (const DatabaseError &) {
            // The order itself is stored; only the report will miss it.
        }
    }
}

void HistoryStore::note(const char *sql, qint64 id) noexcept
{
    try {
        // An id missing from the history, purged for instance, updates no row and raises nothing.
        db_->execute(sql, {{":PEDIDO", id}});
    } catch (const DatabaseError &) {
        // Only the report misses it.
    }
}

void HistoryStore::markDeliveredWithoutCourier(qint64 id) noexcept
{
    note("UPDATE HISTORICO_PEDIDOS SET SEM_ENTREGADOR = 1 WHERE PEDIDO = :PEDIDO", id);
}

void HistoryStore::countRefusal(qint64 id) noexcept
{
    // RECUSAS counts every refusal, while SEM_RESPOSTA and SEM_ENTREGADOR are flags set to 1
    // however often they are called.
    note("UPDATE HISTORICO_PEDIDOS SET RECUSAS = RECUSAS + 1 WHERE PEDIDO = :PEDIDO", id);
}

void HistoryStore::markOutcomeUnknown(qint64 id) noexcept
{
    note("UPDATE HISTORICO_PEDIDOS SET SEM_RESPOSTA = 1 WHERE PEDIDO = :PEDIDO", id);
}

void HistoryStore::purgeOld()
{
    // Both tables are made first so neither DELETE fails on a missing table. The cutoffs compare
    // as text, which orders correctly only for times of the 'YYYY-MM-DD HH:MM:SS' shape.
    db_->execute(historyTableSql);
    db_->execute(cancelledOrdersTableSql);
    db_->execute(
        "DELETE FROM HISTORICO_PEDIDOS WHERE DATAHORA < strftime('%Y-%m-%d %H:%M:%S', 'now', '-90 days')");
    db_->execute("DELETE FROM PEDIDOS_CANCELADOS WHERE CANCELADO_EM < strftime('%Y-%m-%d %H:%M:%S', 'now', "
                 "'-90 days')");
}

std::vector<HistoryOrder> HistoryStore::day(const QDate &day)
{
    std::vector<HistoryOrder> orders;
    if (!db_->hasTable(QStringLiteral("HISTORICO_PEDIDOS")))
        return orders;
    // The order query's EXISTS and the booking JOIN name these tables, so they are made first to
    // keep both reads from failing on a database without them.
    db_->execute(cancelledOrdersTableSql);
    db_->execute(deliveriesTableSql);
    // The arrival time is the marketplace's local time as text: the day is its date.
    const QString from = day.toString(u"yyyy-MM-dd") + QStringLiteral(" 00:00:00");
    const QString to = day.addDays(1).toString(u"yyyy-MM-dd") + QStringLiteral(" 00:00:00");
    // Maps PEDIDO to its position in orders, so the second query can hand each booking to its
    // order without a search.
    QHash<qint64, size_t> index;
    db_->read((std::string(orderColumns) +
               "WHERE H.DATAHORA >= :DE AND H.DATAHORA < :ATE ORDER BY H.DATAHORA, "
               "H.PEDIDO")
                  .c_str(),
              {{":DE", from}, {":ATE", to}}, [&](Rows &rows) {
                  while (rows.next()) {
                      index.insert(rows.integer(0), orders.size());
                      orders.push_back(orderOf(rows));
                  }
              });
    // With no orders there are no bookings to look for, so the second query is skipped.
    if (orders.empty())
        return orders;
    // The join repeats the day's range, so only bookings of these orders come back, ordered by ID
    // so each order's list runs oldest first.
    db_->read((std::string(bookingColumns) +
               "JOIN HISTORICO_PEDIDOS H ON H.PEDIDO = E.PEDIDO WHERE H.DATAHORA >= "
               ":DE AND H.DATAHORA < :ATE ORDER BY E.ID")
                  .c_str(),
              {{":DE", from}, {":ATE", to}}, [&](Rows &rows) {
                  while (rows.next()) {
                      const auto found = index.constFind(rows.integer(0));
                      if (found != index.constEnd())
                          orders[*found].bookings.push_back(bookingOf(rows));
                  }
              });
    return orders;
}

std::vector<HistoryOrder> HistoryStore::search(const QString &text, int limit)
{
    std::vector<HistoryOrder> orders;
    QStringList words = searchWords(text);
    // With no words, or a limit of zero or less, nothing is returned before any query runs.
    if (words.isEmpty() || limit <= 0 || !db_->hasTable(QStringLiteral("HISTORICO_PEDIDOS")))
        return orders;
    db_->execute(cancelledOrdersTableSql);
    db_->execute(deliveriesTableSql);
    // The longest word narrows the most in the engine; the others are tried on what it lets through.
    std::sort(words.begin(), words.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size(); });
    // For 'maria 98765-4321' the words are '987654321' and 'maria'. The engine keeps rows whose
    // BUSCA holds '987654321', and each is kept here only if BUSCA also contains 'maria'. Words of
    // equal length may sort either way, which changes nothing, since every word must match.
    db_->read((std::string(orderColumns) +
               "WHERE H.BUSCA LIKE :PADRAO ESCAPE '\\' ORDER BY H.DATAHORA DESC, H.PEDIDO DESC")
                  .c_str(),
              {{":PADRAO", likePattern(words.front())}}, [&](Rows &rows) {
                  // The limit is checked before next(), so reading stops once limit orders match
                  // and later rows are left unread.
                  while (int(orders.size()) < limit && rows.next()) {
                      const QString haystack = rows.text(9);
                      if (std::all_of(words.cbegin() + 1, words.cend(),
                                      [&](const QString &word) { return haystack.contains(word); }))
                          orders.push_back(orderOf(rows));
                  }
              });
    // One booking query per found order, each ordered by ID so its bookings run oldest first.
    for (HistoryOrder &order : orders) {
        db_->read((std::string(bookingColumns) + "WHERE E.PEDIDO = :PEDIDO ORDER BY E.ID").c_str(),
                  {{":PEDIDO", order.ID}}, [&](Rows &rows) {
                      while (rows.next())
                          order.bookings.push_back(bookingOf(rows));
                  });
    }
    return orders;
}

} // namespace brisfold
