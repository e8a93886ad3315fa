#pragma once

#include "courier/CourierClient.h"
#include "courier/Schedule.h"
#include "dispatch/CourierBooking.h"
#include "marketplace/MarketplaceClient.h"
#include "store/BoardSettingsStore.h"
#include "store/OrderStore.h"

#include <QList>
#include <QString>

namespace brisfold {

class CancellationWatch;
class Clock;
class Database;

// The board settings automatic dispatch books with: the switch, the minutes (a whole number) and
// the payment, category and return chosen.
using AutoDispatchSettings = BoardSettings;

// Everything a check needs from the window, as values.
struct CheckInput
{
    bool statusPanelEmpty = false; // nothing reported yet: the first check says it is starting
    QString courierKey;            // vpTokenMachine
    AutoDispatchSettings dispatch; // as at the start, for receivers that cannot read them anew
    RegionalSeparators separators;
};

// How a check went, for the outage notices: told once, when it ends.
struct CheckSummary
{
    bool marketplaceTried = false;     // a credentials row was signed in with
    bool marketplaceConnected = false; // and "Aiqfome conectado" came of it
    int bookingsPosted = 0;            // posts that went out to the courier platform
    int bookingsUnreached = 0;         // of those, the ones that got a "Sem Conexão" result
    // For the support log: the last marketplace result and the orders of the searches.
    QString marketplaceResult;
    int ordersFound = 0;  // listed by the searches
    int ordersNew = 0;    // of those, not stored before
    int ordersStored = 0; // stored by this check
    // Every order the marketplace is known to have cancelled after its import, for the cards.
    QList<qint64> cancelledOrders;
};

// What a check tells the window; the worker calls these, the receiver hands them to the UI.
class CheckEvents
{
public:
    virtual ~CheckEvents() = default;
    virtual void statusText(const QString &text) = 0;            // what the check is doing, or its fault
    virtual void showNotice(const QString &text) = 0;            // a fault the staff must see
    virtual void hideNotice() = 0;                               // the marketplace connected again
    virtual void credentialsRefused() = 0;                       // the marketplace refused the login
    virtual void paymentTypeMissing(const QString &message) = 0; // told, never waited for
    virtual bool signedIn() const = 0;                           // vLogado, at this moment
    // The settings as they are when automatic dispatch begins, so a switch turned off during a
    // long check books nothing; `atStart` are those the check was started with.
    virtual AutoDispatchSettings dispatchSettings(const AutoDispatchSettings &atStart) { return atStart; }
    // The alerts listen to these; the Part's texts above are unchanged by them.
    virtual void orderStored(const StoredOrder &) {}
    virtual void bookingFailed(const DispatchOrder &, const BookingResult &) {}
    virtual void bookingOutcomeUnknown(const DispatchOrder &) {}
    virtual void checkEnded(const CheckSummary &) {}
    // The marketplace cancelled an imported order.
    virtual void orderCancelled(const WatchedOrder &) {}
};

// One marketplace check on the calling thread: every credentials row, then automatic dispatch.
// Nothing raises out of it: every failure ends as a status text.
class MarketplaceCheck final
{
public:
    // With `watch`, each signed-in check also asks again about the orders imported lately.
    MarketplaceCheck(Database &db, MarketplaceSettings marketplace, CourierSettings courier,
                     const Clock &clock, CancellationWatch *watch = nullptr);

    void run(const CheckInput &input, CheckEvents &events) const;

    // Books a courier for every unmarked order of the last 13 hours, in ascending ID, except
    // those whose earlier post may have reached the platform.
    void AbrirEntregaAgendarAutomatico(const CheckInput &input, CheckEvents &events) const;

private:
    void AbrirEntregaAgendarAutomatico(const CheckInput &input, CheckEvents &events,
                                       CheckSummary &summary) const;
    // The orders the marketplace cancelled since their import, with the token row `credentialsId`
    // has just been given.
    void watchCancellations(const MarketplaceClient &client, qint64 credentialsId, const CheckInput &input,
                            CheckEvents &events) const;
    // Every unmarked order with a posting's record and no booking under way.
    void reportUnknownOutcomes(CheckEvents &events) const;

    Database &db_;
    MarketplaceSettings marketplace_;
    CourierClient courier_;
    const Clock &clock_;
    CancellationWatch *watch_;
};

// The countdown's text, shown while waiting for the next check.
QString countdownText(int secondsLeft);

} // namespace brisfold
