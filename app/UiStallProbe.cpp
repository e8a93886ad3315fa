/*
 * Measures how long the UI thread goes between runs of a 2 ms precise timer, and writes the worst
 * figures and each long gap to files. The constructor arms a delayed start. After it, tick
 * compares each gap with the thread's run-queue wait from schedstat and hands gaps over 10 ms to
 * writeDown. It keeps the longest gaps in two sets, split by whether eventFilter saw input just
 * before. A two-second report timer calls write, which rewrites the summary file, and both writers
 * queue their file work on the one-thread pool.
 */
#include "app/UiStallProbe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace brisfold {

namespace {

// Ten milliseconds in nanoseconds: a gap of 10.5 ms gets a line in the .each file, one of 9 ms
// does not.
constexpr qint64 writtenDownOverNs = 10'000'000;

// "-" before the first: the file's fields stay in their places.
QString timeOfDay(const QDateTime &when)
{
    return when.isValid() ? when.toString(QStringLiteral("HH:mm:ss.zzz")) : QStringLiteral("-");
}

} // namespace

UiStallProbe::UiStallProbe(QString file, int startAfter, QObject *parent)
    : QObject(parent)
    , file_(std::move(file))
    , probe_(new QTimer(this))
{
    files_.setMaxThreadCount(1);
    probe_->setTimerType(Qt::PreciseTimer);
    probe_->setInterval(intervalMs);
    connect(probe_, &QTimer::timeout, this, &UiStallProbe::tick);
#ifdef Q_OS_LINUX
    // The UI thread's own line: the probe is built on it.
    schedstat_ = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
#endif
    // The .each file is only ever appended to, so each run starts it empty here.
    QFile::remove(file_ + QStringLiteral(".each"));
    auto *report = new QTimer(this);
    report->setInterval(2000);
    connect(report, &QTimer::timeout, this, &UiStallProbe::write);
    // The filter, both timers and the baselines start together, so the first gap is measured from
    // a fresh sinceTick_ and schedstat reading.
    QTimer::singleShot(startAfter, this, [this, report] {
        qApp->installEventFilter(this);
        sinceTick_.start();
        atTick_ = schedstat();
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

bool UiStallProbe::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
        sinceInput_.start();
        answering_ = true;
        break;
    case QEvent::Show:
        // A top-level window shown within answerWindowMs of the last input also marks the gap as
        // an answer; sinceInput_ is invalid until the first input, so no window counts before it.
        if (watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow() && sinceInput_.isValid() &&
            sinceInput_.elapsed() < answerWindowMs)
            answering_ = true;
        break;
    default:
        break;
    }
    // Returning false passes every event on to its target.
    return false;
}

// The UI thread's time on a processor and waiting on a run queue; zeros where the system does not
// say.
UiStallProbe::Schedstat UiStallProbe::schedstat() const
{
#ifdef Q_OS_LINUX
    char line[96];
    // Reading at offset 0 rereads the kept-open file from its start each time, with no seek.
    const ssize_t n = schedstat_ >= 0 ? ::pread(schedstat_, line, sizeof line - 1, 0) : -1;
    if (n <= 0)
        return {};
    line[n] = '\0';
    // The first two numbers are running and waiting nanoseconds: "12000000 3000000 40" gives 12 ms
    // running and 3 ms waiting.
    const QList<QByteArray> fields = QByteArray(line, n).simplified().split(' ');
    if (fields.size() < 2)
        return {};
    return {fields[0].toLongLong(), fields[1].toLongLong()};
#else
    return {};
#endif
}

void UiStallProbe::tick()
{
    const qint64 gap = sinceTick_.nsecsElapsed();
    const Schedstat now = schedstat();
    // A gap of 15 ms in which the wait grew by 6 ms gives own 9 ms; where schedstat gives zeros,
    // own equals gap.
    const qint64 own = gap - (now.waitingNs - atTick_.waitingNs);
    if (answering_) {
        if (own > longestAnswerNs_) {
            longestAnswerNs_ = own;
            longestAnswerEnded_ = QDateTime::currentDateTime();
        }
    } else {
        longestNs_ = std::max(longestNs_, gap);
        if (own > longestOwnNs_) {
            longestOwnNs_ = own;
            longestOwnEnded_ = QDateTime::currentDateTime();
        }
    }
    if (gap > writtenDownOverNs)
        writeDown(gap, own, now.runningNs - atTick_.runningNs, answering_);
    // Cleared at each tick, so only input since the last tick marks the next gap as an answer.
    answering_ = false;
    sinceTick_.restart();
    atTick_ = now;
}

void UiStallProbe::writeDown(qint64 gapNs, qint64 ownNs, qint64 runningNs, bool answer)
{
    const QByteArray line = QStringLiteral("%1 gap-ms %2 own-ms %3 running-ms %4 %5\n")
                                .arg(timeOfDay(QDateTime::currentDateTime()))
                                .arg(double(gapNs) / 1e6, 0, 'f', 1)
                                .arg(double(ownNs) / 1e6, 0, 'f', 1)
                                .arg(double(runningNs) / 1e6, 0, 'f', 1)
                                .arg(answer ? QStringLiteral("answer") : QStringLiteral("stall"))
                                .toLatin1();
    // The path and line are copied into the task, so the pool thread works on its own copies.
    files_.start([path = file_ + QStringLiteral(".each"), line] {
        QFile each(path);
        if (each.open(QIODevice::Append))
            each.write(line);
    });
}

void UiStallProbe::write()
{
    const QByteArray figures = QStringLiteral("longest-ms %1 own-ms %2 at %3 answer-ms %4 at %5\n")
                                   .arg(double(longestNs_) / 1e6, 0, 'f', 1)
                                   .arg(double(longestOwnNs_) / 1e6, 0, 'f', 1)
                                   .arg(timeOfDay(longestOwnEnded_))
                                   .arg(double(longestAnswerNs_) / 1e6, 0, 'f', 1)
                                   .arg(timeOfDay(longestAnswerEnded_))
                                   .toLatin1();
    // A rename without a sync: the figures must outlive a killed program, not a power cut.
    files_.start([file = file_, figures] {
        const QString next = file + QStringLiteral(".next");
        QFile out(next);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        out.write(figures);
        out.close();
        // The rename replaces the summary in one step, so the file holds the old figures or the
        // new ones, never a half-written mix; if opening .next fails, the old summary stays.
        std::rename(QFile::encodeName(next).constData(), QFile::encodeName(file).constData());
    });
}

} // namespace brisfold
