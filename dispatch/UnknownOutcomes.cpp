#include "dispatch/UnknownOutcomes.h"

#include "common/BackgroundCall.h"
#include "courier/Schedule.h"
#include "store/Database.h"
#include "store/OrderStore.h"
#include "supportlog/EventLog.h"
#include "ui/MessageBoxes.h"

#include <QMetaObject>

namespace brisfold {

UnknownOutcomes::UnknownOutcomes(Database &db, CourierSettings courier, MessageBoxes &messages,
                                 const Clock &clock, QObject *parent)
    : QObject(parent)
    , db_(db)
    , courier_(std::move(courier))
    , messages_(messages)
    , clock_(clock)
    , call_(std::make_unique<BackgroundCall>())
{}

UnknownOutcomes::~UnknownOutcomes() = default;

UnknownOutcomes::Decision UnknownOutcomes::ask(MessageBoxes &messages, QWidget *parent,
                                               const QString &orderNumber)
{
    const QStringList buttons{QStringLiteral("Solicitar de novo"), QStringLiteral("Já está solicitado"),
                              QStringLiteral("Decidir depois")};
    switch (messages.askChoice(parent, unknownOutcomeQuestion(orderNumber), buttons, 2)) {
    case 0:
        return Decision::BookAgain;
    case 1:
        return Decision::AlreadyBooked;
    default:
        return Decision::Later;
    }
}

void UnknownOutcomes::settleAsBooked(Database &db, qint64 orderId)
{
    OrderStore(db).settleAsBooked(orderId);
}

bool UnknownOutcomes::isBusy() const
{
    return call_->isBusy();
}

void UnknownOutcomes::askAbout(QWidget *parent, const QList<UnknownBooking> &bookings)
{
    for (const UnknownBooking &booking : bookings) {
        const Decision decision = ask(messages_, parent, booking.orderNumber);
        switch (decision) {
        case Decision::BookAgain:
            eventlog::write(eventlog::unknownOutcomeBookAgain(booking.orderNumber));
            bookAgain(booking);
            continue;
        case Decision::AlreadyBooked:
            eventlog::write(eventlog::unknownOutcomeAlreadyBooked(booking.orderNumber));
            try {
                settleAsBooked(db_, booking.orderId);
            } catch (const DatabaseError &e) {
                messages_.showMessage(parent, e.text());
            }
            break;
        case Decision::Later:
            eventlog::write(eventlog::unknownOutcomeLater(booking.orderNumber));
            // The record stays: the next check finds it and alerts again.
            break;
        }
        emit settled(booking.orderId);
    }
}

void UnknownOutcomes::bookAgain(const UnknownBooking &booking)
{
    if (!bookingSettings_) {
        emit settled(booking.orderId);
        return;
    }
    toBookAgain_.append(booking);
    startNextBooking();
}

void UnknownOutcomes::startNextBooking()
{
    // One post at a time; the others follow as each one ends.
    if (call_->isBusy() || toBookAgain_.isEmpty())
        return;
    const UnknownBooking next = toBookAgain_.takeFirst();
    // The board's settings as they stand now, read here on the UI thread.
    const BookingSettings now = bookingSettings_();
    call_->start(
        [&db = db_, courier = courier_, &clock = clock_, next, now,
         separators = RegionalSeparators::system()] {
            return brisfold::bookAgain(db, CourierClient(courier), next.orderId, now.courierKey, now.settings,
                                       clock, separators);
        },
        [this, next](const BookingResult &result) {
            emit settled(next.orderId);
            // Told as the checks' bookings are, never in the check's own status panel.
            if (result.outcomeUnknown)
                emit outcomeUnknown(next.orderId, next.orderNumber);
            else if (!result.booked())
                emit bookingFailed(next.orderNumber, result.text);
            // Queued: the callback returns before the next start, while the call is still busy.
            QMetaObject::invokeMethod(this, &UnknownOutcomes::startNextBooking, Qt::QueuedConnection);
        });
}

} // namespace brisfold
