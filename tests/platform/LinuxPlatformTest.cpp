#include "platform/LinuxPlatform.h"

#include "platform/FreeMemory.h"
#include "platform/ThreadPriority.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <latch>
#include <malloc.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

using brisfold::InstanceLock;
using brisfold::LinuxPlatform;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Points the XDG folders of this process at a temporary folder for one test.
class XdgFolders
{
public:
    XdgFolders()
    {
        qputenv("XDG_RUNTIME_DIR", dir.filePath(QStringLiteral("run")).toUtf8());
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("home-config")).toUtf8());
        qputenv("XDG_CONFIG_DIRS",
                (dir.filePath(QStringLiteral("etc-xdg")) + QStringLiteral(":/etc/xdg")).toUtf8());
        QDir().mkpath(dir.filePath(QStringLiteral("run")));
    }
    QString path(const char *relative) const { return dir.filePath(QString::fromUtf8(relative)); }

    QTemporaryDir dir;
};

} // namespace

TEST(LinuxPlatform, TheInstanceLockIsHeldPerName)
{
    XdgFolders xdg;
    LinuxPlatform platform;
    EXPECT_EQ(platform.acquireInstanceLock(QStringLiteral("BrisfoldMutex")), InstanceLock::Acquired);
    EXPECT_TRUE(QFile::exists(xdg.path("run/BrisfoldMutex")));
    EXPECT_EQ(platform.acquireInstanceLock(QStringLiteral("BrisfoldMutex")), InstanceLock::AlreadyRunning);
    EXPECT_EQ(platform.acquireInstanceLock(QStringLiteral("OutroNomeMutex")), InstanceLock::Acquired);
    // A lock that cannot be made at all counts as the first start.
    qputenv("XDG_RUNTIME_DIR", xdg.path("missing/folder").toUtf8());
    EXPECT_EQ(platform.acquireInstanceLock(QStringLiteral("BrisfoldMutex")), InstanceLock::Unavailable);
}

TEST(LinuxPlatform, WritesBothAutostartEntriesNamingBrisfoldInTheProgramFolder)
{
    XdgFolders xdg;
    LinuxPlatform platform;
    platform.registerAutostart(QStringLiteral("/opt/Meu \"Programa\""));
    for (const char *entry :
         {"home-config/autostart/Brisfold.desktop", "etc-xdg/autostart/Brisfold.desktop"}) {
        SCOPED_TRACE(entry);
        const QByteArray content = readAll(xdg.path(entry));
        EXPECT_TRUE(content.startsWith("[Desktop Entry]\n"));
        EXPECT_TRUE(content.contains("\nExec=\"/opt/Meu \\\"Programa\\\"/Brisfold\" --autostart\n"))
            << content.data();
    }
}

