#pragma once

#include "alerts/OutageWatch.h"
#include "cycle/CourierFollowUp.h"
#include "cycle/MarketplaceCheck.h"
#include "dispatch/CourierBooking.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>

class QTimer;

namespace brisfold {

class Clock;

// Where an alert shows besides its sound: the tray's notification and tooltip, and the taskbar
// entry. The window's tray gives the real one; the tests record.
class AlertSurface
{
public:
    virtual ~AlertSurface() = default;
    virtual void notify(const QString &text) = 0;
    virtual void setToolTip(const QString &text) = 0;
    virtual void flash() = 0;
};

// The counter's alerts. It listens to the checks and the couriers' follow-up and never changes
// what they do: new orders, failed automatic bookings, bookings of unknown outcome, bookings
// nobody accepted in time and couriers the platform cancelled start one alert, whose sound
// repeats every ten seconds until somebody acknowledges it; outages and recoveries of either
// service are told once. All on the UI thread.
class AlertCenter final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AlertCenter)

public:
    static constexpr int repeatSeconds = 10;
    // A question put off ("Decidir depois") alerts and is asked again after this long; at every
    // acknowledgement, on a busy day, it would stand over the window at every click.
    static constexpr int putOffMinutes = 5;

    // `playSound` starts the alert's sound and returns at once.
    AlertCenter(std::function<void()> playSound, AlertSurface &surface, const Clock &clock,
                QObject *parent = nullptr);
    ~AlertCenter() override;

    // "Som de alerta"; the alert still flashes and notifies while it is off.
    void setSoundOn(bool on) { soundOn_ = on; }
    bool soundOn() const { return soundOn_; }
    // True from an alert until its acknowledgement.
    bool isActive() const { return active_; }

public slots:
    void orderStored(const StoredOrder &order);
    void bookingFailed(const QString &orderNumber, const QString &result);
    void bookingOutcomeUnknown(qint64 orderId, const QString &orderNumber);
    // The user answered for it: a later post of it that ends unknown alerts again.
    void unknownBookingSettled(qint64 orderId);
    // The user put the question off: the checks that find it again alert once it is due.
    void unknownBookingPutOff(qint64 orderId);
    void checkEnded(const CheckSummary &summary);
    // A round of the couriers' follow-up: the bookings nobody accepted, the cancelled ones, and
    // whether the platform answered.
    void followUpEnded(const FollowUpResult &result);
    // The user answered for a cancelled booking, or put it off: `later` alerts and asks again once
    // it is due.
    void cancelledDeliveryAnswered(const CancelledDelivery &delivery, bool later);
    // The marketplace cancelled an order; with a courier under way the acknowledgement offers the
    // platform's page.
    void orderCancelled(qint64 orderId, const QString &orderNumber, bool courierUnderWay);
    // The board's count line, for the tooltip.
    void setCountLine(const QString &text);
    // Somebody has seen it: the repetition stops at once. Bookings of unknown outcome that have
    // not been asked about yet are handed over to be asked now.
    void acknowledge();
    // Plays the sound again when its ten seconds are up; a one-second timer calls it while an
    // alert stands, and the tests call it after moving their clock.
    void tick();

signals:
    void unknownBookingsToAsk(const QList<UnknownBooking> &bookings);
    void cancelledDeliveriesToAsk(const QList<CancelledDelivery> &deliveries);
    // Orders the marketplace cancelled while a courier was coming, to be shown after the click.
    void cancelledOrdersWithCourier(const QStringList &orderNumbers);

private:
    void raise();
    void play();
    void updateToolTip();
    void notifyNewOrders();
    void notifyService(OutageWatch &watch, bool connected);
    // Questions put off whose time has come alert again.
    void bringBackPutOff();

    std::function<void()> playSound_;
    AlertSurface &surface_;
    const Clock &clock_;
    QTimer *repeat_;
    bool soundOn_ = true;
    bool active_ = false;
    QDateTime nextPlay_;
    // Stored by the running check, told as one notification when it ends.
    QList<StoredOrder> newOrders_;
    // Orders whose failure has alerted since the last acknowledgement.
    QSet<QString> failedAlerted_;
    // Unknown bookings alerted and not yet settled; those not yet handed over to be asked.
    QSet<qint64> unknownAlerted_;
    QList<UnknownBooking> unknownToAsk_;
    // Put off: an unknown booking's order, and a cancelled courier, with when they are due again.
    QHash<qint64, QDateTime> unknownPutOff_;
    struct PutOffCancellation
    {
        CancelledDelivery delivery;
        QDateTime due;
    };
    QList<PutOffCancellation> cancelledPutOff_;
    // Bookings (ENTREGAS.ID) that alerted for want of a courier or for a cancellation, and the
    // cancelled ones not yet asked about.
    QSet<qint64> unacceptedAlerted_;
    QSet<qint64> cancelledAlerted_;
    QList<CancelledDelivery> cancelledToAsk_;
    QSet<qint64> ordersCancelledAlerted_;
    QStringList cancelledWithCourier_;
    OutageWatch marketplace_;
    OutageWatch courier_;
    QString countLine_;
    QDateTime lastSuccessfulCheck_;
};

} // namespace brisfold
