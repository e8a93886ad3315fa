#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QThreadPool>

class QTimer;

namespace brisfold {

// Opt-in for the compressed working day (BRISFOLD_REPORT_UI_STALLS=FILE): a 2 ms timer on the UI
// thread, as the benchmarks' probe but lighter over hours, from a few seconds after the start (the
// start is measured on its own). The longest gap between its ticks, the same less the time the
// thread only waited for a processor (Linux's schedstat), and when it ended, are rewritten to FILE
// every two seconds, so a killed program leaves its figures behind.
//
// A gap in which the counter clicked or typed, or a window opened soon after, is the program
// answering them, as a benchmark's stall is the program working while nobody acts: those gaps are
// kept apart as the longest answer. Every gap over 10 ms is also added to FILE.each with its time,
// its processor time and its kind, for finding out what it was. The files are written on a thread of
// the probe's own: a file system may hold a writer (a rename waits for the old file's blocks to be
// given back to the disk), which on the UI thread would be a stall of the probe's making.
class UiStallProbe final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UiStallProbe)

public:
    static constexpr int startAfterMs = 10000;
    static constexpr int intervalMs = 2;
    // A window opened this long after a click or key is still its answer (a question asked once
    // the click's work is done, in a queued call).
    static constexpr int answerWindowMs = 500;

    explicit UiStallProbe(QString file, int startAfter = startAfterMs, QObject *parent = nullptr);
    ~UiStallProbe() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Schedstat
    {
        qint64 runningNs = 0;
        qint64 waitingNs = 0;
    };

    void tick();
    void write();
    void writeDown(qint64 gapNs, qint64 ownNs, qint64 runningNs, bool answer);
    Schedstat schedstat() const;

    QString file_;
    QTimer *probe_;
    QElapsedTimer sinceTick_;
    Schedstat atTick_;
    qint64 longestNs_ = 0;
    qint64 longestOwnNs_ = 0;
    QDateTime longestOwnEnded_;
    qint64 longestAnswerNs_ = 0;
    QDateTime longestAnswerEnded_;
    // Since the last click or key; invalid before the first.
    QElapsedTimer sinceInput_;
    bool answering_ = false;
    // Kept open: read at every tick.
    int schedstat_ = -1;
    // One thread, so the files are written in the order of the figures. Declared last: it has
    // written what it was given before the rest goes.
    QThreadPool files_;
};

} // namespace brisfold