TEST(LinuxPlatform, SkipsTheMachineEntryWhenItCannotBeWritten)
{
    XdgFolders xdg;
    // A plain file where the machine's configuration folder should be: nothing can go there,
    // whoever runs the test.
    QFile blocker(xdg.path("etc-xdg"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    LinuxPlatform().registerAutostart(QStringLiteral("/opt/brisfold"));
    EXPECT_TRUE(QFile::exists(xdg.path("home-config/autostart/Brisfold.desktop")));
    EXPECT_FALSE(QFile::exists(xdg.path("etc-xdg/autostart/Brisfold.desktop")));
}

TEST(LinuxPlatform, WritesAnIniValueKeepingOtherKeysAndReportsAFailure)
{
    QTemporaryDir dir;
    LinuxPlatform platform;
    const QString file = dir.filePath(QStringLiteral("open.ini"));
    QFile seed(file);
    ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
    seed.write("[Gestor]\r\nAbrir=1\r\nOutra=x\r\n");
    seed.close();
    EXPECT_EQ(
        platform.writeIniValue(file, QStringLiteral("Gestor"), QStringLiteral("Abrir"), QStringLiteral("1")),
        QString());
    EXPECT_EQ(readAll(file), QByteArray("[Gestor]\r\nAbrir=1\r\nOutra=x\r\n"));
    EXPECT_NE(platform.writeIniValue(dir.filePath(QStringLiteral("sem/pasta/open.ini")),
                                     QStringLiteral("Gestor"), QStringLiteral("Abrir"), QStringLiteral("1")),
              QString());
}

TEST(LinuxPlatform, AWorkerLowersOnlyItsOwnPriority)
{
    const auto niceOfThisThread = [] { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); };
    const int before = niceOfThisThread();
    bool lowered = false;
    int worker = 0;
    std::thread([&] {
        lowered = brisfold::lowerCurrentThreadPriority();
        worker = niceOfThisThread();
    }).join();
    EXPECT_TRUE(lowered);
    EXPECT_EQ(worker, std::min(before + brisfold::workerNiceIncrement, 19));
    EXPECT_EQ(niceOfThisThread(), before) << "the thread that started the worker keeps its priority";
}

namespace {

qint64 anonymousKiB()
{
    for (const QByteArray &line : readAll(QStringLiteral("/proc/self/status")).split('\n')) {
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

} // namespace

// A worker that came and went leaves its arena holding what it freed; the check's thread gives it
// back once its work is done.
TEST(LinuxPlatform, FreedMemoryOfAWorkerThatEndedIsGivenBack)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocator keeps its own pages";
#endif
    constexpr int blocks = 8192;
    constexpr size_t blockSize = 4096; // well below the size that is mapped on its own
    char *pinned = nullptr;
    std::thread worker([&] {
        std::vector<char *> made;
        for (int i = 0; i < blocks; ++i) {
            made.push_back(static_cast<char *>(std::malloc(blockSize)));
            std::fill_n(made.back(), blockSize, char(i));
        }
        // The last block stays, so the arena's top cannot simply shrink.
        pinned = made.back();
        made.pop_back();
        for (char *block : made)
            std::free(block);
    });
    worker.join();
    const qint64 before = anonymousKiB();
    brisfold::returnFreeMemory();
    const qint64 after = anonymousKiB();
    std::free(pinned);
    EXPECT_GT(before - after, 16 * 1024) << before << " kB -> " << after << " kB";
}

namespace {

// Keeps the compiler from leaving out a block nobody reads.
void keep(char *block)
{
    asm volatile("" : : "r"(block) : "memory");
}

} // namespace

// The board's rows, read again every 2 s, are large blocks: once a larger one was freed, glibc would
// grow the heap for the next ones, and the heap keeps what it grew.
TEST(LinuxPlatform, LargeBlocksAreMappedApartEvenAfterALargerOneWasFreed)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocator maps blocks its own way";
#endif
    brisfold::mapLargeBlocksApart();
    constexpr size_t larger = 8 << 20;
    char *freed = static_cast<char *>(std::malloc(larger));
    std::fill_n(freed, larger, 'x');
    keep(freed);
    std::free(freed);
    // Bigger than any free room the heap keeps at its top, smaller than the block freed.
    constexpr size_t block = 2 << 20;
    const size_t mappedBefore = ::mallinfo2().hblks;
    char *held = static_cast<char *>(std::malloc(block));
    std::fill_n(held, block, 'y');
    keep(held);
    const size_t mappedWith = ::mallinfo2().hblks;
    std::free(held);
    EXPECT_EQ(mappedWith, mappedBefore + 1) << "the block grew the heap";
    EXPECT_EQ(::mallinfo2().hblks, mappedBefore) << "freed, it was given back";
}

namespace {

// The heaps (arenas) glibc has made so far, from malloc_info's report.
int heapCount()
{
    char *text = nullptr;
    size_t size = 0;
    FILE *report = ::open_memstream(&text, &size);
    ::malloc_info(0, report);
    std::fclose(report);
    int heaps = 0;
    for (const char *at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at)
        ++heaps;
    std::free(text);
    return heaps;
}

} // namespace

// Threads running at once would each get a heap of their own; after the call they share few.
TEST(LinuxPlatform, ThreadsRunningAtOnceShareFewHeaps)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocator has no arenas";
#endif
    brisfold::keepFewHeaps();
    const int before = heapCount();
    // More threads than there are heaps, each allocating while all the others hold theirs.
    const int threads = before + 4;
    std::latch allocated(threads);
    std::latch done(1);
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) {
        workers.emplace_back([&] {
            char *block = static_cast<char *>(std::malloc(1024));
            keep(block);
            allocated.count_down();
            done.wait();
            std::free(block);
        });
    }
    allocated.wait();
    const int during = heapCount();
    done.count_down();
    for (std::thread &worker : workers)
        worker.join();
    EXPECT_LE(during, std::max(before, brisfold::heapsForAllThreads)) << "heaps before: " << before;
}
