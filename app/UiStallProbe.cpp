#include "app/UiStallProbe.h"

#include <QFile>
#include <QSaveFile>
#include <QTimer>
#include <algorithm>

namespace brisfold {

namespace {

// Nanoseconds this thread has waited on a run queue; 0 where the system does not say.
qint64 runQueueWaitNs()
{
    QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = stat.readAll().simplified().split(' ');
    return fields.size() >= 2 ? fields[1].toLongLong() : 0;
}

} // namespace

UiStallProbe::UiStallProbe(QString file, int startAfter, QObject *parent)
    : QObject(parent)
    , file_(std::move(file))
    , probe_(new QTimer(this))
{
    probe_->setTimerType(Qt::PreciseTimer);
    probe_->setInterval(1);
    connect(probe_, &QTimer::timeout, this, &UiStallProbe::tick);
    auto *report = new QTimer(this);
    report->setInterval(2000);
    connect(report, &QTimer::timeout, this, &UiStallProbe::write);
    QTimer::singleShot(startAfter, this, [this, report] {
        sinceTick_.start();
        waitedAtTick_ = runQueueWaitNs();
        probe_->start();
        report->start();
    });
}

void UiStallProbe::tick()
{
    const qint64 gap = sinceTick_.nsecsElapsed();
    const qint64 waited = runQueueWaitNs();
    longestNs_ = std::max(longestNs_, gap);
    longestOwnNs_ = std::max(longestOwnNs_, gap - (waited - waitedAtTick_));
    sinceTick_.restart();
    waitedAtTick_ = waited;
}

void UiStallProbe::write() const
{
    QSaveFile out(file_);
    if (!out.open(QIODevice::WriteOnly))
        return;
    out.write(QStringLiteral("longest-ms %1 own-ms %2\n")
                  .arg(double(longestNs_) / 1e6, 0, 'f', 1)
                  .arg(double(longestOwnNs_) / 1e6, 0, 'f', 1)
                  .toLatin1());
    out.commit();
}

} // namespace brisfold
