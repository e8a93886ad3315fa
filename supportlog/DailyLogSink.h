#pragma once

#include "supportlog/SupportLog.h"

#include <QByteArray>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <spdlog/sinks/base_sink.h>

namespace brisfold {

// Appends each line to the file of the day its time stamp names and cuts a day's file at the size
// cap. At a file-system failure it stops, tells it once, and takes up again with a line that comes
// after the retry time, if its file opens by then; what it missed is counted and written first.
// Runs on the log's writer thread; `accepting` and `stopped` are read on any.
class DailyLogSink final : public spdlog::sinks::base_sink<std::mutex>
{
public:
    DailyLogSink(QString folder, SupportLog::FailureHandler onFailure,
                 int retryAfterMs = SupportLog::retryMs);

    bool stopped() const { return stopped_.load(std::memory_order_relaxed); }
    // Whether a line should be queued: written, or stopped with its retry due. Counts those refused.
    bool accepting();
    // Waits until the messages handled here plus those `dropped()` reaches `target`.
    void waitUntilHandled(quint64 target, const std::function<quint64()> &dropped);

protected:
    void sink_it_(const spdlog::details::log_msg &msg) override;
    void flush_() override;

private:
    void append(QByteArrayView line);
    bool openDay(QByteArrayView day);
    bool writeLine(const QByteArray &line);
    void stop(const QString &reason);
    bool resume(QByteArrayView day, QByteArrayView stamp);
    static qint64 steadyMs();
    void markHandled();

    const QString folder_;
    const SupportLog::FailureHandler onFailure_;
    std::atomic<bool> stopped_{false};
    const int retryAfterMs_;
    std::atomic<qint64> retryAt_{0}; // steady milliseconds
    std::atomic<quint64> lost_{0};

    struct CloseFile
    {
        void operator()(std::FILE *file) const { std::fclose(file); }
    };
    // A C stream, not a QFile: a QObject made here first would make this thread Qt's main
    // thread when the log starts before the application object.
    std::unique_ptr<std::FILE, CloseFile> file_;
    QString path_;
    QByteArray day_;
    qint64 size_ = 0;
    bool cut_ = false;

    std::mutex handledMutex_;
    std::condition_variable handledChanged_;
    quint64 handled_ = 0;
};

} // namespace brisfold
