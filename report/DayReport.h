#pragma once

#include "store/OrderRecords.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace brisfold {

// What the couriers of a group of bookings cost: the final values the platform gave, and the
// estimates of those it gave none for.
struct ReportFees
{
    QString name; // the category, or the payment's name
    int bookings = 0;
    double total = 0;
    bool withEstimates = false; // some of the total is estimates
    double estimated = 0;       // that part
    int unknown = 0;            // bookings with neither a final value nor an estimate
};

// One order of the day as the report lists it.
struct ReportLine
{
    qint64 ID = 0;
    QString time; // "HH:mm" of its arrival
    QString IDPEDIDO;
    QString CLIENTE;
    QString stage;
    QString courier;
    QString category;
    QString payment;
    QString how; // "Automática", "Manual" or empty
    std::optional<double> fee;
    bool feeEstimated = false;
    bool booked = false;
};

// The closing of one day, from the orders that arrived on it.
struct DayReport
{
    QDate day;
    int imported = 0;
    int bookedAutomatically = 0; // bookings, not orders: a second courier counts again
    int bookedByHand = 0;
    int deliveredWithoutCourier = 0;
    int refused = 0; // orders the platform refused at least once
    int outcomeUnknown = 0;
    int cancelledByMarketplace = 0;
    int cancelledByPlatform = 0; // bookings
    ReportFees fees;             // every booking
    std::vector<ReportFees> byCategory;
    std::vector<ReportFees> byPayment;
    // Seconds from the order's arrival to its first courier accepting, and at the counter.
    std::optional<qint64> medianToAccepted, worstToAccepted, medianToCounter, worstToCounter;
    std::array<int, 24> perHour{};
    std::vector<ReportLine> lines;
};

namespace DayReports {

DayReport make(const QDate &day, const std::vector<HistoryOrder> &orders);

// "R$ 1.234,50"; "—" for none.
QString money(std::optional<double> value);
// "8 min", "1 h 05 min"; "—" for none.
QString duration(std::optional<qint64> seconds);
// A kept value ("12.5", "12,50", "R$ 12,50"); none when it is no amount.
std::optional<double> amount(const QString &kept);
// What became of an order, as the list shows it.
QString stageOf(const HistoryOrder &order);

// The day as a spreadsheet opens it in Brazil: UTF-8 with a byte-order mark, ';' between fields,
// ',' in decimals, CRLF line ends; the orders, a blank line, then the totals.
QByteArray csv(const DayReport &report);
// The day as an HTML page for printing.
QString html(const DayReport &report);

} // namespace DayReports

} // namespace brisfold
