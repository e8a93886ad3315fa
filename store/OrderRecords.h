#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

namespace brisfold {

// The marketplace's number in PEDIDOS.ORIGEM.
inline constexpr qint64 marketplaceOrigin = 1;

// The records of PEDIDOS that the program passes around. Each reads null texts as empty texts
// and keeps the column names, so a field means the same wherever it travels.

// An order as a booking needs it: who it is for and where it goes.
struct DispatchOrder
{
    qint64 ID = 0;
    QString IDPEDIDO; // the marketplace's number, without the "aiqfome " of the texts
    QString CLIENTE;
    QString TELEFONE;
    QString ENDERECO;
    QString LATITUDE;
    QString LONGITUDE;
};

// One row of the board: the order with its arrival time and its courier mark.
struct OrderRow : DispatchOrder
{
    QString DATAHORA;
    QString ID_MCH;
};

// What a delivery label prints of an order, read in one statement with the restaurant's name.
struct LabelOrder : OrderRow
{
    QString TAXAENTREGA;
    QString restaurantName; // EMPRESA.NOME
    // The courier of the order's latest booking, when the platform has named him and has not
    // cancelled it.
    QString courierName;
    QString courierPlate;
};

// An order the import has just stored, as the alerts, the labels and the log name it.
struct StoredOrder
{
    QString IDPEDIDO;
    QString CLIENTE;
    QString DATAHORA;
    qint64 ID = 0; // the new row's
};

// A booking the platform took, as it is kept for following its courier.
struct BookingRecord
{
    qint64 orderId = 0;
    QString IDPEDIDO;
    QString bookingId; // the platform's id_mch; empty when its answer had none
    QString scheduledDate;
    QString scheduledTime;
    QString category;
    QString payment;
    QString returnChoice;
    bool automatic = false;
    QString estimate; // the fee the dispatch dialog showed; empty for the automatic dispatch
};

// A kept booking still being followed: neither delivered nor cancelled.
struct FollowedDelivery
{
    qint64 rowId = 0; // ENTREGAS.ID
    qint64 orderId = 0;
    QString IDPEDIDO;
    QString bookingId;
    QString stage;
    int notFound = 0; // answers "no such request" in a row
    // When the courier was asked for, as the booking sent it: "dd/mm/yyyy" and "hh:nn" with the
    // user's regional separators.
    QString scheduledDate;
    QString scheduledTime;
};

// What the platform says of a booking now, as ENTREGAS keeps it: times as local
// "yyyy-MM-dd HH:mm:ss", empty when not known.
struct DeliveryProgress
{
    QString stage;
    QString code;
    QString courierName;
    QString courierPhone;
    QString plate;
    QString model;
    QString acceptedAt;
    std::optional<int> pickupEtaSeconds;
    QString atCounterAt;
    QString leftAt;
    QString deliveredAt;
    QString finalValue;
    QString cancelledAt;
    QString cancelReason;
    QString cancelledBy;
};

// A kept booking as "Acompanhar entrega" shows it; times as local "yyyy-MM-dd HH:mm:ss".
struct DeliveryDetails
{
    qint64 rowId = 0;
    QString IDPEDIDO;
    QString bookingId;
    QString requestedAt;
    QString category;
    bool automatic = false;
    QString estimate;
    QString checkedAt; // when the platform was last asked
    DeliveryProgress progress;
};

// An order's latest booking as its card shows it; times as local "yyyy-MM-dd HH:mm:ss".
struct DeliveryOnCard
{
    qint64 orderId = 0;
    QString stage;
    QString courierName;
    QString acceptedAt;
    std::optional<int> pickupEtaSeconds;
    QString atCounterAt;
    QString leftAt;
};

// An imported order the marketplace may still cancel, as the watch reads it.
struct WatchedOrder
{
    qint64 ID = 0;
    QString IDPEDIDO;
    bool courierUnderWay = false; // its latest booking neither delivered nor cancelled
    bool awaitingCourier = false; // no courier booked and no mark: the automatic dispatch's to book
};

// A booking of a kept order, as the day's report and the search read it; times as local
// "yyyy-MM-dd HH:mm:ss", empty when not known.
struct HistoryBooking
{
    qint64 rowId = 0; // ENTREGAS.ID
    bool automatic = false;
    QString category;
    QString payment; // the platform's code
    QString estimate;
    QString finalValue;
    QString stage;
    QString courierName;
    QString requestedAt;
    QString acceptedAt;
    QString atCounterAt;
};

// An imported order as the history keeps it for 90 days, with its bookings, oldest first.
struct HistoryOrder
{
    qint64 ID = 0; // PEDIDOS.ID, which outlives the row
    QString IDPEDIDO;
    QString CLIENTE;
    QString TELEFONE;
    QString ENDERECO;
    QString DATAHORA; // as received, the marketplace's local time
    bool deliveredWithoutCourier = false;
    int refusals = 0;            // bookings the platform refused
    bool outcomeUnknown = false; // a post whose answer never came
    bool cancelledByMarketplace = false;
    std::vector<HistoryBooking> bookings;
};

// An order as the import writes it.
struct ImportedOrder
{
    QString DATAHORA;
    QString IDPEDIDO;
    QString CLIENTE;
    QString TELEFONE;
    QString ENDERECO;
    QString LATITUDE;
    QString LONGITUDE;
};

} // namespace brisfold
