#include "supportlog/DailyLogSink.h"

#include "platform/LogFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <type_traits>

namespace brisfold {

namespace {

constexpr qsizetype stampLength = 23; // "YYYY-MM-DD HH:MM:SS.mmm"
constexpr qsizetype dayLength = 10;

const QByteArray &noticeTail()
{
    static const QByteArray tail = ' ' + SupportLog::capNotice().toUtf8() + '\n';
    return tail;
}

// Room kept free under the cap so that the notice always fits.
qint64 noticeLineBytes()
{
    return stampLength + noticeTail().size();
}

// The name exactly as the system calls take it: Windows' wide calls the UTF-16 as it is, elsewhere
// the bytes Qt itself would use. No conversion inside std::filesystem, which may throw.
std::filesystem::path nativePath(const QString &path)
{
    if constexpr (std::is_same_v<std::filesystem::path::value_type, wchar_t>)
        return std::filesystem::path(path.toStdWString());
    else
        return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// Whether an earlier run already cut this day's file.
bool endsWithNotice(const QString &path, qint64 size)
{
    const QByteArray &tail = noticeTail();
    if (size < tail.size())
        return false;
    std::FILE *file = openLogForReading(nativePath(path));
    if (!file)
        return false;
    QByteArray read(tail.size(), '\0');
    const bool ok = std::fseek(file, long(size - tail.size()), SEEK_SET) == 0 &&
                    std::fread(read.data(), 1, size_t(read.size()), file) == size_t(read.size());
    std::fclose(file);
    return ok && read == tail;
}

void removeExpired(const QString &folder, QDate today)
{
    const QDir dir(folder);
    // No name filter: isExpired knows the log's names, and Qt matches a wildcard as a regular
    // expression, through PCRE2.
    for (const QString &name : dir.entryList(QDir::Files)) {
        if (SupportLog::isExpired(name, today))
            removeLogFile(nativePath(dir.filePath(name)));
    }
}

} // namespace

DailyLogSink::DailyLogSink(QString folder, SupportLog::FailureHandler onFailure, int retryAfterMs)
    : folder_(std::move(folder))
    , onFailure_(std::move(onFailure))
    , retryAfterMs_(retryAfterMs)
{}

qint64 DailyLogSink::steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void DailyLogSink::waitUntilHandled(quint64 target, const std::function<quint64()> &dropped)
{
    std::unique_lock lock(handledMutex_);
    // Drops wake no one, so look again now and then.
    while (handled_ + dropped() < target)
        handledChanged_.wait_for(lock, std::chrono::milliseconds(20));
}

void DailyLogSink::sink_it_(const spdlog::details::log_msg &msg)
{
    const QByteArrayView line(msg.payload.data(), qsizetype(msg.payload.size()));
    try {
        // A line the file refused waits with the others.
        if (stopped() || !append(line)) {
            keep(line.toByteArray());
            resume();
        }
    } catch (const std::exception &) {
        stop(QStringLiteral("erro inesperado ao gravar"));
    }
    markHandled();
}

void DailyLogSink::keep(QByteArray line)
{
    backlog_.push_back(std::move(line));
    // The oldest give way beyond the backlog's size; they are counted.
    if (backlog_.size() > backlogLines) {
        backlog_.pop_front();
        lost_.fetch_add(1, std::memory_order_relaxed);
    }
}

void DailyLogSink::resume()
{
    const QByteArray newest = backlog_.back();
    if (newest.size() < stampLength || steadyMs() < retryAt_.load(std::memory_order_relaxed))
        return;
    // A failure here stops it again, with a new retry time and no second notice.
    if (!openDay(QByteArrayView(newest).first(dayLength)))
        return;
    stopped_.store(false, std::memory_order_relaxed);
    // What waited, in its order; then the notice, stamped as the newest line, and that line.
    backlog_.pop_back();
    while (!backlog_.empty()) {
        if (!append(backlog_.front())) {
            backlog_.push_back(newest);
            return;
        }
        backlog_.pop_front();
    }
    const QByteArray notice = newest.first(stampLength) + ' ' +
                              SupportLog::resumedNotice(lost_.load(std::memory_order_relaxed)).toUtf8();
    if (!append(notice) || !append(newest)) {
        backlog_.push_back(newest);
        return;
    }
    lost_.store(0, std::memory_order_relaxed);
}

void DailyLogSink::flush_()
{
    // Every line is handed to the system as it comes, so there is nothing to write here.
    markHandled();
}

void DailyLogSink::markHandled()
{
    {
        std::lock_guard lock(handledMutex_);
        ++handled_;
    }
    handledChanged_.notify_all();
}

bool DailyLogSink::append(QByteArrayView line)
{
    if (line.size() < stampLength)
        return true;
    const QByteArrayView day = line.first(dayLength);
    if ((!file_ || day != day_) && !openDay(day))
        return false;
    if (cut_)
        return true;
    if (size_ + line.size() + 1 + noticeLineBytes() <= SupportLog::maxFileBytes)
        return writeLine(line.toByteArray() + '\n');
    cut_ = true;
    return writeLine(line.first(stampLength).toByteArray() + noticeTail());
}

bool DailyLogSink::openDay(QByteArrayView day)
{
    file_.reset();
    day_ = day.toByteArray();
    cut_ = false;
    const QDate date = QDate::fromString(QString::fromLatin1(day_), u"yyyy-MM-dd");
    const QDir dir(folder_);
    if (!dir.exists() && !QDir().mkdir(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        stop(QStringLiteral("não foi possível criar a pasta %1").arg(QDir::toNativeSeparators(folder_)));
        return false;
    }
    // A program that runs for weeks sees old days go at each new one, not only at its start.
    removeExpired(folder_, date);

    path_ = dir.filePath(SupportLog::fileName(date));
    file_.reset(openLogForAppend(nativePath(path_)));
    if (!file_) {
        stop(QStringLiteral("não foi possível abrir o arquivo %1").arg(QDir::toNativeSeparators(path_)));
        return false;
    }
    size_ = QFileInfo(path_).size();
    cut_ = endsWithNotice(path_, size_);
    return true;
}

bool DailyLogSink::writeLine(const QByteArray &line)
{
    // Flushed at once, so that a killed program leaves its last lines behind.
    if (std::fwrite(line.constData(), 1, size_t(line.size()), file_.get()) != size_t(line.size()) ||
        std::fflush(file_.get()) != 0) {
        stop(
            QStringLiteral("não foi possível gravar no arquivo %1 (disco cheio ou sem permissão de gravação)")
                .arg(QDir::toNativeSeparators(path_)));
        return false;
    }
    size_ += line.size();
    return true;
}

void DailyLogSink::stop(const QString &reason)
{
    // The retry time first, so that no line is let through before it.
    retryAt_.store(steadyMs() + retryAfterMs_, std::memory_order_relaxed);
    // A stream whose write failed may fail again on close; the log has stopped either way.
    file_.reset();
    if (stopped_.exchange(true) || !onFailure_)
        return; // told when it stopped
    try {
        onFailure_(QStringLiteral("Registro desligado: ") + reason);
    } catch (...) {
        // The receiver's fault must not end the writer thread.
    }
}

} // namespace brisfold
