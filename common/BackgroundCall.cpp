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
}

bool BackgroundCall::begin(std::function<void()> body)
{
    if (busy_)
        return false;
    busy_ = true;
    // The previous worker has handed its result over by now; only its thread object is left.
    waitForWorker();
    thread_.reset(QThread::create([body = std::move(body)] {
        lowerCurrentThreadPriority();
        body();
    }));
    thread_->start();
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
    if (thread_)
        thread_->wait();
}

} // namespace brisfold
