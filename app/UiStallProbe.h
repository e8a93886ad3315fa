#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QTimer;

namespace brisfold {

// Opt-in for the compressed working day (BRISFOLD_REPORT_UI_STALLS=FILE): a 1 ms timer on the UI
// thread, as the benchmarks' probe, from a few seconds after the start (the start is measured on
// its own). The longest gap between its ticks, and the same less the time the thread only waited
// for a processor (Linux's schedstat), are rewritten to FILE every two seconds, so a killed
// program leaves its figures behind.
class UiStallProbe final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UiStallProbe)

public:
    static constexpr int startAfterMs = 10000;

    explicit UiStallProbe(QString file, int startAfter = startAfterMs, QObject *parent = nullptr);

private:
    void tick();
    void write() const;

    QString file_;
    QTimer *probe_;
    QElapsedTimer sinceTick_;
    qint64 waitedAtTick_ = 0;
    qint64 longestNs_ = 0;
    qint64 longestOwnNs_ = 0;
};

} // namespace brisfold
