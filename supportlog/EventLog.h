#pragma once

#include "store/OrderRecords.h"

#include <QString>
#include <QtGlobal>
#include <optional>

namespace brisfold {

class SupportLog;

// The support log's lines, one function per kind of event, so every place that tells the log
// something says it the same way. Never a password, token, key or secret: only what a support
// person needs to follow what happened to an order. The lines go to the log installed with
// install(); without one (the tests, a program whose log could not start) nothing is written.
namespace eventlog {

// The log every line goes to; null for none. Set on the UI thread before anything logs, and
// cleared before the log is destroyed.
void install(SupportLog *log);
// Queues a line; never blocks, never throws.
void write(const QString &line);

QString programStarted(const QString &version, const QString &programFolder, const QString &database);
QString programEnded();
QString checkStarted();
// `marketplaceResult` empty: no credentials row was signed in with.
QString checkEnded(const QString &marketplaceResult, int ordersFound, int ordersNew, int ordersStored,
                   qint64 milliseconds);
QString orderStored(const StoredOrder &order);

// One booking's post as the log tells it.
struct Booking
{
    QString how; // "automática", "manual", ...
    QString orderNumber;
    QString category;
    QString paymentCode;
    QString date; // the schedule sent
    QString time;
    QString result; // "TRUE", the refusal or the fault
    bool booked = false;
    bool outcomeUnknown = false;
    QString bookingId;                // the platform's id_mch
    std::optional<QString> markError; // booked, but the mark could not be written
    qint64 milliseconds = 0;
};
QString booking(const Booking &booking);
QString markedDelivered(const QString &orderNumber);
// A booked courier's new stage, as the platform reported it: never the phone or any document.
struct DeliveryStageLine
{
    QString orderNumber;
    QString bookingId;
    QString from;
    QString to;
    QString courierName;
    QString plate;
    QString code;         // the platform's status code
    QString cancelReason; // when cancelled
};
QString deliveryStage(const DeliveryStageLine &line);
// The three answers to the question about a booking of unknown outcome.
QString unknownOutcomeBookAgain(const QString &orderNumber);
QString unknownOutcomeAlreadyBooked(const QString &orderNumber);
QString unknownOutcomeLater(const QString &orderNumber);
// The marketplace cancelled an imported order; `courierUnderWay` when a booked courier is coming.
QString orderCancelledByMarketplace(const QString &orderNumber, bool courierUnderWay);
// The user's answer after the platform cancelled an order's courier.
QString cancellationAnswer(const QString &orderNumber, bool bookAnother, bool later);
QString signedIn(const QString &email);
QString signedOut(const QString &email);
// The platform refused the sign-in, or could not be reached: its text.
QString signInRefused(const QString &email, const QString &result);
// A notice the alerts gave: an outage of a service, or its recovery.
QString serviceNotice(const QString &text);
QString credentialsSaved(const QString &login);
QString settingChanged(const QString &setting, const QString &before, const QString &after);
// A switch turned on or off: "desligado" → "ligado", or the reverse.
QString switchChanged(const QString &setting, bool on);
QString errorShown(const QString &where, const QString &text);

} // namespace eventlog
} // namespace brisfold
