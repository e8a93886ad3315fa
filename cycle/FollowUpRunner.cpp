/*
 * Runs rounds of CourierFollowUp on a timer and on request, one at a time through a
 * BackgroundCall. Each round's result becomes signals: one stageChanged per change, then
 * roundEnded.
 */
#include "cycle/FollowUpRunner.h"

#include "common/BackgroundCall.h"

#include <QTimer>

namespace brisfold {

FollowUpRunner::FollowUpRunner(Database &db, CourierSettings courier, const Clock &clock,
                               std::function<bool()> signedIn, std::function<QString()> courierKey,
                               QObject *parent)
    : QObject(parent)
    , db_(db)
    , courier_(std::move(courier))
    , clock_(clock)
    , signedIn_(std::move(signedIn))
    , courierKey_(std::move(courierKey))
    , timer_(new QTimer(this))
    , call_(new BackgroundCall(this))
{
    setObjectName(QStringLiteral("FollowUpRunner"));
    timer_->setObjectName(QStringLiteral("TimerAcompanhamento"));
    timer_->setInterval(intervalMs);
    connect(timer_, &QTimer::timeout, this, &FollowUpRunner::runNow);
}

FollowUpRunner::~FollowUpRunner()
{
    // The running task holds references to the database and the clock, so it must end before this
    // object does.
    call_->waitForWorker();
}

void FollowUpRunner::start()
{
    timer_->start();
}

bool FollowUpRunner::isRunning() const
{
    return call_->isBusy();
}

bool FollowUpRunner::runNow()
{
    // When refused, the timer is not restarted and keeps its current schedule.
    if (call_->isBusy() || !signedIn_())
        return false;
    // The next round by the timer comes a whole interval after this one.
    timer_->start();
    // The follow-up is copied into the task and the courier key is read now, once per round.
    return call_->start([followUp = CourierFollowUp(db_, courier_, clock_),
                         key = courierKey_()] { return followUp.run(key); },
                        [this](const FollowUpResult &result) {
                            for (const StageChange &change : result.changes)
                                emit stageChanged(change);
                            emit roundEnded(result);
                        });
}

} // namespace brisfold
