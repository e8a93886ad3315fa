#include "common/BackgroundCall.h"

#include "platform/ThreadPriority.h"

#include <QMetaObject>

namespace brisfold {

BackgroundCall::BackgroundCall(QObject *parent)
    : QObject(parent)
{}

BackgroundCall::~BackgroundCall()
{
    waitForWorker();
    if (!thread_)
        return;
    thread_->quit();
    thread_->wait();
    // Its thread has ended, so it may go from here.
    worker_.reset();
}

bool BackgroundCall::begin(std::function<void()> body)
{
    if (busy_)
        return false;
    busy_ = true;
    if (!thread_) {
        thread_ = std::make_unique<QThread>();
        thread_->setObjectName(QStringLiteral("BackgroundCall"));
        // Without a context the slot runs on the thread that emits: the new one.
        connect(thread_.get(), &QThread::started, [] { lowerCurrentThreadPriority(); });
        worker_ = std::make_unique<QObject>();
        worker_->moveToThread(thread_.get());
        thread_->start();
    }
    {
        std::lock_guard lock(runningMutex_);
        ++running_;
    }
    QMetaObject::invokeMethod(
        worker_.get(),
        [this, body = std::move(body)] {
            body();
            // A count: the callback may start the next task before this line runs. Notified under
            // the lock, so whoever sees zero knows this thread is done with the condition too.
            std::lock_guard lock(runningMutex_);
            --running_;
            runningEnded_.notify_all();
        },
        Qt::QueuedConnection);
    return true;
}

void BackgroundCall::deliver(std::function<void()> callback)
{
    // Queued to this object: dropped if it is gone by then.
    QMetaObject::invokeMethod(
        this,
        [this, callback = std::move(callback)] {
            busy_ = false;
            callback();
            emit finished();
        },
        Qt::QueuedConnection);
}

void BackgroundCall::waitForWorker()
{
    std::unique_lock lock(runningMutex_);
    runningEnded_.wait(lock, [this] { return running_ == 0; });
}

} // namespace brisfold
