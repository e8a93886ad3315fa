#pragma once

#include "cycle/CancellationWatch.h"
#include "cycle/MarketplaceCheck.h"

#include <QObject>
#include <QThread>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace brisfold {

// Runs one marketplace check at a time on its own worker thread, below the UI thread's priority,
// and hands everything the check reports to the thread this object lives on (the UI thread), as
// signals.
//
// The automatic dispatch books with the settings as they stand when it begins, not when the check
// started: the owner hands every change over with setDispatchSettings(), and the worker reads
// the latest without waiting for the owner's thread.
class CheckRunner final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CheckRunner)

public:
    CheckRunner(Database &db, MarketplaceSettings marketplace, CourierSettings courier, const Clock &clock,
                QObject *parent = nullptr);
    // Waits for a running check, so the worker never outlives the database or the clock.
    ~CheckRunner() override;

    // Starts a check; false, and nothing started, while one is still running.
    bool start(const CheckInput &input);
    // True from start() until finished() has been emitted.
    bool isRunning() const { return running_; }
    // Read by the worker just before automatic dispatch.
    void setSignedIn(bool signedIn) { signedIn_ = signedIn; }
    // The settings as they stand now, for the automatic dispatch of this or the next check;
    // until the first call, those given to start() are used.
    void setDispatchSettings(const AutoDispatchSettings &settings);

signals:
    void statusText(const QString &text);
    void noticeShown(const QString &text);
    void noticeHidden();
    void credentialsRefused();
    void paymentTypeMissing(const QString &message);
    // For the alerts: an order stored, a refused or failed automatic booking (by the order's
    // number), an order whose earlier post may have reached the platform, and how the check went.
    void orderStored(const StoredOrder &order);
    void bookingFailed(const QString &orderNumber, const QString &result);
    void bookingOutcomeUnknown(qint64 orderId, const QString &orderNumber);
    void checkEnded(const CheckSummary &summary);
    // The marketplace cancelled an imported order; `courierUnderWay` when a booked courier comes.
    void orderCancelled(qint64 orderId, const QString &orderNumber, bool courierUnderWay);
    // After every other signal of the check; re-arm the timers here.
    void finished();

private:
    class Relay;
    void onThreadFinished();
    // On the worker: the latest settings handed over, or `atStart`.
    AutoDispatchSettings dispatchSettings(const AutoDispatchSettings &atStart) const;

    CancellationWatch watch_; // the worker's only
    MarketplaceCheck check_;
    std::unique_ptr<QThread> thread_;
    std::atomic<bool> signedIn_ = false;
    bool running_ = false;
    mutable std::mutex settingsMutex_;
    std::optional<AutoDispatchSettings> settings_; // under settingsMutex_
};

} // namespace brisfold
