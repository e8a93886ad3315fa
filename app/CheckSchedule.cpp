/*
 * Schedules checks with two one-second timers. On each tick of TimerDelivery with no check
 * running, both timers stop. When signed out, the schedule rearms for five seconds. When signed
 * in, it locks the minutes box and starts the runner with fresh input. checkFinished() unlocks the
 * box, restarts the countdown at 30 and restarts both timers. TimerCountDelivery counts the
 * seconds down on the status panel. checkNow() drops the interval to 1 ms for one tick.
 */
#include "app/CheckSchedule.h"

#include "cycle/CheckRunner.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace brisfold {

namespace {

// Milliseconds: 30 s signed in, 5 s signed out.
constexpr int signedInInterval = 30000;
constexpr int signedOutInterval = 5000;

} // namespace

CheckSchedule::CheckSchedule(CheckRunner &runner, QLineEdit &minutesBox, QLabel &countdownPanel,
                             std::function<bool()> signedIn, InputSource input, QObject *parent)
    : QObject(parent)
    , runner_(runner)
    , ComboBoxAgendar(minutesBox)
    , StatusPanel0(countdownPanel)
    , signedIn_(std::move(signedIn))
    , input_(std::move(input))
    , TimerDelivery(new QTimer(this))
    , TimerCountDelivery(new QTimer(this))
{
    setObjectName(QStringLiteral("CheckSchedule"));
    TimerDelivery->setObjectName(QStringLiteral("TimerDelivery"));
    TimerDelivery->setInterval(1000);
    TimerCountDelivery->setObjectName(QStringLiteral("TimerCountDelivery"));
    TimerCountDelivery->setInterval(1000);
    connect(TimerDelivery, &QTimer::timeout, this, &CheckSchedule::TimerDeliveryTimer);
    connect(TimerCountDelivery, &QTimer::timeout, this, &CheckSchedule::TimerCountDeliveryTimer);
    // Re-armed after every other report of the check.
    connect(&runner_, &CheckRunner::finished, this, &CheckSchedule::checkFinished);
    TimerDelivery->start();
}

void CheckSchedule::TimerDeliveryTimer()
{
    // A tick while a check runs (an immediate check asked meanwhile) waits for its re-arming.
    if (runner_.isRunning())
        return;
    TimerDelivery->stop();
    TimerCountDelivery->stop();
    // Reset at every tick, so the 1 ms interval set by checkNow() lasts for one check only.
    TimerDelivery->setInterval(signedInInterval);
    if (ComboBoxAgendar.text().isEmpty())
        ComboBoxAgendar.setText(QStringLiteral("120"));
    if (!signedIn_()) {
        TimerDelivery->setInterval(signedOutInterval);
        // 5 matches signedOutInterval in seconds.
        CountDelivery = 5;
        TimerCountDelivery->start();
        TimerDelivery->start();
        return;
    }
    ComboBoxAgendar.setEnabled(false);
    // TimerDelivery stays stopped until checkFinished(), so a second check can't start meanwhile.
    runner_.start(input_());
}

void CheckSchedule::TimerCountDeliveryTimer()
{
    --CountDelivery;
    StatusPanel0.setText(countdownText(CountDelivery));
}

void CheckSchedule::checkNow()
{
    TimerDelivery->setInterval(1);
    TimerDelivery->start();
}

void CheckSchedule::checkFinished()
{
    ComboBoxAgendar.setEnabled(true);
    // 30 matches signedInInterval in seconds.
    CountDelivery = 30;
    TimerCountDelivery->start();
    // Keeps the interval it has now: 1 ms when a check was asked for meanwhile.
    TimerDelivery->start();
}

} // namespace brisfold
