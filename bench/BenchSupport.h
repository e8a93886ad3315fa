// Helpers shared by the benchmarks: a database made from the schema, filled with orders.
#pragma once

#include "ui/MessageBoxes.h"

#include <QString>
#include <QTemporaryDir>

namespace benchmark {
class State;
}

namespace brisfold::bench {

// A program folder in a temporary directory with BD/BANCO.db made from the project's schema.
class BenchFolder final
{
public:
    BenchFolder();
    QString folder() const { return dir_.path(); }
    QString databasePath() const;

private:
    QTemporaryDir dir_;
};

// Adds `count` orders of the last hours, a quarter of them with a courier mark, in one
// transaction through the SQLite C API (the filling is not what is measured).
void addOrders(const QString &databasePath, int count, bool allUnmarked = false);

// Runs one statement on the file directly; aborts on failure.
void execSql(const QString &databasePath, const char *sql);

// The reference of the board's tick: the board's own statement, prepared once through the SQLite C
// API, every row stepped and every column read as the engine gives it, the rows counted and the
// row whose first column is `remembered` looked for. Each iteration is one read of `rows` rows.
void bareBoardSelect(benchmark::State &state, const QString &databasePath, qint64 remembered, int rows);
// The data part of the board's tick, as `TimerPedidosTimer` does it: query, read every row, count,
// count line, locate the current order (`rememberedId`). Each iteration is one read of `rows` rows.
void boardTickData(benchmark::State &state, const QString &databasePath, qint64 rememberedId, int rows);

// A figure of /proc/self/status in KiB (VmRSS, RssAnon), -1 where there is none.
qint64 statusKiB(const char *field);
// The processor time this process has used, user and system, in milliseconds.
double processorMs();
// Time this thread spent runnable but waiting for a processor, from the scheduler's own count
// (0 where the kernel does not keep it). On a shared machine that wait is the other programs',
// not this one's.
qint64 runQueueWaitNs();

// Google Benchmark's command line, run and report; 1 for an argument it does not know.
int runBenchmarks(int argc, char **argv);

// Message boxes nobody sees; every question is answered No.
class SilentMessages final : public MessageBoxes
{
public:
    void showMessage(QWidget *, const QString &text) override { lastShown = text; }
    bool PerguntaComTempo(QWidget *, const QString &) override { return false; }
    bool askYesNo(QWidget *, const QString &) override { return false; }
    int askChoice(QWidget *, const QString &, const QStringList &, int fallback) override { return fallback; }

    QString lastShown;
};

} // namespace brisfold::bench
