/*
 * Runs the sqlite3 command-line shell as a separate process on a database file, feeding it a
 * script written into a temporary folder and sending its error output to a file in that same
 * folder. The public constructor starts a given script at once. holdLock instead builds an empty
 * shell, starts a script that opens an exclusive transaction, and polls for a flag file that the
 * script creates while it holds the lock. finish waits for the process and reads the error file,
 * and the destructor waits again or kills the process.
 */
#include "SqliteShell.h"

#include <QElapsedTimer>
#include <QFile>
#include <memory>
#include <stdexcept>
#include <thread>

namespace brisfold::test {

SqliteShell::SqliteShell(const QString &databasePath, const QString &script)
{
    start(databasePath, script);
}

void SqliteShell::start(const QString &databasePath, const QString &script)
{
    if (!flags_.isValid())
        throw std::runtime_error("no temporary folder for the sqlite3 shell");
    // The shell waits up to ten seconds on our locks, as the program does on its.
    const QString input = flags_.filePath(QStringLiteral("script.sql"));
    QFile file(input);
    // The .timeout line comes first so it covers every statement of the script, and -bail below
    // stops the shell at the first statement that fails.
    if (!file.open(QIODevice::WriteOnly) || file.write(".timeout 10000\n" + script.toUtf8() + "\n") < 0)
        throw std::runtime_error("cannot write the sqlite3 script");
    file.close();
    process_ = std::make_unique<ChildProcess>(
        QStringLiteral("sqlite3"),
        QStringList{QStringLiteral("-batch"), QStringLiteral("-bail"), databasePath},
        ChildProcess::Streams{{}, input, flags_.filePath(QStringLiteral("errors.txt"))});
}

SqliteShell::~SqliteShell()
{
    // process_ stays null when start threw before launching the shell, so there is then nothing to
    // wait for.
    if (process_ && !process_->waitForFinished(std::chrono::seconds(60)))
        process_->kill();
}

std::unique_ptr<SqliteShell> SqliteShell::holdLock(const QString &databasePath,
                                                   std::chrono::milliseconds hold, const QString &sql)
{
    auto shell = std::unique_ptr<SqliteShell>(new SqliteShell);
    // The flag is made inside the transaction, so once it exists the lock is held.
    const QString flag = shell->flags_.filePath(QStringLiteral("locked"));
    shell->start(databasePath,
                 QStringLiteral("BEGIN EXCLUSIVE;\n%1\n.shell touch %2\n.shell sleep %3\nCOMMIT;\n")
                     .arg(sql, flag, QString::number(double(hold.count()) / 1000.0, 'f', 3)));
    if (!shell->waitForFlag(flag, std::chrono::seconds(30)))
        throw std::runtime_error("the sqlite3 shell did not take the lock: " +
                                 shell->readErrors().toStdString());
    return shell;
}

bool SqliteShell::waitForFlag(const QString &path, std::chrono::milliseconds timeout)
{
    QElapsedTimer timer;
    timer.start();
    while (!QFile::exists(path)) {
        // Gives up early when the shell has exited without making the flag, as when the lock could
        // not be taken; holdLock then throws with the shell's error text.
        if (timer.elapsed() > timeout.count() || !process_->isRunning())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

QString SqliteShell::readErrors() const
{
    QFile file(flags_.filePath(QStringLiteral("errors.txt")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool SqliteShell::finish(std::chrono::milliseconds timeout)
{
    if (!finished_) {
        // Once the process has been seen to finish, later calls reuse the cached verdict and
        // errors without waiting or reading again; after a timed-out wait the next call waits
        // anew.
        finished_ = process_->waitForFinished(timeout);
        errors_ = readErrors();
    }
    return finished_ && process_->succeeded() && errors_.isEmpty();
}

} // namespace brisfold::test
