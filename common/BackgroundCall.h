#pragma once

#include <QObject>
#include <QString>
#include <QThread>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

namespace brisfold {

// Runs one piece of work at a time on a worker thread of its own, below the UI thread's priority,
// made at the first call and kept for the next ones (some callers ask every second),
// so the window that asked keeps painting, and hands the work's result, whatever its type, to a
// callback on the thread this object lives on. This object is the callback's context: a result
// that arrives after it is gone is dropped by Qt, so the callback never runs on a window that is
// gone.
//
// Whatever must not be lost if the program ends meanwhile (a booking's mark) belongs in the task:
// the destructor waits for the worker, but a result still queued for the callback is never
// delivered.
class BackgroundCall final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BackgroundCall)

public:
    explicit BackgroundCall(QObject *parent = nullptr);
    // Waits for the work in flight, up to its own time-outs.
    ~BackgroundCall() override;

    // Runs `task` on a worker, then `callback` with its result on this object's thread. False, and
    // nothing started, while earlier work is still running. A task should not throw; what it lets
    // out becomes the result's text when the result is a text, else a default result.
    template <typename Task, typename Callback> bool start(Task task, Callback callback)
    {
        return begin([this, task = std::move(task), callback = std::move(callback)]() mutable {
            auto result = std::make_shared<std::invoke_result_t<Task &>>(caught(task));
            deliver([callback, result]() mutable { callback(std::move(*result)); });
        });
    }

    // True from start() until the callback has returned.
    bool isBusy() const { return busy_; }
    // Blocks until the worker has ended (not until the callback ran); for closing.
    void waitForWorker();

signals:
    // After the callback, whatever it did.
    void finished();

private:
    template <typename Task> static std::invoke_result_t<Task &> caught(Task &task)
    {
        using Result = std::invoke_result_t<Task &>;
        try {
            return task();
        } catch (const std::exception &e) {
            if constexpr (std::is_convertible_v<QString, Result>)
                return Result(QString::fromUtf8(e.what()));
            else
                return empty<Result>();
        } catch (...) {
            if constexpr (std::is_convertible_v<QString, Result>)
                return Result(QStringLiteral("Erro desconhecido"));
            else
                return empty<Result>();
        }
    }

    template <typename Result> static Result empty()
    {
        if constexpr (std::is_class_v<Result>) {
            Result result;
            return result;
        } else {
            return Result{};
        }
    }

    // Starts `body` on the worker thread.
    bool begin(std::function<void()> body);
    // From the worker: `callback` queued to this object's thread.
    void deliver(std::function<void()> callback);

    std::unique_ptr<QThread> thread_;
    // Lives on the worker thread; the tasks are queued to it.
    std::unique_ptr<QObject> worker_;
    bool busy_ = false;
    // Tasks on the worker, each from its queueing until it has ended.
    std::mutex runningMutex_;
    std::condition_variable runningEnded_;
    int running_ = 0;
};

} // namespace brisfold
