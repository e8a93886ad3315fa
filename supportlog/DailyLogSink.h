#pragma once

#include "supportlog/SupportLog.h"

#include <QByteArray>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <spdlog/sinks/base_sink.h>

namespace brisfold {

// Appends each line to the file of the day its time stamp names and cuts a day's file at the size
// cap. At a file-system failure it stops, tells it once, and keeps the lines that come meanwhile (up
// to a backlog); the first line after the retry time opens the file again, and if it opens the
// backlog is written, then a line saying how many could not be kept. Runs on the log's writer
// thread; `stopped` is read on any.
class DailyLogSink final : public spdlog::sinks::base_sink<std::mutex>
{
public:
    DailyLogSink(QString folder, SupportLog::FailureHandler onFailure,
                 int retryAfterMs = SupportLog::retryMs);

    static constexpr size_t backlogLines = 2000;

    bool stopped() const { return stopped_.load(std::memory_order_relaxed); }
    // Waits until the messages handled here plus those `dropped()` reaches `target`.
    void waitUntilHandled(quint64 target, const std::function<quint64()> &dropped);

protected:
    void sink_it_(const spdlog::details::log_msg &msg) override;
    void flush_() override;

private:
    // Written, or left out by the day's cap: true; false when the file failed and the log stopped.
    bool append(QByteArrayView line);
    void keep(QByteArray line);
    bool openDay(QByteArrayView day);
    bool writeLine(const QByteArray &line);
    void stop(const QString &reason);
    void resume();
    static qint64 steadyMs();
    void markHandled();

    const QString folder_;
    const SupportLog::FailureHandler onFailure_;
    std::atomic<bool> stopped_{false};
    const int retryAfterMs_;
    std::atomic<qint64> retryAt_{0}; // steady milliseconds
    std::atomic<quint64> lost_{0};
    std::deque<QByteArray> backlog_;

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
