#include "supportlog/SupportLog.h"

#include "BuildConfig.h"
#include "common/Clock.h"
#include "common/Secrets.h"
#include "platform/ThreadPriority.h"
#include "supportlog/DailyLogSink.h"

#include <QDir>
#include <spdlog/details/log_msg.h>

namespace brisfold {

namespace {

// Enough for a burst of events while the disk is slow; beyond it the oldest lines give way.
constexpr size_t queuedLines = 8192;

} // namespace

SupportLog::SupportLog(QString folder, const Clock &clock, FailureHandler onFailure, int retryAfterMs)
    : clock_(clock)
    , sink_(std::make_shared<DailyLogSink>(QDir(folder).absolutePath(), std::move(onFailure), retryAfterMs))
{
    // The build's own secrets are known before any line is written.
    secrets::remember(QString::fromUtf8(config::courierApiKey));
    secrets::remember(QString::fromUtf8(config::marketplaceClientSecret));
    writer_ = std::thread(&SupportLog::run, this);
}

SupportLog::~SupportLog()
{
    flush();
    {
        std::lock_guard lock(queueMutex_);
        stopping_ = true;
    }
    queued_.notify_one();
    writer_.join();
}

void SupportLog::write(const QString &text)
{
    QString line = clock_.now().toString(u"yyyy-MM-dd HH:mm:ss.zzz");
    line += u' ';
    // Whatever the text echoes, no password, token or key reaches the file.
    line += secrets::masked(text);
    // One event, one line, whatever the text holds.
    line.replace(u'\r', u' ').replace(u'\n', u' ');
    ++posted_;
    post(line.toUtf8());
}

void SupportLog::post(Entry entry)
{
    {
        std::lock_guard lock(queueMutex_);
        // A full queue gives up its oldest entry for a line, never for a flush.
        if (entry && queue_.size() >= queuedLines) {
            queue_.pop_front();
            ++dropped_;
        }
        queue_.push_back(std::move(entry));
    }
    queued_.notify_one();
}

void SupportLog::run()
{
    lowerCurrentThreadPriority();
    std::unique_lock lock(queueMutex_);
    for (;;) {
        queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty())
            return;
        const Entry entry = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        try {
            if (entry)
                sink_->log(spdlog::details::log_msg(
                    "brisfold", spdlog::level::info,
                    spdlog::string_view_t(entry->constData(), size_t(entry->size()))));
            else
                sink_->flush();
        } catch (...) {
            // The sink reports its own failures; nothing may end the writer.
        }
        lock.lock();
    }
}

void SupportLog::flush()
{
    const quint64 target = ++posted_;
    post(std::nullopt);
    // A full queue may drop messages, this flush among them; they are counted.
    sink_->waitUntilHandled(target, [this] { return dropped_.load(); });
}

QString SupportLog::resumedNotice(quint64 lost)
{
    return QStringLiteral("Registro retomado: %1 linhas não gravadas").arg(lost);
}

QString SupportLog::fileName(QDate day)
{
    return QStringLiteral("brisfold-%1.log").arg(day.toString(u"yyyy-MM-dd"));
}

bool SupportLog::isExpired(const QString &fileName, QDate today)
{
    // "brisfold-YYYY-MM-DD.log", read by hand: a regular expression brings PCRE2's compiler and
    // JIT into the process (about 0.5 MB resident).
    const QLatin1String prefix("brisfold-");
    const QLatin1String suffix(".log");
    constexpr qsizetype dateLength = 10;
    if (fileName.size() != prefix.size() + dateLength + suffix.size() || !fileName.startsWith(prefix) ||
        !fileName.endsWith(suffix))
        return false;
    const QStringView date = QStringView(fileName).mid(prefix.size(), dateLength);
    for (qsizetype i = 0; i < dateLength; ++i) {
        const bool dash = i == 4 || i == 7;
        if (dash ? date[i] != u'-' : (date[i] < u'0' || date[i] > u'9'))
            return false;
    }
    const QDate day = QDate::fromString(date, u"yyyy-MM-dd");
    return day.isValid() && day < today.addDays(-keptDays);
}

QString SupportLog::capNotice()
{
    return QStringLiteral("Registro deste dia cortado: limite de 10 MB atingido");
}

} // namespace brisfold
