#include "app/UiStallProbe.h"

#include <QSaveFile>
#include <QTimer>
#include <algorithm>
#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace brisfold {

UiStallProbe::UiStallProbe(QString file, int startAfter, QObject *parent)
    : QObject(parent)
    , file_(std::move(file))
    , probe_(new QTimer(this))
{
    probe_->setTimerType(Qt::PreciseTimer);
    probe_->setInterval(intervalMs);
    connect(probe_, &QTimer::timeout, this, &UiStallProbe::tick);
#ifdef Q_OS_LINUX
    // The UI thread's own line: the probe is built on it.
    schedstat_ = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
#endif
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

UiStallProbe::~UiStallProbe()
{
#ifdef Q_OS_LINUX
    if (schedstat_ >= 0)
        ::close(schedstat_);
#endif
}

// Nanoseconds the UI thread has waited on a run queue; 0 where the system does not say.
qint64 UiStallProbe::runQueueWaitNs() const
{
#ifdef Q_OS_LINUX
    char line[96];
    const ssize_t n = schedstat_ >= 0 ? ::pread(schedstat_, line, sizeof line - 1, 0) : -1;
    if (n <= 0)
        return 0;
    line[n] = '\0';
    const QList<QByteArray> fields = QByteArray(line, n).simplified().split(' ');
    return fields.size() >= 2 ? fields[1].toLongLong() : 0;
#else
    return 0;
#endif
}

void UiStallProbe::tick()
{
    const qint64 gap = sinceTick_.nsecsElapsed();
    const qint64 waited = runQueueWaitNs();
    longestNs_ = std::max(longestNs_, gap);
    if (const qint64 own = gap - (waited - waitedAtTick_); own > longestOwnNs_) {
        longestOwnNs_ = own;
        longestOwnEnded_ = QDateTime::currentDateTime();
    }
    sinceTick_.restart();
    waitedAtTick_ = waited;
}

void UiStallProbe::write() const
{
    QSaveFile out(file_);
    if (!out.open(QIODevice::WriteOnly))
        return;
    out.write(QStringLiteral("longest-ms %1 own-ms %2 at %3\n")
                  .arg(double(longestNs_) / 1e6, 0, 'f', 1)
                  .arg(double(longestOwnNs_) / 1e6, 0, 'f', 1)
                  .arg(longestOwnEnded_.toString(QStringLiteral("HH:mm:ss.zzz")))
                  .toLatin1());
    out.commit();
}

} // namespace brisfold
