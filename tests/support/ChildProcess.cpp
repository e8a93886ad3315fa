/*
 * Starts a program with posix_spawnp, with its standard input read from a file or /dev/null, its
 * standard output discarded and its standard error written to a file or /dev/null, then tracks the
 * child by its pid. isRunning, waitForFinished and kill all go through reap. reap calls waitpid
 * only until it sees the child end, then latches finished_ and status_. succeeded reads only that
 * latched status, so it stays false until one of those calls has seen the end. The destructor
 * kills and reaps a child not yet seen to finish.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char **environ;

namespace brisfold::test {

ChildProcess::ChildProcess(const QString &program, const QStringList &arguments, const Streams &streams)
{
    std::vector<std::string> words{program.toStdString()};
    for (const QString &argument : arguments)
        words.push_back(argument.toStdString());
    // argv points into the strings held by words, so words must outlive the spawn call; data()
    // gives the non-const char pointers posix_spawnp takes.
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    const std::string folder = streams.workingDirectory.toStdString();
    const std::string input = streams.input.isEmpty() ? "/dev/null" : streams.input.toStdString();
    const std::string errors = streams.errors.isEmpty() ? "/dev/null" : streams.errors.toStdString();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // The error file is created or truncated, readable and writable by its owner only.
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // posix_spawnp searches PATH for argv[0], returns an error number instead of setting errno,
    // and gives the child this process's environment.
    const int failed = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        throw std::runtime_error("could not start " + words[0]);
}

ChildProcess::~ChildProcess()
{
    if (!finished_)
        kill();
}

bool ChildProcess::isRunning()
{
    return !reap(false);
}

bool ChildProcess::waitForFinished(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Polls every 10 ms rather than blocking, so a 30 s timeout means at most about 3000
    // non-blocking checks.
    while (!reap(false)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool ChildProcess::succeeded() const
{
    return finished_ && WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
}

void ChildProcess::kill()
{
    if (finished_)
        return;
    ::kill(pid_, SIGKILL);
    // A blocking wait after SIGKILL collects the child, and the status then records a signal, so
    // succeeded is false.
    reap(true);
}

bool ChildProcess::reap(bool block)
{
    // With WNOHANG, waitpid returns 0 while the child still runs; only a return equal to the pid
    // latches finished_. The finished_ guard stops a second waitpid on an already collected child.
    if (!finished_ && ::waitpid(pid_, &status_, block ? 0 : WNOHANG) == pid_)
        finished_ = true;
    return finished_;
}

} // namespace brisfold::test
