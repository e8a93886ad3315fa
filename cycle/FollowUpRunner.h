#pragma once

#include "cycle/CourierFollowUp.h"

#include <QObject>
#include <functional>

class QTimer;

namespace brisfold {

class BackgroundCall;
class Clock;

// Follows the booked couriers every 30 s while signed in: one round at a time on a worker below
// the UI thread's priority, on its own timer, so neither a marketplace outage nor a slow check
// holds it up, and it holds up neither. What a round found comes back as signals on this
// object's thread.
class FollowUpRunner final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FollowUpRunner)

public:
    static constexpr int intervalMs = 30000;

    // `signedIn` and `courierKey` are read on this object's thread as each round starts.
    FollowUpRunner(Database &db, CourierSettings courier, const Clock &clock, std::function<bool()> signedIn,
                   std::function<QString()> courierKey, QObject *parent = nullptr);
    // Waits for a round in flight.
    ~FollowUpRunner() override;

    void start();
    // A round now, unless one is running or nobody is signed in; false then. The timer starts
    // over, so a round asked for (after each check, at the sign-in) puts the timer's off.
    bool runNow();
    bool isRunning() const;

signals:
    void stageChanged(const StageChange &change);
    // After the round's stage changes.
    void roundEnded(const FollowUpResult &result);

private:
    Database &db_;
    CourierSettings courier_;
    const Clock &clock_;
    std::function<bool()> signedIn_;
    std::function<QString()> courierKey_;
    QTimer *timer_;
    BackgroundCall *call_;
};

} // namespace brisfold
