/*
 * Asks the user what to do about orders whose booking outcome is unknown or whose courier was
 * cancelled, and carries out each answer. askAbout and askAboutCancelled put up one modal question
 * per entry through askDecision and log the answer. Depending on the answer they settle the order
 * in the database, emit putOff, or queue a Rebooking. Queued rebookings wait in toBookAgain_, and
 * startNextBooking posts them one at a time through the BackgroundCall, reading the current
 * booking settings on the UI thread first. Each completion emits the result signals and queues the
 * next start.
 */
#include "dispatch/UnknownOutcomes.h"

#include "common/BackgroundCall.h"
#include "courier/Schedule.h"
#include "store/Database.h"
#include "store/OrderStore.h"
#include "supportlog/EventLog.h"
#include "ui/MessageBoxes.h"

#include <QMetaObject>

namespace brisfold {

// The database, message boxes and clock are kept as references, and the worker lambda in
// startNextBooking captures db_ and clock_ by reference too, so all three must outlive this
// object.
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

namespace {

// Both questions: book again now, the middle answer, or later (the default and the escape).
UnknownOutcomes::Decision askDecision(MessageBoxes &messages, QWidget *parent, const QString &question,
                                      const QString &middleAnswer)
{
    // The button order fixes the indices the switch maps: 0 is BookAgain, 1 is the middle answer,
    // 2 is Later.
    const QStringList buttons{QStringLiteral("Solicitar de novo"), middleAnswer,
                              QStringLiteral("Decidir depois")};
    // Any result other than 0 or 1, such as a dismissed question, falls to default and means
    // Later.
    switch (messages.askChoice(parent, question, buttons, 2)) {
    case 0:
        return UnknownOutcomes::Decision::BookAgain;
    case 1:
        return UnknownOutcomes::Decision::AlreadyBooked;
    default:
        return UnknownOutcomes::Decision::Later;
    }
}

} // namespace

UnknownOutcomes::Decision UnknownOutcomes::ask(MessageBoxes &messages, QWidget *parent,
                                               const QString &orderNumber)
{
    return askDecision(messages, parent, unknownOutcomeQuestion(orderNumber),
                       QStringLiteral("Já está solicitado"));
}

UnknownOutcomes::Decision UnknownOutcomes::askAfterCancellation(MessageBoxes &messages, QWidget *parent,
                                                                const CancelledDelivery &delivery)
{
    // The cancellation's own text heads the question, and "Não" comes back as AlreadyBooked, which
    // askAboutCancelled treats like any answer that is not BookAgain.
    return askDecision(messages, parent,
                       cancellationText(delivery) + QStringLiteral("\n\nSolicitar outro entregador?"),
                       QStringLiteral("Não"));
}

// Static and given the database directly, so it can be called without an instance; a DatabaseError
// from the store is not caught here.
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
    // Each question waits for its answer before the next is asked, while rebookings chosen along
    // the way are already queued and may start.
    for (const UnknownBooking &booking : bookings) {
        const Decision decision = ask(messages_, parent, booking.orderNumber);
        switch (decision) {
        case Decision::BookAgain:
            eventlog::write(eventlog::unknownOutcomeBookAgain(booking.orderNumber));
            // No replacing delivery, so this is a plain post again; settled comes later from its
            // completion, or at once when no settings source is set.
            bookAgain({booking, std::nullopt});
            // Skips the settled emit at the loop's end, because bookAgain emits it itself.
            continue;
        case Decision::AlreadyBooked:
            eventlog::write(eventlog::unknownOutcomeAlreadyBooked(booking.orderNumber));
            try {
                settleAsBooked(db_, booking.orderId);
            } catch (const DatabaseError &e) {
                // A failed write is shown, yet the order still counts as answered and falls
                // through to settled.
                messages_.showMessage(parent, e.text());
            }
            break;
        case Decision::Later:
            eventlog::write(eventlog::unknownOutcomeLater(booking.orderNumber));
            // The record stays: a check finds it and alerts again once the alerts let it.
            emit putOff(booking.orderId);
            // A put-off order gets no settled signal.
            continue;
        }
        // Reached only by AlreadyBooked.
        emit settled(booking.orderId);
    }
}

void UnknownOutcomes::askAboutCancelled(QWidget *parent, const QList<CancelledDelivery> &deliveries)
{
    for (const CancelledDelivery &delivery : deliveries) {
        const Decision decision = askAfterCancellation(messages_, parent, delivery);
        eventlog::write(eventlog::cancellationAnswer(delivery.orderNumber, decision == Decision::BookAgain,
                                                     decision == Decision::Later));
        // Without a settings source a BookAgain answer posts nothing and, unlike in askAbout,
        // emits no settled; only cancellationAnswered reports it.
        if (decision == Decision::BookAgain && bookingSettings_)
            bookAgain({{delivery.orderId, delivery.orderNumber}, delivery});
        // later is true only for Later: both BookAgain and "Não" report false.
        emit cancellationAnswered(delivery, decision == Decision::Later);
    }
}

void UnknownOutcomes::bookAgain(const Rebooking &rebooking)
{
    // With no settings source nothing can be posted, so the order counts as answered at once.
    if (!bookingSettings_) {
        emit settled(rebooking.booking.orderId);
        return;
    }
    toBookAgain_.append(rebooking);
    // Starts at once only if the call is idle; otherwise the completion of the current post picks
    // this one up.
    startNextBooking();
}

void UnknownOutcomes::startNextBooking()
{
    // One post at a time; the others follow as each one ends.
    if (call_->isBusy() || toBookAgain_.isEmpty())
        return;
    // First in, first out: bookings post in the order the answers were given.
    const Rebooking rebooking = toBookAgain_.takeFirst();
    const UnknownBooking next = rebooking.booking;
    // The board's settings as they stand now, read here on the UI thread.
    const BookingSettings now = bookingSettings_();
    // Courier settings, board settings and separators are copied into the worker; only db_ and
    // clock_ are shared by reference.
    call_->start(
        [&db = db_, courier = courier_, &clock = clock_, rebooking, now,
         separators = RegionalSeparators::system()] {
            // A replacement books against the cancelled delivery; otherwise the free function
            // bookAgain, not this member, posts the order id again.
            if (rebooking.replacing)
                return bookReplacement(db, CourierClient(courier), *rebooking.replacing, now.courierKey,
                                       now.settings, clock, separators);
            return brisfold::bookAgain(db, CourierClient(courier), rebooking.booking.orderId, now.courierKey,
                                       now.settings, clock, separators);
        },
        [this, next, replacing = rebooking.replacing.has_value()](const BookingResult &result) {
            // Replacements emit no settled, since askAboutCancelled already emitted
            // cancellationAnswered for them; a successful booking emits nothing more.
            if (!replacing)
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
