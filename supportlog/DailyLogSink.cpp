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

bool DailyLogSink::accepting()
{
    if (!stopped() || steadyMs() >= retryAt_.load(std::memory_order_relaxed))
        return true;
    lost_.fetch_add(1, std::memory_order_relaxed);
    return false;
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
        if (!stopped() || resume(line.first(std::min(line.size(), dayLength)),
                                 line.first(std::min(line.size(), stampLength))))
            append(line);
        else
            lost_.fetch_add(1, std::memory_order_relaxed);
    } catch (const std::exception &) {
        stop(QStringLiteral("erro inesperado ao gravar"));
    }
    markHandled();
}

bool DailyLogSink::resume(QByteArrayView day, QByteArrayView stamp)
{
    if (stamp.size() < stampLength || steadyMs() < retryAt_.load(std::memory_order_relaxed))
        return false;
    // A failure here stops it again, with a new retry time and no second notice.
    if (!openDay(day))
        return false;
    stopped_.store(false, std::memory_order_relaxed);
    const quint64 lost = lost_.exchange(0, std::memory_order_relaxed);
    return writeLine(stamp.toByteArray() + ' ' + SupportLog::resumedNotice(lost).toUtf8() + '\n');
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

void DailyLogSink::append(QByteArrayView line)
{
    if (line.size() < stampLength)
        return;
    const QByteArrayView day = line.first(dayLength);
    if ((!file_ || day != day_) && !openDay(day)) {
        lost_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    if (cut_)
        return;
    if (size_ + line.size() + 1 + noticeLineBytes() <= SupportLog::maxFileBytes) {
        if (!writeLine(line.toByteArray() + '\n'))
            lost_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    cut_ = true;
    writeLine(line.first(stampLength).toByteArray() + noticeTail());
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
