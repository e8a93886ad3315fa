#pragma once

#include "courier/CourierClient.h"
#include "dispatch/CourierBooking.h"
#include "store/BoardSettingsStore.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace brisfold {

class BackgroundCall;
class Clock;
class Database;
class MessageBoxes;

// The questions after a booking went wrong, and the user's answers carried out through the one
// booking procedure, one post at a time on a worker: about an order whose earlier post may have
// reached the courier platform (posted again, or settled as booked), and about an order whose
// courier the platform cancelled (another courier, or none). The alerts hand over what to ask
// about after an acknowledgement; the dispatch dialog asks the first question before it books
// such an order.
class UnknownOutcomes final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UnknownOutcomes)

public:
    // What a booking made again posts with, as the window stands when the user answers.
    struct BookingSettings
    {
        QString courierKey;
        BoardSettings settings;
    };

    UnknownOutcomes(Database &db, CourierSettings courier, MessageBoxes &messages, const Clock &clock,
                    QObject *parent = nullptr);
    // Waits for the booking being posted.
    ~UnknownOutcomes() override;

    // The user's answer. Dismissing the question decides nothing: Later.
    enum class Decision
    {
        BookAgain,     // "Solicitar de novo": post it now
        AlreadyBooked, // "Já está solicitado": seen on the platform's page
        Later,         // "Decidir depois": stays unknown, and the alert comes back
    };

    // The question itself, the same wherever it is asked.
    static Decision ask(MessageBoxes &messages, QWidget *parent, const QString &orderNumber);
    // "Solicitar outro entregador?" after a cancellation: BookAgain ("Solicitar de novo"),
    // AlreadyBooked standing for "Não", or Later ("Decidir depois", the default and the escape).
    static Decision askAfterCancellation(MessageBoxes &messages, QWidget *parent,
                                         const CancelledDelivery &delivery);
    // Settles the order as booked: the "MACHINE" mark, and its posting record goes. Throws
    // DatabaseError.
    static void settleAsBooked(Database &db, qint64 orderId);

    // Read on the UI thread at each answer to post again; without it nothing is posted.
    void setBookingSettings(std::function<BookingSettings()> source) { bookingSettings_ = std::move(source); }
    // Asks about each booking in turn, over `parent`, and carries out each answer.
    void askAbout(QWidget *parent, const QList<UnknownBooking> &bookings);
    // The same for couriers the platform cancelled.
    void askAboutCancelled(QWidget *parent, const QList<CancelledDelivery> &deliveries);
    // True while a booking made again is with the platform.
    bool isBusy() const;

signals:
    // The user answered for it: a later post of it may alert again.
    void settled(qint64 orderId);
    // The user put it off ("Decidir depois" or the escape): it stays unknown and is asked again later.
    void putOff(qint64 orderId);
    // A booking made again that the platform refused, or that failed before it went out.
    void bookingFailed(const QString &orderNumber, const QString &result);
    // A booking made again whose outcome is unknown once more: it alerts and is asked about anew.
    void outcomeUnknown(qint64 orderId, const QString &orderNumber);
    // The user answered for a cancelled courier; `later` when he put it off.
    void cancellationAnswered(const CancelledDelivery &delivery, bool later);

private:
    // One booking the user asked for: made again, or replacing a cancelled courier.
    struct Rebooking
    {
        UnknownBooking booking;
        std::optional<CancelledDelivery> replacing;
    };

    void bookAgain(const Rebooking &rebooking);
    void startNextBooking();

    Database &db_;
    CourierSettings courier_;
    MessageBoxes &messages_;
    const Clock &clock_;
    std::function<BookingSettings()> bookingSettings_;
    QList<Rebooking> toBookAgain_;
    // Declared last, so it waits for its worker before the rest goes.
    std::unique_ptr<BackgroundCall> call_;
};

} // namespace brisfold
