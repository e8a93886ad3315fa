#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace brisfold {

// Where a booked courier is, from the platform's request details.
enum class DeliveryStage
{
    Searching,
    Accepted,
    AtCounter,
    OnTheWay,
    Delivered,
    Cancelled
};

// The stage's word as the program stores and shows it: "procurando", "aceita", "no local", "saiu",
// "entregue", "cancelada".
QString stageText(DeliveryStage stage);
std::optional<DeliveryStage> stageFromText(const QString &text);

// One booking as the platform last described it. The driver's CPF is never read into it.
struct DeliveryStatus
{
    QString requestId, externalId, fullCode, shortCode, category;
    DeliveryStage stage = DeliveryStage::Searching;
    QString driverName, driverPhone, vehiclePlate, vehicleModel;
    // Invalid when missing or unreadable; in local time.
    QDateTime requestedAt, acceptedAt, pickupArrival, arrivalAtSurroundings, startTrip, finishedAt,
        cancelledAt;
    std::optional<int> acceptEtaSeconds;
    QString estimatedValue, finalValue; // decimal text with a '.' ("12.5"); empty when missing
    QString cancelledReason, cancelledBy, cancelledByName; // of the last cancellation
};

// The request details, bare or wrapped in "data" or "response"; none when that is not a JSON object.
std::optional<DeliveryStatus> readDeliveryStatus(const QByteArray &body);

// What asking the platform about one booking came to.
struct DeliveryLookup
{
    enum class Outcome
    {
        Found,
        NotFound,
        Failed,
        Unreachable
    };
    Outcome outcome = Outcome::Failed;
    DeliveryStatus status; // when Found
    QString text;          // the failure's text for the log, never holding credentials
};

} // namespace brisfold
