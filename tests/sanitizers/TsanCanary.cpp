#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <memory>

// A worker started by QThread writes a plain value and the main thread reads it from its event
// loop, with nothing ordering the two: both stacks hold Qt frames, as every worker's and every
// slot's do. The relaxed flag only makes the read come after the write in time; it does not
// synchronise, so the race is real on every run and the thread sanitizer must report it.
namespace {

int shared = 0;
std::atomic<bool> written{false};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::unique_ptr<QThread> worker(QThread::create([] {
        shared = 42;
        written.store(true, std::memory_order_relaxed);
    }));
    int seen = 0;
    QTimer::singleShot(0, &app, [&] {
        worker->start();
        while (!written.load(std::memory_order_relaxed))
            QThread::yieldCurrentThread();
        seen = shared;
        app.quit();
    });
    app.exec();
    worker->wait();
    std::printf("read %d\n", seen);
    return 0;
}
