#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QTimer;

namespace brisfold {

// Opt-in for the compressed working day (BRISFOLD_REPORT_UI_STALLS=FILE): a 2 ms timer on the UI
// thread, as the benchmarks' probe but lighter over hours, from a few seconds after the start (the
// start is measured on its own). The longest gap between its ticks, the same less the time the
// thread only waited for a processor (Linux's schedstat), and when it ended, are rewritten to FILE
// every two seconds, so a killed program leaves its figures behind.
class UiStallProbe final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UiStallProbe)

public:
    static constexpr int startAfterMs = 10000;
    static constexpr int intervalMs = 2;

    explicit UiStallProbe(QString file, int startAfter = startAfterMs, QObject *parent = nullptr);
    ~UiStallProbe() override;

private:
    void tick();
    void write() const;
    qint64 runQueueWaitNs() const;

    QString file_;
    QTimer *probe_;
    QElapsedTimer sinceTick_;
    qint64 waitedAtTick_ = 0;
    qint64 longestNs_ = 0;
    qint64 longestOwnNs_ = 0;
    QDateTime longestOwnEnded_;
    // Kept open: read at every tick.
    int schedstat_ = -1;
};

} // namespace brisfold
