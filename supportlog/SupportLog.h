#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace brisfold {

class Clock;
class DailyLogSink;

// A log a support person can read: one plain-text line per event, one file per local day in its
// own folder. A background thread does the writing, so no caller ever waits on the disk. Every
// line is masked against the secrets the program has met (common/Secrets.h) before it is queued.
class SupportLog final
{
public:
    // Called on the writer's thread when the log stops writing (once for each time it stops); the
    // receiver marshals it.
    using FailureHandler = std::function<void(const QString &text)>;

    static constexpr qint64 maxFileBytes = 10 * 1024 * 1024;
    static constexpr int keptDays = 14;
    // After a failure the log tries its file again this long after, with the next line; the lines
    // meanwhile wait in memory (a bounded backlog) and are written when it takes up again.
    static constexpr int retryMs = 30000;

    SupportLog(QString folder, const Clock &clock, FailureHandler onFailure, int retryAfterMs = retryMs);
    ~SupportLog(); // writes what is queued, then stops the writer
    SupportLog(const SupportLog &) = delete;
    SupportLog &operator=(const SupportLog &) = delete;

    // Queues "YYYY-MM-DD HH:MM:SS.mmm text" for the clock's day; never blocks and never throws.
    void write(const QString &text);
    // Returns once every line queued before it is in its file or was dropped.
    void flush();

    static QString fileName(QDate day);
    // Whether `fileName` is the log of a day more than keptDays before `today`; files of other
    // names never are.
    static bool isExpired(const QString &fileName, QDate today);
    static QString capNotice();
    // The line written when the log takes up again, after `lost` lines it could not keep.
    static QString resumedNotice(quint64 lost);

private:
    // A line, or nothing for a flush.
    using Entry = std::optional<QByteArray>;
    void post(Entry entry);
    void run();

    const Clock &clock_;
    std::shared_ptr<DailyLogSink> sink_;
    std::atomic<quint64> posted_{0};
    std::atomic<quint64> dropped_{0};
    // Grows with the lines waiting and shrinks as they are written: spdlog's own queue made all of
    // its slots up front, 3.3 MB held for the whole run by a log that is idle nearly all the time.
    std::deque<Entry> queue_;
    std::mutex queueMutex_;
    std::condition_variable queued_;
    bool stopping_ = false;
    std::thread writer_;
};

} // namespace brisfold
