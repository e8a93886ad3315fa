#include "CheckRunner.h"

#include "platform/FreeMemory.h"
#include "platform/ThreadPriority.h"

#include <QMetaObject>

namespace brisfold {

// Carries the worker's reports to the runner's thread; queued, so the worker never waits on
// the UI, and dropped by Qt if the runner is gone.
class CheckRunner::Relay final : public CheckEvents
{
public:
    explicit Relay(CheckRunner *runner)
        : runner_(runner)
    {}

    void statusText(const QString &text) override
    {
        post([r = runner_, text] { emit r->statusText(text); });
    }
    void showNotice(const QString &text) override
    {
        post([r = runner_, text] { emit r->noticeShown(text); });
    }
    void hideNotice() override
    {
        post([r = runner_] { emit r->noticeHidden(); });
    }
    void credentialsRefused() override
    {
        post([r = runner_] { emit r->credentialsRefused(); });
    }
    void paymentTypeMissing(const QString &message) override
    {
        post([r = runner_, message] { emit r->paymentTypeMissing(message); });
    }
    void orderStored(const StoredOrder &order) override
    {
        post([r = runner_, order] { emit r->orderStored(order); });
    }
    void bookingFailed(const DispatchOrder &order, const BookingResult &result) override
    {
        post([r = runner_, number = order.IDPEDIDO, text = result.text] {
            emit r->bookingFailed(number, text);
        });
    }
    void bookingOutcomeUnknown(const DispatchOrder &order) override
    {
        post([r = runner_, id = order.ID, number = order.IDPEDIDO] {
            emit r->bookingOutcomeUnknown(id, number);
        });
    }
    void checkEnded(const CheckSummary &summary) override
    {
        post([r = runner_, summary] { emit r->checkEnded(summary); });
    }
    void orderCancelled(const WatchedOrder &order) override
    {
        post([r = runner_, order] {
            emit r->orderCancelled(order.ID, order.IDPEDIDO, order.courierUnderWay);
        });
    }
    bool signedIn() const override { return runner_->signedIn_; }
    AutoDispatchSettings dispatchSettings(const AutoDispatchSettings &atStart) override
    {
        return runner_->dispatchSettings(atStart);
    }

private:
    template <typename F> void post(F &&f)
    {
        QMetaObject::invokeMethod(runner_, std::forward<F>(f), Qt::QueuedConnection);
    }

    CheckRunner *runner_;
};

CheckRunner::CheckRunner(Database &db, MarketplaceSettings marketplace, CourierSettings courier,
                         const Clock &clock, QObject *parent)
    : QObject(parent)
    , check_(db, std::move(marketplace), std::move(courier), clock, &watch_)
{}

CheckRunner::~CheckRunner()
{
    if (thread_)
        thread_->wait();
}

void CheckRunner::setDispatchSettings(const AutoDispatchSettings &settings)
{
    std::lock_guard lock(settingsMutex_);
    settings_ = settings;
}

AutoDispatchSettings CheckRunner::dispatchSettings(const AutoDispatchSettings &atStart) const
{
    std::lock_guard lock(settingsMutex_);
    return settings_.value_or(atStart);
}

bool CheckRunner::start(const CheckInput &input)
{
    if (running_)
        return false;
    running_ = true;
    thread_.reset(QThread::create([this, input] {
        // The check must not take a processor from the window's repaints and timers.
        lowerCurrentThreadPriority();
        Relay relay(this);
        try {
            check_.run(input, relay);
        } catch (...) {
            // An exception leaving the thread would end the program; the next check starts afresh.
            relay.statusText(QStringLiteral("Exception"));
        }
        // Here, off the UI thread, once per check: what the check and the follow-up freed.
        returnFreeMemory();
    }));
    // Queued after every report the worker posted, so finished() comes last.
    connect(thread_.get(), &QThread::finished, this, &CheckRunner::onThreadFinished, Qt::QueuedConnection);
    thread_->start();
    return true;
}

void CheckRunner::onThreadFinished()
{
    thread_->wait();
    thread_.reset();
    running_ = false;
    emit finished();
}

} // namespace brisfold
