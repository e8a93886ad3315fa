#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <sys/types.h>

namespace brisfold::test {

// Another program run beside a test, started with posix_spawn. Not QProcess: Qt 6.4 starts its
// children with a vfork-style clone, which the thread sanitizer handles as a fork of the whole
// process; from then on it no longer sees the starting thread's locks, nor, while other threads
// run, its memory accesses, so the threaded tests would report false races and miss real ones.
class ChildProcess final
{
public:
    struct Streams
    {
        QString workingDirectory; // the test's own when empty
        QString input;            // a file read as standard input; none when empty
        QString errors;           // a file that receives standard error; discarded when empty
    };

    // Looks `program` up in PATH; its standard output is discarded. Throws when it cannot start.
    ChildProcess(const QString &program, const QStringList &arguments, const Streams &streams);
    // Kills the child if it is still running.
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    bool isRunning();
    // True once the child has ended, waiting up to `timeout` for it.
    bool waitForFinished(std::chrono::milliseconds timeout);
    // True when it ended on its own with exit code 0.
    bool succeeded() const;
    void kill();

private:
    bool reap(bool block);

    pid_t pid_ = -1;
    bool finished_ = false;
    int status_ = 0;
};

} // namespace brisfold::test
