/*
 * Tests SupportLog, which appends stamped lines to one file per day in a folder through a writer
 * thread, using a settable clock and a failure callback. The fixture points each log at a "log"
 * subfolder of a temporary directory that is not yet made, and reads the day files back through
 * small helpers. The callback records each report and the thread it ran on under a mutex, because
 * it is called off the test's thread. The cases cover stamping and order, permissions, floods,
 * fourteen-day retention, day changes, the size cap, failures and recovery, and which thread Qt
 * takes for its main one.
 */
#include "supportlog/SupportLog.h"

#include "support/ReadOnlyFolder.h"
#include "support/SettableClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace brisfold;
using brisfold::test::ReadOnlyFolder;
using brisfold::test::SettableClock;

namespace {

// The fixture clock starts at noon of this day, and every retention case counts back from it.
const QDate today(2024, 3, 15);

unsigned modeOf(const QString &path)
{
    struct stat info = {};
    // Keeps only the permission bits; a failed stat yields 0, so a missing path fails the mode
    // checks instead of stopping the test.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777 : 0;
}

class SupportLogTest : public ::testing::Test
{
protected:
    std::unique_ptr<SupportLog> makeLog()
    {
        // The report arrives on another thread, so it is stored under the mutex together with that
        // thread's id for the check that it is not the test's thread.
        return std::make_unique<SupportLog>(folder, clock, [this](const QString &text) {
            std::lock_guard lock(mutex);
            failures << text;
            failureThread = std::this_thread::get_id();
        });
    }
    // Built from SupportLog::fileName, so the expectations follow the log's own naming.
    QString path(QDate day) const { return QDir(folder).filePath(SupportLog::fileName(day)); }
    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        // A missing or unreadable file reads as empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QStringList linesOf(QDate day) const
    {
        QStringList lines = QString::fromUtf8(contents(path(day))).split(u'\n');
        // A file ending in a newline splits into a trailing empty element: "a\nb\n" gives
        // ["a","b",""], trimmed to two lines; an empty file gives [""] and so no lines.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    void makeFile(const QString &name, qint64 size = 0) const
    {
        QFile file(QDir(folder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Resizing a new file fills it to the given size, standing for what an earlier run left
        // behind.
        ASSERT_TRUE(file.resize(size));
    }
    QStringList recordedFailures()
    {
        std::lock_guard lock(mutex);
        return failures;
    }

    QTemporaryDir temp;
    // Left unmade, so the log itself must create it, which the mode check on the folder depends
    // on.
    QString folder = temp.filePath(QStringLiteral("log"));
    SettableClock clock{QDateTime(today, QTime(12, 0))};
    std::mutex mutex;
    QStringList failures;
    std::thread::id failureThread;
};

TEST_F(SupportLogTest, LinesAreStampedWrittenInOrderAndOneLineEach)
{
    auto log = makeLog();
    // 42 ms is printed padded as ".042" in the stamp.
    clock.set(QDateTime(today, QTime(9, 5, 7, 42)));
    log->write(QStringLiteral("Programa iniciado"));
    // CR and LF each become one space, so "saiu\r\npara" is written as "saiu  para" with two
    // spaces.
    log->write(QStringLiteral("Pedido nº 12 – saiu\r\npara entrega"));
    clock.set(QDateTime(today, QTime(12, 0)));
    for (int i = 0; i < 3000; ++i)
        log->write(QStringLiteral("linha %1").arg(i));
    log->flush();

    const QStringList lines = linesOf(today);
    ASSERT_EQ(lines.size(), 3002);
    EXPECT_EQ(lines[0], u"2024-03-15 09:05:07.042 Programa iniciado");
    EXPECT_EQ(lines[1], u"2024-03-15 09:05:07.042 Pedido nº 12 – saiu  para entrega");
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(lines[i + 2], QStringLiteral("2024-03-15 12:00:00.000 linha %1").arg(i));
    // The folder must be private to the user, 0700, and the day file 0600.
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(path(today)), 0600);
    EXPECT_TRUE(recordedFailures().isEmpty());
}

TEST_F(SupportLogTest, DestructionWritesWhatIsQueuedAndTheNextRunOfTheDayAppends)
{
    // Each temporary log is destroyed at the end of its statement; the second must append to the
    // first's file rather than replace it.
    makeLog()->write(QStringLiteral("primeira execução"));
    makeLog()->write(QStringLiteral("segunda execução"));
    EXPECT_EQ(linesOf(today), QStringList({QStringLiteral("2024-03-15 12:00:00.000 primeira execução"),
                                           QStringLiteral("2024-03-15 12:00:00.000 segunda execução")}));
}

TEST_F(SupportLogTest, AFloodOfLinesNeverBlocksTheCallerAndFlushStillReturns)
{
    // More lines than the queue holds: the oldest queued give way, the newest arrive.
    auto log = makeLog();
    constexpr int count = 50000;
    for (int i = 0; i < count; ++i)
        log->write(QString::number(i));
    log->flush();
    const QStringList lines = linesOf(today);
    ASSERT_FALSE(lines.isEmpty());
    int previous = -1;
    for (const QString &line : lines) {
        // Skips the 24-character stamp, "2024-03-15 12:00:00.000 " with its trailing space.
        const int n = line.mid(24).toInt();
        // Strictly increasing numbers allow gaps from dropped lines but no reordering; the last
        // one being count - 1 shows the newest line survived.
        ASSERT_GT(n, previous) << line.toStdString();
        previous = n;
    }
    EXPECT_EQ(previous, count - 1);
}

TEST(SupportLogRetention, OnlyDayFilesMoreThanFourteenDaysOldExpire)
{
    // From the 15th, the 29th of February 2024 is 15 days back and expires, while the 1st of March
    // is 14 and stays; only the exact lower-case pattern with a real date can expire.
    const struct
    {
        const char *name;
        bool expired;
    } cases[] = {
        {"brisfold-2024-02-29.log", true}, // 15 days back
        {"brisfold-2023-12-31.log", true},
        {"brisfold-2024-03-01.log", false}, // 14 days back
        {"brisfold-2024-03-15.log", false},
        {"brisfold-2024-04-01.log", false}, // a clock set back meanwhile
        {"brisfold-2024-02-30.log", false}, // no such day
        {"brisfold-2023-1-01.log", false},
        {"brisfold-2023-01-01.log.bak", false},
        {"Brisfold-2023-01-01.log", false},
        {"copia-brisfold-2023-01-01.log", false},
        {"notas.txt", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SupportLog::isExpired(QString::fromLatin1(c.name), today), c.expired) << c.name;
}

TEST_F(SupportLogTest, StartRemovesExpiredDaysAndLeavesOtherFiles)
{
    // Files made before the log starts, so its start is what must remove the expired day.
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char *name :
         {"brisfold-2024-02-29.log", "brisfold-2024-03-01.log", "brisfold-2020-01-01.log.bak", "notas.txt"})
        makeFile(QString::fromLatin1(name));

    auto log = makeLog();
    log->write(QStringLiteral("Programa iniciado"));
    log->flush();

    // Sorted by name: the 2020 ".bak" survives as a non-matching name, and today's file is added.
    EXPECT_EQ(
        QDir(folder).entryList(QDir::Files, QDir::Name),
        QStringList({QStringLiteral("brisfold-2020-01-01.log.bak"), QStringLiteral("brisfold-2024-03-01.log"),
                     QStringLiteral("brisfold-2024-03-15.log"), QStringLiteral("notas.txt")}));
}

TEST_F(SupportLogTest, ANewDayStartsANewFileAndPushesOutTheOldestDay)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    // The 1st is 14 days before the 15th, so it stays until the date turns to the 16th.
    makeFile(QStringLiteral("brisfold-2024-03-01.log"));
    auto log = makeLog();
    clock.set(QDateTime(today, QTime(23, 59, 59, 999)));
    log->write(QStringLiteral("antes da meia-noite"));
    log->flush();
    EXPECT_TRUE(QFile::exists(path(QDate(2024, 3, 1))));

    clock.set(QDateTime(today.addDays(1), QTime(0, 0)));
    log->write(QStringLiteral("depois da meia-noite"));
    log->flush();

    EXPECT_EQ(linesOf(today), QStringList(QStringLiteral("2024-03-15 23:59:59.999 antes da meia-noite")));
    EXPECT_EQ(linesOf(today.addDays(1)),
              QStringList(QStringLiteral("2024-03-16 00:00:00.000 depois da meia-noite")));
    EXPECT_FALSE(QFile::exists(path(QDate(2024, 3, 1))));
}

TEST_F(SupportLogTest, ADayFileStopsAtTheCapWithOneLineSayingSo)
{
    const QByteArray notice = "2024-03-15 12:00:00.000 " + SupportLog::capNotice().toUtf8() + '\n';
    const QByteArray line = "2024-03-15 12:00:00.000 cabe exatamente\n";
    // An earlier run of the day left the file just short of the cap.
    ASSERT_TRUE(QDir().mkpath(folder));
    // Sized so that "cabe exatamente" and the notice together fill the file to exactly
    // maxFileBytes.
    makeFile(SupportLog::fileName(today), SupportLog::maxFileBytes - notice.size() - line.size());
    {
        auto log = makeLog();
        log->write(QStringLiteral("cabe exatamente"));
        log->flush();
        // After the fitting line the room left is just the notice, so the next line ("x") brings
        // the notice instead of itself, and later lines are dropped.
        EXPECT_EQ(QFileInfo(path(today)).size(), SupportLog::maxFileBytes - notice.size());
        log->write(QStringLiteral("x"));
        log->write(QStringLiteral("descartada"));
    }
    // A later run of the same day keeps the cut.
    makeLog()->write(QStringLiteral("também descartada"));

    const QByteArray written = contents(path(today));
    EXPECT_EQ(written.size(), SupportLog::maxFileBytes);
    EXPECT_TRUE(written.endsWith(line + notice));

    // The next day's file starts empty and is not capped.
    clock.set(QDateTime(today.addDays(1), QTime(0, 0)));
    makeLog()->write(QStringLiteral("dia novo"));
    EXPECT_EQ(linesOf(today.addDays(1)), QStringList(QStringLiteral("2024-03-16 00:00:00.000 dia novo")));
    EXPECT_TRUE(recordedFailures().isEmpty());
}

TEST_F(SupportLogTest, FillingADayFromEmptyEndsInTheNoticeBelowTheCap)
{
    const QString big(100 * 1024, u'a');
    // A three-digit prefix ("007 aaa…") keeps each line of about 100 KiB distinct, so order and
    // gaps show.
    const auto text = [&](int i) { return QString::number(i).rightJustified(3, u'0') + u' ' + big; };
    {
        auto log = makeLog();
        for (int i = 0; i < 120; ++i) {
            log->write(text(i));
            // Keep the queue short, so no line gives way to overflow here.
            if (i % 20 == 19)
                log->flush();
        }
    }
    const QStringList lines = linesOf(today);
    ASSERT_GE(lines.size(), 2);
    EXPECT_LE(QFileInfo(path(today)).size(), SupportLog::maxFileBytes);
    EXPECT_EQ(lines.last(), QStringLiteral("2024-03-15 12:00:00.000 ") + SupportLog::capNotice());
    for (int i = 0; i < lines.size() - 1; ++i)
        ASSERT_EQ(lines[i], QStringLiteral("2024-03-15 12:00:00.000 ") + text(i));
    EXPECT_EQ(lines.filter(SupportLog::capNotice()).size(), 1);
}

TEST_F(SupportLogTest, AFileSystemFailureStopsTheLogWithOneReport)
{
    enum class Fault
    {
        ReadOnlyFolder,
        FolderCannotBeMade,
        DiskFull,
    };
    const struct
    {
        Fault fault;
        const char *reason;
    } cases[] = {
        {Fault::ReadOnlyFolder, "não foi possível abrir o arquivo"},
        {Fault::FolderCannotBeMade, "não foi possível criar a pasta"},
        {Fault::DiskFull, "não foi possível gravar no arquivo"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        QTemporaryDir root;
        // Each case gets its own root; makeLog and path read this field, so they follow it.
        folder = root.filePath(QStringLiteral("log"));
        {
            std::lock_guard lock(mutex);
            failures.clear();
        }
        std::unique_ptr<ReadOnlyFolder> readOnly;
        switch (c.fault) {
        case Fault::ReadOnlyFolder:
            ASSERT_TRUE(QDir().mkpath(folder));
            // Made before the log, so that its writer thread starts without override rights too.
            readOnly = std::make_unique<ReadOnlyFolder>(folder);
            break;
        case Fault::FolderCannotBeMade: {
            // A plain file named "arquivo" makes "arquivo/log" impossible to create.
            QFile blocker(root.filePath(QStringLiteral("arquivo")));
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
            folder = root.filePath(QStringLiteral("arquivo/log"));
            break;
        }
        case Fault::DiskFull:
            ASSERT_TRUE(QDir().mkpath(folder));
            // Today's file is a link to /dev/full, so it opens but every write fails for lack of
            // space.
            ASSERT_EQ(::symlink("/dev/full", QFile::encodeName(path(today)).constData()), 0);
            break;
        }
        {
            auto log = makeLog();
            EXPECT_NO_THROW({
                for (int i = 0; i < 3; ++i)
                    log->write(QStringLiteral("antes"));
                log->flush();
                // Well past the queue and the backlog: a stopped log keeps only so many lines.
                for (int i = 0; i < 20000; ++i)
                    log->write(QStringLiteral("depois"));
                log->flush();
            });
        }
        readOnly.reset();

        const QStringList reported = recordedFailures();
        // One report across over twenty thousand writes.
        ASSERT_EQ(reported.size(), 1);
        EXPECT_TRUE(
            reported[0].startsWith(QStringLiteral("Registro desligado: ") + QString::fromUtf8(c.reason)))
            << reported[0].toStdString();
        EXPECT_NE(failureThread, std::this_thread::get_id());
        // Under DiskFull the link itself is today's path, so existence is checked only for the
        // other faults.
        if (c.fault != Fault::DiskFull) {
            EXPECT_FALSE(QFile::exists(path(today)));
        }
    }
}

// A folder read-only for a while (a backup holding it, a full disk cleared) must not silence the rest
// of a day: the lines wait, and the log takes up again with the next line after its retry time,
// writing them in their order, and tells the stop only once.
TEST_F(SupportLogTest, AStoppedLogTakesUpAgainOnceItCanWriteWithTheLinesThatWaited)
{
    clock.set(QDateTime(today, QTime(10, 0)));
    ASSERT_TRUE(QDir().mkpath(folder));
    auto readOnly = std::make_unique<ReadOnlyFolder>(folder);
    // The 50 given here is meant to be outlasted by the 80 ms waits below.
    SupportLog log(
        folder, clock,
        [this](const QString &text) {
            std::lock_guard lock(mutex);
            failures << text;
        },
        50);
    for (int i = 0; i < 3; ++i)
        log.write(QStringLiteral("antes"));
    log.flush();
    for (int i = 0; i < 5; ++i)
        log.write(QStringLiteral("perdida"));
    // Still read-only when its retry time comes: stopped again, not told again.
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    // This line comes after the retry time and brings another attempt, which fails without a
    // second report.
    log.write(QStringLiteral("ainda sem pasta"));
    log.flush();
    EXPECT_EQ(recordedFailures().size(), 1);

    readOnly.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    // Lines that waited keep their 10:00 stamps; the resumed notice and the new line take 10:05.
    clock.set(QDateTime(today, QTime(10, 5)));
    log.write(QStringLiteral("depois"));
    log.flush();
    QByteArray expected;
    for (int i = 0; i < 3; ++i)
        expected += "2024-03-15 10:00:00.000 antes\n";
    for (int i = 0; i < 5; ++i)
        expected += "2024-03-15 10:00:00.000 perdida\n";
    expected += "2024-03-15 10:00:00.000 ainda sem pasta\n";
    expected += "2024-03-15 10:05:00.000 " + SupportLog::resumedNotice(0).toUtf8() + "\n";
    expected += "2024-03-15 10:05:00.000 depois\n";
    EXPECT_EQ(contents(path(today)).toStdString(), expected.toStdString());
    EXPECT_EQ(recordedFailures().size(), 1);
}

// The program may log before it makes its application object; the writer must not then become the
// thread Qt takes for its main one.
int exitCodeOfAnApplicationMadeAfterTheLog()
{
    QTemporaryDir temp;
    SettableClock clock;
    // An empty callback, as no failure is expected here.
    SupportLog log(temp.filePath(QStringLiteral("log")), clock, {});
    log.write(QStringLiteral("Programa iniciado"));
    log.flush();
    // Static, because the handler must be a lambda without captures to convert to the function
    // pointer qInstallMessageHandler takes.
    static bool warned = false;
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
        // The warning checked for contains "main() thread", which shows Qt took another thread as
        // its main one.
        warned = warned || text.contains(u"main() thread");
    });
    int argc = 1;
    char name[] = "test_supportlog";
    char *argv[] = {name, nullptr};
    // Made only after the writer thread has already run.
    QCoreApplication app(argc, argv);
    return warned ? 1 : 0;
}

TEST(SupportLogStart, TheWriterThreadNeverBecomesQtsMainThread)
{
    // A fresh process, so that no QObject exists beforehand.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style runs the test in a fresh process; std::exit turns the function's result
    // into the exit code checked.
    EXPECT_EXIT(std::exit(exitCodeOfAnApplicationMadeAfterTheLog()), ::testing::ExitedWithCode(0), "");
}

} // namespace
